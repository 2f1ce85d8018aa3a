// The pane's chat engine hooks on a real vault: the notes an all-notes question sends (titles,
// the open note's live text, nothing of a note under its own password), and the pane's close
// ending its chat's answer, and a switch to another note ending template mode.

#include "ai_service_scope.h"
#include "pane_extras_support.h"
#include "settle.h"
#include "config/s.h"
#include "ui/editor_pane/pane_ai.h"
#include "widgets/ai/ai_chat_overlay_manager.h"

namespace skerrow::test {
namespace {

class PaneAiChatTest : public PaneExtrasTest {
protected:
    void TearDown() override {
        AiChatOverlayManager::instance().resetForTesting();
        PaneExtrasTest::TearDown();
    }
    static AppSettings aiSettings() {
        AppSettings s = richMode();
        s.aiEnabled = true;
        return s;
    }
    ScopedLocalization locale{QStringLiteral("en")};
};

TEST_F(PaneAiChatTest, AllNotesSendsTitlesAndTheOpenNoteOnly) {
    AiStandIn server;
    AiServiceScope scope(server);
    auto locked = noteWith(QStringLiteral("Locked title"), {"secret words"});
    run(repo_->setNotePassword(locked->id(), QStringLiteral("np"), std::nullopt));
    noteWith(QStringLiteral("Tides"), {"high water"});
    auto pane = extrasPane(noteWith(QStringLiteral("Harbour"), {"boats by the pier"}), aiSettings());
    AiChatController& chat = pane->ai().chat();
    const QList<std::shared_ptr<NoteEntry>> notes = chat.hooks.getNotesMap();
    ASSERT_EQ(notes.size(), 3);
    int flagged = 0;
    for (const auto& n : notes) flagged += n->meta.hasNp ? 1 : 0;
    EXPECT_EQ(flagged, 1);

    server.queue(AiStandIn::pieces({QStringLiteral("Boats.")}));
    chat.toggleChip(ContextChipType::allNotes);
    run(chat.sendWithRag(QStringLiteral("What is by the pier?")));
    ASSERT_TRUE(settle([&] { return !chat.isStreaming() && chat.messages().size() == 2; }));
    EXPECT_EQ(chat.messages().back().content, QStringLiteral("Boats."));
    const QString system = server.requests().back().systemPrompt();
    EXPECT_TRUE(system.contains(QStringLiteral("## Locked title\n"))) << system.toStdString();
    EXPECT_TRUE(system.contains(QStringLiteral("## Tides\n")));
    EXPECT_TRUE(system.contains(QStringLiteral("boats by the pier"))) << system.toStdString();
    EXPECT_FALSE(system.contains(QLatin1String("secret words")));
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
