#include "ui/tag_center/tag_palette.h"
#include "config/s.h"
#include "core/tags/tag_service_v2.h"
#include "ui/tag_center/widgets/tag_name_dialog.h"
#include "widgets/common/modal_overlay.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace skerrow;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

class TagPaletteTest : public ::testing::Test {
protected:
    void SetUp() override {
        service.bindLoadedGraph({TagNode::make(s("work"), s("work")),
                                 TagNode::make(s("meeting"), s("meeting"), {s("work")}),
                                 TagNode::make(s("apple"), s("apple"))});
        host.resize(900, 700);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }

    // The palette over the host, its chosen rows collected.
    TagPalette* open() {
        palette = new TagPalette(service, {}, [] {});
        palette->onExecute = [this](const TagPaletteItem& item) { chosen << item.id; };
        overlay = new ModalOverlay(&host, palette);
        palette->searchField()->setFocus();
        return palette;
    }
    void key(Qt::Key k) { QTest::keyClick(palette->searchField(), k); }

    ScopedLocalization loc{s("en")};
    TagServiceV2 service;
    QWidget host;
    QPointer<TagPalette> palette;
    QPointer<ModalOverlay> overlay;
    QStringList chosen;
};

}  // namespace

TEST_F(TagPaletteTest, ArrowsWrapTypingResetsAndEnterCarriesOutTheRow) {
    open();
    ASSERT_EQ(palette->filtered().size(), 5);  // centre, new tag, apple, meeting, work
    EXPECT_EQ(palette->list()->count(), 5);
    key(Qt::Key_Up);
    EXPECT_EQ(palette->selectedIndex(), 4);
    key(Qt::Key_Down);
    EXPECT_EQ(palette->selectedIndex(), 0);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(palette->selectedIndex(), 2);
    QTest::keyClicks(palette->searchField(), s("WOR"));
    EXPECT_EQ(palette->selectedIndex(), 0);
    ASSERT_EQ(palette->filtered().size(), 2);  // meeting through its parent, then work
    EXPECT_EQ(palette->searchField()->accessibleDescription(), s("meeting"));
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_EQ(chosen, QStringList{s("tag:work")});
    EXPECT_TRUE(!overlay || overlay->isDismissed());
}

TEST_F(TagPaletteTest, NoMatchesShowTheEmptyStateAndEnterDoesNothingEscapeCloses) {
    open();
    QTest::keyClicks(palette->searchField(), s("zzz"));
    EXPECT_TRUE(palette->showsEmptyState());
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_TRUE(chosen.isEmpty());
    ASSERT_TRUE(overlay);
    EXPECT_FALSE(overlay->isDismissed());
    palette->searchField()->clear();
    EXPECT_FALSE(palette->showsEmptyState());
    EXPECT_EQ(palette->filtered().size(), 5);
    key(Qt::Key_Escape);
    EXPECT_TRUE(!overlay || overlay->isDismissed());
    EXPECT_TRUE(chosen.isEmpty());
}

TEST_F(TagPaletteTest, ClickingARowCarriesItOut) {
    open();
    QApplication::processEvents();
    QListWidget* list = palette->list();
    const QRect second = list->visualItemRect(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(chosen, QStringList{s("action:create_tag")});
}

TEST(TagNameDialog, AnswersTrimmedTextAndNeverAnEmptyOne) {
    ScopedLocalization loc(s("en"));
    TagNameDialog::Request request;
    request.title = s("New Tag");
    request.confirm = s("Create");
    TagNameDialog dialog(request);
    dialog.show();
    QTest::keyClicks(dialog.field(), s("   "));
    QTest::keyClick(dialog.field(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.answer());
    QTest::keyClicks(dialog.field(), s("work  "));
    QTest::mouseClick(dialog.confirmButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.answer(), s("work"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}
