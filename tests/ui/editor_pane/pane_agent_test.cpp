// The pane's tool calling: each pane's chat has its own executor and agent, the actions reach
// the pane through the workspace hooks, and a note under its own password counts as locked.

#include "ai_service_scope.h"
#include "pane_extras_support.h"
#include "qstring_printer.h"
#include "settle.h"
#include "ui/editor_pane/pane_ai.h"
#include "utils/owned_coroutine.h"
#include "widgets/ai/ai_chat_overlay_manager.h"

namespace skerrow::test {
namespace {

class PaneAgentTest : public PaneExtrasTest {
protected:
    void TearDown() override {
        AiService::instance().setChatProvider(nullptr);
        PaneExtrasTest::TearDown();
    }
    static AppSettings agentSettings(bool toolCalling = true) {
        AppSettings s = richMode();
        s.aiEnabled = true;
        s.aiToolCallingEnabled = toolCalling;
        return s;
    }
};

TEST_F(PaneAgentTest, EachPaneHasItsOwnAgentOnlyWhenSwitchedOn) {
    AiStandIn server;
    AiService::instance().setChatProvider(standInProvider(server));
    auto one = extrasPane(noteWith(QStringLiteral("One"), {"alpha"}), agentSettings());
    auto two = extrasPane(noteWith(QStringLiteral("Two"), {"beta"}), agentSettings());
    auto off = extrasPane(noteWith(QStringLiteral("Off"), {"gamma"}), agentSettings(false));
    ASSERT_NE(one->ai().chat().toolExecutor(), nullptr);
    ASSERT_NE(two->ai().chat().toolExecutor(), nullptr);
    EXPECT_NE(one->ai().chat().toolExecutor(), two->ai().chat().toolExecutor());
    EXPECT_TRUE(one->ai().chat().toolCallingEnabled());
    EXPECT_EQ(off->ai().chat().toolExecutor(), nullptr);
    EXPECT_FALSE(off->ai().chat().runAgentTurn(QStringLiteral("x")).has_value());
}

TEST_F(PaneAgentTest, WorkspaceHooksReachThisPaneAndAClosedOneIsAbsent) {
    AiStandIn server;
    AiService::instance().setChatProvider(standInProvider(server));
    auto pane = extrasPane(noteWith(QStringLiteral("Harbour"), {"alpha"}), agentSettings());
    const WorkspaceContext context = pane->ai().chat().workspaceContext();
    ASSERT_TRUE(context.callbacks.insertMarkdown);
    context.callbacks.insertMarkdown(QStringLiteral("inserted words"));
    drain(5);
    EXPECT_TRUE(pane->text().contains(QStringLiteral("inserted words"))) << pane->text().toStdString();
    ASSERT_TRUE(context.callbacks.setTitle);
    pane.reset();
    // The pane and its chat are gone: the hooks a running action kept do nothing.
    context.callbacks.insertMarkdown(QStringLiteral("late"));
    context.callbacks.setTitle(QStringLiteral("late"));
    EXPECT_TRUE(context.callbacks.getCanvasLabels().isEmpty());
    EXPECT_FALSE(run(context.callbacks.addCanvasData(json::Object{})));
}

// A decoration list an action wrote reaches the pane of that note (its next save keeps it),
// not a pane showing another note, and nothing once the pane is gone.
TEST_F(PaneAgentTest, DecorationsAnActionWroteReachThePaneOfThatNoteOnly) {
    AiStandIn server;
    AiService::instance().setChatProvider(standInProvider(server));
    auto note = noteWith(QStringLiteral("Harbour"), {"alpha"});
    auto pane = extrasPane(note, agentSettings());
    const WorkspaceContext context = pane->ai().chat().workspaceContext();
    ASSERT_TRUE(context.callbacks.applyDecorations);
    Decoration d;
    d.id = QStringLiteral("deco-1");
    d.resourceId = QStringLiteral("sticker-star");
    const json::Array list{d.toJson()};
    context.callbacks.applyDecorations(QStringLiteral("another-note"), list);
    EXPECT_TRUE(pane->decorations().decorations().isEmpty());
    context.callbacks.applyDecorations(note->id(), list);
    ASSERT_EQ(pane->decorations().decorations().size(), 1);
    EXPECT_EQ(pane->decorations().decorations().front(), d);
    ASSERT_TRUE(pane->note().meta.decorations);
    EXPECT_EQ(*pane->note().meta.decorations, QList<Decoration>{d});
    pane.reset();
    context.callbacks.applyDecorations(note->id(), json::Array{});
}

TEST_F(PaneAgentTest, ANoteUnderItsOwnPasswordIsLockedUntilEntered) {
    AiStandIn server;
    AiService::instance().setChatProvider(standInProvider(server));
    auto open = noteWith(QStringLiteral("Open"), {"alpha"});
    auto locked = noteWith(QStringLiteral("Locked"), {"secret"});
    run(repo_->setNotePassword(locked->id(), QStringLiteral("np"), std::nullopt));
    auto pane = extrasPane(open, agentSettings());
    AiChatController& chat = pane->ai().chat();
    ASSERT_TRUE(chat.isNoteLocked);
    EXPECT_FALSE(chat.isNoteLocked(open->id()));
    EXPECT_TRUE(chat.isNoteLocked(locked->id()));
    EXPECT_FALSE(chat.isNoteLocked(QStringLiteral("no-such-note")));
}

// The vault locking or closing while an approval waits answers it no: the turn ends, the
// action never runs and nothing more is asked of the service.
class PaneAgentClosingTest : public PaneAgentTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PaneAgentClosingTest, LockOrCloseAnswersAPendingApprovalNo) {
    const bool locking = GetParam();
    AiStandIn server;
    AiService::instance().setChatProvider(standInProvider(server));
    server.queue(AiStandIn::answer(200, R"({"choices":[{"message":{"role":"assistant","content":"",
        "tool_calls":[{"id":"c1","type":"function","function":{"name":"add_tag_to_note","arguments":"{\"tag\":\"sea\"}"}}]}}]})"));
    server.keep(AiStandIn::answer(200, R"({"choices":[{"message":{"role":"assistant","content":"more"}}]})"));
    auto pane = extrasPane(noteWith(QStringLiteral("Harbour"), {"alpha"}), agentSettings());
    AiChatController& chat = pane->ai().chat();
    int runs = 0;
    auto registry = std::make_shared<ActionRegistry>();
    ActionDef tag;
    tag.name = QStringLiteral("add_tag_to_note");
    tag.description = QStringLiteral("Add a tag.");
    tag.category = ActionCategory::tag;
    tag.safety = ActionSafety::confirmation;
    tag.handler = ownedCoroutine([&runs](json::Object, WorkspaceContext) -> QCoro::Task<ActionResult> {
        ++runs;
        co_return ActionResult::failure(QStringLiteral("ran"));
    });
    registry->registerAll(QList<ActionDef>{tag});
    chat.initToolCalling(toolCallingAdapterFor(QStringLiteral("openai")), registry);

    QStringList kinds;
    bool ended = false;
    auto drive = [&]() -> QCoro::Task<void> {
        std::optional<QCoro::AsyncGenerator<AgentEvent>> turn = chat.runAgentTurn(QStringLiteral("tag it"));
        if (!turn) co_return;
        auto it = co_await turn->begin();
        while (it != turn->end()) {
            kinds << agentEventKindName((*it).kind);
            co_await ++it;
        }
        ended = true;
    };
    QCoro::Task<void> driving = drive();
    ASSERT_TRUE(AiStandIn::waitFor([&] { return chat.agent() && chat.agent()->hasPendingApproval(); }));

    if (locking)
        run((*session_)->lock());
    else
        session_->close();
    ASSERT_TRUE(AiStandIn::waitFor([&] { return ended; }));
    EXPECT_EQ(kinds.last(), QStringLiteral("approval"));
    EXPECT_FALSE(chat.agent()->hasPendingApproval());
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(server.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(LockAndClose, PaneAgentClosingTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "lock" : "close"; });

}  // namespace
}  // namespace skerrow::test
