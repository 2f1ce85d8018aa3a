// A graph from the AI chat placed into the note's whiteboard: the hub and grid, references to
// existing cards by "e_<index>", repeated connections, a new whiteboard when the note has none,
// the whiteboard at the caret, note references, and malformed data that changes nothing.

#include "widgets/rich_doc_editor/ai_canvas_data.h"

#include "core/editor/blocks/block_kinds.h"
#include "editor_rig.h"
#include "models/canvas_data.h"
#include "qstring_printer.h"
#include "utils/errors.h"
#include "widgets/rich_doc_editor/embedded_blocks.h"

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;

namespace {

std::vector<k::NodePtr> boards(Rig& r) {
    std::vector<k::NodePtr> out;
    for (const k::NodePtr& n : r.editor->bodyNodes())
        if (CanvasMeta::marks(*n) && CanvasMeta::read(*n).data) out.push_back(n);
    return out;
}

json::Object dataOf(const k::NodePtr& n) { return CanvasMeta::read(*n).data.value(); }

json::Object outside(const char* text) { return json::parseObject(QString::fromUtf8(text)); }

// A whiteboard after the caret's block holding cards with these texts (ids "c0", "c1", ...).
QString addBoard(Rig& r, int afterBlock, const QStringList& texts, const QString& edgesJson = QStringLiteral("[]")) {
    r.caretAt(afterBlock, 0);
    r.editor->embeddedBlocks().insertCanvasBlock();
    r.editor->flushAfterFrame();
    const QString id = r.node(afterBlock + 1)->id();
    json::Object data = dataOf(r.node(afterBlock + 1));
    json::Array nodes;
    for (int i = 0; i < texts.size(); ++i) {
        json::Object n;
        n["id"] = json::str(QStringLiteral("c%1").arg(i));
        n["type"] = "text";
        n["text"] = json::str(texts[i]);
        nodes.emplace_back(std::move(n));
    }
    data["nodes"] = std::move(nodes);
    data["edges"] = json::parse(edgesJson);
    r.editor->onCanvasDataChanged(id, data);
    r.editor->flushAfterFrame();
    return id;
}

}  // namespace

TEST(AiCanvasData, TheMostConnectedNodeIsTheHubAndTheOthersFillAGrid) {
    Rig r("Intro");
    r.editor->composer().clearSelection();
    ASSERT_TRUE(addAiCanvasDataFromOutside(*r.editor, outside(R"({"nodes":[{"id":"a","label":"Alpha"},{"id":"b","label":"Beta"},
        {"id":"c","label":"Gamma"},{"label":"Delta"},{"id":"e","label":"Eps"}],
        "edges":[{"from":"a","to":"b","label":"leads"},{"from":"a","to":"c"}]})")));
    // No whiteboard and no caret: a new one and a caret paragraph at the end.
    const std::vector<k::NodePtr> b = boards(r);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(r.texts().size(), 3);
    EXPECT_EQ(r.texts().front(), "Intro");
    EXPECT_EQ(r.node(1)->id(), b[0]->id());
    const json::Object board = dataOf(b[0]);
    EXPECT_TRUE(json::isTrue(board, "pending_auto_layout"));
    const json::Array& nodes = board.at("nodes").as_array();
    ASSERT_EQ(nodes.size(), 5u);
    struct Want {
        const char* text;
        double x, y, w, h;
        const char* shape;
        const char* color;
    };
    const Want want[] = {{"Alpha", 0, 0, 180, 70, "hexagon", "#D0DEF0"},  {"Beta", 200, 0, 160, 56, "capsule", "#D0E8D0"},
                         {"Gamma", 400, 0, 160, 56, "rounded", "#F0E8D0"}, {"Delta", 600, 0, 160, 56, "capsule", "#E0D0F0"},
                         {"Eps", 0, 150, 160, 56, "rounded", "#F5D0D0"}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(want[i].text);
        const json::Object& n = nodes[std::size_t(i)].as_object();
        EXPECT_EQ(json::getString(n, "text"), want[i].text);
        EXPECT_EQ(json::getString(n, "type"), "text");
        EXPECT_EQ(json::getDouble(n, "x"), want[i].x);
        EXPECT_EQ(json::getDouble(n, "y"), want[i].y);
        EXPECT_EQ(json::getDouble(n, "width"), want[i].w);
        EXPECT_EQ(json::getDouble(n, "height"), want[i].h);
        EXPECT_EQ(json::getString(n, "shape"), want[i].shape);
        EXPECT_EQ(json::getString(n, "color"), want[i].color);
        EXPECT_TRUE(json::getString(n, "id").startsWith("n_"));
    }
    const json::Array& edges = board.at("edges").as_array();
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(json::getString(edges[0].as_object(), "from"), json::getString(nodes[0].as_object(), "id"));
    EXPECT_EQ(json::getString(edges[0].as_object(), "to"), json::getString(nodes[1].as_object(), "id"));
    EXPECT_EQ(json::getString(edges[0].as_object(), "label"), "leads");
    EXPECT_FALSE(edges[1].as_object().contains("label"));
    for (const json::Value& e : edges) EXPECT_EQ(json::getString(e.as_object(), "color"), "#8AAED0");
    // Undo takes the graph out.
    ASSERT_TRUE(r.editor->undo());
    for (const k::NodePtr& n : boards(r)) EXPECT_TRUE(dataOf(n).at("nodes").as_array().empty());
}

TEST(AiCanvasData, ExistingCardsAreReachedByTheirLabelIndexAndConnectionsAreNotRepeated) {
    Rig r("Top\n\nEnd");
    addBoard(r, 0, {"Old one", "", "Old two"}, QStringLiteral(R"([{"id":"x","from_node":"c2","to_node":"c0"}])"));
    EXPECT_EQ(canvasLabelsFromOutside(*r.editor), (QStringList{"Old one", "Old two"}));
    ASSERT_TRUE(addAiCanvasDataFromOutside(*r.editor, outside(R"({"nodes":[{"id":"e_0","label":"ignored"},{"id":"n","label":"New"}],
        "edges":[{"from":"e_0","to":"n"},{"from":"e_0","to":"e_1"},{"from":"n","to":"e_0"},{"from":"n","to":"missing"}]})")));
    const json::Object board = dataOf(boards(r).at(0));
    const json::Array& nodes = board.at("nodes").as_array();
    ASSERT_EQ(nodes.size(), 4u);  // three old cards and "New"; "e_0" adds none
    const json::Object& added = nodes[3].as_object();
    EXPECT_EQ(json::getString(added, "text"), "New");
    EXPECT_EQ(json::getDouble(added, "x"), 200);  // its own list position, 1
    const json::Array& edges = board.at("edges").as_array();
    // c0 -> New; c0 -> c2 repeats the old c2 -> c0 the other way; New -> c0 repeats the first.
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(json::getString(edges[1].as_object(), "from"), "c0");
    EXPECT_EQ(json::getString(edges[1].as_object(), "to"), json::getString(added, "id"));
    // "e_0" is an outside node at position 0: the edge takes that position's colour.
    EXPECT_EQ(json::getString(edges[1].as_object(), "color"), "#8AAED0");
}

TEST(AiCanvasData, TheWhiteboardAtTheCaretTakesTheGraphWhileTheChatSeesTheFirstOnesLabels) {
    Rig r("One\n\nTwo\n\nThree");
    addBoard(r, 0, {"First board card"});
    const QString second = addBoard(r, 3, {"Second board card"});
    EXPECT_EQ(canvasLabelsFromOutside(*r.editor), QStringList{"First board card"});
    r.select(second, 0);
    ASSERT_TRUE(addAiCanvasDataFromOutside(*r.editor, outside(R"({"nodes":[{"id":"r","label":"Ref"}],
        "edges":[{"from":"e_0","to":"r"}],"noteRefs":{"r":{"noteId":"note-7","title":"Seven"}}})")));
    const std::vector<k::NodePtr> b = boards(r);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(dataOf(b[0]).at("nodes").as_array().size(), 1u);
    const json::Object board = dataOf(b[1]);
    ASSERT_EQ(board.at("nodes").as_array().size(), 2u);
    const json::Object& ref = board.at("nodes").as_array()[1].as_object();
    EXPECT_EQ(json::getString(ref, "type"), "note_ref");
    EXPECT_EQ(json::getString(ref, "target_note_id"), "note-7");
    EXPECT_EQ(json::getString(ref, "target_title"), "Seven");
    EXPECT_EQ(json::getDouble(ref, "width"), 180);
    EXPECT_EQ(json::getDouble(ref, "height"), 80);
    EXPECT_EQ(json::getString(ref, "shape"), "rounded");
    ASSERT_EQ(board.at("edges").as_array().size(), 1u);
    EXPECT_EQ(json::getString(board.at("edges").as_array()[0].as_object(), "from"), "c0");
}

TEST(AiCanvasData, EmptyOrMalformedDataLeavesTheBoardsAsTheyWere) {
    Rig r("Top");
    addBoard(r, 0, {"Kept"});
    const json::Object before = dataOf(boards(r).at(0));
    EXPECT_FALSE(addAiCanvasDataFromOutside(*r.editor, outside(R"({"nodes":[],"edges":[{"from":"a","to":"b"}]})")));
    EXPECT_FALSE(addAiCanvasDataFromOutside(*r.editor, outside(R"({})")));
    for (const char* bad : {R"({"nodes":["text"]})", R"({"nodes":[{"id":"a"}],"edges":[3]})", R"({"nodes":{"a":1}})"}) {
        SCOPED_TRACE(bad);
        const int count = int(r.editor->bodyNodes().size());
        EXPECT_THROW(addAiCanvasDataFromOutside(*r.editor, outside(bad)), AppError);
        EXPECT_EQ(int(r.editor->bodyNodes().size()), count);
    }
    ASSERT_EQ(boards(r).size(), 1u);
    EXPECT_EQ(dataOf(boards(r).at(0)), before);
}

TEST(AiCanvasData, ABoardTakesNoMoreCardsThanItsLimit) {
    Rig r("Top");
    json::Array many;
    for (int i = 0; i < kCanvasNodeLimit + 30; ++i) {
        json::Object n;
        n["id"] = i;
        n["label"] = json::str(QStringLiteral("card %1").arg(i));
        many.emplace_back(std::move(n));
    }
    json::Object data;
    data["nodes"] = std::move(many);
    ASSERT_TRUE(addAiCanvasDataFromOutside(*r.editor, data));
    EXPECT_EQ(int(dataOf(boards(r).at(0)).at("nodes").as_array().size()), kCanvasNodeLimit);
}

TEST(AiCanvasData, ABoardThatDoesNotReadTakesNoGraph) {
    Rig r("Top");
    const QString id = addBoard(r, 0, {"Kept"});
    json::Object damaged = dataOf(boards(r).at(0));
    damaged["viewport"] = json::parse(QStringLiteral(R"({"zoom":"big"})"));
    r.editor->onCanvasDataChanged(id, damaged);
    r.editor->flushAfterFrame();
    const int count = int(r.editor->bodyNodes().size());
    EXPECT_THROW(addAiCanvasDataFromOutside(*r.editor, outside(R"({"nodes":[{"id":"a","label":"Alpha"}]})")), AppError);
    EXPECT_EQ(int(r.editor->bodyNodes().size()), count);
    EXPECT_EQ(dataOf(r.editor->document().nodeById(id)), damaged);
}
