#include "ui/sidebar/filter_panel.h"
#include "ui/sidebar/all_tags_sheet.h"

#include "config/s.h"
#include "qstring_printer.h"
#include "services/explorer/date_ranges.h"
#include "services/explorer/list_query.h"
#include "settle.h"
#include "test_support.h"
#include "utils/clock.h"

#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include "widgets/common/theme_roles.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::sidebar;
using explorer::ListFilters;

namespace {

QCoro::Task<std::optional<QDate>> answerDay(std::optional<QDate> day) { co_return day; }
QCoro::Task<std::optional<std::pair<QDate, QDate>>> answerRange(std::optional<std::pair<QDate, QDate>> r) { co_return r; }

struct Panel {
    ScopedLocalization en{QStringLiteral("en")};
    ScopedManualClock clock{QDateTime(QDate(2024, 12, 31), QTime(15, 0)).toMSecsSinceEpoch()};
    explorer::ListQuery query;
    FilterPanel panel{query};
    Panel() {
        panel.resize(360, 420);
        panel.show();
    }
    // The panel rebuilds after the click that changed the query.
    void tap(const QString& id) {
        QToolButton* b = panel.chip(id);
        ASSERT_TRUE(b) << id.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        test::drain(20);
    }
    bool checked(const QString& id) const { return panel.chip(id) && panel.chip(id)->isChecked(); }
};

}  // namespace

TEST(FilterPanelTest, KindChipsToggleAndTheTaskKindBringsTheStatusCard) {
    Panel p;
    EXPECT_TRUE(p.checked("allDates"));
    EXPECT_TRUE(p.checked("kind_all"));
    EXPECT_EQ(p.panel.countLabel(), nullptr);
    EXPECT_EQ(p.panel.chip("status_all"), nullptr);
    p.tap("kind_task");
    EXPECT_EQ(p.query.filters().kindFilter, NoteKind::task);
    EXPECT_TRUE(p.checked("kind_task"));
    ASSERT_NE(p.panel.chip("status_pending"), nullptr);
    p.tap("status_pending");
    p.tap("priority_urgent");
    EXPECT_EQ(p.query.filters().taskStatusFilter, QStringLiteral("pending"));
    EXPECT_EQ(p.query.filters().taskPriorityFilter, QStringLiteral("urgent"));
    p.tap("kind_task");  // tapping the selected kind clears it
    EXPECT_FALSE(p.query.filters().kindFilter);
    EXPECT_NE(p.panel.chip("status_pending"), nullptr);  // a status filter keeps the card
    p.tap("status_pending");
    p.tap("priority_urgent");
    EXPECT_FALSE(p.query.filters().taskStatusFilter);
    EXPECT_EQ(p.panel.chip("status_pending"), nullptr);
    p.tap("locked");
    EXPECT_EQ(p.query.filters().lockedFilter, true);
    p.tap("locked");
    EXPECT_FALSE(p.query.filters().lockedFilter);
    p.tap("kind_all");  // the selected "All Types" leaves the filter absent
    EXPECT_FALSE(p.query.filters().kindFilter);
}

TEST(FilterPanelTest, DateChipsSetWholeLocalDaysAndClearResetsEverything) {
    Panel p;
    p.tap("thisMonth");
    ASSERT_TRUE(p.query.filters().dateRange);
    EXPECT_EQ(p.query.filters().dateRange->start, QDateTime(QDate(2024, 12, 1), QTime(0, 0)));
    EXPECT_EQ(p.query.filters().dateRange->end, QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999)));
    EXPECT_FALSE(p.checked("thisMonth"));  // never shown selected
    EXPECT_FALSE(p.checked("allDates"));
    ASSERT_NE(p.panel.chip("rangeLabel"), nullptr);
    EXPECT_EQ(p.panel.chip("rangeLabel")->text(), QStringLiteral("2024-12-01 — 2024-12-31"));
    EXPECT_TRUE(p.checked("rangeLabel"));

    p.panel.pickDay = [](QDate initial) {
        EXPECT_EQ(initial, QDate(2024, 12, 31));  // today preselected
        return answerDay(QDate(2024, 3, 7));
    };
    p.tap("selectDay");
    EXPECT_FALSE(p.checked("selectDay"));
    EXPECT_EQ(*p.query.filters().dateRange, explorer::dayRange(QDate(2024, 3, 7)));
    EXPECT_EQ(p.panel.chip("rangeLabel")->text(), QStringLiteral("2024-03-07 — 2024-03-07"));

    // A cancelled picker changes nothing; "Range…" preselects what is set.
    p.panel.pickRange = [](QDate first, QDate last) {
        EXPECT_EQ(first, QDate(2024, 3, 7));
        EXPECT_EQ(last, QDate(2024, 3, 7));
        return answerRange(std::nullopt);
    };
    p.tap("range");
    EXPECT_EQ(*p.query.filters().dateRange, explorer::dayRange(QDate(2024, 3, 7)));

    p.tap("pinnedOnly");
    ASSERT_NE(p.panel.countLabel(), nullptr);
    EXPECT_EQ(p.panel.countLabel()->text(), QStringLiteral("2 active"));
    QTest::mouseClick(p.panel.clearButton(), Qt::LeftButton);
    test::drain(20);
    EXPECT_EQ(p.query.filters(), ListFilters());
    EXPECT_TRUE(p.checked("allDates"));
    EXPECT_EQ(p.panel.countLabel(), nullptr);

    // Without a range, "Range…" offers the last seven days up to today.
    p.panel.pickRange = [](QDate first, QDate last) {
        EXPECT_EQ(first, QDate(2024, 12, 25));
        EXPECT_EQ(last, QDate(2024, 12, 31));
        return answerRange(std::make_pair(QDate(2024, 12, 30), QDate(2024, 12, 28)));
    };
    p.tap("range");
    EXPECT_EQ(*p.query.filters().dateRange, explorer::spanRange(QDate(2024, 12, 28), QDate(2024, 12, 30)));
}

TEST(FilterPanelTest, EveryChipIsANamedCheckableButtonInBothLanguages) {
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("zh")}) {
        Panel p;
        ScopedLocalization l(language);
        p.query.setFilters([] {
            ListFilters f;
            f.kindFilter = NoteKind::task;
            return f;
        }());
        p.panel.retranslate();
        const QList<QToolButton*> buttons = p.panel.findChildren<QToolButton*>();
        ASSERT_FALSE(buttons.isEmpty());
        for (QToolButton* b : buttons) {
            if (!b->isVisibleTo(&p.panel) || b->parent() == nullptr) continue;
            EXPECT_FALSE(b->accessibleName().isEmpty()) << b->objectName().toStdString();
            if (b->objectName().startsWith(QStringLiteral("chip_"))) {
                EXPECT_TRUE(b->isCheckable());
            }
        }
        EXPECT_EQ(p.panel.chip("kind_task")->accessibleName(), language == QStringLiteral("zh") ? QStringLiteral("任务") : QStringLiteral("Task"));
        EXPECT_EQ(p.panel.closeButton()->accessibleName(), language == QStringLiteral("zh") ? QStringLiteral("关闭") : QStringLiteral("Close"));
    }
}

// The cards scroll within 45 % of the height the panel has, between 280 and 420; a panel under
// 320 wide uses smaller chips; a selected chip is tinted in its own colour (urgent in the error
// colour, the others in the primary colour).
TEST(FilterPanelTest, TheCardsKeepTheirHeightLimitsAndChipsTheirColours) {
    Panel p;
    for (const auto& [available, limit] : {std::pair{400, 280}, {800, 360}, {1200, 420}}) {
        p.panel.setAvailableHeight(available);
        EXPECT_EQ(p.panel.scrollHeightLimit(), limit) << available;
    }
    p.tap("kind_task");
    p.tap("priority_urgent");
    p.tap("status_pending");
    const UiColors colors = UiColors::of(p.panel);
    const auto rgb = [](const QColor& c) { return QStringLiteral("rgba(%1,%2,%3,1)").arg(c.red()).arg(c.green()).arg(c.blue()); };
    EXPECT_TRUE(p.panel.chip("priority_urgent")->styleSheet().contains(rgb(colors.error)));
    EXPECT_TRUE(p.panel.chip("status_pending")->styleSheet().contains(rgb(colors.primary)));
    EXPECT_FALSE(p.panel.chip("priority_low")->styleSheet().contains(rgb(colors.primary)));
    EXPECT_FALSE(p.panel.compact());
    const QString wide = p.panel.chip("kind_task")->styleSheet();
    p.panel.resize(300, 420);
    test::drain(10);
    EXPECT_TRUE(p.panel.compact());
    EXPECT_NE(p.panel.chip("kind_task")->styleSheet(), wide);
    EXPECT_TRUE(p.checked("kind_task"));  // rebuilt with the same filters
    p.panel.resize(360, 420);
    test::drain(10);
    EXPECT_FALSE(p.panel.compact());
}

// A card that comes or goes moves the panel's height over 200 ms on the clock; with the
// desktop's effects off the height changes at once.
TEST(FilterPanelTest, TheHeightFollowsTheCardsOverTheClockUnlessEffectsAreOff) {
    const bool effects = QApplication::isEffectEnabled(Qt::UI_General);
    QApplication::setEffectEnabled(Qt::UI_General, true);
    Panel p;
    p.panel.setAvailableHeight(2000);
    test::drain(10);
    const int before = p.panel.scrollHeight();
    ASSERT_GT(before, 0);
    ASSERT_LT(before, p.panel.scrollHeightLimit());  // the four cards fit
    auto* scroll = p.panel.findChild<QScrollArea*>();
    EXPECT_EQ(scroll->height(), before);

    p.tap("kind_task");  // the status card comes
    ASSERT_TRUE(p.panel.resizing());
    EXPECT_EQ(p.panel.scrollHeight(), before);
    p.clock->advance(100);
    const int halfway = p.panel.scrollHeight();
    EXPECT_GT(halfway, before);
    p.clock->advance(120);
    EXPECT_FALSE(p.panel.resizing());
    const int after = p.panel.scrollHeight();
    EXPECT_GT(after, halfway);
    EXPECT_LE(after, p.panel.scrollHeightLimit());
    // Eased in and out alike: about half way at half the time (the last step fell at 96 ms).
    EXPECT_NEAR(halfway, (before + after) / 2.0, (after - before) * 0.1);
    test::drain(10);
    EXPECT_EQ(scroll->height(), after);

    // A chip that changes no card moves nothing.
    p.tap("status_pending");
    EXPECT_FALSE(p.panel.resizing());

    QApplication::setEffectEnabled(Qt::UI_General, false);
    p.tap("status_pending");
    p.tap("kind_task");  // the status card goes, at once
    EXPECT_FALSE(p.panel.resizing());
    EXPECT_EQ(p.panel.scrollHeight(), before);
    QApplication::setEffectEnabled(Qt::UI_General, effects);
}

namespace {

struct TagPanel : Panel {
    QStringList all;
    QHash<QString, int> freq;
    explicit TagPanel(QStringList tags, QHash<QString, int> counts = {}) : all(std::move(tags)), freq(std::move(counts)) {
        panel.allTags = [this] { return all; };
        panel.tagFreq = [this] { return freq; };
        panel.refresh();
    }
    AllTagsSheet* openSheet() {
        tap("moreTags");
        AllTagsSheet* sheet = panel.openSheet();
        return sheet && sheet->isVisible() ? sheet : nullptr;
    }
};

}  // namespace

TEST(FilterPanelTest, TheTagCardOffersTheSixMostUsedAndCountsTheRest) {
    {
        TagPanel none({});
        ASSERT_TRUE(none.panel.findChild<QLabel*>("noTagsSelected"));
        EXPECT_EQ(none.panel.findChild<QLabel*>("noTagsSelected")->text(), "No tags selected");
    }
    TagPanel six({"a", "b", "c", "d", "e", "f"});
    EXPECT_EQ(six.panel.chip("moreTags"), nullptr);
    TagPanel p({"a", "b", "B", "c", "d", "e", "f"}, {{"b", 2}, {"B", 2}});
    ASSERT_TRUE(p.panel.chip("moreTags"));
    EXPECT_EQ(p.panel.chip("moreTags")->text(), "⋯ (1)");
    EXPECT_EQ(p.panel.chip("moreTags")->toolTip(), "More tags (1)");
    EXPECT_EQ(p.panel.chip("f"), nullptr);
    EXPECT_NE(p.panel.chip("tag_B"), nullptr);
    p.tap("tag_b");
    EXPECT_EQ(p.query.filters().tagFilter, QSet<QString>{"b"});
    EXPECT_TRUE(p.checked("tag_b"));
    EXPECT_EQ(p.query.activeFilterCount(), 1);
    p.tap("tag_b");
    EXPECT_TRUE(p.query.filters().tagFilter.isEmpty());
    {
        ScopedLocalization zh{QStringLiteral("zh")};
        p.panel.refresh();
        EXPECT_EQ(p.panel.chip("moreTags")->toolTip(), "更多标签（1）");
    }
}

TEST(FilterPanelTest, TheTagSheetSearchesTheRestAndOnlyApplyChangesTheSelection) {
    QStringList tags = {"a", "b", "c", "d", "e", "f", "label-lab", "Lab notes", "zeta"};
    TagPanel p(tags, {{"a", 9}, {"b", 8}, {"c", 7}, {"d", 6}, {"e", 5}, {"f", 4}});
    ListFilters start = p.query.filters();
    start.tagFilter = {"a", "gone"};  // a chip tag and a tag no longer in the vault
    p.query.setFilters(start);
    test::drain(20);
    AllTagsSheet* sheet = p.openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowTitle(), "Select More Tags");
    EXPECT_EQ(sheet->shownTags(), (QStringList{"label-lab", "Lab notes", "zeta"}));
    sheet->searchField()->setText("  Lab ");
    EXPECT_EQ(sheet->shownTags(), (QStringList{"label-lab", "Lab notes"}));
    QTest::keyClick(sheet->searchField(), Qt::Key_Return);  // searches; does not apply
    EXPECT_TRUE(sheet->isVisible());
    QTest::mouseClick(sheet->chip("Lab notes"), Qt::LeftButton);
    EXPECT_TRUE(sheet->chip("Lab notes")->isChecked());
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);  // closing gives no result
    test::drain(20);
    EXPECT_EQ(p.query.filters().tagFilter, (QSet<QString>{"a", "gone"}));

    sheet = p.openSheet();
    ASSERT_TRUE(sheet);
    QTest::mouseClick(sheet->chip("zeta"), Qt::LeftButton);
    QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
    test::drain(20);
    EXPECT_EQ(p.query.filters().tagFilter, (QSet<QString>{"a", "gone", "zeta"}));  // the whole copy survives

    sheet = p.openSheet();
    ASSERT_TRUE(sheet);
    sheet->searchField()->setText("zeta");
    QTest::mouseClick(sheet->resetButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet->searchField()->text().isEmpty());
    EXPECT_TRUE(sheet->working().isEmpty());
    EXPECT_EQ(sheet->shownTags().size(), 3);
    QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
    test::drain(20);
    EXPECT_TRUE(p.query.filters().tagFilter.isEmpty());  // chip tags included
}
