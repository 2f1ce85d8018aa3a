#include "models/canvas_data.h"

#include "utils/errors.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

CanvasData read(const char* text) { return CanvasData::fromJson(json::parseObject(QString::fromUtf8(text))); }
QString write(const CanvasData& d) { return json::write(d.toJson()); }

}  // namespace

TEST(CanvasDataTest, EmptyObjectReadsAsVersionOneBoard) {
    const CanvasData d = read("{}");
    EXPECT_EQ(d.version, 1);
    EXPECT_TRUE(d.nodes.isEmpty());
    EXPECT_TRUE(d.edges.isEmpty());
    EXPECT_TRUE(d.decorations.isEmpty());
    EXPECT_EQ(d.viewport, CanvasViewport());
    EXPECT_EQ(d.align, "center");
    EXPECT_EQ(write(d),
              R"({"version":1,"nodes":[],"edges":[],"decorations":[],"viewport":{"x":0.0,"y":0.0,"zoom":1.0}})");
    EXPECT_EQ(CanvasData().version, 2);
}

TEST(CanvasDataTest, NodeWithOnlyIdIsDefaultTextCard) {
    const CanvasData d = read(R"({"nodes":[{"id":"a"}]})");
    ASSERT_EQ(d.nodes.size(), 1);
    const CanvasNode& n = d.nodes[0];
    EXPECT_EQ(n.type, "text");
    EXPECT_EQ(n.bounds(), QRectF(0, 0, 200, 120));
    EXPECT_EQ(json::write(n.toJson()), R"({"id":"a","type":"text","x":0.0,"y":0.0,"width":200.0,"height":120.0})");
}

TEST(CanvasDataTest, NodeFieldsRoundTrip) {
    const char* text =
        R"({"id":"n1","type":"web_embed","x":1.5,"y":-2.0,"width":300.0,"height":180.0,"z_index":3,)"
        R"("text":"","color":"#ff0000","target_note_id":"t","target_title":"T","label":"L","children":["a","b"],)"
        R"("resource_id":"r","mime":"image/png","shape":"hexagon","border_style":"dashed","collapsed":true,)"
        R"("emoji_badge":"x","expanded_height":90.0,"url":"https://a","embed_title":"ET","embed_description":"ED",)"
        R"("embed_site_name":"ES","embed_thumbnail_resource_id":"th","is_frame":true})";
    const CanvasNode n = CanvasNode::fromJson(json::parseObject(QString::fromUtf8(text)));
    EXPECT_EQ(json::write(n.toJson()), QString::fromUtf8(text));
    EXPECT_EQ(n.zIndex, 3);
    EXPECT_EQ(n.children, QStringList({"a", "b"}));
}

TEST(CanvasDataTest, ReadingRules) {
    struct Case {
        const char* json;
        std::function<void(const CanvasData&)> check;
    };
    const std::vector<Case> cases = {
        {R"({"align":"Left"})", [](const CanvasData& d) { EXPECT_EQ(d.align, "center"); }},
        {R"({"align":"right"})", [](const CanvasData& d) { EXPECT_EQ(d.align, "right"); }},
        {R"({"version":3.9})", [](const CanvasData& d) { EXPECT_EQ(d.version, 3); }},
        {R"({"nodes":[1,"x",{"id":"a","z_index":2.7}]})",
         [](const CanvasData& d) {
             ASSERT_EQ(d.nodes.size(), 1);
             EXPECT_EQ(d.nodes[0].zIndex, 2);
         }},
        {R"({"edges":[{"id":"e","from_node":"a","to_node":"b"}]})",
         [](const CanvasData& d) {
             ASSERT_EQ(d.edges.size(), 1);
             EXPECT_EQ(d.edges[0].fromNode, "a");
             EXPECT_EQ(d.edges[0].toNode, "b");
             EXPECT_EQ(json::write(d.edges[0].toJson()), R"({"id":"e","from":"a","to":"b"})");
         }},
        {R"({"edges":[{"id":"e","from":"a","to":"b","waypoints":[[1,2],[3],"t",[4,5]]}]})",
         [](const CanvasData& d) {
             EXPECT_EQ(d.edges[0].waypoints, QList<QPointF>({QPointF(1, 2), QPointF(4, 5)}));
         }},
        {R"({"edges":[{"id":"e","from":"a","to":"b","waypoints":[]}]})",
         [](const CanvasData& d) {
             EXPECT_FALSE(d.edges[0].waypoints);
             EXPECT_FALSE(d.edges[0].toJson().contains("waypoints"));
         }},
        {R"({"edges":[{"id":"e","from":"a","to":"b","arrow_mode":"forward","dashed":false,"style":"bezier"}],)"
         R"("viewport":{"default_edge_style":"orthogonal"}})",
         [](const CanvasData& d) {
             EXPECT_EQ(json::write(d.edges[0].toJson()), R"({"id":"e","from":"a","to":"b","style":"bezier"})");
             const CanvasData again = CanvasData::fromJson(d.toJson());
             EXPECT_EQ(again.edges[0].style, "bezier");
             EXPECT_EQ(again.viewport.defaultEdgeStyle, "orthogonal");
         }},
        {R"({"pending_auto_layout":true})",
         [](const CanvasData& d) {
             EXPECT_TRUE(d.pendingAutoLayout);
             EXPECT_FALSE(d.toJson().contains("pending_auto_layout"));
             EXPECT_FALSE(d.copyWith(QStringLiteral("left")).pendingAutoLayout);
         }},
        {R"({"pending_auto_layout":"true"})", [](const CanvasData& d) { EXPECT_FALSE(d.pendingAutoLayout); }},
        // A damaged or hostile board: geometry is held to the board's bounds, and reads back the same.
        {R"({"nodes":[{"id":"a","x":1e300,"y":-1e400,"width":-5,"height":1e308,"expanded_height":-1},)"
         R"({"id":"b","x":-10000000.5,"y":9999999.5,"width":20000001,"expanded_height":3e7}],)"
         R"("edges":[{"id":"e","from":"a","to":"b","waypoints":[[1e300,-1e999],[5,-6]]}]})",
         [](const CanvasData& d) {
             ASSERT_EQ(d.nodes.size(), 2);
             EXPECT_EQ(d.nodes[0].bounds(), QRectF(kCanvasMaxCoordinate, -kCanvasMaxCoordinate, 0, kCanvasMaxSize));
             EXPECT_EQ(d.nodes[0].expandedHeight, 0);
             EXPECT_EQ(d.nodes[1].bounds(), QRectF(-kCanvasMaxCoordinate, 9999999.5, kCanvasMaxSize, 120));
             EXPECT_EQ(d.nodes[1].expandedHeight, kCanvasMaxSize);
             EXPECT_EQ(d.edges[0].waypoints,
                       QList<QPointF>({QPointF(kCanvasMaxCoordinate, -kCanvasMaxCoordinate), QPointF(5, -6)}));
             EXPECT_EQ(write(CanvasData::fromJson(d.toJson())), write(d));
         }},
        {R"({"decorations":[{"id":"d1","kind":"sticker","resource_id":"r","anchor":{"rel":"free"},"transform":{}},)"
         R"({"id":"d2","kind":"sticker"},)"
         R"({"id":"d3","kind":"tape","resource_id":"r","anchor":{"rel":"free"},"transform":{}}]})",
         [](const CanvasData& d) {
             ASSERT_EQ(d.decorations.size(), 2);
             EXPECT_EQ(d.decorations[0].id, "d1");
             EXPECT_EQ(d.decorations[1].id, "d3");
         }},
        {R"({"viewport":{"x":5,"y":6,"zoom":2,"embed_height":300,"snap_to_grid":true,"default_edge_style":"bezier"}})",
         [](const CanvasData& d) {
             EXPECT_EQ(d.viewport.zoom, 2);
             EXPECT_EQ(d.viewport.embedHeight, 300);
             EXPECT_EQ(json::write(d.viewport.toJson()),
                       R"({"x":5.0,"y":6.0,"zoom":2.0,"embed_height":300.0,"snap_to_grid":true})");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        c.check(read(c.json));
    }
}

// An edge whose ends are under keys the board does not use (or missing, or empty) joins
// nothing: it is left out and counted for the report, never written back with empty ends.
TEST(CanvasDataTest, EdgesWithoutBothEndsAreLeftOutAndCounted) {
    struct Case {
        const char* edges;
        QStringList kept;
        int leftOut;
    };
    const std::vector<Case> cases = {
        {R"([{"id":"e1","from":"a","to":"b"},{"id":"e2","from_node":"b","to_node":"a"}])", {"e1", "e2"}, 0},
        {R"([{"id":"e1","fromNode":"a","toNode":"b"},{"id":"e2","from":"a","to":"b"}])", {"e2"}, 1},
        {R"([{"id":"e1","source":"a","target":"b"},{"id":"e2","from":"a"},{"id":"e3","to":"b"}])", {}, 3},
        {R"([{"id":"e1","from":"","to":"b"},{"id":"e2","from":"a","to_node":""}])", {}, 2},
        {R"([7,"e",{"id":"e1","from":"a","to":"b"}])", {"e1"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edges);
        const CanvasData d = CanvasData::fromJson(json::parseObject(
            QStringLiteral(R"({"nodes":[{"id":"a"},{"id":"b"}],"edges":%1})").arg(QString::fromUtf8(c.edges))));
        QStringList ids;
        for (const CanvasEdge& e : d.edges) ids << e.id;
        EXPECT_EQ(ids, c.kept);
        EXPECT_EQ(d.edgesLeftOut, c.leftOut);
        // Written back, the board holds only whole edges and reads with nothing left out.
        const CanvasData again = CanvasData::fromJson(d.toJson());
        EXPECT_EQ(again.edges.size(), c.kept.size());
        EXPECT_EQ(again.edgesLeftOut, 0);
        const json::Object stored = d.toJson();
        for (const auto& item : stored.at("edges").as_array()) {
            const json::Object& o = item.as_object();
            EXPECT_FALSE(json::stringOr(o, "from", QString()).isEmpty());
            EXPECT_FALSE(json::stringOr(o, "to", QString()).isEmpty());
        }
    }
}

TEST(CanvasDataTest, WrongTypesThrowAndTolerantReaderGivesEmptyBoard) {
    const char* bad[] = {
        R"({"nodes":[{"id":1}]})",           R"({"nodes":[{"x":"3"}]})",
        R"({"nodes":[{"children":[1]}]})",   R"({"edges":[{"waypoints":[["a",1]]}]})",
        R"({"viewport":{"zoom":"big"}})",   R"({"nodes":{}})",
        R"({"nodes":[{"collapsed":1}]})",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        const json::Object o = json::parseObject(QString::fromUtf8(text));
        EXPECT_THROW(CanvasData::fromJson(o), AppError);
        const CanvasData empty = CanvasData::tryFromJson(o);
        EXPECT_TRUE(empty.nodes.isEmpty());
        EXPECT_EQ(empty.version, 2);
    }
}

TEST(CanvasDataTest, CopyWithKeepsOrClears) {
    CanvasNode n;
    n.id = "a";
    n.color = "#112233";
    n.emojiBadge = "x";
    n.children = QStringList{"c"};
    CanvasNode::Changes c;
    c.color = "#445566";
    c.clearEmojiBadge = true;
    const CanvasNode copy = n.copyWith(c);
    EXPECT_EQ(copy.color, "#445566");
    EXPECT_FALSE(copy.emojiBadge);
    EXPECT_EQ(copy.children, n.children);
    CanvasNode::Changes clear;
    clear.color = "#000000";
    clear.clearColor = true;
    EXPECT_FALSE(n.copyWith(clear).color);

    CanvasViewport v;
    v.embedHeight = 10;
    v.snapToGrid = true;
    const CanvasViewport w = v.copyWith(std::nullopt, 4.0);
    EXPECT_FALSE(w.embedHeight);
    EXPECT_EQ(w.x, 4.0);
    EXPECT_TRUE(w.snapToGrid);
}

TEST(CanvasDataTest, LookupFindsFirstMatch) {
    CanvasData d = read(R"({"nodes":[{"id":"a","x":1},{"id":"a","x":2}],"edges":[{"id":"e","from":"a","to":"a"}]})");
    ASSERT_NE(d.nodeById("a"), nullptr);
    EXPECT_EQ(d.nodeById("a")->x, 1);
    EXPECT_EQ(d.nodeById("zz"), nullptr);
    EXPECT_NE(d.edgeById("e"), nullptr);
}

TEST(BoardIdAllocatorTest, ConsecutiveAndSkipsTaken) {
    CanvasData d;
    CanvasNode n;
    n.id = "n_1001";
    d.nodes.push_back(n);
    BoardIdAllocator ids(d, 1000);
    EXPECT_EQ(ids.nextNodeId(), "n_1000");
    EXPECT_EQ(ids.nextNodeId(), "n_1002");
    EXPECT_EQ(ids.nextEdgeId(), "e_1003");
}

TEST(BoardIdAllocatorTest, ClockIdsNeverRepeat) {
    CanvasData d;
    QSet<QString> seen;
    for (int round = 0; round < 3; ++round) {
        BoardIdAllocator ids(d);  // a fresh allocator each time reads the clock again
        for (int i = 0; i < 500; ++i) {
            const QString id = ids.nextNodeId();
            EXPECT_TRUE(id.startsWith("n_"));
            EXPECT_FALSE(seen.contains(id.mid(2))) << id.toStdString();
            seen.insert(id.mid(2));
        }
    }
    const qint64 now = currentMicros();
    EXPECT_GE(now + 10'000'000, (*seen.begin()).toLongLong());
}

namespace {

// A stored board with one card whose text is the given UTF-8 and a second, short card.
json::Object boardWithText(const QByteArray& utf8) {
    json::Object node;
    node["id"] = "big";
    node["text"] = std::string_view(utf8.constData(), std::size_t(utf8.size()));
    json::Object small;
    small["id"] = "small";
    small["text"] = "Hello";
    json::Object board;
    board["version"] = 2;
    board["nodes"] = json::Array{node, small};
    return board;
}

}  // namespace

// A card text is held to the cap where a board is read; up to it the text stays whole, and a
// cut never splits a character.
TEST(CanvasDataTest, LongCardTextIsCutAtTheCap) {
    const QByteArray a(kCanvasTextCap, 'a');
    const QByteArray han = QString(QChar(0x6587)).toUtf8();             // three bytes, one unit
    const QByteArray pair = QString::fromUcs4(U"\U0001F680").toUtf8();  // four bytes, two units
    struct Case {
        const char* name;
        QByteArray stored;
        qsizetype shownLength;
        bool cut;
    };
    const Case cases[] = {
        {"just under", a.left(kCanvasTextCap - 1), kCanvasTextCap - 1, false},
        {"at the cap", a, kCanvasTextCap, false},
        {"one over", a + "b", kCanvasTextCap, true},
        {"three-byte characters over", han.repeated(kCanvasTextCap + 5), kCanvasTextCap, true},
        // The pair would end one unit past the cap: it is left out whole.
        {"pair across the cap", a.left(kCanvasTextCap - 1) + pair, kCanvasTextCap - 1, true},
        {"pair ending at the cap", a.left(kCanvasTextCap - 2) + pair + "z", kCanvasTextCap, true},
    };
    for (const Case& c : cases) {
        const CanvasData d = CanvasData::fromJson(boardWithText(c.stored));
        ASSERT_EQ(d.nodes.size(), 2) << c.name;
        const CanvasNode& n = d.nodes[0];
        const QString whole = QString::fromUtf8(c.stored);
        EXPECT_EQ(n.text->size(), c.shownLength) << c.name;
        EXPECT_TRUE(whole.startsWith(*n.text)) << c.name;
        EXPECT_FALSE(n.text->isEmpty() || n.text->back().isHighSurrogate()) << c.name;
        EXPECT_EQ(n.textIsCut(), c.cut) << c.name;
        EXPECT_EQ(n.cutText.has_value(), c.cut) << c.name;
        if (c.cut) {
            EXPECT_EQ(n.cutText->storedLength, whole.size()) << c.name;
        }
        EXPECT_EQ(d.nodes[1].text, QStringLiteral("Hello")) << c.name;
        EXPECT_FALSE(d.nodes[1].cutText) << c.name;
    }
}

// Reading a board with a cut card and writing it back stores the text as it was; only an
// edit of that card's text stores the edited text.
TEST(CanvasDataTest, CutCardTextIsWrittenBackAsStoredUntilEdited) {
    QByteArray stored = QByteArray("# Start\n") + QByteArray(kCanvasTextCap * 3, 'x') + QByteArray("\nthe end");
    const json::Object original = boardWithText(stored);
    CanvasData d = CanvasData::fromJson(original);
    ASSERT_TRUE(d.nodes[0].textIsCut());
    // Other changes (a move, a copy of the board) keep the stored text.
    d.nodes[1].x = 40;
    const CanvasData copy = d;
    for (const CanvasData* board : {static_cast<const CanvasData*>(&d), &copy}) {
        const json::Object written = board->toJson();
        const auto& text = written.at("nodes").as_array()[0].as_object().at("text").as_string();
        EXPECT_EQ(std::string_view(text), std::string_view(stored.constData(), std::size_t(stored.size())));
    }
    // Read again, the written board is the same board.
    EXPECT_EQ(CanvasData::fromJson(d.toJson()).nodes, d.nodes);

    d.nodes[0].text = d.nodes[0].text->left(10) + QStringLiteral(" edited");
    EXPECT_FALSE(d.nodes[0].textIsCut());
    const CanvasData reread = CanvasData::fromJson(d.toJson());
    EXPECT_EQ(reread.nodes[0].text, QStringLiteral("# Start\nxx edited"));
    EXPECT_FALSE(reread.nodes[0].cutText);
}
