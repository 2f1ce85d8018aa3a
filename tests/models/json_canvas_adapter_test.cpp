#include "models/json_canvas_adapter.h"

#include "utils/errors.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

json::Object obj(const char* text) { return json::parseObject(QString::fromUtf8(text)); }

CanvasNode node(const QString& id, const QString& type) {
    CanvasNode n;
    n.id = id;
    n.type = type;
    return n;
}

}  // namespace

TEST(JsonCanvasAdapterTest, ExportsEachKind) {
    CanvasData d;
    CanvasNode note = node("a", "note_ref");
    note.targetNoteId = "N";
    note.targetTitle = "T";
    note.x = 10.5;
    note.y = -10.5;
    d.nodes.push_back(note);
    CanvasNode image = node("b", "image");
    image.resourceId = "pic.png";
    image.shape = "circle";
    image.borderStyle = "dashed";
    image.emojiBadge = "E";
    image.color = "#abcdef";
    d.nodes.push_back(image);
    CanvasNode group = node("c", "group");
    group.label = "G";
    d.nodes.push_back(group);
    CanvasNode web = node("d", "web_embed");
    web.url = "https://x";
    d.nodes.push_back(web);
    CanvasEdge e;
    e.id = "e";
    e.fromNode = "a";
    e.toNode = "b";
    e.fromSide = "left";
    e.style = "orthogonal";
    e.arrowMode = "both";
    d.edges.push_back(e);

    EXPECT_EQ(json::write(JsonCanvasAdapter::toJsonCanvas(d)),
              R"({"nodes":[)"
              R"({"id":"c","x":0,"y":0,"width":200,"height":120,"type":"group","label":"G"},)"
              R"({"id":"a","x":11,"y":-11,"width":200,"height":120,"type":"file","file":"N","label":"T"},)"
              R"({"id":"b","x":0,"y":0,"width":200,"height":120,"type":"file","file":"att://pic.png","color":"#abcdef",)"
              R"("skerrow:shape":"circle","skerrow:borderStyle":"dashed","skerrow:emojiBadge":"E"},)"
              R"({"id":"d","x":0,"y":0,"width":200,"height":120,"type":"text"}],)"
              R"("edges":[{"id":"e","fromNode":"a","toNode":"b","fromSide":"left"}]})");
}

TEST(JsonCanvasAdapterTest, ImportsEachKind) {
    struct Case {
        const char* node;
        QString type;
        std::optional<QString> text;
        std::optional<QString> resourceId;
        std::optional<QString> mime;
    };
    const std::vector<Case> cases = {
        {R"({"id":"a","type":"text","text":"hi"})", "text", "hi", {}, {}},
        {R"({"id":"a","type":"text"})", "text", std::nullopt, {}, {}},
        {R"({"id":"a","type":"file","file":"N","label":"T"})", "text", "T", {}, {}},
        {R"({"id":"a","type":"file","file":"notes/x.md"})", "text", "notes/x.md", {}, {}},
        {R"({"id":"a","type":"file"})", "text", "", {}, {}},
        {R"({"id":"a","type":"file","file":"att://pic.PNG"})", "image", std::nullopt, "pic.PNG", "image/png"},
        {R"({"id":"a","type":"file","file":"att://blob"})", "image", std::nullopt, "blob", std::nullopt},
        {R"({"id":"a","type":"link","url":"https://x.org"})", "text", "https://x.org", {}, {}},
        {R"({"id":"a","type":"link"})", "text", "", {}, {}},
        {R"({"id":"a","type":"sticker"})", "text", "[sticker]", {}, {}},
        {R"({"id":"a","type":"group","label":"G"})", "group", std::nullopt, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        const CanvasData d =
            JsonCanvasAdapter::fromJsonCanvas(obj((std::string(R"({"nodes":[)") + c.node + "]}").c_str()));
        ASSERT_EQ(d.nodes.size(), 1);
        EXPECT_EQ(d.nodes[0].type, c.type);
        EXPECT_EQ(d.nodes[0].text, c.text);
        EXPECT_EQ(d.nodes[0].resourceId, c.resourceId);
        EXPECT_EQ(d.nodes[0].mime, c.mime);
        EXPECT_EQ(d.nodes[0].zIndex, 0);
        EXPECT_FALSE(d.nodes[0].children);
    }
}

TEST(JsonCanvasAdapterTest, ExtensionKeysAndBadgeRules) {
    const CanvasData d = JsonCanvasAdapter::fromJsonCanvas(obj(
        R"({"nodes":[{"id":"a","type":"text","skerrow:shape":"diamond","skerrow:borderStyle":"none","skerrow:emojiBadge":"B"},)"
        R"({"id":"b","type":"file","file":"att://x.png","skerrow:emojiBadge":"B","skerrow:shape":"capsule"}]})"));
    EXPECT_EQ(d.nodes[0].shape, "diamond");
    EXPECT_EQ(d.nodes[0].borderStyle, "none");
    EXPECT_EQ(d.nodes[0].emojiBadge, "B");
    EXPECT_EQ(d.nodes[1].shape, "capsule");
    EXPECT_FALSE(d.nodes[1].emojiBadge);  // file cards carry no badge
}

TEST(JsonCanvasAdapterTest, RoundTripOfNoteCardAndImage) {
    CanvasData d;
    CanvasNode note = node("a", "note_ref");
    note.targetNoteId = "N";
    note.targetTitle = "T";
    d.nodes.push_back(note);
    CanvasNode image = node("b", "image");
    image.resourceId = "r.png";
    d.nodes.push_back(image);
    const CanvasData back = JsonCanvasAdapter::fromJsonCanvas(JsonCanvasAdapter::toJsonCanvas(d));
    EXPECT_EQ(back.nodes[0].type, "text");
    EXPECT_EQ(back.nodes[0].text, "T");
    EXPECT_EQ(back.nodes[1].type, "image");
    EXPECT_EQ(back.nodes[1].resourceId, "r.png");
    EXPECT_EQ(back.nodes[1].mime, "image/png");
    EXPECT_EQ(back.version, 2);
}

TEST(JsonCanvasAdapterTest, EdgesAcceptBothSpellings) {
    const CanvasData d = JsonCanvasAdapter::fromJsonCanvas(
        obj(R"({"edges":[{"id":"e","from":"a","to":"b","from_side":"left","toSide":"top","label":"L","toEnd":"arrow"}]})"));
    ASSERT_EQ(d.edges.size(), 1);
    EXPECT_EQ(d.edges[0].fromNode, "a");
    EXPECT_EQ(d.edges[0].toNode, "b");
    EXPECT_EQ(d.edges[0].fromSide, "left");
    EXPECT_EQ(d.edges[0].toSide, "top");
    EXPECT_EQ(d.edges[0].label, "L");
    EXPECT_FALSE(d.edges[0].arrowMode);
}

TEST(JsonCanvasAdapterTest, EmptyObjectIsEmptyBoard) {
    const CanvasData d = JsonCanvasAdapter::fromJsonCanvas(obj("{}"));
    EXPECT_TRUE(d.nodes.isEmpty());
    EXPECT_TRUE(d.edges.isEmpty());
    EXPECT_EQ(d.version, 2);
}

TEST(JsonCanvasAdapterTest, MissingAndRepeatedIdsBecomeUnique) {
    const CanvasData d = JsonCanvasAdapter::fromJsonCanvas(
        obj(R"({"nodes":[{"type":"text"},{"type":"text"},{"id":"a"},{"id":"a"}],"edges":[{},{}]})"));
    QSet<QString> ids;
    for (const auto& n : d.nodes) ids.insert(n.id);
    EXPECT_EQ(ids.size(), 4);
    EXPECT_TRUE(d.nodes[0].id.startsWith("n_"));
    EXPECT_NE(d.edges[0].id, d.edges[1].id);
    EXPECT_TRUE(d.edges[0].id.startsWith("e_"));
}

TEST(JsonCanvasAdapterTest, HostileFilesAreRefusedAndBoardUntouched) {
    const char* bad[] = {
        "",
        "[]",
        "{\"nodes\":[{\"id\":\"a\",\"x\":1e400}]}",
        "{\"nodes\":[{\"id\":\"a\",\"x\":1e9}]}",
        "{\"nodes\":[{\"id\":\"a\",\"width\":-5}]}",
        "{\"nodes\":[{\"id\":\"a\",\"height\":1e300}]}",
        "{\"nodes\":[{\"id\":7}]}",
        "{\"nodes\":[{\"id\":\"a\",\"x\":\"3\"}]}",
        "{\"nodes\":{}}",
        "{\"edges\":\"x\"}",
        "{\"nodes\":[{\"id\":\"a\"}],\"edges\":[{\"fromNode\":3}]}",
        "{\"nodes\":[{\"id\":\"a\"}",
        "\xff\xfe{}",
    };
    CanvasData board;
    board.nodes.push_back(node("keep", "text"));
    const QString before = json::write(board.toJson());
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(JsonCanvasAdapter::importInto(board, QByteArray(text)), AppError);
        EXPECT_EQ(json::write(board.toJson()), before);
    }
}

TEST(JsonCanvasAdapterTest, ImportAppendsUpToLimitWithRenamedClashes) {
    CanvasData board;
    for (int i = 0; i < kCanvasNodeLimit - 2; ++i) board.nodes.push_back(node(QString("b%1").arg(i), "text"));
    board.nodes[0].id = "a";
    const auto summary = JsonCanvasAdapter::importInto(
        board, R"({"nodes":[{"id":"a","text":"new"},{"id":"x"},{"id":"y"}],)"
               R"("edges":[{"id":"e1","fromNode":"a","toNode":"x"},{"id":"e2","fromNode":"x","toNode":"y"}]})");
    EXPECT_EQ(summary.nodesAdded, 2);
    EXPECT_EQ(summary.nodesLeftOut, 1);
    EXPECT_EQ(summary.edgesAdded, 1);
    EXPECT_EQ(board.nodes.size(), kCanvasNodeLimit);
    const CanvasNode& renamed = board.nodes[kCanvasNodeLimit - 2];
    EXPECT_NE(renamed.id, "a");
    EXPECT_EQ(renamed.text, "new");
    ASSERT_EQ(board.edges.size(), 1);
    EXPECT_EQ(board.edges[0].fromNode, renamed.id);
    EXPECT_EQ(board.edges[0].toNode, "x");
}

TEST(JsonCanvasAdapterTest, ExportOfAnyStoredBoardImportsAgain) {
    // A stored board may hold sizes and places the import refuses; the export holds them to
    // the import's bounds instead of converting a far number into an integer it cannot hold.
    const CanvasData stored = CanvasData::fromJson(obj(
        R"({"nodes":[{"id":"far","x":1e300,"y":-1e300,"width":1e308,"height":-5},{"id":"near","x":10.5,"y":-10.5}],)"
        R"("edges":[{"id":"e","from":"far","to":"near"}]})"));
    CanvasData odd;
    odd.nodes = {node("nan", "text")};
    odd.nodes[0].x = std::nan("");
    odd.nodes[0].width = std::nan("");
    struct Case {
        const char* name;
        CanvasData board;
        const char* exported;
    };
    const Case cases[] = {
        {"stored", stored,
         R"({"nodes":[{"id":"far","x":10000000,"y":-10000000,"width":1000000,"height":0,"type":"text"},)"
         R"({"id":"near","x":11,"y":-11,"width":200,"height":120,"type":"text"}],)"
         R"("edges":[{"id":"e","fromNode":"far","toNode":"near"}]})"},
        {"not a number", odd,
         R"({"nodes":[{"id":"nan","x":0,"y":0,"width":200,"height":120,"type":"text"}],"edges":[]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = json::writeUtf8(JsonCanvasAdapter::toJsonCanvas(c.board));
        EXPECT_EQ(file, QByteArray(c.exported));
        CanvasData again;
        const auto summary = JsonCanvasAdapter::importInto(again, file);
        EXPECT_EQ(summary.nodesAdded, c.board.nodes.size());
        EXPECT_EQ(summary.edgesAdded, c.board.edges.size());
    }
}

TEST(JsonCanvasAdapterTest, FreshIdsForClashesAvoidTheFilesOwnIds) {
    // The file's first node and edge clash with the board; the ids after them are the ones a
    // fresh id made now would take (files from a device whose clock runs ahead hold such ids).
    CanvasData board;
    board.nodes.push_back(node("a", "text"));
    CanvasEdge e;
    e.id = "e";
    e.fromNode = e.toNode = "a";
    board.edges.push_back(e);
    const auto summary = JsonCanvasAdapter::importInto(
        board,
        R"({"nodes":[{"id":"a"},{"id":"n_1000"},{"id":"n_1001"}],)"
        R"("edges":[{"id":"e","fromNode":"a","toNode":"n_1000"},{"id":"e_1000","fromNode":"n_1000","toNode":"n_1001"}]})",
        1000);
    EXPECT_EQ(summary.nodesAdded, 3);
    EXPECT_EQ(summary.edgesAdded, 2);
    QSet<QString> nodeIds, edgeIds;
    for (const CanvasNode& n : board.nodes) nodeIds.insert(n.id);
    for (const CanvasEdge& x : board.edges) edgeIds.insert(x.id);
    EXPECT_EQ(nodeIds.size(), board.nodes.size());
    EXPECT_EQ(edgeIds.size(), board.edges.size());
    EXPECT_EQ(board.nodes[1].id, "n_1002");
    EXPECT_EQ(board.edges[1].fromNode, "n_1002");
}

// The format gives a group's members by containment: each card (or group) joins the smallest
// group that holds its whole box; a card only partly inside joins none.
// Readers draw nodes in file order: a group written after its cards would cover them.
TEST(JsonCanvasAdapterTest, ExportWritesEachGroupBeforeWhatItsBoxHolds) {
    auto at = [](const QString& id, const QString& type, double x, double y, double w, double h) {
        CanvasNode n = node(id, type);
        n.x = x;
        n.y = y;
        n.width = w;
        n.height = h;
        if (type == u"text") n.text = id;
        return n;
    };
    CanvasData board;
    // The board's order has the cards first and the inner group before the outer one.
    board.nodes = {at("c1", "text", 10, 10, 50, 40),       at("loose", "text", 900, 900, 50, 40),
                   at("c2", "text", 80, 10, 50, 40),       at("c3", "text", 210.4, 210, 50, 40),
                   at("inner", "group", 200, 200, 150, 150), at("outer", "group", 0, 0, 400, 400),
                   at("apart", "group", 800, 800, 50, 50)};
    board.nodes[4].children = QStringList{"c3"};
    board.nodes[5].children = QStringList{"c1", "c2", "inner"};
    board.nodes[6].children = QStringList{};
    CanvasEdge e;
    e.id = "e";
    e.fromNode = "c1";
    e.toNode = "c3";
    board.edges = {e};

    const QByteArray file = json::writeUtf8(JsonCanvasAdapter::toJsonCanvas(board));
    const json::Value parsed = json::parseUtf8(file);
    const json::Array& nodes = parsed.get_object().at("nodes").get_array();
    ASSERT_EQ(nodes.size(), board.nodes.size());
    QStringList ids;
    for (const auto& v : nodes) ids << json::toQString(v.get_object().at("id").get_string());
    EXPECT_EQ(ids, (QStringList{"outer", "inner", "apart", "c1", "loose", "c2", "c3"}));
    for (std::size_t g = 0; g < nodes.size(); ++g) {
        const json::Object& group = nodes[g].get_object();
        if (group.at("type").get_string() != "group") continue;
        const auto num = [](const json::Object& o, const char* k) { return o.at(k).as_int64(); };
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const json::Object& n = nodes[i].get_object();
            if (i == g) continue;
            const bool inside = num(n, "x") >= num(group, "x") && num(n, "y") >= num(group, "y") &&
                                num(n, "x") + num(n, "width") <= num(group, "x") + num(group, "width") &&
                                num(n, "y") + num(n, "height") <= num(group, "y") + num(group, "height");
            if (inside) {
                EXPECT_LT(g, i) << ids[qsizetype(i)].toStdString() << " in " << ids[qsizetype(g)].toStdString();
            }
        }
    }

    CanvasData again;
    JsonCanvasAdapter::importInto(again, file);
    // The same board: every node as it was (places rounded as the format holds them), the same
    // members in each group, the same edge.
    std::map<QString, CanvasNode> before, after;
    for (CanvasNode n : board.nodes) {
        n.x = std::round(n.x);
        if (n.children) std::sort(n.children->begin(), n.children->end());
        before[n.id] = n;
    }
    for (CanvasNode n : again.nodes) {
        if (n.children) std::sort(n.children->begin(), n.children->end());
        if (n.type == u"group" && !n.children) n.children = QStringList{};
        after[n.id] = n;
    }
    EXPECT_EQ(after, before);
    EXPECT_EQ(again.edges, board.edges);
}

TEST(JsonCanvasAdapterTest, GroupsGainTheCardsTheyHoldInnermostFirst) {
    struct Case {
        const char* name;
        const char* nodes;
        std::map<QString, QStringList> members;  // every group of the file
    };
    const std::vector<Case> cases = {
        {"inside, outside, partly inside",
         R"([{"id":"g","type":"group","x":0,"y":0,"width":100,"height":100},)"
         R"({"id":"in","x":10,"y":10,"width":20,"height":20},{"id":"out","x":200,"y":0,"width":20,"height":20},)"
         R"({"id":"half","x":90,"y":10,"width":20,"height":20}])",
         {{"g", {"in"}}}},
        {"touching the group's edges from inside counts, from outside does not",
         R"([{"id":"g","type":"group","x":0,"y":0,"width":100,"height":100},)"
         R"({"id":"corner","x":0,"y":0,"width":100,"height":10},{"id":"flush","x":80,"y":80,"width":20,"height":20},)"
         R"({"id":"beside","x":100,"y":0,"width":20,"height":20}])",
         {{"g", {"corner", "flush"}}}},
        {"nested: the card joins the inner group, the inner group the outer",
         R"([{"id":"outer","type":"group","x":0,"y":0,"width":300,"height":300},)"
         R"({"id":"c","x":60,"y":60,"width":10,"height":10},)"
         R"({"id":"inner","type":"group","x":50,"y":50,"width":100,"height":100},)"
         R"({"id":"loose","x":200,"y":200,"width":10,"height":10}])",
         {{"outer", {"loose", "inner"}}, {"inner", {"c"}}}},
        {"overlapping groups: the smaller holder wins, neither holds the other",
         R"([{"id":"big","type":"group","x":0,"y":0,"width":200,"height":100},)"
         R"({"id":"small","type":"group","x":100,"y":0,"width":150,"height":100},)"
         R"({"id":"both","x":120,"y":10,"width":20,"height":20},{"id":"left","x":10,"y":10,"width":20,"height":20}])",
         {{"big", {"left"}}, {"small", {"both"}}}},
        {"two groups of one box: the later lies in the earlier and takes the card",
         R"([{"id":"g1","type":"group","x":0,"y":0,"width":100,"height":100},)"
         R"({"id":"g2","type":"group","x":0,"y":0,"width":100,"height":100},{"id":"c","x":10,"y":10,"width":5,"height":5}])",
         {{"g1", {"g2"}}, {"g2", {"c"}}}},
        // Far out, the sums of position and size cannot tell the two boxes apart.
        {"two groups whose boxes differ by less than their numbers tell: the later in the earlier",
         R"([{"id":"g1","type":"group","x":9000000,"y":0,"width":0.5,"height":1},)"
         R"({"id":"g2","type":"group","x":9000000,"y":0,"width":0.5000000001,"height":1}])",
         {{"g1", {"g2"}}}},
        {"the same, the larger first",
         R"([{"id":"g1","type":"group","x":9000000,"y":0,"width":0.5000000001,"height":1},)"
         R"({"id":"g2","type":"group","x":9000000,"y":0,"width":0.5,"height":1}])",
         {{"g1", {"g2"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasData d;
        JsonCanvasAdapter::importInto(d, (std::string(R"({"nodes":)") + c.nodes + "}").c_str());
        std::map<QString, QStringList> members;
        for (const CanvasNode& n : d.nodes)
            if (n.type == u"group") members[n.id] = n.children.value_or(QStringList());
            else EXPECT_FALSE(n.children) << n.id.toStdString();
        for (auto& [id, kids] : members) std::sort(kids.begin(), kids.end());
        std::map<QString, QStringList> expected = c.members;
        for (auto& [id, kids] : expected) std::sort(kids.begin(), kids.end());
        for (const CanvasNode& n : d.nodes)
            if (n.type == u"group" && !expected.contains(n.id)) expected[n.id] = {};
        EXPECT_EQ(members, expected);
    }
}

// On a board that already holds the file's ids, the members follow their renamed cards; a card
// left out beyond the node limit is no member.
TEST(JsonCanvasAdapterTest, ImportedGroupsKeepTheirMembersThroughRenamesAndTheLimit) {
    CanvasData board;
    board.nodes.push_back(node("c1", "text"));
    const auto summary = JsonCanvasAdapter::importInto(
        board, R"({"nodes":[{"id":"g","type":"group","x":0,"y":0,"width":100,"height":100},)"
               R"({"id":"c1","x":10,"y":10,"width":10,"height":10},{"id":"c2","x":30,"y":30,"width":10,"height":10}]})");
    EXPECT_EQ(summary.nodesAdded, 3);
    ASSERT_EQ(board.nodes.size(), 4);
    const CanvasNode& group = board.nodes[1];
    ASSERT_EQ(group.id, "g");
    ASSERT_TRUE(group.children);
    EXPECT_EQ(*group.children, QStringList({board.nodes[2].id, "c2"}));
    EXPECT_NE(board.nodes[2].id, "c1");
    EXPECT_FALSE(board.nodes[0].children);  // the board's own card is no member

    CanvasData full;
    for (int i = 0; i < kCanvasNodeLimit - 2; ++i) full.nodes.push_back(node(QString("b%1").arg(i), "text"));
    JsonCanvasAdapter::importInto(
        full, R"({"nodes":[{"id":"g","type":"group","x":0,"y":0,"width":100,"height":100},)"
              R"({"id":"c1","x":10,"y":10,"width":10,"height":10},{"id":"c2","x":30,"y":30,"width":10,"height":10}]})");
    ASSERT_EQ(full.nodes.size(), kCanvasNodeLimit);
    EXPECT_EQ(full.nodes[kCanvasNodeLimit - 2].children, QStringList{"c1"});
}

// A file's over-long texts are cut to the board's cap as they are imported, and the summary
// tells how many of the cards added were cut and how long the longest was; the rest is whole.
TEST(JsonCanvasAdapterTest, ImportCutsOverlongTextsAndSaysSo) {
    const QString over = QString(kCanvasTextCap + 7, QLatin1Char('t'));
    const QString longer = QString(kCanvasTextCap * 2, QLatin1Char('u'));
    json::Array nodes;
    const auto add = [&nodes](const char* id, const char* type, const char* key, const QString& value) {
        json::Object n;
        n["id"] = id;
        n["type"] = type;
        n[key] = json::str(value);
        nodes.push_back(std::move(n));
    };
    add("text", "text", "text", over);
    add("ok", "text", "text", QStringLiteral("Whole"));
    add("link", "link", "url", longer);
    add("group", "group", "label", over);
    add("edge", "text", "text", QString(kCanvasTextCap, QLatin1Char('e')));  // at the cap: whole
    json::Object file;
    file["nodes"] = std::move(nodes);
    file["edges"] = json::Array{json::Object{{"id", "e"}, {"fromNode", "text"}, {"toNode", "ok"}}};
    const QByteArray bytes = json::writeUtf8(file);

    CanvasData board;
    const JsonCanvasAdapter::ImportSummary summary = JsonCanvasAdapter::importInto(board, bytes, 1000);
    EXPECT_EQ(summary.nodesAdded, 5);
    EXPECT_EQ(summary.edgesAdded, 1);
    EXPECT_EQ(summary.textsCut, 3);
    EXPECT_EQ(summary.longestCutText, longer.size());
    // Each cut node by the file's id, with its own length, in file order.
    ASSERT_EQ(summary.cutCards.size(), 3);
    const QList<std::pair<QString, qsizetype>> expected = {{"text", over.size()}, {"link", longer.size()}, {"group", over.size()}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(summary.cutCards[i].id, expected[i].first);
        EXPECT_EQ(summary.cutCards[i].length, expected[i].second);
    }
    ASSERT_EQ(board.nodes.size(), 5);
    EXPECT_EQ(board.nodes[0].text, over.left(kCanvasTextCap));
    EXPECT_EQ(board.nodes[1].text, QStringLiteral("Whole"));
    EXPECT_EQ(board.nodes[2].text, longer.left(kCanvasTextCap));
    EXPECT_EQ(board.nodes[3].label, over.left(kCanvasTextCap));
    EXPECT_EQ(board.nodes[4].text->size(), kCanvasTextCap);
    // An imported card keeps no longer form: the board stores what it shows.
    for (const CanvasNode& n : board.nodes) EXPECT_FALSE(n.cutText) << n.id.toStdString();

    // Cards left out beyond the node limit are not counted as cut.
    CanvasData nearlyFull;
    for (int i = 0; i < kCanvasNodeLimit - 2; ++i) nearlyFull.nodes.push_back(node(QString::number(i), "text"));
    const JsonCanvasAdapter::ImportSummary some = JsonCanvasAdapter::importInto(nearlyFull, bytes, 1000);
    EXPECT_EQ(some.nodesAdded, 2);
    EXPECT_EQ(some.textsCut, 1);
    EXPECT_EQ(some.longestCutText, over.size());
    ASSERT_EQ(some.cutCards.size(), 1);
    EXPECT_EQ(some.cutCards[0].id, "text");
}

// A stored board's cut card goes out to a file as the board stores it.
TEST(JsonCanvasAdapterTest, ExportOfACutCardCarriesTheStoredText) {
    const QString stored = QString(kCanvasTextCap + 50, QLatin1Char('s'));
    json::Object n;
    n["id"] = "a";
    n["text"] = json::str(stored);
    json::Object b;
    b["nodes"] = json::Array{n};
    const CanvasData board = CanvasData::fromJson(b);
    ASSERT_TRUE(board.nodes[0].textIsCut());
    const json::Object out = JsonCanvasAdapter::toJsonCanvas(board);
    EXPECT_EQ(json::toQString(out.at("nodes").as_array()[0].as_object().at("text").as_string()), stored);
}
