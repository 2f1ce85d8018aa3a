// What the whiteboard block hands its host: the canvas-mode handle (its board while editing,
// its exit, the editor's undo) and the AI gate from the editor's configuration (a note with its
// own password never offers or sends AI, a masked one neither, and AI switched off offers none).

#include "ai_standin.h"
#include "config/s.h"
#include "core/ai/ai_service.h"
#include "core/ai/providers/openai_compatible_provider.h"
#include "note_blocks_rig.h"
#include "settle.h"
#include "utils/json.h"
#include "ui/editor_pane/editor_ai_services.h"
#include "widgets/canvas/canvas_block.h"
#include "widgets/canvas/canvas_ai_dialogs.h"
#include "widgets/canvas/canvas_side_toolbar.h"
#include "widgets/canvas/infinite_canvas_widget.h"

#include <QDialog>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;

namespace {

const char* const kBoard =
    R"({"id":"w","type":"canvas","content":{"canvas_data":{"version":2,"nodes":[{"id":"n1","type":"text","x":0,"y":0,"width":120,"height":60,"text":"Secret plan"}],"edges":[]}}})";

struct English {
    ScopedLocalization l10n{QStringLiteral("en")};
};

CanvasBlock* canvasOf(BlocksRig& rig) {
    auto* c = rig.component<CanvasBlockComponent>(QStringLiteral("w"));
    return c ? qobject_cast<CanvasBlock*>(c->hostedWidget()) : nullptr;
}

}  // namespace

TEST(CanvasBlockModes, HandleGivesTheBoardItsExitAndTheEditorsUndo) {
    English english;
    std::optional<CanvasModeHandle> handle;
    int exits = 0;
    BlocksRig rig({json::parseObject(QString::fromUtf8(kBoard))}, [&](RichDocEditorConfig& c) {
        c.onCanvasModeEnter = [&](CanvasModeHandle h) { handle = std::move(h); };
        c.onCanvasModeExit = [&] { ++exits; };
    });
    CanvasBlock* b = canvasOf(rig);
    ASSERT_TRUE(b);
    b->activate();
    QApplication::processEvents();
    ASSERT_TRUE(handle && handle->canvasState && handle->exit && handle->undo);
    EXPECT_EQ(handle->canvasState(), static_cast<QWidget*>(b->activeBoard()));
    handle->exit();
    QApplication::processEvents();
    EXPECT_FALSE(b->isActive());
    EXPECT_EQ(exits, 1);
    // Out of canvas mode the handle gives no board.
    EXPECT_EQ(handle->canvasState(), nullptr);
}

TEST(CanvasBlockModes, AiGateFollowsTheNote) {
    English english;
    skerrow::test::AiStandIn stub;
    AiService::instance().setChatProvider(OpenAiCompatibleProvider::create({stub.v1(), QString(), QStringLiteral("stub")}));
    struct Case {
        const char* name;
        bool password;
        bool guardAllows;
        bool aiOn;
        bool offered;
        bool editorHasAi = true;  // the host handed the editor its AI
    };
    const Case cases[] = {
        {"plain note", false, true, true, true},
        {"own password", true, true, true, false},
        {"masked (guard says no)", false, false, true, false},
        {"AI switched off", false, true, false, false},
        {"no AI handed to the editor", false, true, true, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BlocksRig rig({json::parseObject(QString::fromUtf8(kBoard))}, [&](RichDocEditorConfig& c) {
            c.hasNotePassword = k.password;
            c.mayReachAi = [allow = k.guardAllows] { return allow; };
            c.aiMenuAvailable = [on = k.aiOn] { return on && AiService::instance().isConfigured(); };
            c.onAiMenuAction = [](const QString&) {};
            if (k.editorHasAi) c.ai.service = serviceEditorAi();
        });
        CanvasBlock* b = canvasOf(rig);
        ASSERT_TRUE(b);
        b->activate();
        QApplication::processEvents();
        ASSERT_TRUE(b->activeBoard());
        EXPECT_EQ(b->activeBoard()->aiAvailable(), k.offered);
        QToolButton* ai = b->sideRail() ? b->sideRail()->button(QStringLiteral("canvasAiGenerate")) : nullptr;
        ASSERT_TRUE(ai);
        EXPECT_EQ(ai->isVisible(), k.offered);
        // A run asks for a topic only where offered (cancelled here); a note kept from the AI
        // sends nothing at all.
        bool asked = false;
        QTimer::singleShot(100, [&asked] {
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                asked = true;
                modal->reject();
            }
        });
        b->activeBoard()->aiGenerate();
        skerrow::test::settle([] { return false; }, 300);
        EXPECT_EQ(asked, k.offered);
        b->deactivate();
    }
    EXPECT_EQ(stub.count(), 0);
    AiService::instance().setChatProvider(nullptr);
}

// The board's generation asks the AI the editor was handed, and its answer lands on the board.
TEST(CanvasBlockModes, ABoardsGenerationAsksTheEditorsAi) {
    English english;
    skerrow::test::AiStandIn stub;
    AiService::instance().setChatProvider(OpenAiCompatibleProvider::create({stub.v1(), QString(), QStringLiteral("stub")}));
    BlocksRig rig({json::parseObject(QString::fromUtf8(kBoard))}, [&](RichDocEditorConfig& c) {
        c.aiMenuAvailable = [] { return AiService::instance().isConfigured(); };
        c.onAiMenuAction = [](const QString&) {};
        c.ai.service = serviceEditorAi();
    });
    CanvasBlock* b = canvasOf(rig);
    ASSERT_TRUE(b);
    b->activate();
    QApplication::processEvents();
    ASSERT_TRUE(b->activeBoard() && b->activeBoard()->aiAvailable());
    QTimer::singleShot(0, [] {
        skerrow::test::settle([] { return qobject_cast<CanvasAiTopicDialog*>(QApplication::activeModalWidget()); });
        if (auto* dialog = qobject_cast<CanvasAiTopicDialog*>(QApplication::activeModalWidget())) {
            dialog->field()->setText(QStringLiteral("Harbour"));
            emit dialog->field()->returnPressed();
        }
    });
    b->activeBoard()->aiGenerate();
    ASSERT_TRUE(stub.waitForRequests(1));
    const QList<skerrow::test::AiStandIn::Request> seen = stub.requests();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen.back().path.endsWith("/chat/completions"));
    EXPECT_EQ(seen.back().userPrompt(), "Harbour");
    EXPECT_TRUE(skerrow::test::settle([&] { return b->activeBoard() && b->activeBoard()->data()->nodes.size() > 1; }, 60000));
    b->deactivate();
    AiService::instance().setChatProvider(nullptr);
}
