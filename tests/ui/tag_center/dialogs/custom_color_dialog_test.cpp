#include "config/s.h"
#include "ui/tag_center/dialogs/custom_color_dialog.h"
#include "widgets/color_swatch.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {
QString s(const char* t) { return QString::fromUtf8(t); }
int marked(const QList<ColorSwatch*>& swatches) {
    int n = 0;
    for (auto* sw : swatches) n += sw->isMarked();
    return n;
}
}  // namespace

TEST(CustomColorDialog, EmptyStart) {
    ScopedLocalization loc(s("en"));
    CustomColorDialog d(std::nullopt, std::nullopt, Brightness::light);
    d.show();
    EXPECT_TRUE(d.hexField()->text().isEmpty());
    EXPECT_FALSE(d.errorLabel()->isVisibleTo(&d));
    EXPECT_FALSE(d.confirmButton()->isEnabled());
    EXPECT_EQ(marked(d.semanticSwatches()) + marked(d.presetSwatches()), 0);
    EXPECT_EQ(d.previewColor().rgba(), 0xFF9E9E9Eu);
    EXPECT_EQ(d.semanticSwatches().size(), 15);
    EXPECT_EQ(d.presetSwatches().size(), 12);
    EXPECT_EQ(d.semanticSwatches()[0]->toolTip(), s("neutral"));
}

TEST(CustomColorDialog, MarksFollowTheFieldAndConfirmReturnsItAsTyped) {
    ScopedLocalization loc(s("en"));
    CustomColorDialog d(s("#3B82F6"), SemanticColor::primary, Brightness::light);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    if (const QString dir = qEnvironmentVariable("SKERROW_SCREENSHOT_DIR"); !dir.isEmpty())
        d.grab().save(dir + s("/custom_color.png"));
    EXPECT_TRUE(d.presetSwatches()[5]->isMarked());
    EXPECT_FALSE(d.semanticSwatches()[1]->isMarked());  // the field is not empty
    EXPECT_TRUE(d.confirmButton()->isEnabled());
    d.hexField()->clear();
    EXPECT_TRUE(d.semanticSwatches()[1]->isMarked());
    QTest::keyClicks(d.hexField(), s("#3b82f6"));
    EXPECT_TRUE(d.presetSwatches()[5]->isMarked());
    EXPECT_EQ(d.previewColor().rgba(), 0xFF3B82F6u);
    QTest::mouseClick(d.confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(d.result());
    EXPECT_EQ(std::get<QString>(*d.result()), s("#3b82f6"));
}

TEST(CustomColorDialog, InvalidTextsShowTheErrorAndCannotBeConfirmed) {
    ScopedLocalization loc(s("en"));
    CustomColorDialog d(std::nullopt, std::nullopt, Brightness::dark);
    d.show();
    for (const char* bad : {"3B82F6", "#3B82F", "#3B82F6A", "#GGGGGG", "#+3B82F", "# 3B82F"}) {
        d.hexField()->setText(s(bad));
        EXPECT_TRUE(d.errorLabel()->isVisibleTo(&d)) << bad;
        EXPECT_FALSE(d.confirmButton()->isEnabled()) << bad;
        QTest::keyClick(d.hexField(), Qt::Key_Return);  // Enter does nothing either
        EXPECT_FALSE(d.result()) << bad;
    }
    // A preset swatch fills the field and the dialog stays open; Enter then answers.
    QTest::mouseClick(d.presetSwatches()[0], Qt::LeftButton);
    EXPECT_EQ(d.hexField()->text(), s("#EF4444"));
    EXPECT_FALSE(d.result());
    QTest::keyClick(d.hexField(), Qt::Key_Return);
    ASSERT_TRUE(d.result());
    EXPECT_EQ(std::get<QString>(*d.result()), s("#EF4444"));
}

TEST(CustomColorDialog, SemanticCircleAnswersEvenWithAValidField) {
    ScopedLocalization loc(s("zh"));
    CustomColorDialog d(s("#123456"), std::nullopt, Brightness::light);
    d.show();
    EXPECT_EQ(d.confirmButton()->text(), s("确认"));
    EXPECT_EQ(d.semanticSwatches()[5]->color()->rgba(), 0xFFDC2626u);
    QTest::mouseClick(d.semanticSwatches()[5], Qt::LeftButton);
    ASSERT_TRUE(d.result());
    EXPECT_EQ(std::get<SemanticColor>(*d.result()), SemanticColor::danger);
}
