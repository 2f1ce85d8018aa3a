// A ".canvas" file from another tool, imported into a board: a refused file
// leaves the board exactly as it was; an accepted one appends sane nodes with
// unique ids and texts within the cap, groups holding the appended nodes their
// boxes hold (no group in itself), and edges that join nodes of the board, and
// what the board then exports imports again.
//
// Selector byte (low two bits): the board imported into: empty, three cards
// with two edges, three places short of the node limit, or full.

#include "fuzz_support.h"

#include "models/json_canvas_adapter.h"
#include "utils/json.h"

#include <QHash>
#include <QSet>
#include <cmath>

using namespace skerrow;
using namespace skerrow::fuzz;

namespace {

const char* kFiles[] = {
    // The format as other tools write it: every node kind, sides, colours, arrow ends.
    R"({"nodes":[)"
    R"({"id":"6f0ad84f44ce9c17","type":"text","text":"# Plan\n\n- one\n- two","x":-180,"y":-60,"width":250,"height":120,"color":"1"},)"
    R"({"id":"a1b2","type":"file","file":"Notes/Meeting.md","x":200,"y":-60,"width":400,"height":300},)"
    R"({"id":"c3d4","type":"file","file":"att://diagram.png","x":200,"y":300,"width":300,"height":200},)"
    R"({"id":"e5f6","type":"link","url":"https://example.org/","x":-180,"y":200,"width":250,"height":60,"color":"#ff8800"},)"
    R"({"id":"g7h8","type":"group","label":"Ideas","x":-220,"y":-100,"width":900,"height":700},)"
    R"({"id":"odd","type":"sticker","x":0.5,"y":-0.5})"
    R"(],"edges":[)"
    R"({"id":"e1","fromNode":"6f0ad84f44ce9c17","fromSide":"right","toNode":"a1b2","toSide":"left","toEnd":"arrow"},)"
    R"({"id":"e2","fromNode":"a1b2","toNode":"c3d4","label":"shows","color":"4"},)"
    R"({"id":"e3","from":"e5f6","to":"6f0ad84f44ce9c17","from_side":"top"}]})",
    // This system's own export, with its extension keys.
    R"({"nodes":[{"id":"n_1","x":0,"y":0,"width":200,"height":120,"type":"text","text":"Start",)"
    R"("skerrow:shape":"diamond","skerrow:borderStyle":"dashed","skerrow:emojiBadge":"\ud83d\ude80"},)"
    R"({"id":"n_2","x":300,"y":0,"width":200,"height":120,"type":"file","file":"note-id","label":"A note"}],)"
    R"("edges":[{"id":"e_1","fromNode":"n_1","toNode":"n_2"}]})",
    // Missing and repeated ids, ids that clash with the board's, dangling edges.
    R"({"nodes":[{"type":"text"},{"id":"a"},{"id":"a","x":5},{"id":"b"},{"id":""}],)"
    R"("edges":[{},{"id":"e1","fromNode":"a","toNode":"b"},{"id":"e1","fromNode":"b","toNode":"missing"}]})",
    // The largest accepted numbers.
    R"({"nodes":[{"id":"far","x":1e7,"y":-1e7,"width":1e6,"height":0},{"id":"near","x":-1e7,"y":1e7,"width":0,"height":1e6}],)"
    R"("edges":[{"id":"x","fromNode":"far","toNode":"near"}]})",
    // Nested groups, two of one box, and two that only rounding tells apart.
    R"({"nodes":[{"id":"o","type":"group","x":0,"y":0,"width":500,"height":500},)"
    R"({"id":"i","type":"group","x":10,"y":10,"width":100,"height":100},)"
    R"({"id":"j","type":"group","x":10,"y":10,"width":100,"height":100},{"id":"c","x":20,"y":20,"width":10,"height":10},)"
    R"({"id":"f1","type":"group","x":9000000,"y":0,"width":0.5,"height":1},)"
    R"({"id":"f2","type":"group","x":9000000,"y":0,"width":0.5000000001,"height":1}]})",
    R"({"nodes":null,"edges":null,"other":[1,2,3]})",
    "{}",
};

CanvasNode card(const QString& id, double x) {
    CanvasNode n;
    n.id = id;
    n.x = x;
    n.text = QStringLiteral("card ") + id;
    return n;
}

CanvasEdge link(const QString& id, const QString& from, const QString& to) {
    CanvasEdge e;
    e.id = id;
    e.fromNode = from;
    e.toNode = to;
    return e;
}

CanvasData startingBoard(int which) {
    CanvasData board;
    if (which == 0) return board;
    if (which == 1) {
        // Ids a file may well use too.
        board.nodes = {card(QStringLiteral("a"), 0), card(QStringLiteral("b"), 300), card(QStringLiteral("n_1"), 600)};
        board.edges = {link(QStringLiteral("e1"), QStringLiteral("a"), QStringLiteral("b")),
                       link(QStringLiteral("e_1"), QStringLiteral("b"), QStringLiteral("n_1"))};
        return board;
    }
    const int count = which == 2 ? kCanvasNodeLimit - 3 : kCanvasNodeLimit;
    for (int i = 0; i < count; ++i) board.nodes.push_back(card(i == 0 ? QStringLiteral("a") : QString::number(i), i * 10));
    board.edges = {link(QStringLiteral("e1"), QStringLiteral("a"), QStringLiteral("1"))};
    return board;
}

void writeSeeds(const QString& folder) {
    for (const char* file : kFiles)
        for (char which = 0; which < 4; ++which) writeSeed(folder, which, QByteArray(file));
}

bool withinBounds(const CanvasNode& n) {
    const auto inside = [](double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; };
    return inside(n.x, -kCanvasMaxCoordinate, kCanvasMaxCoordinate) &&
           inside(n.y, -kCanvasMaxCoordinate, kCanvasMaxCoordinate) &&
           inside(n.width, 0, JsonCanvasAdapter::kMaxSize) && inside(n.height, 0, JsonCanvasAdapter::kMaxSize);
}

// Node ids unique, edge ids unique, and every edge between two nodes of the board.
bool wellFormed(const CanvasData& board) {
    QSet<QString> nodeIds, edgeIds;
    for (const CanvasNode& n : board.nodes) {
        if (n.id.isEmpty() || nodeIds.contains(n.id)) return false;
        nodeIds.insert(n.id);
    }
    for (const CanvasEdge& e : board.edges) {
        if (e.id.isEmpty() || edgeIds.contains(e.id)) return false;
        edgeIds.insert(e.id);
        if (!nodeIds.contains(e.fromNode) || !nodeIds.contains(e.toNode)) return false;
    }
    return true;
}

// The groups an import made: members only in groups, each an appended node other than the
// group, inside the group's box, in one group at most, and no group inside itself.
bool soundMembership(const CanvasData& board, qsizetype firstAppended) {
    QHash<QString, qsizetype> appended;
    for (qsizetype i = firstAppended; i < board.nodes.size(); ++i) appended.insert(board.nodes[i].id, i);
    QHash<qsizetype, qsizetype> parentOf;
    for (qsizetype g = firstAppended; g < board.nodes.size(); ++g) {
        const CanvasNode& group = board.nodes[g];
        if (!group.children) continue;
        if (group.type != QLatin1String("group") || group.children->isEmpty()) return false;
        for (const QString& id : *group.children) {
            const qsizetype m = appended.value(id, -1);
            if (m < 0 || m == g || parentOf.contains(m)) return false;
            const CanvasNode& member = board.nodes[m];
            if (member.x < group.x || member.y < group.y || member.x + member.width > group.x + group.width ||
                member.y + member.height > group.y + group.height)
                return false;
            parentOf.insert(m, g);
        }
    }
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        qsizetype at = it.key();
        for (qsizetype steps = 0; parentOf.contains(at); ++steps) {
            at = parentOf.value(at);
            if (at == it.key() || steps > parentOf.size()) return false;
        }
    }
    return true;
}

QByteArray exported(const CanvasData& board) { return json::writeUtf8(JsonCanvasAdapter::toJsonCanvas(board)); }

// The board exports, and the export imports into an empty board with every node and edge.
void reimport(const CanvasData& board) {
    const QByteArray file = exported(board);
    CanvasData copy;
    JsonCanvasAdapter::ImportSummary summary;
    check(tolerant([&] { summary = JsonCanvasAdapter::importInto(copy, file); }), "an exported board imports again");
    check(summary.nodesAdded == board.nodes.size() && summary.edgesAdded == board.edges.size(),
          "an exported board imports with every node and edge");
    check(summary.nodesLeftOut == 0, "an exported board within the limit loses no node");
    check(wellFormed(copy), "an imported export is well formed");
    // An import keeps what the format carries: once through, the export is stable.
    CanvasData twice;
    JsonCanvasAdapter::importInto(twice, exported(copy));
    check(exported(twice) == exported(copy), "exporting an imported export gives the same file");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    initialise(argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const CanvasData start = startingBoard(data[0] & 3);
    const QByteArray file = bytesOf(data + 1, size - 1);
    const QByteArray before = json::writeUtf8(start.toJson());

    CanvasData board = start;
    JsonCanvasAdapter::ImportSummary summary;
    if (!tolerant([&] { summary = JsonCanvasAdapter::importInto(board, file); })) {
        check(json::writeUtf8(board.toJson()) == before, "a refused file leaves the board exactly as it was");
        return 0;
    }

    check(summary.nodesAdded >= 0 && summary.edgesAdded >= 0 && summary.nodesLeftOut >= 0, "the summary counts");
    check(summary.textsCut >= 0 && summary.textsCut <= summary.nodesAdded &&
              (summary.textsCut == 0) == (summary.longestCutText == 0) &&
              (summary.textsCut == 0 || summary.longestCutText > kCanvasTextCap),
          "the summary counts the cards cut among those added");
    check(board.nodes.size() == start.nodes.size() + summary.nodesAdded, "the summary counts the nodes added");
    check(board.edges.size() == start.edges.size() + summary.edgesAdded, "the summary counts the edges added");
    check(board.nodes.size() <= std::max<qsizetype>(start.nodes.size(), kCanvasNodeLimit),
          "an import stops at the node limit");
    check(summary.nodesLeftOut == 0 || board.nodes.size() == kCanvasNodeLimit, "nodes are left out only at the limit");
    // What was on the board stays, first and unchanged.
    for (qsizetype i = 0; i < start.nodes.size(); ++i)
        check(board.nodes[i] == start.nodes[i], "an import leaves the board's own nodes unchanged");
    for (qsizetype i = 0; i < start.edges.size(); ++i)
        check(board.edges[i] == start.edges[i], "an import leaves the board's own edges unchanged");
    for (qsizetype i = start.nodes.size(); i < board.nodes.size(); ++i) {
        const CanvasNode& n = board.nodes[i];
        check(withinBounds(n), "an imported node has finite coordinates and sizes within the bounds");
        check(n.zIndex == 0 && !n.collapsed && !n.isFrame, "an imported node is a plain card");
        check(!n.cutText && (!n.text || n.text->size() <= kCanvasTextCap) &&
                  (!n.label || n.label->size() <= kCanvasTextCap),
              "an imported node's texts lie within the cap and it keeps no longer form");
    }
    check(soundMembership(board, start.nodes.size()),
          "imported groups hold imported nodes inside their boxes, each node in one group at most, no group in itself");
    check(wellFormed(board), "after an import, ids are unique and every edge joins two nodes of the board");

    // The same file read alone gives the same nodes, in the same order, before the limit.
    CanvasData alone;
    check(tolerant([&] { alone = JsonCanvasAdapter::fromJsonCanvas(json::parseUtf8(file).get_object()); }),
          "a file that imports also reads alone");
    check(alone.nodes.size() >= summary.nodesAdded, "the import takes nodes the file holds");

    reimport(board);
    return 0;
}
