#include "ui/home/search_bar.h"
#include "ui/home/search_focus_switch.h"

#include "config/s.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

class SearchBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        S::load(QLocale(QStringLiteral("en")));
        window = std::make_unique<QWidget>();
        auto* outer = new QVBoxLayout(window.get());
        column = new QWidget(window.get());
        auto* col = new QVBoxLayout(column);
        field = new QLineEdit(column);
        field->setAccessibleName(QStringLiteral("Search notes"));
        list = new QListView(column);
        list->setAccessibleName(QStringLiteral("Notes"));
        col->addWidget(field);
        col->addWidget(list);
        outer->addWidget(column);
        outside = new QLineEdit(window.get());
        outside->setAccessibleName(QStringLiteral("outside"));
        outer->addWidget(outside);
        SearchBar::Hooks hooks;
        hooks.resultCount = [this] { return count; };
        hooks.clearSemantic = [this] { ++semanticCleared; };
        hooks.filterOpen = [this] { return filterOpen; };
        hooks.closeFilter = [this] { filterOpen = false; };
        bar = std::make_unique<SearchBar>(field, column, std::move(hooks));
        window->resize(360, 400);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void escape() { QTest::keyClick(window->windowHandle(), Qt::Key_Escape); }

    std::unique_ptr<QWidget> window;
    QWidget* column = nullptr;
    QLineEdit* field = nullptr;
    QListView* list = nullptr;
    QLineEdit* outside = nullptr;
    std::unique_ptr<SearchBar> bar;
    int count = 0;
    int semanticCleared = 0;
    bool filterOpen = false;
};

}  // namespace

TEST_F(SearchBarTest, TheChipCountsTheResultsAndStandsOutWhenThereAreNone) {
    struct Case {
        int count;
        const char* text;
        bool noResults;
    };
    for (const Case& c : {Case{0, "0", true}, Case{1, "1", false}, Case{99, "99", false}, Case{100, "99+", false},
                          Case{12000, "99+", false}}) {
        SCOPED_TRACE(c.count);
        count = c.count;
        bar->refresh();
        field->setText(QStringLiteral("q"));
        EXPECT_TRUE(bar->resultChip()->isVisible());
        EXPECT_EQ(bar->resultChip()->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(bar->resultChip()->property("noResults").toBool(), c.noResults);
        field->clear();
    }
    // Spaces are a search too; an empty field shows no chip.
    count = 4;
    field->setText(QStringLiteral("   "));
    EXPECT_TRUE(bar->resultChip()->isVisible());
    field->clear();
    EXPECT_FALSE(bar->resultChip()->isVisible());
    // The chip sits inside the field's right end, and the text stops before it.
    field->setText(QStringLiteral("alpha"));
    const QRect chip = bar->resultChip()->geometry();
    EXPECT_TRUE(field->rect().contains(chip));
    EXPECT_GT(chip.left(), field->width() / 2);
    EXPECT_GE(field->textMargins().right(), chip.width());
    EXPECT_EQ(bar->resultChip()->toolTip(), QStringLiteral("Clear Filters"));
}

TEST_F(SearchBarTest, PressingTheChipClearsTheSearchAndTheSemanticResults) {
    count = 3;
    field->setText(QStringLiteral("alpha"));
    QTest::mouseClick(bar->resultChip(), Qt::LeftButton);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(semanticCleared, 1);
    EXPECT_FALSE(bar->resultChip()->isVisible());
}

// In the filter sub-view with a search: the first Escape clears the search, the second
// closes the filter, a third does nothing; outside the column Escape is not ours.
TEST_F(SearchBarTest, EscapeClearsTheSearchFirstThenLeavesTheFilter) {
    filterOpen = true;
    field->setFocus();
    field->setText(QStringLiteral("alpha"));
    escape();
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(semanticCleared, 1);
    EXPECT_FALSE(field->hasFocus());
    EXPECT_TRUE(filterOpen);
    list->setFocus();
    escape();
    EXPECT_FALSE(filterOpen);
    escape();
    EXPECT_EQ(semanticCleared, 1);

    field->setText(QStringLiteral("beta"));
    filterOpen = true;
    outside->setFocus();
    escape();
    EXPECT_EQ(field->text(), QStringLiteral("beta"));
    EXPECT_TRUE(filterOpen);
}

TEST_F(SearchBarTest, TextsFollowTheLanguage) {
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Search title/content/tags…"));
    S::load(QLocale(QStringLiteral("zh")));
    bar->retranslate();
    EXPECT_EQ(field->placeholderText(), QStringLiteral("搜索 标题/正文/标签…"));
    EXPECT_EQ(bar->resultChip()->toolTip(), QStringLiteral("清空筛选"));
    S::load(QLocale(QStringLiteral("en")));
}

// Hiding the bar while it holds a search empties the search; showing it again brings no text.
TEST_F(SearchBarTest, TheSwitchHidesTheBarAndEmptiesItsSearch) {
    SearchFocusSwitch toggle(field, [this] { bar->clear(); }, window.get());
    EXPECT_EQ(toggle.toolTip(), QStringLiteral("Collapse Search & Focus"));
    field->setText(QStringLiteral("alpha"));
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle.barHidden());
    EXPECT_FALSE(field->isVisible());
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(semanticCleared, 1);
    EXPECT_EQ(toggle.toolTip(), QStringLiteral("Expand Search & Focus"));
    EXPECT_EQ(toggle.accessibleName(), toggle.toolTip());
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_FALSE(toggle.barHidden());
    EXPECT_TRUE(field->isVisible());
    EXPECT_TRUE(field->text().isEmpty());
    S::load(QLocale(QStringLiteral("zh")));
    toggle.retranslate();
    EXPECT_EQ(toggle.toolTip(), QStringLiteral("收起搜索和焦点区"));
    S::load(QLocale(QStringLiteral("en")));
}

// The indexing line sits under the field while indexing runs, says how far in both languages,
// goes with the field when the bar is hidden, and goes when the indexing ends.
TEST_F(SearchBarTest, TheIndexingLineShowsTheProgressUnderTheFieldUntilItEnds) {
    QLabel* line = bar->indexingLine();
    EXPECT_FALSE(line->isVisible());
    EXPECT_EQ(column->layout()->indexOf(line), 1);  // right under the field
    bar->setIndexing(std::pair<int, int>(3200, 10000));
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->accessibleName(), QStringLiteral("Indexing 3200/10000…"));
    bar->setIndexing(std::pair<int, int>(3300, 10000));
    QTRY_COMPARE_WITH_TIMEOUT(line->accessibleName(), QStringLiteral("Indexing 3300/10000…"), 5000);
    S::load(QLocale(QStringLiteral("zh")));
    bar->retranslate();
    EXPECT_EQ(line->accessibleName(), QStringLiteral("索引中 3300/10000…"));
    S::load(QLocale(QStringLiteral("en")));
    bar->retranslate();

    SearchFocusSwitch toggle(field, [this] { bar->clear(); }, window.get());
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_FALSE(line->isVisible());
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_TRUE(line->isVisible());

    // A narrow column cuts the text; its accessible name stays whole.
    window->resize(60, 400);
    QApplication::processEvents();
    EXPECT_TRUE(line->text().endsWith(QStringLiteral("…")));
    EXPECT_NE(line->text(), line->accessibleName());

    bar->setIndexing(std::nullopt);
    EXPECT_FALSE(line->isVisible());
}

// A load or rebuild reports every note: the line is drawn with the first count, the counts that
// follow at once wait for one later redraw with the last of them, and the end hides it at once.
TEST_F(SearchBarTest, TheIndexingLineRedrawsABurstOfCountsOnceAndHidesAtTheEnd) {
    QLabel* line = bar->indexingLine();
    const int before = bar->indexingRedraws();
    for (int done = 0; done <= 10000; done += 10) bar->setIndexing(std::pair<int, int>(done, 10000));
    EXPECT_EQ(bar->indexingRedraws(), before + 1);
    EXPECT_EQ(line->accessibleName(), QStringLiteral("Indexing 0/10000…"));
    QTRY_COMPARE_WITH_TIMEOUT(line->accessibleName(), QStringLiteral("Indexing 10000/10000…"), 5000);
    EXPECT_EQ(bar->indexingRedraws(), before + 2);
    bar->setIndexing(std::pair<int, int>(10000, 10000));
    bar->setIndexing(std::nullopt);
    EXPECT_FALSE(line->isVisible());
    QApplication::processEvents();
    QTest::qWait(SearchBar::kIndexingRedrawMs + 50);
    EXPECT_FALSE(line->isVisible());  // no redraw left pending brings it back
}
