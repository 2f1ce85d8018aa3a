// The pane's chat engine hooks on a real vault: the notes an all-notes question sends (titles,
// the other notes' indexed texts, the open note's live text, nothing of a note under its own
// password), the reminders the reminder actions send, the pane's close ending its chat's answer,
// and a switch to another note ending template mode.

#include "ai_service_scope.h"
#include "pane_extras_support.h"
#include "settle.h"
#include "config/s.h"
#include "core/ai/chat/chat_vault.h"
#include "utils/clock.h"
#include "services/reminders/reminder_store.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_derived_index.h"
#include "ui/editor_pane/pane_ai.h"
#include "widgets/ai/ai_chat_overlay_manager.h"

namespace skerrow::test {
namespace {

class PaneAiChatTest : public PaneExtrasTest {
protected:
    void TearDown() override {
        PaneExtrasTest::TearDown();
    }
    static AppSettings aiSettings() {
        AppSettings s = richMode();
        s.aiEnabled = true;
        return s;
    }
    ScopedLocalization locale{QStringLiteral("en")};
    // The derived index built from the vault's notes, as the session's start does.
    void indexVault() { run(VaultDerivedIndex::initDerivedServices(**session_, repo_, true)); }
    void setRemindAt(const QString& id, std::optional<qint64> at, std::optional<qint64> fired = std::nullopt) {
        notes::RecordsRequest request;
        request.changes.push_back({id, [at, fired](IndexRecord& r) {
                                       r.setRemindAtMs(at);
                                       r.setRemindFiredMs(fired);
                                   }});
        request.keepUpdatedTime = true;
        run((*session_)->notes().updateRecords(std::move(request)));
    }
    static QString minutes(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-ddTHH:mm")); }
};

// The locked note was indexed before its password was set: its stale index text must not go.
TEST_F(PaneAiChatTest, AllNotesSendsOtherNotesTextsButNothingOfALockedNote) {
    AiStandIn server;
    AiServiceScope scope(server);
    auto locked = noteWith(QStringLiteral("Locked title"), {"secret words"});
    noteWith(QStringLiteral("Tides"), {"high water at the harbour wall"});
    auto open = noteWith(QStringLiteral("Harbour"), {"boats by the pier"});
    indexVault();
    run(repo_->setNotePassword(locked->id(), QStringLiteral("np"), std::nullopt));
    auto pane = extrasPane(open, aiSettings());
    AiChatController& chat = pane->ai().chat();
    const QList<std::shared_ptr<NoteEntry>> notes = chatNotesOf(chat.vault.get());
    ASSERT_EQ(notes.size(), 3);
    for (const auto& n : notes)
        if (n->id() == locked->id()) {
            EXPECT_TRUE(n->meta.hasNp);
            EXPECT_TRUE(n->text.isEmpty());
        }

    server.queue(AiStandIn::pieces({QStringLiteral("Boats.")}));
    chat.toggleChip(ContextChipType::allNotes);
    run(chat.sendWithRag(QStringLiteral("What is by the pier?")));
    ASSERT_TRUE(settle([&] { return !chat.isStreaming() && chat.messages().size() == 2; }));
    EXPECT_EQ(chat.messages().back().content, QStringLiteral("Boats."));
    const QString system = server.requests().back().systemPrompt();
    EXPECT_TRUE(system.contains(QStringLiteral("## Locked title\n"))) << system.toStdString();
    EXPECT_TRUE(system.contains(QStringLiteral("## Tides\nhigh water at the harbour wall"))) << system.toStdString();
    EXPECT_TRUE(system.contains(QStringLiteral("boats by the pier"))) << system.toStdString();
    EXPECT_FALSE(system.contains(QLatin1String("secret words")));
}

// A vault larger than the prompt's budget: the prompt ends with the truncation line, and the
// notes past the budget are not read at all (their texts stay empty in the map).
TEST_F(PaneAiChatTest, AllNotesStaysWithinTheLibraryBudget) {
    AiStandIn server;
    AiServiceScope scope(server);
    const QString body = QString(400, QLatin1Char('w'));
    constexpr int kNotes = 130;
    std::shared_ptr<NoteEntry> first;
    for (int i = 0; i < kNotes; ++i) {
        auto e = noteWith(QStringLiteral("Note %1").arg(i, 3, 10, QLatin1Char('0')), {body});
        if (!first) first = e;
    }
    indexVault();
    auto pane = extrasPane(first, aiSettings());
    AiChatController& chat = pane->ai().chat();
    const QList<std::shared_ptr<NoteEntry>> notes = chatNotesOf(chat.vault.get());
    ASSERT_EQ(notes.size(), kNotes);
    int withText = 0;
    for (const auto& n : notes) {
        EXPECT_LE(n->text.size(), 300);
        withText += n->text.isEmpty() ? 0 : 1;
    }
    EXPECT_GT(withText, 90);
    EXPECT_LT(withText, kNotes);

    server.queue(AiStandIn::pieces({QStringLiteral("Many.")}));
    chat.toggleChip(ContextChipType::allNotes);
    run(chat.sendWithRag(QStringLiteral("How many?")));
    ASSERT_TRUE(settle([&] { return !chat.isStreaming() && chat.messages().size() == 2; }));
    const QString system = server.requests().back().systemPrompt();
    EXPECT_TRUE(system.endsWith(QStringLiteral("\n... (%1 notes total, truncated)\n").arg(kNotes))) << system.right(200).toStdString();
    EXPECT_TRUE(system.contains(QString(300, QLatin1Char('w'))));
    EXPECT_FALSE(system.contains(QString(301, QLatin1Char('w'))));
}

// The reminder actions send the vault's reminders: a note's unfired reminder, the store's
// pending and finished ones; no row names a note under its own password.
TEST_F(PaneAiChatTest, ReminderActionsSendTheVaultsReminders) {
    AiStandIn server;
    AiServiceScope scope(server);
    const qint64 now = Clock::current().nowMs();
    auto open = noteWith(QStringLiteral("Harbour"), {"boats by the pier"});
    auto call = noteWith(QStringLiteral("Call the | bank"), {"numbers"});
    auto fired = noteWith(QStringLiteral("Fired one"), {"done"});
    auto locked = noteWith(QStringLiteral("Private visit"), {"secret"});
    setRemindAt(call->id(), now + 3600000);
    setRemindAt(fired->id(), now - 3600000, now - 3000000);
    setRemindAt(locked->id(), now + 7200000);
    run(repo_->setNotePassword(locked->id(), QStringLiteral("np"), std::nullopt));
    ReminderStore& store = (*session_)->reminders();
    run(store.init(vault_, repo_));
    StandaloneReminder dentist;
    dentist.id = QStringLiteral("dentist");
    dentist.title = QStringLiteral("Dentist");
    dentist.startAtMs = now - 60000;
    run(store.create(dentist));
    StandaloneReminder trip;
    trip.id = QStringLiteral("trip");
    trip.linkedNoteTitleSnapshot = QStringLiteral("Trip plans");
    trip.startAtMs = now - 86400000;
    trip.isAllDay = true;
    trip.status = ReminderStatus::completed;
    trip.source = ReminderSource::linkedNote;
    run(store.create(trip));
    StandaloneReminder hidden;
    hidden.id = QStringLiteral("hidden");
    hidden.title = QStringLiteral("Private visit prep");
    hidden.linkedNoteId = locked->id();
    hidden.startAtMs = now + 60000;
    run(store.create(hidden));

    auto pane = extrasPane(open, aiSettings());
    AiChatController& chat = pane->ai().chat();
    server.queue(AiStandIn::pieces({QStringLiteral("All in order.")}));
    run(chat.sendQuickAction(QStringLiteral("reminderAssistant")));
    ASSERT_TRUE(settle([&] { return !chat.isStreaming() && chat.messages().size() == 2; }));
    EXPECT_EQ(chat.messages().back().content, QStringLiteral("All in order."));
    const QString system = server.requests().back().systemPrompt();
    const QString data = system.mid(system.indexOf(QLatin1String("--- Reminder Data")));
    EXPECT_TRUE(data.contains(QStringLiteral("## Pending Reminders (2)\n| Title | Time | Status | Recurring | Source |\n"))) << data.toStdString();
    EXPECT_TRUE(data.contains(QStringLiteral("| Call the \\| bank | ") + minutes(now + 3600000) + QStringLiteral(" | Pending |  | Note |\n")))
        << data.toStdString();
    EXPECT_TRUE(data.contains(QStringLiteral("| Dentist | ") + minutes(now - 60000) + QStringLiteral(" | Overdue |  | Standalone |\n")));
    EXPECT_TRUE(data.contains(QStringLiteral("## Completed/Dismissed Reminders (1)\n")));
    EXPECT_TRUE(data.contains(QStringLiteral("| Trip plans | ") +
                              QDateTime::fromMSecsSinceEpoch(now - 86400000).toString(QStringLiteral("yyyy-MM-dd")) +
                              QStringLiteral(" | Completed |  | Note |\n")));
    EXPECT_FALSE(data.contains(QLatin1String("Fired one")));
    EXPECT_FALSE(data.contains(QLatin1String("Private visit")));
}

// At most 50 rows in all: the pending ones first, the finished ones filling what is left (10
// when pending took all 50), each cut with its "more" line; long titles are cut to 80.
TEST_F(PaneAiChatTest, ReminderContextCapsItsRows) {
    struct Case {
        int pending, done, pendingShown, doneShown;
        QString pendingMore, doneMore;
    };
    const Case cases[] = {
        {55, 30, 50, 10, QStringLiteral("... and 5 more\n"), QStringLiteral("... and 20 more\n")},
        {3, 60, 3, 47, QString(), QStringLiteral("... and 13 more\n")},
        {50, 4, 50, 4, QString(), QString()},
    };
    ReminderStore& store = (*session_)->reminders();
    run(store.init(vault_, repo_));
    auto pane = extrasPane(noteWith(QStringLiteral("Harbour"), {"boats"}), aiSettings());
    AiChatController& chat = pane->ai().chat();
    const qint64 now = Clock::current().nowMs();
    const QString longTitle = QString(81, QLatin1Char('t'));
    for (const Case& c : cases) {
        for (const StandaloneReminder& r : store.listAll()) run(store.remove(r.id));
        for (int i = 0; i < c.pending + c.done; ++i) {
            StandaloneReminder r;
            r.id = QStringLiteral("r%1").arg(i);
            r.title = longTitle;
            r.startAtMs = now + 60000;
            if (i >= c.pending) r.status = ReminderStatus::completed;
            run(store.create(r));
        }
        const QString text = chatReminderContext(*chat.vault, Clock::current().nowMs());
        const qsizetype split = text.indexOf(QLatin1String("## Completed/Dismissed"));
        ASSERT_GT(split, 0) << c.pending;
        const QString pendingPart = text.left(split);
        const QString donePart = text.mid(split);
        EXPECT_EQ(pendingPart.count(QLatin1String(" | Pending |")), c.pendingShown) << c.pending;
        EXPECT_EQ(donePart.count(QLatin1String(" | Completed |")), c.doneShown) << c.pending;
        EXPECT_EQ(pendingPart.contains(QLatin1String("more")), !c.pendingMore.isEmpty()) << c.pending;
        if (!c.pendingMore.isEmpty()) {
            EXPECT_TRUE(pendingPart.endsWith(c.pendingMore + QLatin1Char('\n'))) << c.pending;
        }
        if (!c.doneMore.isEmpty()) {
            EXPECT_TRUE(donePart.endsWith(c.doneMore)) << c.pending;
        } else {
            EXPECT_FALSE(donePart.contains(QLatin1String("more"))) << c.pending;
        }
        EXPECT_TRUE(text.contains(QStringLiteral("| ") + longTitle.left(80) + QStringLiteral("\u2026 |")));
    }
}

TEST_F(PaneAiChatTest, AVaultWithoutRemindersSaysSo) {
    AiStandIn server;
    AiServiceScope scope(server);
    auto pane = extrasPane(noteWith(QStringLiteral("Harbour"), {"boats by the pier"}), aiSettings());
    run((*session_)->reminders().init(vault_, repo_));
    AiChatController& chat = pane->ai().chat();
    run(chat.sendQuickAction(QStringLiteral("organizeReminders")));
    ASSERT_FALSE(chat.messages().isEmpty());
    EXPECT_EQ(chat.messages().back().errorMessage, QStringLiteral("No reminders available."));
    EXPECT_TRUE(chat.messages().back().hasError);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(PaneAiChatTest, ClosingThePaneEndsItsAnswer) {
    AiStandIn server;
    AiServiceScope scope(server);
    auto pane = extrasPane(noteWith(QStringLiteral("Harbour"), {"boats"}), aiSettings());
    QPointer<AiChatController> chat(&pane->ai().chat());
    server.queue(AiStandIn::live());
    run(chat->sendMessage(QStringLiteral("tell me")));
    ASSERT_TRUE(server.waitForRequests(1));
    server.send(0, QStringLiteral("part"));
    ASSERT_TRUE(settle([&] { return chat->messages().back().content == QLatin1String("part"); }));
    pane.reset();
    EXPECT_TRUE(chat.isNull());
    EXPECT_TRUE(server.droppedByClient(0));
}

TEST_F(PaneAiChatTest, AnotherNoteShownEndsTemplateMode) {
    AiStandIn server;
    AiServiceScope scope(server);
    auto pane = extrasPane(noteWith(QStringLiteral("Harbour"), {"boats"}), aiSettings());
    AiChatController& chat = pane->ai().chat();
    AiTemplate meeting;
    meeting.id = QStringLiteral("meeting_notes");
    meeting.nameEn = QStringLiteral("Meeting notes");
    meeting.systemPrompt = QStringLiteral("Write meeting notes.");
    server.queue(AiStandIn::pieces({QStringLiteral("# Meeting")}));
    chat.applyTemplate(meeting);
    ASSERT_TRUE(settle([&] { return !chat.isStreaming() && chat.messages().size() == 2; }));
    ASSERT_TRUE(chat.isTemplateMode());
    run(pane->setNote(noteWith(QStringLiteral("Tides"), {"high water"})));
    EXPECT_FALSE(chat.isTemplateMode());
}

}  // namespace
}  // namespace skerrow::test
