// The board's AI generation on the real widget against the AI stand-in's chat route:
// the gate (nothing is sent for a note kept from the AI, also when it is locked away while
// the topic dialog is open), the request, the answer placed as one change, and a failure
// leaving the board as it was with the failure message.

#include "widgets/canvas/infinite_canvas_widget.h"

#include "ai_standin.h"
#include "canvas_board_rig.h"
#include "settle.h"

#include "core/ai/ai_service.h"
#include "core/ai/providers/openai_compatible_provider.h"
#include "widgets/canvas/canvas_block.h"
#include "widgets/canvas/canvas_ai_dialogs.h"
#include "widgets/canvas/canvas_side_toolbar.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QToolButton>
#include <QTimer>

namespace skerrow {
namespace {

using test::AiStandIn;
using test::boardCard;

// A small board of cards and edges, as the model answers the generation.
QString scriptedBoard() {
    return QStringLiteral(R"({"nodes":[{"id":"1","label":"Harbour"},{"id":"2","label":"Boats"},{"id":"3","label":"Tides"},)"
                          R"({"id":"4","label":"Lighthouse"}],"edges":[{"from":"1","to":"2","label":"shelters"},)"
                          R"({"from":"1","to":"3","label":"follows"},{"from":"4","to":"1","label":"guards"}]})");
}

struct Provider {
    explicit Provider(const QString& base) {
        AiService::instance().setChatProvider(OpenAiCompatibleProvider::create({base, QString(), QStringLiteral("stub")}));
    }
    ~Provider() { AiService::instance().setChatProvider(nullptr); }
};

struct AiBoard {
    ScopedLocalization locale{"en"};
    CanvasData data;
    bool allowed = true;
    int changes = 0;
    QList<qsizetype> nodesAtChange;  // the cards each reported change carried
    QStringList messages;
    std::unique_ptr<InfiniteCanvasWidget> widget;
    explicit AiBoard(QList<CanvasNode> nodes = {}) {
        data.nodes = std::move(nodes);
        InfiniteCanvasConfig c;
        c.onChanged = [this](CanvasData& d) {
            ++changes;
            nodesAtChange.append(d.nodes.size());
        };
        c.onMessage = [this](const QString& m) { messages << m; };
        // As the editor's host gates it: the note allowed and a provider set.
        c.aiAllowed = [this] { return allowed && AiService::instance().isConfigured(); };
        c.aiComplete = [](AiRequest request) { return AiService::instance().complete(std::move(request)); };
        widget = std::make_unique<InfiniteCanvasWidget>(&data, c);
        widget->resize(800, 600);
        widget->show();
        test::drainBoardEvents();
    }
};

// Answers the next topic dialog with a text (none: cancels it); during: runs while it is open.
void answerTopic(std::optional<QString> topic, std::function<void()> during = {}) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, topic, during] {
        auto* dialog = qobject_cast<CanvasAiTopicDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        poll->stop();
        poll->deleteLater();
        if (during) during();
        if (!topic) {
            dialog->reject();
            return;
        }
        dialog->field()->setText(*topic);
        emit dialog->field()->returnPressed();
    });
    poll->start();
}

TEST(CanvasAiWidgetTest, GateKeepsEverythingFromTheStandIn) {
    AiStandIn stub;
    AiBoard board({boardCard("a", 0, 0)});
    board.data.nodes[0].text = QStringLiteral("zebrasecret");
    // No provider: nothing offered.
    EXPECT_FALSE(board.widget->aiAvailable());
    Provider provider(stub.v1());
    EXPECT_TRUE(board.widget->aiAvailable());
    // A note with its own password (the host's gate says no): no entry, and a run sends nothing.
    board.allowed = false;
    EXPECT_FALSE(board.widget->aiAvailable());
    board.widget->aiGenerate();
    test::drain(100);
    EXPECT_FALSE(QApplication::activeModalWidget());
    // Locked away while the topic dialog is open: still nothing goes.
    board.allowed = true;
    answerTopic(QStringLiteral("Harbour"), [&] { board.allowed = false; });
    board.widget->aiGenerate();
    test::drain(200);
    EXPECT_EQ(stub.count(), 0);
    EXPECT_EQ(board.changes, 0);
    EXPECT_FALSE(board.widget->aiProgressCard());
    // A cancelled or blank topic sends nothing either.
    board.allowed = true;
    answerTopic(std::nullopt);
    board.widget->aiGenerate();
    answerTopic(QStringLiteral("   "));
    board.widget->aiGenerate();
    test::drain(200);
    EXPECT_EQ(stub.count(), 0);
}

// The rail's AI button and the board menu's entry show only while the gate holds.
TEST(CanvasAiWidgetTest, EntriesAbsentWithoutTheGate) {
    AiStandIn stub;
    Provider provider(stub.v1());
    AiBoard board;
    CanvasSideToolbar rail(rich::canvasRailInputs(board.widget.get(), Qt::white));
    rail.show();
    QToolButton* ai = rail.button("canvasAiGenerate");
    ASSERT_TRUE(ai);
    EXPECT_TRUE(ai->isVisible());
    EXPECT_TRUE(rail.button("canvasAddDecoration")->isVisible());
    board.allowed = false;
    rail.setInputs(rich::canvasRailInputs(board.widget.get(), Qt::white));  // as the block does on each revision
    EXPECT_FALSE(ai->isVisible());
    auto aiEntries = [&](bool available) {
        CanvasContextMenuInputs in;
        in.data = &board.data;
        in.aiAvailable = available;
        int n = 0;
        for (const CanvasMenuEntry& e : buildCanvasMenuEntries(in)) n += e.action == CanvasMenuAction::aiGenerate;
        return n;
    };
    EXPECT_EQ(aiEntries(board.widget->aiAvailable()), 0);
    board.allowed = true;
    EXPECT_EQ(aiEntries(board.widget->aiAvailable()), 1);
}

TEST(CanvasAiWidgetTest, AnswerGoesOnTheBoardAsOneChange) {
    AiStandIn stub;
    stub.keep(AiStandIn::pieces({scriptedBoard()}));
    Provider provider(stub.v1());
    AiBoard board({boardCard("a", 0, 0)});
    board.data.nodes[0].text = QStringLiteral("Sea");
    // A host's rail covers the board's left 300 pixels.
    board.widget->setLeftChromeWidth(300);
    answerTopic(QStringLiteral("  Harbour life "));
    board.widget->aiGenerate();
    ASSERT_TRUE(stub.waitForRequests(1));
    ASSERT_TRUE(test::settle([&] { return board.data.nodes.size() == 5; }, 60000));
    const QList<AiStandIn::Request> seen = stub.requests();
    ASSERT_EQ(seen.size(), 1);
    const AiStandIn::Request& sent = seen.back();
    EXPECT_TRUE(sent.path.endsWith("/chat/completions"));
    EXPECT_EQ(sent.userPrompt(), "Harbour life");
    EXPECT_TRUE(sent.systemPrompt().contains("The canvas already has these nodes: Sea."));
    EXPECT_EQ(sent.json().value("temperature").toDouble(), 0.7);
    EXPECT_EQ(sent.json().value("response_format").toObject().value("type").toString(), "json_object");
    // The answer came as one change (the layout after it, its own, may already be in).
    ASSERT_FALSE(board.nodesAtChange.isEmpty());
    EXPECT_EQ(board.nodesAtChange.first(), 5);
    EXPECT_FALSE(board.widget->aiProgressCard());
    // Four cards, three labelled edges and one joining the old card to the new ones.
    EXPECT_EQ(board.data.edges.size(), 4);
    int hexagons = 0;
    for (const CanvasNode& n : board.data.nodes) hexagons += n.shape == QLatin1String("hexagon");
    EXPECT_EQ(hexagons, 1);
    // The layout that follows is its own change.
    test::settle([&] { return !board.widget->autoLayoutRunning() && board.changes >= 2; }, 5000);
    EXPECT_EQ(board.changes, 2);
    // Once laid out, every card is in sight, right of the rail.
    for (const CanvasNode& n : board.data.nodes) {
        const QRectF shown(board.widget->view().toScreen(QPointF(n.x, n.y)),
                           board.widget->view().toScreen(QPointF(n.x + n.width, n.y + n.height)));
        EXPECT_GE(shown.left(), 300) << n.id.toStdString();
        EXPECT_LE(shown.right(), 800) << n.id.toStdString();
        EXPECT_GE(shown.top(), 0) << n.id.toStdString();
        EXPECT_LE(shown.bottom(), 600) << n.id.toStdString();
    }
}

TEST(CanvasAiWidgetTest, FailuresLeaveTheBoardAsItWas) {
    struct Case {
        const char* name;
        QString answer;
        int status;
        int nodes;  // on the board before
    };
    const QList<Case> cases = {
        {"prose", QStringLiteral("Sorry, I cannot."), 200, 1},
        {"provider error", QStringLiteral("{}"), 500, 1},
        {"full board", scriptedBoard(), 200, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AiStandIn stub;
        if (c.status == 200) stub.keep(AiStandIn::pieces({c.answer}));
        else stub.keep(AiStandIn::answer(c.status, c.answer.toUtf8()));
        Provider provider(stub.v1());
        QList<CanvasNode> nodes;
        for (int i = 0; i < c.nodes; ++i) nodes << boardCard(QStringLiteral("k%1").arg(i), i * 10, 0);
        AiBoard board(nodes);
        const json::Object before = board.data.toJson();
        answerTopic(QStringLiteral("Harbour"));
        board.widget->aiGenerate();
        ASSERT_TRUE(test::settle([&] { return !board.messages.isEmpty(); }, 60000));
        EXPECT_EQ(board.messages.last(), canvasAiFailedMessage());
        EXPECT_EQ(board.data.toJson(), before);
        EXPECT_EQ(board.changes, 0);
        EXPECT_FALSE(board.widget->aiProgressCard());
    }
}

}  // namespace
}  // namespace skerrow
