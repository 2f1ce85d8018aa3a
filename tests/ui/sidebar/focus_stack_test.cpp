#include "ui/sidebar/focus_stack.h"
#include "ui/sidebar/card_height_box.h"
#include "ui/sidebar/clock_tween.h"
#include "utils/clock.h"

#include "config/s.h"
#include "models/note_model.h"
#include "qstring_printer.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::explorer;
using skerrow::sidebar::FocusStack;

namespace {

Entry note(const QString& file, const QString& title) {
    return std::make_shared<NoteEntry>(file, NoteMeta(title, false, NoteKind::note, std::nullopt, {}), kMaskedBody,
                                       std::nullopt, true);
}

struct Fixture {
    Fixture() {
        FocusStack::Actions a;
        a.onFilterChanged = [this](FocusFilter f) { filters.push_back(f); };
        a.onToggleQuickFilter = [this] { calls << "quick"; };
        a.onToggleCollapsed = [this] { calls << "collapse"; };
        a.onClearFilters = [this] { calls << "clear"; };
        a.onOpenFilterPanel = [this] { calls << "open"; };
        a.onQuickToday = [this] { calls << "today"; };
        a.onQuickThisMonth = [this] { calls << "month"; };
        a.onQuickMore = [this] { calls << "more"; };
        a.onOpenNote = [this](Entry e) { calls << "note:" + e->meta.title; };
        stack = std::make_unique<FocusStack>(std::move(a));
        stack->show();
    }
    FocusStack::State expanded() const {
        FocusStack::State s;
        s.todayCount = 2;
        s.recentCount = 3;
        s.pinnedCount = 1;
        s.collapsed = false;
        return s;
    }
    void click(const char* name) {
        QToolButton* b = stack->control(QString::fromLatin1(name));
        ASSERT_TRUE(b) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    std::vector<FocusFilter> filters;
    QStringList calls;
    std::unique_ptr<FocusStack> stack;
};

}  // namespace

TEST(FocusStackTest, NothingShowsWithoutCountsWhateverTheFilters) {
    ScopedLocalization en{QStringLiteral("en")};
    Fixture f;
    FocusStack::State s;
    s.activeFilterCount = 4;
    s.collapsed = false;
    f.stack->setState(s);
    EXPECT_FALSE(f.stack->isVisible());
    EXPECT_EQ(f.stack->control("clearFilters"), nullptr);
}

TEST(FocusStackTest, PillsToggleTheFocusFilterAndTheQuickChipsReportTheirActions) {
    ScopedLocalization en{QStringLiteral("en")};
    Fixture f;
    FocusStack::State s = f.expanded();
    s.activeFilter = FocusFilter::pinned;
    s.activeFilterCount = 2;
    f.stack->setState(s);
    ASSERT_TRUE(f.stack->isVisible());
    EXPECT_EQ(f.stack->control("pill_today")->accessibleName(), "Today 2");
    EXPECT_TRUE(f.stack->control("pill_pinned")->isChecked());
    f.click("pill_today");
    f.click("pill_pinned");  // the selected pill clears the filter
    f.click("chip_pinned");  // so does the Pinned chip while pinned is on
    EXPECT_EQ(f.filters, (std::vector<FocusFilter>{FocusFilter::today, FocusFilter::none, FocusFilter::none}));
    for (const char* name : {"chip_today", "chip_month", "chip_more", "clearFilters", "openFilters", "quickToggle", "collapse"})
        f.click(name);
    EXPECT_EQ(f.calls, (QStringList{"today", "month", "more", "clear", "open", "quick", "collapse"}));
    EXPECT_EQ(f.stack->control("quickToggle")->toolTip(), "Collapse Filter");

    // A count of 0 has no pill; no filters, no summary; chips hidden while the toggle is off.
    s.recentCount = 0;
    s.activeFilterCount = 0;
    s.quickFilterExpanded = false;
    f.stack->setState(s);
    EXPECT_EQ(f.stack->control("pill_recent7"), nullptr);
    EXPECT_EQ(f.stack->control("clearFilters"), nullptr);
    EXPECT_EQ(f.stack->control("chip_today"), nullptr);
    EXPECT_EQ(f.stack->control("quickToggle")->toolTip(), "Expand Filter");
}

TEST(FocusStackTest, CollapsedItIsOneLineThatExpands) {
    ScopedLocalization en{QStringLiteral("en")};
    Fixture f;
    FocusStack::State s = f.expanded();
    s.collapsed = true;
    s.recentCount = 0;
    f.stack->setState(s);
    EXPECT_EQ(f.stack->control("pill_today"), nullptr);
    QToolButton* line = f.stack->control("expand");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->accessibleName(), "Expand focus: Today 2, Pinned 1");
    f.click("expand");
    EXPECT_EQ(f.calls, QStringList{"collapse"});
}

TEST(FocusStackTest, PreviewChipsOpenTheirNoteAndAnEmptyTitleShowsTheFileName) {
    ScopedLocalization en{QStringLiteral("en")};
    Fixture f;
    FocusStack::State s = f.expanded();
    s.previewNotes = {note("/v/notes/abc.md.enc", "  Plan  "), note("/v/notes/def.md.enc", " ")};
    f.stack->setState(s);
    EXPECT_EQ(f.stack->control("preview_0")->accessibleName(), "Open Plan");
    EXPECT_EQ(f.stack->control("preview_1")->accessibleName(), "Open def.md.enc");
    f.click("preview_0");
    EXPECT_EQ(f.calls, QStringList{"note:  Plan  "});
}

TEST(FocusStackTest, EveryControlHasANameInBothLanguages) {
    for (const char* language : {"en", "zh"}) {
        ScopedLocalization lang{QString::fromLatin1(language)};
        Fixture f;
        FocusStack::State s = f.expanded();
        s.activeFilterCount = 1;
        s.previewNotes = {note("/v/notes/abc.md.enc", "Plan")};
        f.stack->setState(s);
        const auto buttons = f.stack->findChildren<QToolButton*>();
        int walked = 0;
        for (QToolButton* b : buttons) {
            if (!b->isVisibleTo(f.stack.get())) continue;
            ++walked;
            EXPECT_FALSE(b->accessibleName().trimmed().isEmpty()) << language << " " << b->objectName().toStdString();
        }
        EXPECT_EQ(walked, 12) << language;
    }
    ScopedLocalization zh{QStringLiteral("zh")};
    Fixture f;
    f.stack->setState(f.expanded());
    EXPECT_EQ(f.stack->control("chip_more")->accessibleName(), "更多…");
    EXPECT_EQ(f.stack->control("pill_recent7")->accessibleName(), "近 7 天 3");
}

// The full card's height changes move over 250 ms, eased out, from the height it shows; the
// summary line, the first showing and a desktop without effects take the new height at once.
TEST(FocusStackTest, TheFullCardsHeightChangesMoveOver250MsEasedOut) {
    ScopedLocalization en{QStringLiteral("en")};
    ScopedManualClock clock;
    const bool effects = QApplication::isEffectEnabled(Qt::UI_General);
    QApplication::setEffectEnabled(Qt::UI_General, true);
    {
        Fixture f;
        FocusStack::State s = f.expanded();
        f.stack->setState(s);
        sidebar::CardHeightBox* box = f.stack->cardBox();
        const int tall = box->shownHeight();
        EXPECT_EQ(tall, box->wantedHeight());
        EXPECT_FALSE(box->running());

        s.quickFilterExpanded = false;  // the chips go
        f.stack->setState(s);
        const int low = box->wantedHeight();
        ASSERT_LT(low, tall);
        EXPECT_EQ(box->shownHeight(), tall);
        EXPECT_TRUE(box->running());
        clock->advance(128);
        const double eased = sidebar::ClockTween::easeOut(128.0 / 250);
        EXPECT_GT(eased, 0.6);  // ahead of an even pace (0.512)
        EXPECT_NEAR(box->shownHeight(), tall + (low - tall) * eased, 1.0);
        EXPECT_EQ(box->height(), box->shownHeight());
        EXPECT_EQ(box->content()->height(), low);  // the card keeps its own height, clipped
        clock->advance(128);
        EXPECT_FALSE(box->running());
        EXPECT_EQ(box->shownHeight(), low);

        // Halfway back, changed again: from where it stands.
        s.quickFilterExpanded = true;
        f.stack->setState(s);
        clock->advance(64);
        const int between = box->shownHeight();
        ASSERT_GT(between, low);
        ASSERT_LT(between, tall);
        s.quickFilterExpanded = false;
        f.stack->setState(s);
        EXPECT_EQ(box->shownHeight(), between);
        clock->advance(256);
        EXPECT_EQ(box->shownHeight(), low);

        for (bool collapsed : {true, false}) {
            s.collapsed = collapsed;
            f.stack->setState(s);
            EXPECT_FALSE(box->running()) << collapsed;
            EXPECT_EQ(box->shownHeight(), box->wantedHeight()) << collapsed;
        }
        QApplication::setEffectEnabled(Qt::UI_General, false);
        s.quickFilterExpanded = true;
        f.stack->setState(s);
        EXPECT_FALSE(box->running());
        EXPECT_EQ(box->shownHeight(), tall);
    }
    QApplication::setEffectEnabled(Qt::UI_General, effects);
}
