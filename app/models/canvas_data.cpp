#include "models/canvas_data.h"

#include "utils/errors.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace skerrow {

namespace {

void putOpt(json::Object& o, std::string_view key, const std::optional<QString>& v) {
    if (v) o[key] = json::str(*v);
}

// A real number written as a double, so that it reads back as one.
json::Value real(double v) { return json::Value(v); }

QList<QPointF> readWaypoints(const json::Array& list) {
    QList<QPointF> out;
    for (const auto& item : list) {
        if (!item.is_array()) continue;
        const auto& pair = item.get_array();
        if (pair.size() < 2) continue;
        auto x = json::numberValue(pair[0]);
        auto y = json::numberValue(pair[1]);
        // A point whose coordinates are not numbers is a damaged document.
        if (!x || !y) throw TypeError(QStringLiteral("JSON member \"waypoints\" must hold numbers"));
        out.push_back(QPointF(boardCoordinate(*x), boardCoordinate(*y)));
    }
    return out;
}

// A card's text: cut beyond the cap, with the stored form kept to be written back.
void readCardText(const json::Object& json, CanvasNode& n) {
    auto it = json.find("text");
    if (it == json.end() || it->value().is_null()) return;
    if (!it->value().is_string()) throw TypeError(QStringLiteral("JSON member \"text\" must be a string"));
    const boost::json::string& stored = it->value().get_string();
    qsizetype length = 0;
    n.text = cappedCanvasText(std::string_view(stored.data(), stored.size()), &length);
    if (length > kCanvasTextCap)
        n.cutText = CanvasCutText{QByteArray(stored.data(), qsizetype(stored.size())), length, *n.text};
}

}  // namespace

QString cappedCanvasText(std::string_view utf8, qsizetype* fullLength) {
    // UTF-16 units are counted from the lead bytes: one for up to three bytes, two for four.
    qsizetype units = 0;
    std::size_t cut = utf8.size();
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if ((b & 0xC0) == 0x80) continue;
        const qsizetype w = b >= 0xF0 ? 2 : 1;
        if (cut == utf8.size() && units + w > kCanvasTextCap) {
            cut = i;
            if (!fullLength) break;
        }
        units += w;
    }
    if (fullLength) *fullLength = units;
    return QString::fromUtf8(utf8.data(), qsizetype(cut));
}

// ---- viewport ----

CanvasViewport CanvasViewport::copyWith(std::optional<double> newEmbedHeight, std::optional<double> newX,
                                        std::optional<double> newY, std::optional<double> newZoom) const {
    CanvasViewport v = *this;
    v.embedHeight = newEmbedHeight;
    if (newX) v.x = *newX;
    if (newY) v.y = *newY;
    if (newZoom) v.zoom = *newZoom;
    return v;
}

json::Object CanvasViewport::toJson() const {
    json::Object o;
    o["x"] = real(x);
    o["y"] = real(y);
    o["zoom"] = real(zoom);
    if (embedHeight) o["embed_height"] = real(*embedHeight);
    if (snapToGrid) o["snap_to_grid"] = true;
    if (defaultEdgeStyle && *defaultEdgeStyle != QLatin1String("bezier")) o["default_edge_style"] = json::str(*defaultEdgeStyle);
    return o;
}

CanvasViewport CanvasViewport::fromJson(const json::Object& json) {
    CanvasViewport v;
    v.x = json::optDouble(json, "x").value_or(0.0);
    v.y = json::optDouble(json, "y").value_or(0.0);
    v.zoom = json::optDouble(json, "zoom").value_or(1.0);
    v.embedHeight = json::optDouble(json, "embed_height");
    v.snapToGrid = json::optBool(json, "snap_to_grid").value_or(false);
    v.defaultEdgeStyle = json::optString(json, "default_edge_style");
    return v;
}

// ---- node ----

CanvasNode CanvasNode::copyWith(const Changes& c) const {
    CanvasNode n = *this;
    if (c.id) n.id = *c.id;
    if (c.x) n.x = *c.x;
    if (c.y) n.y = *c.y;
    if (c.color) n.color = c.color;
    if (c.clearColor) n.color.reset();
    if (c.label) n.label = c.label;
    if (c.children) n.children = c.children;
    if (c.shape) n.shape = c.shape;
    if (c.borderStyle) n.borderStyle = c.borderStyle;
    if (c.emojiBadge) n.emojiBadge = c.emojiBadge;
    if (c.clearEmojiBadge) n.emojiBadge.reset();
    if (c.embedTitle) n.embedTitle = c.embedTitle;
    if (c.embedDescription) n.embedDescription = c.embedDescription;
    if (c.embedSiteName) n.embedSiteName = c.embedSiteName;
    if (c.embedThumbnailResourceId) n.embedThumbnailResourceId = c.embedThumbnailResourceId;
    if (c.isFrame) n.isFrame = *c.isFrame;
    return n;
}

json::Object CanvasNode::toJson() const {
    json::Object o;
    o["id"] = json::str(id);
    o["type"] = json::str(type);
    o["x"] = real(x);
    o["y"] = real(y);
    o["width"] = real(width);
    o["height"] = real(height);
    if (zIndex != 0) o["z_index"] = zIndex;
    if (textIsCut())
        o["text"] = std::string_view(cutText->stored.constData(), std::size_t(cutText->stored.size()));
    else
        putOpt(o, "text", text);
    putOpt(o, "color", color);
    putOpt(o, "target_note_id", targetNoteId);
    putOpt(o, "target_title", targetTitle);
    putOpt(o, "label", label);
    if (children && !children->isEmpty()) o["children"] = json::strArray(*children);
    putOpt(o, "resource_id", resourceId);
    putOpt(o, "mime", mime);
    putOpt(o, "shape", shape);
    putOpt(o, "border_style", borderStyle);
    if (collapsed) o["collapsed"] = true;
    putOpt(o, "emoji_badge", emojiBadge);
    if (expandedHeight) o["expanded_height"] = real(*expandedHeight);
    putOpt(o, "url", url);
    putOpt(o, "embed_title", embedTitle);
    putOpt(o, "embed_description", embedDescription);
    putOpt(o, "embed_site_name", embedSiteName);
    putOpt(o, "embed_thumbnail_resource_id", embedThumbnailResourceId);
    if (isFrame) o["is_frame"] = true;
    return o;
}

CanvasNode CanvasNode::fromJson(const json::Object& json) {
    CanvasNode n;
    n.id = json::stringOr(json, "id", QString());
    n.type = json::stringOr(json, "type", QStringLiteral("text"));
    // JSON holds no NaN or infinity, and the reader turns an overflowing number into the
    // largest double: only the range is left to hold.
    n.x = boardCoordinate(json::optDouble(json, "x").value_or(0.0));
    n.y = boardCoordinate(json::optDouble(json, "y").value_or(0.0));
    n.width = boardExtent(json::optDouble(json, "width").value_or(200.0));
    n.height = boardExtent(json::optDouble(json, "height").value_or(120.0));
    n.zIndex = json::optIntTruncating(json, "z_index").value_or(0);
    readCardText(json, n);
    n.color = json::optString(json, "color");
    n.targetNoteId = json::optString(json, "target_note_id");
    n.targetTitle = json::optString(json, "target_title");
    n.label = json::optString(json, "label");
    if (const json::Array* children = json::optArray(json, "children"))
        n.children = json::toStringList(*children, "children");
    n.resourceId = json::optString(json, "resource_id");
    n.mime = json::optString(json, "mime");
    n.shape = json::optString(json, "shape");
    n.borderStyle = json::optString(json, "border_style");
    n.emojiBadge = json::optString(json, "emoji_badge");
    if (const std::optional<double> h = json::optDouble(json, "expanded_height")) n.expandedHeight = boardExtent(*h);
    n.collapsed = json::optBool(json, "collapsed").value_or(false);
    n.url = json::optString(json, "url");
    n.embedTitle = json::optString(json, "embed_title");
    n.embedDescription = json::optString(json, "embed_description");
    n.embedSiteName = json::optString(json, "embed_site_name");
    n.embedThumbnailResourceId = json::optString(json, "embed_thumbnail_resource_id");
    n.isFrame = json::optBool(json, "is_frame").value_or(false);
    return n;
}

// ---- edge ----

CanvasEdge CanvasEdge::copyWith(const Changes& c) const {
    CanvasEdge e = *this;
    if (c.id) e.id = *c.id;
    if (c.fromNode) e.fromNode = *c.fromNode;
    if (c.toNode) e.toNode = *c.toNode;
    if (c.fromSide) e.fromSide = *c.fromSide;
    if (c.toSide) e.toSide = *c.toSide;
    if (c.waypoints) e.waypoints = *c.waypoints;
    if (e.waypoints && e.waypoints->isEmpty()) e.waypoints.reset();
    return e;
}

json::Object CanvasEdge::toJson() const {
    json::Object o;
    o["id"] = json::str(id);
    o["from"] = json::str(fromNode);
    o["to"] = json::str(toNode);
    putOpt(o, "from_side", fromSide);
    putOpt(o, "to_side", toSide);
    putOpt(o, "label", label);
    putOpt(o, "color", color);
    if (arrowMode && *arrowMode != QLatin1String("forward")) o["arrow_mode"] = json::str(*arrowMode);
    putOpt(o, "style", style);
    if (waypoints && !waypoints->isEmpty()) {
        json::Array list;
        for (const QPointF& p : *waypoints) list.push_back(json::Array{real(p.x()), real(p.y())});
        o["waypoints"] = std::move(list);
    }
    if (strokeWidth) o["stroke_width"] = real(*strokeWidth);
    if (dashed && *dashed) o["dashed"] = true;
    return o;
}

CanvasEdge CanvasEdge::fromJson(const json::Object& json) {
    CanvasEdge e;
    e.id = json::stringOr(json, "id", QString());
    auto from = json::optString(json, "from");
    e.fromNode = from ? *from : json::stringOr(json, "from_node", QString());
    auto to = json::optString(json, "to");
    e.toNode = to ? *to : json::stringOr(json, "to_node", QString());
    e.fromSide = json::optString(json, "from_side");
    e.toSide = json::optString(json, "to_side");
    e.label = json::optString(json, "label");
    e.color = json::optString(json, "color");
    e.arrowMode = json::optString(json, "arrow_mode");
    e.style = json::optString(json, "style");
    if (auto it = json.find("waypoints"); it != json.end() && it->value().is_array()) {
        QList<QPointF> points = readWaypoints(it->value().get_array());
        if (!points.isEmpty()) e.waypoints = std::move(points);
    }
    e.strokeWidth = json::optDouble(json, "stroke_width");
    e.dashed = json::optBool(json, "dashed");
    return e;
}

// ---- board ----

CanvasData CanvasData::copyWith(std::optional<QString> newAlign, std::optional<CanvasViewport> newViewport) const {
    CanvasData c = *this;
    if (newAlign) c.align = *newAlign;
    if (newViewport) c.viewport = *newViewport;
    c.pendingAutoLayout = false;
    return c;
}

CanvasNode* CanvasData::nodeById(const QString& id) {
    for (auto& n : nodes)
        if (n.id == id) return &n;
    return nullptr;
}
const CanvasNode* CanvasData::nodeById(const QString& id) const { return const_cast<CanvasData*>(this)->nodeById(id); }

CanvasEdge* CanvasData::edgeById(const QString& id) {
    for (auto& e : edges)
        if (e.id == id) return &e;
    return nullptr;
}
const CanvasEdge* CanvasData::edgeById(const QString& id) const { return const_cast<CanvasData*>(this)->edgeById(id); }

json::Object CanvasData::toJson() const {
    json::Object o;
    o["version"] = version;
    json::Array nodeList;
    for (const auto& n : nodes) nodeList.push_back(n.toJson());
    o["nodes"] = std::move(nodeList);
    json::Array edgeList;
    for (const auto& e : edges) edgeList.push_back(e.toJson());
    o["edges"] = std::move(edgeList);
    o["decorations"] = decorationsToJson(decorations);
    o["viewport"] = viewport.toJson();
    if (align != QLatin1String("center")) o["align"] = json::str(align);
    return o;
}

CanvasData CanvasData::fromJson(const json::Object& json) {
    CanvasData d;
    d.version = int(json::optIntTruncating(json, "version").value_or(1));
    if (const json::Array* list = json::optArray(json, "nodes"))
        for (const auto& item : *list)
            if (item.is_object()) d.nodes.push_back(CanvasNode::fromJson(item.get_object()));
    if (const json::Array* list = json::optArray(json, "edges"))
        for (const auto& item : *list) {
            if (!item.is_object()) {
                ++d.edgesLeftOut;
                continue;
            }
            CanvasEdge e = CanvasEdge::fromJson(item.get_object());
            // An edge without both ends joins nothing: kept, it would be stored back emptied.
            if (e.fromNode.isEmpty() || e.toNode.isEmpty()) {
                ++d.edgesLeftOut;
                continue;
            }
            d.edges.push_back(std::move(e));
        }
    if (const json::Array* list = json::optArray(json, "decorations")) d.decorations = decorationsFromJson(*list);
    if (const json::Object* vp = json::optObject(json, "viewport")) d.viewport = CanvasViewport::fromJson(*vp);
    const QString align = json::stringOr(json, "align", QString());
    d.align = (align == QLatin1String("left") || align == QLatin1String("right")) ? align : QStringLiteral("center");
    d.pendingAutoLayout = json::isTrue(json, "pending_auto_layout");
    return d;
}

CanvasData CanvasData::tryFromJson(const json::Object& json) {
    try {
        return fromJson(json);
    } catch (const std::exception&) {
        return CanvasData();  // readers that only index or preview take an empty board
    }
}

std::optional<CanvasData> CanvasData::readable(const json::Object& json) {
    try {
        return fromJson(json);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// ---- ids ----

qint64 currentMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

namespace {
// The last number handed out in this process, so that two allocators never repeat one.
std::atomic<qint64> lastIssuedMicros{0};
}  // namespace

BoardIdAllocator::BoardIdAllocator(const CanvasData& board) {
    for (const auto& n : board.nodes) taken_.insert(n.id);
    for (const auto& e : board.edges) taken_.insert(e.id);
}

BoardIdAllocator::BoardIdAllocator(const CanvasData& board, qint64 nowMicros) : BoardIdAllocator(board) {
    fixedNow_ = nowMicros;
}

QString BoardIdAllocator::nextNodeId() { return next(QStringLiteral("n_")); }
QString BoardIdAllocator::nextEdgeId() { return next(QStringLiteral("e_")); }

QString BoardIdAllocator::next(const QString& prefix) {
    qint64 candidate;
    if (fixedNow_) {
        candidate = *fixedNow_;
        for (;;) {
            const QString id = prefix + QString::number(candidate);
            if (!taken_.contains(id)) {
                fixedNow_ = candidate + 1;
                taken_.insert(id);
                return id;
            }
            ++candidate;
        }
    }
    qint64 last = lastIssuedMicros.load();
    for (;;) {
        candidate = std::max(currentMicros(), last + 1);
        while (taken_.contains(prefix + QString::number(candidate))) ++candidate;
        if (lastIssuedMicros.compare_exchange_weak(last, candidate)) break;
    }
    const QString id = prefix + QString::number(candidate);
    taken_.insert(id);
    return id;
}

}  // namespace skerrow
