#include "core/canvas/ai_canvas_generation.h"

#include <gtest/gtest.h>
#include <algorithm>

using namespace skerrow;

namespace {

CanvasNode card(const QString& id, std::optional<QString> text = std::nullopt) {
    CanvasNode n;
    n.id = id;
    n.text = std::move(text);
    return n;
}

AiCanvasResult answer(const QString& json) {
    auto r = parseAiCanvasResponse(json);
    EXPECT_TRUE(r) << json.toStdString();
    return r.value_or(AiCanvasResult{});
}

const CanvasNode* byText(const CanvasData& d, const QString& text) {
    for (const CanvasNode& n : d.nodes)
        if (n.text == text) return &n;
    return nullptr;
}

}  // namespace

TEST(AiCanvasGenerationTest, ParsesOrRefusesAnswers) {
    struct Case {
        const char* name;
        QString text;
        int nodes;  // -1: no result
        int edges;
    };
    const QList<Case> cases = {
        {"bare", R"({"nodes":[{"id":"1","label":"A"},{"id":"2","label":"B"}],"edges":[{"from":"1","to":"2","label":"x"}]})", 2, 1},
        {"fenced json", "```json\n{\"nodes\":[{\"id\":\"1\",\"label\":\"A\"}]}\n```", 1, 0},
        {"fenced plain", "  ```\n{\"nodes\":[{\"id\":\"1\",\"label\":\"A\"}]}```  ", 1, 0},
        {"prefixed", "Here you go: {\"nodes\":[{\"id\":\"1\",\"label\":\"A\"}]}", -1, 0},
        {"empty nodes", R"({"nodes":[],"edges":[{"from":"1","to":"2"}]})", -1, 0},
        {"missing nodes", R"({"edges":[]})", -1, 0},
        {"null lists", R"({"nodes":[{"id":"1","label":"A"}],"edges":null})", 1, 0},
        {"numeric ids", R"({"nodes":[{"id":1,"label":"A"},{"id":2,"label":3}],"edges":[{"from":1,"to":2}]})", 2, 1},
        {"non-object node", R"({"nodes":[{"id":"1","label":"A"},"B"]})", -1, 0},
        {"non-object edge", R"({"nodes":[{"id":"1","label":"A"}],"edges":[7]})", -1, 0},
        {"nodes not a list", R"({"nodes":{"id":"1"}})", -1, 0},
        {"top level list", R"([{"id":"1","label":"A"}])", -1, 0},
        {"boolean id", R"({"nodes":[{"id":true,"label":"A"}]})", -1, 0},
        {"blank ids dropped", R"({"nodes":[{"id":"","label":"A"},{"id":"2","label":""},{"id":"3","label":"C"}],"edges":[{"from":"3"}]})", 1, 0},
        {"bad json", "{\"nodes\": [", -1, 0},
        {"empty", "", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = parseAiCanvasResponse(c.text);
        if (c.nodes < 0) {
            EXPECT_FALSE(r);
            continue;
        }
        ASSERT_TRUE(r);
        EXPECT_EQ(r->nodes.size(), c.nodes);
        EXPECT_EQ(r->edges.size(), c.edges);
    }
    const auto numeric = parseAiCanvasResponse(R"({"nodes":[{"id":1,"label":"A"},{"id":2,"label":3}],"edges":[{"from":1,"to":2}]})");
    EXPECT_EQ(numeric->nodes[0].id, "1");
    EXPECT_EQ(numeric->nodes[1].label, "3");
    EXPECT_FALSE(numeric->edges[0].label);
}

TEST(AiCanvasGenerationTest, PromptHasExistingCardsOnlyWhenLabelled) {
    const QString en = aiCanvasSystemPrompt({}, false);
    EXPECT_EQ(en.count('\n'), 6);
    EXPECT_TRUE(en.startsWith("You are a canvas content generator."));
    EXPECT_TRUE(en.endsWith("- Edge labels describe the specific relationship between two nodes"));
    const QString withCards = aiCanvasSystemPrompt({"Alpha", "Beta"}, false);
    EXPECT_TRUE(withCards.startsWith(en + "\n\nThe canvas already has these nodes: Alpha, Beta.\n"));
    EXPECT_TRUE(withCards.endsWith("Use \"1\", \"2\", ... as IDs for new nodes."));
    const QString zh = aiCanvasSystemPrompt({"甲", "乙"}, true);
    EXPECT_TRUE(zh.contains(QString::fromUtf8("画板上已有以下节点：甲、乙。\n")));
    CanvasData board;
    board.nodes = {card("a", "  Alpha "), card("b", "   "), card("c"), card("d", "Beta")};
    EXPECT_EQ(aiCanvasLabels(board), QStringList({"Alpha", "Beta"}));
}

TEST(AiCanvasGenerationTest, PlacesGridHubPaletteAndIds) {
    CanvasData board;
    const qint64 t = 1'000'000;
    const AiCanvasResult a = answer(R"({"nodes":[{"id":"1","label":"Root"},{"id":"2","label":"Two"},{"id":"3","label":"Three"},
        {"id":"4","label":"Four"},{"id":"5","label":"Five"}],
        "edges":[{"from":"2","to":"1","label":"part of"},{"from":"3","to":"1"},{"from":"1","to":"2"},{"from":"4","to":"5"}]})");
    const AiCanvasPlacement p = placeAiCanvasResult(board, a, {}, QPointF(10, 20), t);
    ASSERT_EQ(board.nodes.size(), 5);
    EXPECT_EQ(p.newNodeIds, QStringList({"n_1000000", "n_1000001", "n_1000002", "n_1000003", "n_1000004"}));
    const CanvasNode& hub = board.nodes[0];
    EXPECT_EQ(hub.shape, "hexagon");
    EXPECT_EQ(hub.width, 180);
    EXPECT_EQ(hub.height, 70);
    EXPECT_EQ(board.nodes[1].shape, "capsule");
    EXPECT_EQ(board.nodes[2].shape, "rounded");
    EXPECT_EQ(board.nodes[1].width, 160);
    EXPECT_EQ(board.nodes[4].x, 10);  // the fifth starts the second row
    EXPECT_EQ(board.nodes[4].y, 170);
    EXPECT_EQ(board.nodes[3].x, 610);
    EXPECT_EQ(board.nodes[2].color, "#F0E8D0");
    // The reverse of 2->1 is not doubled; 4-5 is its own part, joined from the first node.
    ASSERT_EQ(board.edges.size(), 4);
    EXPECT_EQ(board.edges[0].id, "e_1001000");
    EXPECT_EQ(board.edges[0].label, "part of");
    EXPECT_EQ(board.edges[0].color, "#8AC8A0");  // the source's position: 1
    EXPECT_EQ(board.edges[1].id, "e_1001001");
    EXPECT_EQ(board.edges[2].id, "e_1001003");
    EXPECT_EQ(board.edges[3].id, "e_1002000");
    EXPECT_EQ(board.edges[3].fromNode, "n_1000000");
    EXPECT_EQ(board.edges[3].toNode, "n_1000003");
    EXPECT_FALSE(board.edges[3].label);
    EXPECT_EQ(p.edgesAdded, 4);
}

TEST(AiCanvasGenerationTest, DuplicateIdsAndExistingEdges) {
    CanvasData board;
    board.nodes = {card("x", "Existing")};
    CanvasNode other = card("y", "Other");
    board.nodes.push_back(other);
    CanvasEdge old;
    old.id = "e_old";
    old.fromNode = "y";
    old.toNode = "x";
    board.edges = {old};
    const QStringList labels = aiCanvasLabels(board);
    const AiCanvasResult a = answer(R"({"nodes":[{"id":"1","label":"A"},{"id":"1","label":"A again"},{"id":"e_0","label":"Existing"},
        {"id":"2","label":"B"}],"edges":[{"from":"e_0","to":"e_1"},{"from":"1","to":"e_0"},{"from":"2","to":"1"}]})");
    placeAiCanvasResult(board, a, labels, {}, 5000);
    ASSERT_EQ(board.nodes.size(), 4);
    EXPECT_FALSE(byText(board, "A again"));
    // The skipped ones still take their grid place and colour.
    EXPECT_EQ(byText(board, "B")->id, "n_5003");
    EXPECT_EQ(byText(board, "B")->x, 600);
    EXPECT_EQ(byText(board, "B")->color, "#E0D0F0");
    // e_0 -> e_1 duplicates the board's y -> x; 1 -> e_0 attaches to the existing card.
    ASSERT_EQ(board.edges.size(), 3);
    EXPECT_EQ(board.edges[1].fromNode, "n_5000");
    EXPECT_EQ(board.edges[1].toNode, "x");
}

TEST(AiCanvasGenerationTest, HubAliasMakesNoHexagon) {
    CanvasData board;
    board.nodes = {card("x", "Existing")};
    const AiCanvasResult a = answer(R"({"nodes":[{"id":"1","label":"A"},{"id":"2","label":"B"}],
        "edges":[{"from":"e_0","to":"1"},{"from":"e_0","to":"2"}]})");
    placeAiCanvasResult(board, a, aiCanvasLabels(board), {}, 1);
    for (const CanvasNode& n : board.nodes) EXPECT_NE(n.shape, "hexagon") << n.id.toStdString();
    EXPECT_EQ(board.edges.size(), 2);
}

// The card an alias named went while the answer was awaited: the alias and its edges are
// dropped, never pointed at an unrelated card; an emptied board takes the new cards only.
TEST(AiCanvasGenerationTest, AliasOfGoneCardIsDropped) {
    CanvasData before;
    before.nodes = {card("x", "Gone soon"), card("y", "Stays")};
    const QStringList labels = aiCanvasLabels(before);
    const AiCanvasResult a = answer(R"({"nodes":[{"id":"1","label":"New"}],
        "edges":[{"from":"1","to":"e_0"},{"from":"1","to":"e_1"}]})");
    CanvasData changed;
    changed.nodes = {card("z", "Unrelated"), card("y", "Stays")};
    placeAiCanvasResult(changed, a, labels, {}, 10);
    ASSERT_EQ(changed.edges.size(), 1);
    EXPECT_EQ(changed.edges[0].toNode, "y");
    for (const CanvasEdge& e : changed.edges) EXPECT_NE(e.toNode, "z");

    CanvasData emptied;
    placeAiCanvasResult(emptied, a, labels, {}, 10);
    ASSERT_EQ(emptied.nodes.size(), 1);
    EXPECT_TRUE(emptied.edges.isEmpty());
}

TEST(AiCanvasGenerationTest, StopsAtNodeLimit) {
    CanvasData board;
    for (int i = 0; i < 198; ++i) board.nodes.push_back(card(QStringLiteral("k%1").arg(i)));
    const AiCanvasResult a = answer(R"({"nodes":[{"id":"1","label":"A"},{"id":"2","label":"B"},{"id":"3","label":"C"},
        {"id":"4","label":"D"},{"id":"5","label":"E"},{"id":"6","label":"F"}],
        "edges":[{"from":"1","to":"2"},{"from":"2","to":"3"},{"from":"5","to":"6"}]})");
    const AiCanvasPlacement p = placeAiCanvasResult(board, a, {}, {}, 77);
    EXPECT_EQ(board.nodes.size(), 200);
    EXPECT_EQ(p.newNodeIds.size(), 2);
    ASSERT_EQ(board.edges.size(), 1);
    EXPECT_EQ(board.edges[0].fromNode, "n_77");
    EXPECT_EQ(board.edges[0].toNode, "n_78");
}

TEST(AiCanvasGenerationTest, RunIdsStepPastIdsOnTheBoard) {
    CanvasData board;
    board.nodes = {card("n_100")};
    CanvasEdge e;
    e.id = "e_1100";
    e.fromNode = e.toNode = "n_100";
    board.edges = {e};
    const AiCanvasResult a = answer(R"({"nodes":[{"id":"1","label":"A"},{"id":"2","label":"B"}],"edges":[{"from":"1","to":"2"}]})");
    placeAiCanvasResult(board, a, {}, {}, 100);
    QSet<QString> ids;
    for (const CanvasNode& n : board.nodes) ids.insert(n.id);
    for (const CanvasEdge& x : board.edges) ids.insert(x.id);
    ASSERT_EQ(board.nodes.size(), 3);
    ASSERT_EQ(board.edges.size(), 2);
    EXPECT_EQ(ids.size(), 5);  // no id of the run met one already there
    EXPECT_EQ(board.nodes[1].id, "n_2500");
}

// An answer's card and connection texts are held to the board's text cap, as every way onto a
// board holds them.
TEST(AiCanvasGenerationTest, LongAnswerTextsAreCutToTheCap) {
    AiCanvasResult a;
    a.nodes = {{QStringLiteral("1"), QString(kCanvasTextCap * 2, QLatin1Char('r'))},
               {QStringLiteral("2"), QString(kCanvasTextCap - 1, QLatin1Char('a')) + QString::fromUcs4(U"\U0001F680")},
               {QStringLiteral("3"), QStringLiteral("Short")}};
    a.edges = {{QStringLiteral("1"), QStringLiteral("3"), QString(kCanvasTextCap + 9, QLatin1Char('l'))}};
    CanvasData board;
    placeAiCanvasResult(board, a, {}, {}, 1);
    ASSERT_EQ(board.nodes.size(), 3);
    EXPECT_EQ(board.nodes[0].text, QString(kCanvasTextCap, QLatin1Char('r')));
    EXPECT_EQ(board.nodes[1].text, QString(kCanvasTextCap - 1, QLatin1Char('a')));  // the pair left out whole
    EXPECT_EQ(board.nodes[2].text, QStringLiteral("Short"));
    const auto labelled =
        std::find_if(board.edges.cbegin(), board.edges.cend(), [](const CanvasEdge& e) { return e.label.has_value(); });
    ASSERT_NE(labelled, board.edges.cend());
    EXPECT_EQ(labelled->label, QString(kCanvasTextCap, QLatin1Char('l')));
}
