#include "core/ai/chat/ai_chat_controller.h"
#include "core/ai/ai_service.h"
#include "core/ai/providers/openai_compatible_provider.h"
#include "utils/owned_coroutine.h"

#include "ai_standin.h"
#include "qstring_printer.h"
#include "test_support.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

QByteArray oneCall(const char* name) {
    return QByteArray(R"({"choices":[{"message":{"role":"assistant","content":null,"tool_calls":[{"id":"c1","type":"function","function":{"name":")") +
           name + R"(","arguments":"{}"}}]}}]})";
}
const QByteArray kDone = R"({"choices":[{"message":{"role":"assistant","content":"Done."}}]})";

struct Runs {
    int made = 0;
    int undone = 0;
};

std::shared_ptr<ActionRegistry> registryFor(Runs& runs) {
    ActionDef make;
    make.name = QStringLiteral("make_note");
    make.handler = ownedCoroutine([&runs](json::Object p, WorkspaceContext) -> QCoro::Task<ActionResult> {
        ++runs.made;
        co_return ActionResult{true, ActionResultType::noteCreated, {}, QStringLiteral("made"),
                               UndoPayload{QStringLiteral("make_note"), p, {}}};
    });
    make.undoHandler = ownedCoroutine([&runs](UndoPayload) -> QCoro::Task<void> {
        ++runs.undone;
        co_return;
    });
    ActionDef ask = make;
    ask.name = QStringLiteral("ask_first");
    ask.safety = ActionSafety::confirmation;
    auto registry = std::make_shared<ActionRegistry>();
    registry->registerAll(QList<ActionDef>{make, ask});
    return registry;
}

// Drives a turn to its end; `onApproval` runs at the approval event.
QCoro::Task<QStringList> drive(QCoro::AsyncGenerator<AgentEvent> turn, std::function<void()> onApproval = {}) {
    QStringList out;
    auto it = co_await turn.begin();
    while (it != turn.end()) {
        const AgentEventKind kind = (*it).kind;
        out << agentEventKindName(kind);
        if (kind == AgentEventKind::approval && onApproval) onApproval();
        co_await ++it;
    }
    co_return out;
}

}  // namespace

class AiChatControllerAgent : public ::testing::Test {
protected:
    void SetUp() override {
        AiService::instance().setChatProvider(OpenAiCompatibleProvider::create({standIn.v1(), {}, QStringLiteral("stand-in")}));
    }
    void TearDown() override { AiService::instance().setChatProvider(nullptr); }
    AiStandIn standIn;
};

// Each pane's chat has its own executor: what one did, only it can undo.
TEST_F(AiChatControllerAgent, EachControllerHasItsOwnUndo) {
    Runs runs;
    AiChatController a{AiService::instance()}, b{AiService::instance()};
    a.initToolCalling(toolCallingAdapterFor(QStringLiteral("openai")), registryFor(runs));
    b.initToolCalling(toolCallingAdapterFor(QStringLiteral("openai")), registryFor(runs));
    EXPECT_NE(a.toolExecutor(), b.toolExecutor());
    standIn.queue(AiStandIn::answer(200, oneCall("make_note")));
    standIn.queue(AiStandIn::answer(200, kDone));
    EXPECT_EQ(run(drive(*a.runAgentTurn(QStringLiteral("make one")))),
              (QStringList{"thinking", "tool_call", "tool_result", "thinking", "text"}));
    EXPECT_EQ(runs.made, 1);
    EXPECT_TRUE(a.canUndoAction());
    EXPECT_FALSE(b.canUndoAction());
    EXPECT_FALSE(run(b.undoLastAction()));
    EXPECT_TRUE(run(a.undoLastAction()));
    EXPECT_EQ(runs.undone, 1);
    // A new set-up starts with an empty undo stack and audit log.
    standIn.queue(AiStandIn::answer(200, oneCall("make_note")));
    standIn.queue(AiStandIn::answer(200, kDone));
    run(drive(*a.runAgentTurn(QStringLiteral("again"))));
    EXPECT_TRUE(a.canUndoAction());
    a.initToolCalling(toolCallingAdapterFor(QStringLiteral("openai")), registryFor(runs));
    EXPECT_FALSE(a.canUndoAction());
    EXPECT_TRUE(a.toolExecutor()->auditLogger().entries().isEmpty());
}

// The pane closing while the AI waits for a yes or no: answered no, nothing runs, the turn ends.
TEST_F(AiChatControllerAgent, ApprovalPendingWhenTheOwnerGoesIsNo) {
    Runs runs;
    auto chat = std::make_unique<AiChatController>(AiService::instance());
    chat->initToolCalling(toolCallingAdapterFor(QStringLiteral("openai")), registryFor(runs));
    standIn.queue(AiStandIn::answer(200, oneCall("ask_first")));
    auto turn = chat->runAgentTurn(QStringLiteral("ask"));
    ASSERT_TRUE(turn.has_value());
    EXPECT_EQ(run(drive(std::move(*turn), [&] { QTimer::singleShot(0, [&] { chat.reset(); }); })),
              (QStringList{"thinking", "tool_call", "approval"}));
    EXPECT_EQ(chat, nullptr);
    EXPECT_EQ(runs.made, 0);
    EXPECT_EQ(standIn.count(), 1);
}

TEST_F(AiChatControllerAgent, ContextFromHooksAndChips) {
    AiChatController chat{AiService::instance()};
    chat.hooks.getNoteId = [] { return QStringLiteral("n1"); };
    chat.hooks.getNoteTitle = [] { return QStringLiteral("Harbour"); };
    chat.hooks.getNoteContent = [] { return QStringLiteral("boats"); };
    chat.hooks.getSelectedText = [] { return QString(); };
    chat.contextCharLimit = 100;
    WorkspaceContext context = chat.workspaceContext();
    EXPECT_EQ(context.currentNoteId, QStringLiteral("n1"));
    EXPECT_EQ(context.currentNoteTitle, QStringLiteral("Harbour"));
    EXPECT_FALSE(context.currentNoteContent.has_value());
    EXPECT_FALSE(context.selectedText.has_value());
    EXPECT_EQ(context.contextCharLimit, 100);
    chat.toggleChip(ContextChipType::currentNote);
    EXPECT_EQ(chat.workspaceContext().currentNoteContent, QStringLiteral("Title: Harbour\n\nboats"));
    EXPECT_FALSE(chat.runAgentTurn(QStringLiteral("x")).has_value());
}
