// Agent mode of the chat through the real orchestrator and executor, the stand-in answering
// with scripted tool calls: plans, approvals by card, Stop, clearing, rounds and failures.

#include "core/ai/ai_service.h"
#include "core/ai/chat/ai_chat_controller.h"

#include "ai_service_scope.h"
#include "config/s.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "utils/owned_coroutine.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

QByteArray calls(const QList<QPair<const char*, const char*>>& named) {
    QByteArray list;
    int i = 0;
    for (const auto& [name, args] : named) {
        if (!list.isEmpty()) list += ',';
        list += R"({"id":"c)" + QByteArray::number(++i) + R"(","type":"function","function":{"name":")" + name +
                R"(","arguments":")" + QByteArray(args).replace("\"", "\\\"") + R"("}})";
    }
    return R"({"choices":[{"message":{"role":"assistant","content":null,"tool_calls":[)" + list + "]}}]}";
}
QByteArray text(const char* t) {
    return QByteArray(R"({"choices":[{"message":{"role":"assistant","content":")") + t + R"("}}]})";
}

class ChatAgent : public ::testing::Test {
protected:
    ChatAgent() : scope(standIn) {
        chat.hooks.getNoteTitle = [] { return QStringLiteral("Harbour"); };
        chat.hooks.getNoteContent = [] { return QStringLiteral("Boats."); };
        chat.hooks.getNoteId = [] { return QStringLiteral("n1"); };
        QList<ActionDef> defs;
        for (const auto& [name, safety] : QList<QPair<QString, ActionSafety>>{{"search_notes", ActionSafety::safe},
                                                                             {"create_note", ActionSafety::safe},
                                                                             {"add_tag", ActionSafety::confirmation},
                                                                             {"delete_all", ActionSafety::dangerous}}) {
            ActionDef d;
            d.name = name;
            d.description = QStringLiteral("Does ") + name;
            d.safety = safety;
            d.handler = ownedCoroutine([this, name](json::Object, WorkspaceContext) -> QCoro::Task<ActionResult> {
                ran << name;
                co_return ActionResult{true, ActionResultType::simple, {}, name + QStringLiteral(" done"), {}};
            });
            defs << d;
        }
        auto registry = std::make_shared<ActionRegistry>();
        registry->registerAll(defs);
        chat.initToolCalling(toolCallingAdapterFor(QStringLiteral("openai")), registry);
        chat.setToolCallingEnabled(true);
    }
    QStringList contents() const {
        QStringList out;
        for (const ChatMessage& m : chat.messages()) out << m.content;
        return out;
    }
    bool cardShown() { return AiStandIn::waitFor([&] { return !chat.pendingApprovalCard().isEmpty(); }); }
    static bool done(const QCoro::Task<void>& t) { return AiStandIn::waitFor([&] { return t.isReady(); }); }

    ScopedLocalization locale{QStringLiteral("en")};
    AiStandIn standIn;
    AiServiceScope scope;
    AiChatController chat{AiService::instance()};
    QStringList ran;
};

}  // namespace

TEST_F(ChatAgent, APlanItsCallsAndTheAnswerBecomeMessages) {
    standIn.queue(AiStandIn::answer(200, calls({{"search_notes", "{\"query\":\"sea\"}"}, {"create_note", "{}"}})));
    standIn.queue(AiStandIn::answer(200, text("Made it.")));
    run(chat.sendMessage(QStringLiteral("find and make")));
    EXPECT_EQ(contents(), (QStringList{"find and make", "search notes → create note", "🔧 search_notes", "search_notes done",
                                       "🔧 create_note", "create_note done", "Made it."}));
    const QList<ChatMessage>& m = chat.messages();
    EXPECT_EQ(m[1].messageType, ChatMessageType::toolCall);
    EXPECT_EQ(m[1].role, ChatMessageRole::system);
    ASSERT_TRUE(m[1].toolCalls.has_value());
    EXPECT_EQ(m[1].toolCalls->size(), 2);
    EXPECT_EQ(m[3].messageType, ChatMessageType::toolResult);
    EXPECT_EQ(m[3].actionType, QStringLiteral("search_notes"));
    ASSERT_TRUE(m[3].actionResult.has_value());
    EXPECT_TRUE(m[3].actionResult->success);
    EXPECT_EQ(m[6].role, ChatMessageRole::assistant);
    EXPECT_FALSE(chat.isStreaming());
    EXPECT_EQ(ran, (QStringList{"search_notes", "create_note"}));

    // The next turn's history has the question and the answer, not the tool messages.
    standIn.queue(AiStandIn::answer(200, text("Fine.")));
    run(chat.sendMessage(QStringLiteral("thanks")));
    const QJsonArray sent = standIn.requests()[2].json().value("messages").toArray();
    QStringList seen;
    for (const QJsonValue& v : sent) seen << v.toObject().value("content").toString();
    EXPECT_TRUE(seen.contains(QStringLiteral("find and make")));
    EXPECT_TRUE(seen.contains(QStringLiteral("Made it.")));
    EXPECT_FALSE(seen.contains(QStringLiteral("search_notes done")));
    EXPECT_FALSE(seen.contains(QStringLiteral("🔧 create_note")));
}

TEST_F(ChatAgent, ApprovalYesRunsTheCallAndNoSkipsIt) {
    for (const bool yes : {true, false}) {
        ran.clear();
        chat.clearHistory();
        standIn.queue(AiStandIn::answer(200, calls({{"add_tag", "{\"tag\":\"sea\"}"}})));
        standIn.queue(AiStandIn::answer(200, text("Over.")));
        QCoro::Task<void> sending = chat.sendMessage(QStringLiteral("tag it"));
        ASSERT_TRUE(cardShown());
        const ChatMessage& card = chat.messages().back();
        EXPECT_EQ(card.messageType, ChatMessageType::actionApproval);
        EXPECT_EQ(card.id, chat.pendingApprovalCard());
        EXPECT_TRUE(chat.isStreaming());
        EXPECT_TRUE(chat.resolveApproval(card.id, yes));
        EXPECT_FALSE(chat.resolveApproval(card.id, yes));  // answered once
        ASSERT_TRUE(done(sending));
        EXPECT_EQ(ran, yes ? QStringList{"add_tag"} : QStringList{});
        EXPECT_EQ(contents().contains(QStringLiteral("⏭ Skipped: add_tag")), !yes);
        EXPECT_EQ(contents().contains(QStringLiteral("add_tag done")), yes);
        EXPECT_EQ(contents().back(), QStringLiteral("Over."));
        EXPECT_FALSE(chat.isStreaming());
    }
}

// An old card must not answer a newer, different call: each card answers only its own call.
TEST_F(ChatAgent, AnOldCardIsInertAndStopEndsTheTurn) {
    standIn.queue(AiStandIn::answer(200, calls({{"add_tag", "{\"tag\":\"sea\"}"}})));
    QCoro::Task<void> first = chat.sendMessage(QStringLiteral("tag it"));
    ASSERT_TRUE(cardShown());
    const QString oldCard = chat.pendingApprovalCard();
    // Stop: the turn is cancelled, its approval answered no, and it ends with a notice.
    chat.stopStreaming();
    EXPECT_FALSE(chat.isStreaming());
    ASSERT_TRUE(done(first));
    EXPECT_EQ(contents().back(), ChatAgentTurn::stoppedNotice());
    EXPECT_EQ(chat.messages().back().role, ChatMessageRole::system);
    EXPECT_EQ(standIn.count(), 1);  // nothing more asked of the model

    standIn.queue(AiStandIn::answer(200, calls({{"delete_all", "{}"}})));
    standIn.queue(AiStandIn::answer(200, text("Left as it was.")));
    QCoro::Task<void> second = chat.sendMessage(QStringLiteral("clean up"));
    ASSERT_TRUE(cardShown());
    const QString newCard = chat.pendingApprovalCard();
    EXPECT_NE(newCard, oldCard);
    EXPECT_FALSE(chat.resolveApproval(oldCard, true));
    EXPECT_EQ(chat.pendingApprovalCard(), newCard);
    EXPECT_TRUE(chat.resolveApproval(newCard, false));
    ASSERT_TRUE(done(second));
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_EQ(contents().back(), QStringLiteral("Left as it was."));
}

TEST_F(ChatAgent, ClearingOrDisposingEndsAWaitingTurn) {
    for (const bool dispose : {false, true}) {
        standIn.queue(AiStandIn::answer(200, calls({{"add_tag", "{}"}})));
        const int asked = standIn.count();
        QCoro::Task<void> sending = chat.sendMessage(QStringLiteral("tag it"));
        ASSERT_TRUE(cardShown());
        if (dispose) chat.dispose();
        else chat.clearHistory();
        ASSERT_TRUE(done(sending));
        EXPECT_TRUE(chat.messages().isEmpty());
        EXPECT_TRUE(ran.isEmpty());
        EXPECT_EQ(standIn.count(), asked + 1);
    }
}

TEST_F(ChatAgent, RoundsRunOutAndProviderFailuresEndTheTurn) {
    chat.maxToolRounds = 2;
    standIn.keep(AiStandIn::answer(200, calls({{"search_notes", "{}"}})));
    run(chat.sendMessage(QStringLiteral("loop")));
    EXPECT_EQ(contents().back(), QStringLiteral("[Max tool rounds reached]"));
    EXPECT_EQ(chat.messages().back().role, ChatMessageRole::assistant);
    EXPECT_EQ(ran.size(), 2);

    standIn.keep(AiStandIn::answer(500, R"({"error":{"message":"overloaded, key sk-leakedkey123456789"}})"));
    run(chat.sendMessage(QStringLiteral("again")));
    const ChatMessage& error = chat.messages().back();
    EXPECT_TRUE(error.hasError);
    ASSERT_TRUE(error.errorMessage.has_value());
    EXPECT_FALSE(error.errorMessage->contains(QLatin1String("leakedkey123456789")));
    EXPECT_EQ(chat.messages()[chat.messages().size() - 2].content, QStringLiteral("again"));
    EXPECT_FALSE(chat.isStreaming());

    // Agent mode set up but no provider: the direct path says the service is not available.
    AiService::instance().setChatProvider(nullptr);
    const int asked = standIn.count();
    run(chat.sendMessage(QStringLiteral("anyone?")));
    EXPECT_EQ(chat.messages().back().errorMessage, QStringLiteral("AI service not available. Please configure in Settings."));
    EXPECT_EQ(standIn.count(), asked);
}

TEST_F(ChatAgent, UndoWithoutAnExecutorIsFalseAndSilent) {
    AiChatController bare{AiService::instance()};
    int heard = 0;
    QObject::connect(&bare, &AiChatController::changed, [&] { ++heard; });
    EXPECT_FALSE(bare.canUndoAction());
    EXPECT_FALSE(run(bare.undoLastAction()));
    EXPECT_EQ(heard, 0);
}

// Fault: every result card offered Undo, whichever call the undo reversed, and after an undo
// the card still read as done. Only the card of the newest undoable call offers it; once
// undone it says so (or that the undo failed), and the card before it offers the next.
TEST_F(ChatAgent, UndoMarksTheCardOfTheCallItReversed) {
    QStringList undone;
    bool failUndo = false;
    ActionDef make;
    make.name = QStringLiteral("make_note");
    make.description = QStringLiteral("Makes a note");
    make.handler = ownedCoroutine([](json::Object p, WorkspaceContext) -> QCoro::Task<ActionResult> {
        const QString title = json::stringOr(p, "title", QString());
        co_return ActionResult{true, ActionResultType::noteCreated, json::Object{{"noteId", json::str(title)}},
                               QStringLiteral("Created note: ") + title, UndoPayload{QStringLiteral("make_note"), p, {}}};
    });
    make.undoHandler = ownedCoroutine([&](UndoPayload payload) -> QCoro::Task<void> {
        if (failUndo) throw std::runtime_error("store gone");
        undone << json::stringOr(payload.params, "title", QString());
        co_return;
    });
    ActionDef look = make;
    look.name = QStringLiteral("look");
    look.undoHandler = {};
    look.handler = ownedCoroutine([](json::Object, WorkspaceContext) -> QCoro::Task<ActionResult> {
        co_return ActionResult{true, ActionResultType::simple, {}, QStringLiteral("looked"), {}};
    });
    auto registry = std::make_shared<ActionRegistry>();
    registry->registerAll(QList<ActionDef>{make, look});
    chat.initToolCalling(toolCallingAdapterFor(QStringLiteral("openai")), registry);
    standIn.queue(AiStandIn::answer(
        200, calls({{"make_note", "{\"title\":\"First\"}"}, {"make_note", "{\"title\":\"Second\"}"}, {"look", "{}"},
                    {"make_note", "{\"title\":\"Third\"}"}})));
    standIn.queue(AiStandIn::answer(200, text("Made them.")));
    run(chat.sendMessage(QStringLiteral("make three")));
    const auto card = [&](const QString& content) -> const ChatMessage* {
        for (const ChatMessage& m : chat.messages())
            if (m.messageType == ChatMessageType::toolResult && m.content == content) return &m;
        return nullptr;
    };
    const ChatMessage* first = card(QStringLiteral("Created note: First"));
    const ChatMessage* second = card(QStringLiteral("Created note: Second"));
    const ChatMessage* third = card(QStringLiteral("Created note: Third"));
    ASSERT_TRUE(first && second && third && card(QStringLiteral("looked")));
    EXPECT_EQ(chat.undoCard(), third->id);

    int heard = 0;
    QObject::connect(&chat, &AiChatController::changed, [&] { ++heard; });
    EXPECT_TRUE(run(chat.undoLastAction()));
    EXPECT_EQ(undone, QStringList{"Third"});
    EXPECT_EQ(card(QStringLiteral("Created note: Third"))->undoState, ChatUndoState::undone);
    EXPECT_EQ(card(QStringLiteral("Created note: Second"))->undoState, ChatUndoState::none);
    EXPECT_EQ(chat.undoCard(), second->id);
    EXPECT_GE(heard, 1);
    EXPECT_EQ(json::stringOr(card(QStringLiteral("Created note: Third"))->toJson(), "undo", {}), QStringLiteral("undone"));

    failUndo = true;
    EXPECT_FALSE(run(chat.undoLastAction()));
    EXPECT_EQ(card(QStringLiteral("Created note: Second"))->undoState, ChatUndoState::failed);
    EXPECT_EQ(chat.undoCard(), first->id);
    failUndo = false;
    EXPECT_TRUE(run(chat.undoLastAction()));
    EXPECT_EQ(undone, (QStringList{"Third", "First"}));
    EXPECT_EQ(card(QStringLiteral("Created note: First"))->undoState, ChatUndoState::undone);
    EXPECT_EQ(chat.undoCard(), QString());
    EXPECT_FALSE(run(chat.undoLastAction()));
}

// Fault: the Chinese panel showed the raw tool name ("🔧 search_notes") and "Skipped:". The
// built-ins go by their Chinese names there; English keeps the names the model called, and an
// unknown name is shown as called.
TEST(ChatAgentTurnLabels, CallLinesInTheUsersLanguage) {
    const auto line = [](AgentEventKind kind, const char* name) {
        AgentEvent e;
        e.kind = kind;
        e.call = ParsedToolCall{QStringLiteral("c1"), QString::fromLatin1(name), {}};
        const std::optional<ChatMessage> m = ChatAgentTurn::messageFor(e);
        return m ? m->content : QString();
    };
    struct Row {
        const char* locale;
        AgentEventKind kind;
        const char* name;
        const char* shown;
    };
    for (const Row& r : {Row{"zh", AgentEventKind::toolCall, "search_notes", "🔧 搜索笔记"},
                         Row{"zh", AgentEventKind::toolCall, "decoration.add", "🔧 添加装饰"},
                         Row{"zh", AgentEventKind::toolSkipped, "create_note", "⏭ 已跳过：新建笔记"},
                         Row{"zh", AgentEventKind::toolCall, "format_disk", "🔧 format_disk"},
                         Row{"en", AgentEventKind::toolCall, "search_notes", "🔧 search_notes"},
                         Row{"en", AgentEventKind::toolSkipped, "create_note", "⏭ Skipped: create_note"}}) {
        ScopedLocalization language(QString::fromLatin1(r.locale));
        EXPECT_EQ(line(r.kind, r.name), QString::fromUtf8(r.shown)) << r.locale << " " << r.name;
    }
}
