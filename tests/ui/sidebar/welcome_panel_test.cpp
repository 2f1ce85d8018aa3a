#include "ui/sidebar/welcome_panel.h"

#include "ai_service_scope.h"
#include "config/s.h"
#include "config/settings_service.h"
#include "core/ai/ai_service.h"
#include "models/note_model.h"
#include "platform/app_paths.h"
#include "qstring_printer.h"
#include "services/explorer/welcome_moment.h"
#include "ui/sidebar/card_height_box.h"
#include "settle.h"
#include "test_support.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::explorer;
using skerrow::sidebar::WelcomePanel;
using skerrow::test::AiServiceScope;
using skerrow::test::AiStandIn;

namespace {

Entry note(const QString& title) {
    return std::make_shared<NoteEntry>(title + ".md", NoteMeta(title, false, NoteKind::note, std::nullopt, {}),
                                       kMaskedBody, std::nullopt, true);
}

qint64 localMs(int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi)).toMSecsSinceEpoch(); }

// The clock first, so that the panels' timers go before it; a fresh cache and settings file.
struct Fixture {
    explicit Fixture(qint64 nowMs) : clock(nowMs) {
        AppPaths::setAppDataDirOverride(appData.path());
        WelcomeMomentCache::instance().reset();
    }
    ~Fixture() {
        panels.clear();
        AiService::instance().setChatProvider(nullptr);
        WelcomeMomentCache::instance().reset();
        AppPaths::setAppDataDirOverride({});
    }
    WelcomePanel* make() {
        WelcomePanel::Actions a;
        a.onCollapse = [this] { calls << "collapse"; };
        a.onOpenNote = [this](Entry e) { calls << "open:" + e->meta.title; };
        panels.push_back(std::make_unique<WelcomePanel>(std::move(a)));
        panels.back()->show();
        return panels.back().get();
    }
    QString cachedOnDisk(const QString& key) const {
        const json::Object ui = SettingsService::instance().loadUiAndEditor();
        const json::Object* c = json::optObject(ui, "welcomePanelAiCache");
        if (!c || !c->contains(json::str(key).c_str())) return {};
        return json::toQString(c->at(json::str(key).c_str()).as_string());
    }
    ScopedManualClock clock;
    test::TempDir appData;
    QStringList calls;
    std::vector<std::unique_ptr<WelcomePanel>> panels;
};

}  // namespace

TEST(WelcomePanelTest, WithoutAProviderTheFixedMessageShowsAndNothingIsRead) {
    ScopedLocalization en{QStringLiteral("en")};
    Fixture f(localMs(2026, 1, 2, 11, 30));
    WelcomePanel* p = f.make();
    EXPECT_EQ(p->greeting(), QStringLiteral("Good Morning"));
    // 11:30 is the card's noon; 2 January is index 1.
    EXPECT_EQ(p->momentText(), QStringLiteral("Slow down — good ideas need room"));
    EXPECT_FALSE(WelcomeMomentCache::instance().loaded());
    EXPECT_EQ(p->aiMoment(), std::nullopt);
}

TEST(WelcomePanelTest, OneRequestAPeriodTrimmedCachedAndTakenByTheNextPanel) {
    ScopedLocalization en{QStringLiteral("en")};
    Fixture f(localMs(2026, 3, 7, 11, 30));
    AiStandIn server;
    server.keep(AiStandIn::pieces({QStringLiteral("\n  A bright start  \n\n")}));
    AiService::instance().setChatProvider(test::standInProvider(server));
    WelcomePanel* first = f.make();
    ASSERT_TRUE(server.waitForRequests(1));
    // The request asks for the greeting's morning, though the card shows noon's icon.
    EXPECT_EQ(server.requests()[0].userPrompt(), QStringLiteral("Current time: Morning. Generate a greeting."));
    ASSERT_TRUE(test::settle([&] { return first->aiMoment().has_value(); }));
    EXPECT_EQ(*first->aiMoment(), QStringLiteral("A bright start"));
    // The message fades in over 320 ms on the clock.
    f.clock->advance(WelcomePanel::kMomentFadeMs + 20);
    EXPECT_EQ(first->momentText(), QStringLiteral("A bright start"));
    ASSERT_TRUE(test::settle([&] { return f.cachedOnDisk("2026-03-07_morning") == QStringLiteral("A bright start"); }));

    WelcomePanel* second = f.make();
    EXPECT_EQ(second->momentText(), QStringLiteral("A bright start"));
    test::drain(50);
    EXPECT_EQ(server.count(), 1);

    // After a restart within the seven days the file serves it.
    WelcomeMomentCache::instance().reset();
    WelcomePanel* third = f.make();
    EXPECT_EQ(third->momentText(), QStringLiteral("A bright start"));
    test::drain(50);
    EXPECT_EQ(server.count(), 1);
}

TEST(WelcomePanelTest, ATimeOutABlankAnswerAndALateOneAreNeitherShownNorKept) {
    ScopedLocalization en{QStringLiteral("en")};
    Fixture f(localMs(2026, 1, 1, 20, 0));
    AiStandIn server;
    server.keep(AiStandIn::live());
    AiService::instance().setChatProvider(test::standInProvider(server));
    const QString fixed = QStringLiteral("Reflect on the day — capture what matters");

    // No answer within 8 s: the fixed message stays, also when the answer comes after.
    WelcomePanel* slow = f.make();
    ASSERT_TRUE(server.waitForRequests(1));
    f.clock->advance(WelcomeMomentCache::kAnswerLimitMs);
    server.send(0, QStringLiteral("Too late"));
    server.finish(0);
    test::drain(150);
    EXPECT_EQ(slow->aiMoment(), std::nullopt);
    EXPECT_EQ(slow->momentText(), fixed);
    EXPECT_TRUE(WelcomeMomentCache::instance().entries().empty());

    // A blank answer.
    WelcomePanel* blank = f.make();
    ASSERT_TRUE(server.waitForRequests(2));
    server.send(1, QStringLiteral("  \n "));
    server.finish(1);
    test::drain(150);
    EXPECT_EQ(blank->momentText(), fixed);
    EXPECT_TRUE(WelcomeMomentCache::instance().entries().empty());

    // The panel gone before its answer: nothing is kept.
    f.make();
    ASSERT_TRUE(server.waitForRequests(3));
    f.panels.pop_back();
    server.send(2, QStringLiteral("For nobody"));
    server.finish(2);
    test::drain(150);
    EXPECT_TRUE(WelcomeMomentCache::instance().entries().empty());
    EXPECT_EQ(f.cachedOnDisk("2026-01-01_evening"), QString());
}

TEST(WelcomePanelTest, CountsNoteCardsAndTheCollapseButtonInBothLanguages) {
    Fixture f(localMs(2026, 5, 4, 9, 0));
    for (const QString& locale : {QStringLiteral("en"), QStringLiteral("zh")}) {
        ScopedLocalization l{locale};
        const bool zh = locale == QLatin1String("zh");
        WelcomePanel* p = f.make();
        WelcomePanel::State s;
        s.todayCount = 2;
        s.weekCount = 0;
        for (const char* t : {"One", "", "Three", "Four", "Five", "Six"}) s.recentNotes.push_back(note(QString::fromUtf8(t)));
        p->setState(s);
        ASSERT_TRUE(p->control(QStringLiteral("note_4")));
        EXPECT_FALSE(p->control(QStringLiteral("note_5")));  // five cards at most
        EXPECT_EQ(p->control(QStringLiteral("note_1"))->property("welcomeTitle").toString(),
                  zh ? QStringLiteral("无标题") : QStringLiteral("Untitled"));
        EXPECT_EQ(p->control(QStringLiteral("collapse"))->accessibleName(), zh ? QStringLiteral("收起") : QStringLiteral("Collapse"));
        EXPECT_EQ(p->control(QStringLiteral("note_0"))->accessibleName(), zh ? QStringLiteral("打开 One") : QStringLiteral("Open One"));
        QStringList stats;
        for (QLabel* l : p->card()->findChildren<QLabel*>(QStringLiteral("welcomeStat"))) stats << l->accessibleName();
        EXPECT_EQ(stats, zh ? QStringList({QStringLiteral("今天 2"), QStringLiteral("本周 0")})
                            : QStringList({QStringLiteral("Today 2"), QStringLiteral("This Week 0")}));
        EXPECT_TRUE(p->card()->findChild<QLabel*>(QStringLiteral("welcomeContinue")));
        for (QToolButton* b : p->card()->findChildren<QToolButton*>())
            EXPECT_FALSE(b->accessibleName().isEmpty()) << b->objectName().toStdString();
        QTest::mouseClick(p->control(QStringLiteral("note_2")), Qt::LeftButton);
        QTest::mouseClick(p->control(QStringLiteral("collapse")), Qt::LeftButton);
        // No counted note: no heading.
        p->setState({});
        EXPECT_FALSE(p->card()->findChild<QLabel*>(QStringLiteral("welcomeContinue")));
        EXPECT_FALSE(p->control(QStringLiteral("note_0")));
    }
    EXPECT_EQ(f.calls, QStringList({QStringLiteral("open:Three"), QStringLiteral("collapse"), QStringLiteral("open:Three"),
                                    QStringLiteral("collapse")}));
}

// The card's height changes move over 300 ms at an even pace: the "Continue Editing" cards
// coming in grow it; hidden, it takes the new height at once.
TEST(WelcomePanelTest, TheCardsHeightChangesMoveOver300MsAtAnEvenPace) {
    ScopedLocalization en{QStringLiteral("en")};
    const bool effects = QApplication::isEffectEnabled(Qt::UI_General);
    QApplication::setEffectEnabled(Qt::UI_General, true);
    {
        Fixture f(localMs(2026, 3, 7, 12, 0));
        WelcomePanel* p = f.make();
        sidebar::CardHeightBox* box = p->cardBox();
        const int low = box->shownHeight();
        ASSERT_GT(low, 0);
        WelcomePanel::State s;
        s.todayCount = 1;
        s.weekCount = 2;
        s.recentNotes = {note(QStringLiteral("Plan")), note(QStringLiteral("Trip"))};
        p->setState(s);
        const int tall = box->wantedHeight();
        ASSERT_GT(tall, low);
        EXPECT_EQ(box->shownHeight(), low);
        f.clock->advance(144);
        EXPECT_NEAR(box->shownHeight(), low + (tall - low) * 144.0 / 300, 1.0);
        f.clock->advance(160);
        EXPECT_FALSE(box->running());
        EXPECT_EQ(box->shownHeight(), tall);

        p->hide();
        s.recentNotes.clear();
        p->setState(s);
        EXPECT_FALSE(box->running());
        EXPECT_EQ(box->shownHeight(), low);
    }
    QApplication::setEffectEnabled(Qt::UI_General, effects);
}
