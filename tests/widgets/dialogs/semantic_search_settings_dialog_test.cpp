#include "widgets/dialogs/semantic_search_settings_dialog.h"

#include "config/s.h"
#include "qstring_printer.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

struct Calls {
    int saves = 0, rebuilds = 0;
    QString precision;
    int maxResults = -1;
};

std::unique_ptr<SemanticSearchSettingsDialog> open(Calls& calls, int maxResults, const QString& precision) {
    auto d = std::make_unique<SemanticSearchSettingsDialog>(
        maxResults, precision, [&calls] { ++calls.rebuilds; },
        [&calls](const QString& p, int n) {
            ++calls.saves;
            calls.precision = p;
            calls.maxResults = n;
        });
    d->show();
    return d;
}

QPushButton* button(const SemanticSearchSettingsDialog& d, const char* name) {
    return d.findChild<QPushButton*>(QString::fromLatin1(name));
}

class SemanticSearchSettingsDialogTest : public ::testing::Test {
protected:
    ScopedLocalization english{QStringLiteral("en")};
};

TEST_F(SemanticSearchSettingsDialogTest, ResetThenCancelHandsOutNothingResetThenSaveTheDefaults) {
    Calls calls;
    auto d = open(calls, 35, "precise");
    QSignalSpy closed(d.get(), &SemanticSearchSettingsDialog::closeRequested);
    QTest::mouseClick(button(*d, "semanticReset"), Qt::LeftButton);
    EXPECT_EQ(d->precision(), "balanced");
    EXPECT_EQ(d->maxResults(), 20);
    QTest::mouseClick(button(*d, "semanticCancel"), Qt::LeftButton);
    EXPECT_EQ(calls.saves, 0);
    EXPECT_EQ(closed.count(), 1);

    Calls again;
    auto e = open(again, 35, "precise");
    QTest::mouseClick(button(*e, "semanticReset"), Qt::LeftButton);
    QTest::mouseClick(button(*e, "semanticSave"), Qt::LeftButton);
    EXPECT_EQ(again.saves, 1);
    EXPECT_EQ(again.precision, "balanced");
    EXPECT_EQ(again.maxResults, 20);
}

TEST_F(SemanticSearchSettingsDialogTest, RebuildKeepsTheOldLevel) {
    Calls calls;
    auto d = open(calls, 20, "balanced");
    QTest::mouseClick(button(*d, "semanticLevel_broad"), Qt::LeftButton);
    EXPECT_EQ(d->hint(), "More results");
    QTest::mouseClick(button(*d, "semanticRebuild"), Qt::LeftButton);
    EXPECT_EQ(calls.rebuilds, 1);
    EXPECT_EQ(calls.saves, 0);
}

TEST_F(SemanticSearchSettingsDialogTest, StoredValuesComeBackUnchangedUntilMoved) {
    Calls calls;
    auto d = open(calls, 23, "other");
    for (const char* name : {"semanticLevel_broad", "semanticLevel_balanced", "semanticLevel_precise"})
        EXPECT_FALSE(button(*d, name)->isChecked()) << name;
    EXPECT_EQ(d->hint(), "Recommended");
    QTest::mouseClick(button(*d, "semanticSave"), Qt::LeftButton);
    EXPECT_EQ(calls.precision, "other");
    EXPECT_EQ(calls.maxResults, 23);

    // A key on the slider snaps it to a step of five.
    Calls moved;
    auto e = open(moved, 23, "balanced");
    auto* slider = e->findChild<QSlider*>("semanticMaxResults");
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(e->maxResults() % 5, 0);
    EXPECT_GE(e->maxResults(), 25);
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(e->maxResults(), 50);
    QTest::mouseClick(button(*e, "semanticLevel_precise"), Qt::LeftButton);
    QTest::mouseClick(button(*e, "semanticSave"), Qt::LeftButton);
    EXPECT_EQ(moved.precision, "precise");
    EXPECT_EQ(moved.maxResults, 50);
}

TEST(SemanticSearchSettingsTextsTest, Chinese) {
    ScopedLocalization zh(QStringLiteral("zh"));
    Calls calls;
    auto d = open(calls, 20, "precise");
    EXPECT_EQ(d->hint(), "更相关");
    EXPECT_EQ(button(*d, "semanticRebuild")->text(), "重建索引");
    EXPECT_EQ(button(*d, "semanticCancel")->text(), "取消");
}

}  // namespace
