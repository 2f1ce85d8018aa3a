#include "ui/sidebar/views/topic_board_model.h"
#include "config/s.h"
#include "ui/sidebar/views/topic_board_widget.h"
#include "ui/sidebar/views/topic_timeline_view.h"

#include "core/ai/ai_service.h"
#include "core/ai/providers/openai_compatible_provider.h"
#include "core/ai/topics/ai_topic_service.h"
#include "core/ai/topics/topic_insight_service.h"
#include "ai_standin.h"
#include "scoped_time_zone.h"
#include "services/explorer/selection_model.h"
#include "settle.h"
#include "test_support.h"
#include "ui/sidebar/note_list_view.h"
#include "ui/sidebar/row_context.h"
#include "ui/sidebar/sidebar_list_model.h"
#include "theme/theme_config.h"
#include "utils/clock.h"
#include "utils/color_utils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::topics;
using explorer::Entry;
using explorer::EntryList;

namespace {

Entry note(const QString& id, QStringList tags, qint64 updatedMs, NoteKind kind = NoteKind::note, const QString& title = {}) {
    NoteMeta meta(title.isEmpty() ? id : title, false, kind, updatedMs, std::move(tags));
    meta.updatedMs = updatedMs;
    return std::make_shared<NoteEntry>(QStringLiteral("/v/notes/") + id + QStringLiteral(".md"), std::move(meta),
                                       QStringLiteral("text"), updatedMs);
}

QStringList names(const std::vector<RankedTopic>& ranked) {
    QStringList out;
    for (const RankedTopic& t : ranked) out << t.name;
    return out;
}

QStringList ids(const EntryList& notes) {
    QStringList out;
    for (const Entry& n : notes) out << n->id();
    return out;
}

const auto legacyTags = [](const NoteEntry& n) { return n.meta.legacyTags(); };
const auto allOther = [](const NoteEntry&) { return TopicRole::other; };

// The application's texts in English for every test here.
const bool englishTexts = [] {
    S::load(QLocale(QStringLiteral("en")));
    return true;
}();

struct ProviderGuard {
    explicit ProviderGuard(const QString& base) {
        AiService::instance().setChatProvider(OpenAiCompatibleProvider::create({base, QStringLiteral("k"), QStringLiteral("m"), 0.2, 100}));
    }
    ~ProviderGuard() { AiService::instance().setChatProvider(nullptr); }
};

}  // namespace

TEST(TopicBoardModel, EmptyFallbackRankingTopNAndTheCurrentTopic) {
    EXPECT_TRUE(buildBoardModel({}, {}, 12, legacyTags, allOther).empty);
    const BoardModel untagged = buildBoardModel({note("a", {}, 1), note("b", {" "}, 2)}, {}, 12, legacyTags, allOther);
    EXPECT_TRUE(untagged.fallback);

    // " work " and "work" are one topic; ties keep the order first met.
    const EntryList notes{note("n1", {" work ", "home"}, 10), note("n2", {"work"}, 30), note("n3", {"misc"}, 20),
                          note("n4", {"home", "work"}, 40), note("n5", {"x1"}, 5)};
    BoardModel m = buildBoardModel(notes, {}, 12, legacyTags, allOther);
    EXPECT_EQ(names(m.ranked), (QStringList{"work", "home", "misc", "x1"}));
    EXPECT_EQ(m.current, QStringLiteral("work"));
    EXPECT_EQ(ids(m.topicNotes), (QStringList{"n4", "n2", "n1"}));  // newest first

    // A selected topic outside the top N is still current; the dock keeps the top N.
    m = buildBoardModel(notes, {"gone", "x1"}, 2, legacyTags, allOther);
    EXPECT_EQ(names(m.ranked), (QStringList{"work", "home"}));
    EXPECT_EQ(m.current, QStringLiteral("x1"));
    EXPECT_EQ(buildBoardModel(notes, {}, 0, legacyTags, allOther).ranked.size(), 4u);
}

TEST(TopicBoardModel, LanesFollowTheClassifierAndEmptyLanesAreLeftOut) {
    const EntryList notes{note("t", {"p"}, 3, NoteKind::task), note("i", {"p"}, 2, NoteKind::note, "big idea"), note("o", {"p"}, 1)};
    AiTopicService s;
    const auto role = [&](const NoteEntry& n) { return s.classify(n).role; };
    BoardModel m = buildBoardModel(notes, {}, 12, legacyTags, role);
    EXPECT_EQ(ids(m.lanes[std::size_t(TopicRole::task)]), QStringList{"t"});
    EXPECT_EQ(ids(m.lanes[std::size_t(TopicRole::idea)]), QStringList{"i"});
    EXPECT_EQ(ids(m.lanes[std::size_t(TopicRole::other)]), QStringList{"o"});
    s.setUserOverride(QStringLiteral("t"), TopicRole::idea);
    m = buildBoardModel(notes, {}, 12, legacyTags, role);
    EXPECT_TRUE(m.lanes[std::size_t(TopicRole::task)].empty());
    EXPECT_EQ(ids(m.lanes[std::size_t(TopicRole::idea)]), (QStringList{"t", "i"}));
}

TEST(TopicBoardWidget, LanesShowTheNotesAndTheRoleMenuSetsTheRole) {
    auto context = std::make_shared<sidebar::RowContext>();
    explorer::SelectionModel selection;
    AiTopicService service;
    TopicBoardWidget board(context, selection);
    std::vector<std::pair<QString, TopicRole>> chosen;
    TopicBoardWidget::Hooks h;
    h.setRole = [&](QString id, TopicRole r) {
        chosen.emplace_back(id, r);
        service.setUserOverride(id, r);
    };
    board.setHooks(h);
    board.setService(&service);
    board.resize(500, 800);
    board.show();
    const EntryList notes{note("t", {"p"}, 3, NoteKind::task), note("o", {"p"}, 1)};
    board.setInput({notes, {}, false});
    EXPECT_EQ(board.laneView(TopicRole::task)->model()->rowCount(), 1);
    EXPECT_TRUE(board.laneView(TopicRole::task)->isVisibleTo(&board));
    EXPECT_FALSE(board.laneView(TopicRole::idea)->isVisibleTo(&board));
    EXPECT_EQ(board.laneView(TopicRole::other)->accessibleName(), QStringLiteral("Other (1)"));

    QMenu* menu = board.buildRoleMenu(notes[1], &board);
    ASSERT_EQ(menu->actions().size(), 6);
    EXPECT_TRUE(menu->actions()[5]->isChecked());  // other, its role now
    menu->actions()[2]->trigger();                  // Ideas
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].first, QStringLiteral("o"));
    EXPECT_EQ(chosen[0].second, TopicRole::idea);
    // The service's change rebuilt the board: the note stands in the ideas lane.
    EXPECT_EQ(board.laneView(TopicRole::idea)->model()->rowCount(), 1);
    EXPECT_FALSE(board.laneView(TopicRole::other)->isVisibleTo(&board));
    delete menu;
}

TEST(TopicBoardWidget, StartsOneClassificationForTheFirstTopicOnly) {
    test::AiStandIn server;
    server.keep(test::AiStandIn::pieces({QString()}));
    ProviderGuard provider(server.v1());
    auto context = std::make_shared<sidebar::RowContext>();
    explorer::SelectionModel selection;
    AiTopicService service;
    TopicBoardWidget board(context, selection);
    board.setService(&service);
    const EntryList notes{note("a1", {"A"}, 3), note("a2", {"A"}, 2), note("b1", {"B"}, 1)};
    board.setInput({notes, {}, true});
    EXPECT_TRUE(board.classificationStarted());
    ASSERT_TRUE(test::settle([&] { return server.count() == 1 && !service.batchRunning(); }));
    EXPECT_TRUE(server.requests()[0].userPrompt().contains(QStringLiteral("(id: a1)")));
    EXPECT_FALSE(server.requests()[0].userPrompt().contains(QStringLiteral("(id: b1)")));
    board.setInput({notes, {"B"}, true});
    EXPECT_EQ(board.model().current, QStringLiteral("B"));
    test::drain();
    EXPECT_EQ(server.count(), 1);
}

TEST(TopicTimeline, GroupsByPeriodOnAFixedClockAndZone) {
    test::ScopedTimeZone zone("UTC");
    const QTimeZone utc(QByteArrayLiteral("UTC"));
    const auto at = [&](int y, int m, int d, int h) { return QDateTime(QDate(y, m, d), QTime(h, 0), utc); };
    // Wednesday 2026-09-16 15:00.
    const QDateTime now = at(2026, 9, 16, 15);
    const EntryList notes{note("mon9", {}, at(2026, 9, 14, 9).toMSecsSinceEpoch()),
                          note("mon16", {}, at(2026, 9, 14, 16).toMSecsSinceEpoch()),
                          note("sun23", {}, at(2026, 9, 13, 23).toMSecsSinceEpoch()),
                          note("sep2", {}, at(2026, 9, 2, 12).toMSecsSinceEpoch()),
                          note("aug", {}, at(2026, 8, 20, 12).toMSecsSinceEpoch()),
                          note("never", {}, 0)};
    notes[5]->meta.updatedMs.reset();
    const auto groups = buildPeriodGroups(notes, now, false);
    ASSERT_EQ(groups.size(), 5u);
    EXPECT_EQ(groups[0]->label, QStringLiteral("This Week"));
    EXPECT_EQ(ids(groups[0]->notes), (QStringList{"mon16", "mon9"}));
    EXPECT_EQ(groups[1]->label, QStringLiteral("Last Week"));
    EXPECT_EQ(ids(groups[1]->notes), QStringList{"sun23"});
    EXPECT_EQ(groups[2]->label, QStringLiteral("This Month"));
    EXPECT_EQ(ids(groups[2]->notes), QStringList{"sep2"});
    EXPECT_EQ(groups[3]->label, QStringLiteral("Last Month"));
    EXPECT_EQ(groups[4]->label, QStringLiteral("Older"));
    EXPECT_EQ(ids(groups[4]->notes), QStringList{"never"});

    // Monday morning: the week begins at midnight, so a note changed an hour ago is this week's, and
    // one changed exactly at midnight too; Sunday night is last week's.
    const auto monday = buildPeriodGroups({note("mon7", {}, at(2026, 9, 14, 7).toMSecsSinceEpoch()),
                                           note("mon0", {}, at(2026, 9, 14, 0).toMSecsSinceEpoch()),
                                           note("sun", {}, at(2026, 9, 13, 23).toMSecsSinceEpoch())},
                                          at(2026, 9, 14, 8), false);
    ASSERT_EQ(monday.size(), 2u);
    EXPECT_EQ(ids(monday[0]->notes), (QStringList{"mon7", "mon0"}));
    EXPECT_EQ(monday[1]->period, TimePeriod::lastWeek);
    EXPECT_EQ(ids(monday[1]->notes), QStringList{"sun"});
    // Wednesday the 2nd: the 1st of the month lies after the week's start.
    const auto second = buildPeriodGroups({note("first", {}, at(2026, 12, 1, 8).toMSecsSinceEpoch())}, at(2026, 12, 2, 15), false);
    EXPECT_EQ(second[0]->period, TimePeriod::thisWeek);
    // January: last month is December of the year before.
    const auto jan = buildPeriodGroups({note("dec", {}, at(2026, 12, 10, 8).toMSecsSinceEpoch())}, at(2027, 1, 28, 12), true);
    EXPECT_EQ(jan[0]->period, TimePeriod::lastMonth);
    EXPECT_EQ(jan[0]->label, QStringLiteral("上月"));
}

TEST(TopicTimelineView, KeepsGroupsForTheSameTopicAndCountAndShowsSummaries) {
    test::AiStandIn server;
    ProviderGuard provider(server.v1());
    // The program in Chinese: its groups, buttons and empty state speak it, whatever the system's language.
    ScopedLocalization zh(QStringLiteral("zh_CN"));
    server.keep(test::AiStandIn::pieces({QStringLiteral("进展顺利。")}));
    ScopedManualClock clock(QDateTime(QDate(2026, 9, 16), QTime(15, 0)).toMSecsSinceEpoch());
    auto context = std::make_shared<sidebar::RowContext>();
    explorer::SelectionModel selection;
    TopicTimelineView view(context, selection);
    view.resize(400, 600);
    view.show();
    const EntryList notes{note("a", {"T"}, clock->nowMs() - 3'600'000), note("b", {"T"}, clock->nowMs() - 7'200'000)};
    view.setInput({QStringLiteral("T"), notes, true});
    ASSERT_EQ(view.groups().size(), 1u);
    EXPECT_EQ(view.groups()[0]->label, QStringLiteral("本周"));
    auto* button = view.findChild<QPushButton*>(QStringLiteral("topicSummaryButton"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("AI 总结"));
    button->click();
    ASSERT_TRUE(test::settle([&] { return view.groups()[0]->summary.has_value(); }));
    EXPECT_EQ(*view.groups()[0]->summary, QStringLiteral("进展顺利。"));
    auto* box = view.findChild<QLabel*>(QStringLiteral("topicPeriodSummary"));
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->text().contains(QStringLiteral("进展顺利。")));
    // Same topic, same count: the summary stays. Another count: regrouped, gone.
    view.setInput({QStringLiteral("T"), notes, true});
    EXPECT_TRUE(view.groups()[0]->summary.has_value());
    view.setInput({QStringLiteral("T"), {notes[0]}, true});
    EXPECT_FALSE(view.groups()[0]->summary.has_value());
    // Without a provider no summary buttons.
    view.setInput({QStringLiteral("U"), notes, false});
    EXPECT_EQ(view.findChild<QPushButton*>(QStringLiteral("topicSummaryButton")), nullptr);
    view.setInput({QString(), {}, false});
    auto* empty = view.findChild<QLabel*>(QStringLiteral("topicTimelineEmpty"));
    EXPECT_EQ(empty->text(), QStringLiteral("暂无笔记，去记几条吧~"));
}

TEST(TopicBoardWidget, InsightPanelSaysNotConfiguredThenShowsTheAnswerOrTheFailure) {
    auto context = std::make_shared<sidebar::RowContext>();
    explorer::SelectionModel selection;
    TopicBoardWidget board(context, selection);
    QStringList messages;
    board.onMessage = [&](QString m) { messages << m; };
    const EntryList notes{note("a1", {"Insightful"}, 3)};
    board.setInput({notes, {}, false});
    board.setInsightOpen(true);
    auto* body = board.findChild<QLabel*>(QStringLiteral("topicInsightBody"));
    ASSERT_TRUE(body);
    EXPECT_EQ(body->text(), QStringLiteral("AI not configured"));
    test::run(board.generateInsight());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("AI insight failed: AI provider is not configured"));

    test::AiStandIn server;
    ProviderGuard provider(server.v1());
    server.keep(test::AiStandIn::pieces({QStringLiteral("All about insight.")}));
    board.setInput({notes, {}, true});
    EXPECT_TRUE(body->text().contains(QStringLiteral("Tap to generate AI summary...")));
    test::run(board.generateInsight());
    EXPECT_EQ(body->text(), QStringLiteral("All about insight."));
    ASSERT_TRUE(board.insight());
    EXPECT_EQ(board.insight()->topic, QStringLiteral("Insightful"));
}

// The role colours are mid to dark hues: the project and reference icons all but vanished on
// the dark theme's lane bands and rows.
TEST(TopicBoardWidget, RoleIconsStandOutInBothThemes) {
    const QPalette before = QApplication::palette();
    const QString sheet = qApp->styleSheet();
    const auto apart = [](const QImage& image, const QRect& box, const QColor& background) {
        double best = 1;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) best = std::max(best, contrastRatio(image.pixelColor(x, y), background));
        return best;
    };
    for (const bool dark : {false, true}) {
        const AppTheme theme = dark ? QVTheme::getDarkTheme(QVTheme::defaultSeed()) : QVTheme::getLightTheme(QVTheme::defaultSeed());
        theme.applyTo(*qApp);
        auto context = std::make_shared<sidebar::RowContext>();
        explorer::SelectionModel selection;
        AiTopicService service;
        TopicBoardWidget board(context, selection);
        board.setService(&service);
        board.resize(500, 800);
        board.show();
        const EntryList notes{note("p", {"t"}, 3), note("r", {"t"}, 2), note("i", {"t"}, 1)};
        service.setUserOverride(QStringLiteral("p"), TopicRole::project);
        service.setUserOverride(QStringLiteral("r"), TopicRole::reference);
        service.setUserOverride(QStringLiteral("i"), TopicRole::idea);
        board.setInput({notes, {}, false});
        for (const TopicRole role : {TopicRole::project, TopicRole::reference, TopicRole::idea}) {
            SCOPED_TRACE(std::string(dark ? "dark " : "light ") + topicRoleName(role).toStdString());
            auto* lane = board.findChild<QWidget*>(QStringLiteral("topicLane_") + topicRoleName(role));
            ASSERT_NE(lane, nullptr);
            auto* band = lane->findChild<QWidget*>(QStringLiteral("topicLaneBand"));
            ASSERT_NE(band, nullptr);
            const QImage drawnBand = band->grab().toImage();
            const QColor bandColour = band->palette().color(QPalette::Window);
            const QLabel* icon = band->findChildren<QLabel*>().value(0);
            ASSERT_NE(icon, nullptr);
            EXPECT_GE(apart(drawnBand, icon->geometry(), bandColour), 3.0) << "lane icon on " << bandColour.name().toStdString();
            auto* view = board.laneView(role);
            ASSERT_EQ(view->model()->rowCount(), 1);
            const QRect row = view->visualRect(view->model()->index(0, 0));
            const QImage drawnRow = view->viewport()->grab().toImage();
            const QColor rowColour = drawnRow.pixelColor(row.left() + 2, row.bottom() - 2);
            const QRect chip(row.right() - 29, row.top(), 30, row.height());
            EXPECT_GE(apart(drawnRow, chip, rowColour), 3.0) << "row chip on " << rowColour.name().toStdString();
        }
    }
    qApp->setStyleSheet(sheet);
    QApplication::setPalette(before);
}
