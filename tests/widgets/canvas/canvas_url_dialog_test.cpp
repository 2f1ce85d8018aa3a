#include "widgets/canvas/canvas_url_dialog.h"

#include "config/s.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace skerrow;

TEST(CanvasUrlDialogTest, EnterAnswersCancelGivesNothing) {
    ScopedLocalization zh("zh_CN");
    CanvasUrlDialog dialog(Qt::white, Qt::black);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("添加网页嵌入"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClicks(dialog.field(), "example.org");
    QTest::keyClick(dialog.field(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.answer(), "example.org");

    CanvasUrlDialog cancelled(Qt::white, Qt::black);
    cancelled.show();
    QTest::keyClicks(cancelled.field(), "typed");
    QPushButton* cancel = nullptr;
    for (QPushButton* b : cancelled.findChildren<QPushButton*>())
        if (b->text() == QString::fromUtf8("取消")) cancel = b;
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(cancelled.answer());

    CanvasUrlDialog closed(Qt::white, Qt::black);
    closed.show();
    QTest::keyClick(&closed, Qt::Key_Escape);
    EXPECT_FALSE(closed.answer());
    EXPECT_EQ(CanvasUrlDialog::invalidUrlMessage(), QString::fromUtf8("无效的网址"));
}
