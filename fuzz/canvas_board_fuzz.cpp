// A board's JSON as a note's canvas block or a board page stores it (it may come
// from a sync peer or a damaged disk): read strictly and tolerantly, written back
// and read again the same; then laid out automatically with the engine the
// selector byte picks, exported as JSON Canvas and imported again, and painted.
//
// Selector byte: bits 0-2 pick the layout (auto, tree, tree-lr, layered, force;
// 5 to 7 lay nothing out); bit 3 paints through a fitted view with the grid and a
// hovered card as the board component does, instead of an exported image.

#include "fuzz_support.h"

#include "core/canvas/board_renderer.h"
#include "core/layout/board_auto_layout.h"
#include "models/json_canvas_adapter.h"
#include "utils/json.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <cmath>

using namespace skerrow;
using namespace skerrow::fuzz;

namespace {

// One input stays fast: the engines are benchmarked on large graphs elsewhere.
constexpr int kMaxLayoutNodes = 48;
constexpr int kMaxLayoutEdges = 96;
constexpr int kMaxPaintedNodes = kCanvasNodeLimit;
constexpr int kImageSide = 160;

constexpr LayoutAlgorithm kAlgorithms[] = {LayoutAlgorithm::autoSelect, LayoutAlgorithm::tree,
                                           LayoutAlgorithm::treeHorizontal, LayoutAlgorithm::layered,
                                           LayoutAlgorithm::forceDirected};
enum Flags : unsigned char { algorithmBits = 7, viewPainting = 8 };

const char* kBoards[] = {
    // A small mind map with a group, shapes and every edge style.
    R"({"version":2,"nodes":[)"
    R"({"id":"root","type":"text","x":0,"y":0,"width":200,"height":80,"text":"Plan","shape":"capsule","color":"#FFE082"},)"
    R"({"id":"a","type":"text","x":-260,"y":200,"width":160,"height":60,"text":"Research","shape":"circle"},)"
    R"({"id":"b","type":"text","x":0,"y":200,"width":160,"height":70,"text":"Design","shape":"hexagon","border_style":"dashed"},)"
    R"({"id":"c","type":"text","x":260,"y":200,"width":160,"height":90,"text":"Decide","shape":"diamond","emoji_badge":"\u2705"},)"
    R"({"id":"g","type":"group","x":-300,"y":170,"width":760,"height":150,"z_index":-1,"label":"Phase one","children":["a","b","c"],"is_frame":true})"
    R"(],"edges":[)"
    R"({"id":"e1","from":"root","to":"a","style":"bezier","label":"first"},)"
    R"({"id":"e2","from":"root","to":"b","style":"straight","arrow_mode":"both"},)"
    R"({"id":"e3","from":"root","to":"c","style":"orthogonal","waypoints":[[330,120]],"dashed":true},)"
    R"({"id":"e4","from_node":"a","to_node":"b","style":"bracket","stroke_width":3})"
    R"(],"decorations":[],"viewport":{"x":120,"y":40,"zoom":0.8,"embed_height":420,"snap_to_grid":true,"default_edge_style":"orthogonal"},"align":"left"})",
    // Cards of every kind, a cycle and parallel edges.
    R"({"version":2,"nodes":[)"
    R"({"id":"n","type":"note_ref","x":0,"y":0,"target_note_id":"n1","target_title":"Meeting notes","collapsed":true,"expanded_height":160,"height":36},)"
    R"({"id":"i","type":"image","x":300,"y":0,"width":160,"height":130,"resource_id":"r.png","mime":"image/png"},)"
    R"({"id":"f","type":"image","x":600,"y":0,"resource_id":"spec.pdf","mime":"application/pdf"},)"
    R"({"id":"w","type":"web_embed","x":0,"y":300,"width":240,"height":150,"url":"https://example.org/a","embed_title":"A post","embed_description":"About boards.","embed_site_name":"example.org"},)"
    R"({"id":"s","type":"sticker","x":300,"y":300}],)"
    R"("edges":[{"id":"e1","from":"n","to":"i"},{"id":"e2","from":"i","to":"f"},{"id":"e3","from":"f","to":"n"},)"
    R"({"id":"e4","from":"n","to":"i"},{"id":"e5","from":"i","to":"n","arrow_mode":"none"},{"id":"e6","from":"w","to":"gone"}],)"
    R"("decorations":[{"id":"d1","kind":"sticker","resource_id":"abc","anchor":{"block_id":null,"rel":"free","dx":4,"dy":5},)"
    R"("transform":{"scale":1.5,"rotation":0.3,"z_index":2,"opacity":0.9},"locked":false}],"viewport":{"x":0,"y":0,"zoom":1}})",
    // A layered flow with a long edge.
    R"({"nodes":[{"id":"1"},{"id":"2","x":220},{"id":"3","x":440},{"id":"4","y":300},{"id":"5","x":220,"y":300}],)"
    R"("edges":[{"id":"a","from":"1","to":"2"},{"id":"b","from":"2","to":"3"},{"id":"c","from":"1","to":"4"},)"
    R"({"id":"d","from":"4","to":"5"},{"id":"e","from":"1","to":"5"},{"id":"f","from":"3","to":"5"}],"pending_auto_layout":true})",
    // Degenerate: empty sizes, one spot, a self loop, an empty id, the largest numbers.
    R"({"nodes":[{"id":"a","width":0,"height":0},{"id":"b","width":0,"height":0},{"id":"","x":1e300,"y":-1e300},)"
    R"({"id":"big","width":1e308,"height":1e308}],"edges":[{"id":"e","from":"a","to":"a"},{"id":"f","from":"a","to":"b"},)"
    R"({"id":"g","from":"b","to":"big"}],"viewport":{"zoom":0}})",
    "{}",
};

QByteArray fixtureBoard() {
    const QString path = QFileInfo(QStringLiteral(__FILE__)).dir().filePath(
        QStringLiteral("../tests/core/canvas/fixtures/board.json"));
    return fileBytes(path);
}

void writeSeeds(const QString& folder) {
    QList<QByteArray> boards;
    for (const char* board : kBoards) boards.push_back(QByteArray(board));
    if (const QByteArray fixture = fixtureBoard(); !fixture.isEmpty()) boards.push_back(fixture);
    for (const QByteArray& board : boards)
        for (char selector = 0; selector < 6; ++selector) writeSeed(folder, selector, board);
    writeSeed(folder, char(viewPainting | 4), boards.first());
}

bool finite(double v) { return std::isfinite(v); }

// Every number of a board a writer puts down is finite, or the board could not be saved.
bool allFinite(const CanvasData& board) {
    for (const CanvasNode& n : board.nodes)
        if (!finite(n.x) || !finite(n.y) || !finite(n.width) || !finite(n.height)) return false;
    for (const CanvasEdge& e : board.edges)
        if (e.waypoints)
            for (const QPointF& p : *e.waypoints)
                if (!finite(p.x()) || !finite(p.y())) return false;
    return true;
}

bool sameIds(const CanvasData& a, const CanvasData& b) {
    if (a.nodes.size() != b.nodes.size() || a.edges.size() != b.edges.size()) return false;
    for (qsizetype i = 0; i < a.nodes.size(); ++i)
        if (a.nodes[i].id != b.nodes[i].id) return false;
    for (qsizetype i = 0; i < a.edges.size(); ++i)
        if (a.edges[i].id != b.edges[i].id || a.edges[i].fromNode != b.edges[i].fromNode ||
            a.edges[i].toNode != b.edges[i].toNode)
            return false;
    return true;
}

CanvasData readBack(const CanvasData& board) {
    return CanvasData::fromJson(json::parseObject(json::write(board.toJson())));
}

// The board after the layout, or as it was when the layout refused it.
CanvasData layOut(const CanvasData& board, LayoutAlgorithm algorithm) {
    CanvasData first = board;
    BoardAutoLayout::Outcome outcome;
    if (!tolerant([&] { outcome = BoardAutoLayout::run(first, algorithm); })) return board;
    check(sameIds(first, board), "the layout moves nodes and edges but keeps them all");
    if (!outcome.changed) {
        check(sameJson(first.toJson(), board.toJson()), "a layout that changes nothing leaves the board as it was");
        return first;
    }
    check(outcome.applied != LayoutAlgorithm::autoSelect, "the layout names the engine it used");
    check(allFinite(first), "the layout leaves finite positions, sizes and waypoints");
    // The engines are pure: the same board is laid out the same way.
    CanvasData second = board;
    BoardAutoLayout::run(second, algorithm);
    check(sameJson(first.toJson(), second.toJson()), "the layout is the same for the same board");
    // What the layout made is saved and read back like any board.
    check(sameJson(readBack(first).toJson(), first.toJson()), "a laid-out board reads back the same");
    return first;
}

// Our own export always imports again: what was exported is all there.
void exportAndImport(const CanvasData& board) {
    const json::Object exported = JsonCanvasAdapter::toJsonCanvas(board);
    CanvasData empty;
    JsonCanvasAdapter::ImportSummary summary;
    const bool imported = tolerant([&] { summary = JsonCanvasAdapter::importInto(empty, json::writeUtf8(exported)); });
    check(imported, "an exported board imports again");
    check(summary.nodesAdded == std::min<qsizetype>(board.nodes.size(), kCanvasNodeLimit),
          "an exported board imports every node up to the limit");
}

void paint(const CanvasData& board, bool throughView) {
    BoardImageOptions options;
    options.maxSide = kImageSide;
    options.context.fontFamily = QStringLiteral("DejaVu Sans");
    if (!board.nodes.isEmpty()) {
        options.context.selectedIds = {board.nodes.first().id};
        options.context.hoveredNodeId = board.nodes.last().id;
        options.context.editingNodeId = board.nodes.first().id;
    }
    if (!throughView) {
        const QImage image = renderBoardImage(board, options);
        check(!image.isNull(), "an exported image is made");
        check(image.width() <= kImageSide && image.height() <= kImageSide, "an exported image keeps its size cap");
        return;
    }
    const QSize size(kImageSide, kImageSide * 3 / 4);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const BoardView view = fitBoardToView(board, QSizeF(size), 2).value_or(
        BoardView{QSizeF(size), QPointF(board.viewport.x, board.viewport.y), std::clamp(board.viewport.zoom, 0.1, 5.0)});
    check(finite(view.zoom) && view.zoom > 0 && finite(view.pan.x()) && finite(view.pan.y()),
          "the fitted view is a finite view");
    paintBoard(painter, board, view, options.context, true, false);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    initialise(argc, argv, writeSeeds, QtApp::gui);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const unsigned char flags = data[0];
    json::Value value;
    if (!tolerant([&] { value = json::parseUtf8(bytesOf(data + 1, size - 1)); }) || !value.is_object()) return 0;
    const json::Object& object = value.get_object();

    // The tolerant reader never throws, and agrees with the strict one when that reads.
    const CanvasData tolerantBoard = CanvasData::tryFromJson(object);
    CanvasData board;
    if (!tolerant([&] { board = CanvasData::fromJson(object); })) {
        check(sameJson(tolerantBoard.toJson(), CanvasData().toJson()), "a board that does not read is empty");
        return 0;
    }
    check(sameJson(tolerantBoard.toJson(), board.toJson()), "the tolerant reader reads what the strict one reads");

    // Written and read again, the board is stable.
    const json::Object written = board.toJson();
    CanvasData again;
    check(tolerant([&] { again = readBack(board); }), "a board that reads is written so that it reads again");
    check(sameJson(again.toJson(), written), "a board reads back the same");

    exportAndImport(board);

    const int algorithm = flags & algorithmBits;
    const CanvasData shown = algorithm < int(std::size(kAlgorithms)) && board.nodes.size() <= kMaxLayoutNodes &&
                                     board.edges.size() <= kMaxLayoutEdges
                                 ? layOut(board, kAlgorithms[algorithm])
                                 : board;
    if (shown.nodes.size() <= kMaxPaintedNodes) paint(shown, flags & viewPainting);
    return 0;
}
