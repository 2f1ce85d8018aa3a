#include "core/ai/ai_service.h"
#include "core/ai/chat/ai_chat_controller.h"

#include "config/s.h"
#include "qstring_printer.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace skerrow;
using skerrow::test::run;

namespace {

// A note the hooks describe, changed by the test as the editor would.
struct Note {
    QString title;
    QString body;
    QString selection;
    void bind(AiChatController& chat) {
        chat.hooks.getNoteTitle = [this] { return title; };
        chat.hooks.getNoteContent = [this] { return body; };
        chat.hooks.getSelectedText = [this] { return selection; };
    }
};

struct Counter {
    explicit Counter(AiChatController& chat) { QObject::connect(&chat, &AiChatController::changed, &guard, [this] { ++n; }); }
    QObject guard;
    int n = 0;
};

}  // namespace

// Fault: a conversation handed to another pane's chat kept its "chat_N" ids while the new chat
// counted from its own start, so its next message took an id already shown and the panel, which
// keys bubbles by id, crashed after a tab switch there and back. The next ids start past them.
TEST(ChatSession, AConversationHandedOverKeepsEveryIdDistinct) {
    AiChatController first{AiService::instance()}, second{AiService::instance()};
    for (const char* text : {"a", "b", "c"}) first.addMessage(ChatMessage(QString::fromLatin1(text), {}, ChatMessageRole::user));
    second.addMessage(ChatMessage(QStringLiteral("own"), {}, ChatMessageRole::user));
    second.setMessages(first.takeMessages());
    second.addMessage(ChatMessage(QStringLiteral("d"), {}, ChatMessageRole::user));
    first.setMessages(second.takeMessages());
    first.addMessage(ChatMessage(QStringLiteral("e"), {}, ChatMessageRole::user));
    first.addMessage(ChatMessage(QStringLiteral("kept"), QStringLiteral("sys_switch_x"), ChatMessageRole::system));
    QStringList ids;
    for (const ChatMessage& m : first.messages()) ids << m.id;
    EXPECT_EQ(ids, (QStringList{"chat_0", "chat_1", "chat_2", "chat_3", "chat_4", "sys_switch_x"}));
}

TEST(ChatSession, IdsCountUpAndNeverRepeatAfterClearing) {
    AiChatController chat{AiService::instance()};
    ChatSession session(chat.hooks);
    EXPECT_EQ(session.nextId(), QStringLiteral("chat_0"));
    EXPECT_EQ(session.append(ChatMessage(QStringLiteral("a"), {}, ChatMessageRole::user)), QStringLiteral("chat_1"));
    EXPECT_EQ(session.nextId(), QStringLiteral("chat_2"));
    chat.addMessage(ChatMessage(QStringLiteral("x"), {}, ChatMessageRole::user));
    chat.addMessage(ChatMessage(QStringLiteral("y"), {}, ChatMessageRole::user));
    chat.clearHistory();
    chat.addMessage(ChatMessage(QStringLiteral("z"), {}, ChatMessageRole::user));
    ASSERT_EQ(chat.messages().size(), 1);
    EXPECT_EQ(chat.messages()[0].id, QStringLiteral("chat_2"));
    // The pane's switch notice keeps its own id.
    chat.addMessage(ChatMessage(QStringLiteral("n"), QStringLiteral("sys_switch_1"), ChatMessageRole::system));
    EXPECT_EQ(chat.messages()[1].id, QStringLiteral("sys_switch_1"));
}

TEST(ChatSession, ChipLabelsAndContents) {
    struct Case {
        const char* locale;
        ContextChipType type;
        QString title, body, selection;
        bool made;
        QString label, content;
    };
    const QList<Case> cases{
        {"en", ContextChipType::currentNote, "Plan", "x", "", true, "Plan", "Title: Plan\n\nx"},
        {"en", ContextChipType::currentNote, "", "x", "", true, "Current Note", "x"},
        {"zh", ContextChipType::currentNote, "", "x", "", true, "当前笔记", "x"},
        {"en", ContextChipType::currentNote, "Plan", "", "", true, "Plan", "Title: Plan\n\n"},
        {"en", ContextChipType::selection, "Plan", "x", "sel", true, "Selected Text", "sel"},
        {"zh", ContextChipType::selection, "", "", "", true, "选中文本", ""},
        {"en", ContextChipType::allNotes, "Plan", "x", "sel", true, "All Notes", ""},
        {"zh", ContextChipType::allNotes, "", "", "", true, "所有笔记", ""},
        {"en", ContextChipType::tag, "Plan", "x", "", false, "", ""},
        {"en", ContextChipType::specificNote, "Plan", "x", "", false, "", ""},
    };
    for (const Case& c : cases) {
        ScopedLocalization l(QString::fromLatin1(c.locale));
        AiChatController chat{AiService::instance()};
        Note note{c.title, c.body, c.selection};
        note.bind(chat);
        chat.toggleChip(c.type);
        ASSERT_EQ(chat.chips().size(), c.made ? 1 : 0) << c.locale << int(c.type);
        if (!c.made) continue;
        EXPECT_EQ(chat.chips()[0].label, c.label) << c.locale << int(c.type);
        EXPECT_EQ(chat.chips()[0].content, c.content) << c.locale << int(c.type);
    }
}

TEST(ChatSession, ChipOperations) {
    ScopedLocalization l(QStringLiteral("en"));
    AiChatController chat{AiService::instance()};
    Note note{"Plan", "x", "first"};
    note.bind(chat);
    Counter heard(chat);
    chat.toggleChip(ContextChipType::currentNote);
    chat.toggleChip(ContextChipType::currentNote);
    EXPECT_TRUE(chat.chips().isEmpty());
    chat.toggleChip(ContextChipType::selection);
    chat.toggleChip(ContextChipType::currentNote);
    chat.addChip({ContextChipType::selection, QStringLiteral("Selected Text"), QStringLiteral("second")});
    ASSERT_EQ(chat.chips().size(), 2);
    EXPECT_EQ(chat.chips()[0].type, ContextChipType::currentNote);
    EXPECT_EQ(chat.chips()[1].content, QStringLiteral("second"));
    EXPECT_EQ(heard.n, 5);

    // A refresh tells only of a change; an empty body drops the title prefix.
    chat.refreshCurrentNoteChip();
    EXPECT_EQ(heard.n, 5);
    note.body.clear();
    chat.refreshCurrentNoteChip();
    EXPECT_EQ(heard.n, 6);
    EXPECT_EQ(chat.chips()[0].content, QString());
    note.title.clear();
    chat.refreshCurrentNoteChip();
    EXPECT_EQ(chat.chips()[0].label, QStringLiteral("Current Note"));

    // An empty live selection leaves the chip as it is; a new one replaces it in place.
    note.selection.clear();
    chat.refreshSelectionChip();
    EXPECT_EQ(chat.chips()[1].content, QStringLiteral("second"));
    note.selection = QStringLiteral("third");
    const int before = heard.n;
    chat.refreshSelectionChip();
    EXPECT_EQ(chat.chips()[1].content, QStringLiteral("third"));
    EXPECT_EQ(heard.n, before + 1);
}

TEST(ChatSession, SnapshotsReadTheNoteLive) {
    ScopedLocalization l(QStringLiteral("en"));
    AiChatController chat{AiService::instance()};
    Note note{"Plan", "old", ""};
    note.bind(chat);
    ChatSession session(chat.hooks);
    session.addChip({ContextChipType::currentNote, QStringLiteral("stale"), QStringLiteral("stale")});
    session.addChip({ContextChipType::selection, QStringLiteral("Selected Text"), QString()});
    session.addChip({ContextChipType::allNotes, QStringLiteral("All Notes"), QString()});
    note.body = QStringLiteral("new");
    // No stored and no live selection: the selection chip is left out.
    QList<ContextChip> snap = session.snapshotChips();
    ASSERT_EQ(snap.size(), 2);
    EXPECT_EQ(snap[0], (ContextChip{ContextChipType::currentNote, "Plan", "Title: Plan\n\nnew"}));
    EXPECT_EQ(snap[1].type, ContextChipType::allNotes);
    note.selection = QStringLiteral("live");
    snap = session.snapshotChips();
    ASSERT_EQ(snap.size(), 3);
    EXPECT_EQ(snap[1], (ContextChip{ContextChipType::selection, "Selected Text", "live"}));
    // A sent message's chips are its own.
    session.chips.clear();
    EXPECT_EQ(snap.size(), 3);
}

TEST(ChatSession, HistoryWindows) {
    AiChatController chat{AiService::instance()};
    ChatSession session(chat.hooks);
    for (int i = 0; i < 30; ++i) {
        ChatMessage m(QStringLiteral("m%1").arg(i), {}, i % 2 ? ChatMessageRole::assistant : ChatMessageRole::user);
        if (i == 15) m.role = ChatMessageRole::system;
        if (i == 17) m.messageType = ChatMessageType::toolResult;
        if (i == 19) m.messageType = ChatMessageType::actionApproval;
        if (i == 21) m.messageType = ChatMessageType::toolCall;
        if (i == 23) m.hasError = true;
        session.append(std::move(m));
    }
    // Messages 10..28 of the last twenty (29 is the question), without the system notice.
    const std::vector<AiMessage> history = session.aiHistory();
    ASSERT_EQ(history.size(), 18u);
    EXPECT_EQ(history.front(), (AiMessage{"user", "m10"}));
    EXPECT_EQ(history.back(), (AiMessage{"user", "m28"}));
    for (const AiMessage& m : history) EXPECT_NE(m.content, QStringLiteral("m15"));
    const json::Array agent = session.agentHistory();
    ASSERT_EQ(agent.size(), 15u);
    for (const json::Value& v : agent)
        for (const char* gone : {"m15", "m17", "m19", "m21"}) EXPECT_NE(json::stringOr(v.as_object(), "content", {}), QString::fromLatin1(gone));
    EXPECT_EQ(json::stringOr(agent[0].as_object(), "role", {}), QStringLiteral("user"));

    ChatSession few(chat.hooks);
    EXPECT_TRUE(few.aiHistory().empty());
    few.append(ChatMessage(QStringLiteral("q"), {}, ChatMessageRole::user));
    EXPECT_TRUE(few.aiHistory().empty());
}

TEST(ChatSession, RagTopKIsClampedAndEveryWriteTold) {
    AiChatController chat{AiService::instance()};
    QList<int> told;
    chat.hooks.onRagTopKChanged = [&](int k) { told << k; };
    Counter heard(chat);
    EXPECT_EQ(chat.ragTopK(), 5);
    for (int k : {0, 80, 7, 7}) chat.setRagTopK(k);
    EXPECT_EQ(told, (QList<int>{1, 50, 7, 7}));
    EXPECT_EQ(heard.n, 4);
}

TEST(ChatSession, DisposeKeepsTheMessagesOnlyOfTheChatShown) {
    ScopedLocalization l(QStringLiteral("en"));
    for (const bool shown : {true, false}) {
        AiChatController chat{AiService::instance()};
        Note note{"Plan", "x", ""};
        note.bind(chat);
        chat.hooks.isShownInOverlay = [shown] { return shown; };
        chat.toggleChip(ContextChipType::currentNote);
        chat.addMessage(ChatMessage(QStringLiteral("hello"), {}, ChatMessageRole::user));
        Counter heard(chat);
        chat.dispose();
        EXPECT_EQ(chat.messages().size(), shown ? 1 : 0);
        EXPECT_TRUE(chat.chips().isEmpty());
        EXPECT_FALSE(chat.hooks.getNoteTitle);
        // The notifier has ended: nothing more is heard, and sending does nothing.
        chat.toggleChip(ContextChipType::allNotes);
        run(chat.sendMessage(QStringLiteral("anyone?")));
        EXPECT_EQ(heard.n, 0);
        EXPECT_EQ(chat.messages().size(), shown ? 1 : 0);
    }
}
