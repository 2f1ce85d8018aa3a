#include "models/json_canvas_adapter.h"

#include "utils/errors.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace skerrow {

namespace {

// Half away from zero, as the format's integer positions are read by other tools.
qint64 roundHalfAway(double v) { return qint64(std::round(v)); }

// A board read from its own JSON may hold any double; what is exported stays within the
// bounds the import accepts, so that every export imports again.
qint64 exportedNumber(double v, double fallback, double lo, double hi) {
    return roundHalfAway(std::isnan(v) ? fallback : std::clamp(v, lo, hi));
}

double boundedNumber(const json::Object& o, std::string_view key, double fallback, double lo, double hi) {
    const std::optional<double> v = json::optDouble(o, key);
    if (!v) return fallback;
    if (!std::isfinite(*v) || *v < lo || *v > hi)
        throw FormatError(QStringLiteral("JSON Canvas member \"%1\" is out of range: %2")
                              .arg(QString::fromUtf8(key.data(), int(key.size())))
                              .arg(*v));
    return *v;
}

// A string member of a node, cut to the board's text cap; the longest length met is kept in
// longest when it ran past the cap.
struct NodeTexts {
    const json::Object& o;
    qsizetype longest = 0;

    std::optional<QString> get(std::string_view key) {
        auto it = o.find(key);
        if (it == o.end() || it->value().is_null()) return std::nullopt;
        if (!it->value().is_string())
            throw TypeError(QStringLiteral("JSON member \"%1\" must be a string")
                                .arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
        const boost::json::string& v = it->value().get_string();
        qsizetype length = 0;
        QString text = cappedCanvasText(std::string_view(v.data(), v.size()), &length);
        if (length > kCanvasTextCap) longest = std::max(longest, length);
        return text;
    }
    std::optional<QString> first(std::string_view a, std::string_view b) {
        if (auto v = get(a)) return v;
        return get(b);
    }
};

std::optional<QString> firstString(const json::Object& o, std::string_view a, std::string_view b) {
    if (auto v = json::optString(o, a)) return v;
    return json::optString(o, b);
}

bool isGroupNode(const CanvasNode& n) { return n.type == QLatin1String("group"); }

bool containsRect(const CanvasNode& outer, const CanvasNode& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// The format gives a group's members by containment: each node joins the smallest group
// whose box holds its whole box. Of two groups that hold each other (the same box, or boxes
// whose sums of position and size round alike) the later in the file (drawn on top) lies
// inside the earlier, and among equally small holders the later wins, so no group ever ends
// up inside itself.
void assignGroupsByContainment(QList<CanvasNode>& nodes) {
    QList<qsizetype> groups;
    for (qsizetype i = 0; i < nodes.size(); ++i)
        if (isGroupNode(nodes[i])) groups << i;
    if (groups.isEmpty()) return;
    QList<qsizetype> parentOf(nodes.size(), -1);
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const CanvasNode& n = nodes[i];
        qsizetype best = -1;
        double bestArea = 0;
        for (const qsizetype g : std::as_const(groups)) {
            if (g == i) continue;
            const CanvasNode& group = nodes[g];
            if (!containsRect(group, n)) continue;
            const double groupArea = group.width * group.height;
            // Of two groups holding each other, only the later joins the earlier.
            if (isGroupNode(n) && containsRect(n, group) && g > i) continue;
            if (best < 0 || groupArea < bestArea || (groupArea == bestArea && g > best)) {
                best = g;
                bestArea = groupArea;
            }
        }
        parentOf[i] = best;
    }
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        if (parentOf[i] < 0) continue;
        CanvasNode& group = nodes[parentOf[i]];
        if (!group.children) group.children = QStringList();
        group.children->append(nodes[i].id);
    }
}

// A node's box as the export writes it; the order of the export is worked out on these, as
// readers of the file see them.
struct ExportedBox {
    qint64 x, y, width, height;
};

ExportedBox exportedBox(const CanvasNode& n) {
    return {exportedNumber(n.x, 0.0, -kCanvasMaxCoordinate, kCanvasMaxCoordinate),
            exportedNumber(n.y, 0.0, -kCanvasMaxCoordinate, kCanvasMaxCoordinate),
            exportedNumber(n.width, 200.0, 0.0, JsonCanvasAdapter::kMaxSize),
            exportedNumber(n.height, 120.0, 0.0, JsonCanvasAdapter::kMaxSize)};
}

bool holds(const ExportedBox& outer, const ExportedBox& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// Readers of the format draw nodes in file order, so a group written after its cards covers
// them. Groups go first, each after every group whose box holds it (of two equal boxes the
// earlier holds the later, as the import reads them); otherwise the board's order is kept.
QList<qsizetype> exportOrder(const QList<CanvasNode>& nodes) {
    QList<qsizetype> groups;
    QList<ExportedBox> boxes;
    for (qsizetype i = 0; i < nodes.size(); ++i)
        if (isGroupNode(nodes[i])) {
            groups << i;
            boxes << exportedBox(nodes[i]);
        }
    const qsizetype count = groups.size();
    // holders[k]: how many groups not yet written hold group k.
    QList<int> holders(count, 0);
    QList<QList<qsizetype>> held(count);
    for (qsizetype a = 0; a < count; ++a)
        for (qsizetype b = 0; b < count; ++b) {
            if (a == b || !holds(boxes[a], boxes[b])) continue;
            if (holds(boxes[b], boxes[a]) && a > b) continue;
            held[a] << b;
            ++holders[b];
        }
    QList<qsizetype> order;
    order.reserve(nodes.size());
    // The earliest group no unwritten group holds goes next.
    std::vector<qsizetype> ready;
    for (qsizetype k = 0; k < count; ++k)
        if (holders[k] == 0) ready.push_back(k);
    const auto later = std::greater<qsizetype>();
    std::make_heap(ready.begin(), ready.end(), later);
    while (!ready.empty()) {
        std::pop_heap(ready.begin(), ready.end(), later);
        const qsizetype k = ready.back();
        ready.pop_back();
        order << groups[k];
        for (const qsizetype inner : std::as_const(held[k]))
            if (--holders[inner] == 0) {
                ready.push_back(inner);
                std::push_heap(ready.begin(), ready.end(), later);
            }
    }
    for (qsizetype i = 0; i < nodes.size(); ++i)
        if (!isGroupNode(nodes[i])) order << i;
    return order;
}

}  // namespace

std::optional<QString> JsonCanvasAdapter::guessMimeFromName(const QString& name) {
    const QString n = name.toLower();
    if (n.endsWith(QLatin1String(".png"))) return QStringLiteral("image/png");
    if (n.endsWith(QLatin1String(".jpg"))) return QStringLiteral("image/jpeg");
    if (n.endsWith(QLatin1String(".jpeg"))) return QStringLiteral("image/jpeg");
    if (n.endsWith(QLatin1String(".gif"))) return QStringLiteral("image/gif");
    if (n.endsWith(QLatin1String(".webp"))) return QStringLiteral("image/webp");
    if (n.endsWith(QLatin1String(".pdf"))) return QStringLiteral("application/pdf");
    if (n.endsWith(QLatin1String(".bmp"))) return QStringLiteral("image/bmp");
    if (n.endsWith(QLatin1String(".txt"))) return QStringLiteral("text/plain");
    if (n.endsWith(QLatin1String(".md"))) return QStringLiteral("text/markdown");
    // Any other extension is a file, not a picture; a bare name says nothing.
    const int dot = n.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && dot < n.size() - 1 && n.size() - dot <= 9) return QStringLiteral("application/octet-stream");
    return std::nullopt;
}

bool JsonCanvasAdapter::namesFilePath(const QString& value) {
    if (value.isEmpty() || value.startsWith(QLatin1String("att://")) || value.size() > 1024) return false;
    const QString last = value.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    const int dot = last.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && dot < last.size() - 1;
}

QStringList JsonCanvasAdapter::filePaths(const QByteArray& fileBytes) {
    QStringList out;
    try {
        const json::Value value = json::parseUtf8(fileBytes);
        if (!value.is_object()) return out;
        const json::Object& o = value.get_object();
        auto it = o.find("nodes");
        if (it == o.end() || !it->value().is_array()) return out;
        for (const auto& item : it->value().get_array()) {
            if (!item.is_object()) continue;
            const json::Object& n = item.get_object();
            auto type = n.find("type");
            auto file = n.find("file");
            if (type == n.end() || !type->value().is_string() || type->value().get_string() != "file") continue;
            if (file == n.end() || !file->value().is_string()) continue;
            const QString path = json::toQString(file->value().get_string());
            if (namesFilePath(path) && !out.contains(path)) out << path;
        }
    } catch (const std::exception&) {
        out.clear();
    }
    return out;
}

json::Object JsonCanvasAdapter::toJsonCanvas(const CanvasData& board, const FileOf& fileOf) {
    json::Array nodes;
    for (const qsizetype i : exportOrder(board.nodes)) {
        const CanvasNode& n = board.nodes[i];
        json::Object o;
        const ExportedBox box = exportedBox(n);
        o["id"] = json::str(n.id);
        o["x"] = box.x;
        o["y"] = box.y;
        o["width"] = box.width;
        o["height"] = box.height;
        if (n.type == QLatin1String("note_ref")) {
            o["type"] = "file";
            o["file"] = json::str(n.targetNoteId.value_or(QString()));
            if (n.targetTitle) o["label"] = json::str(*n.targetTitle);
        } else if (n.type == QLatin1String("image")) {
            o["type"] = "file";
            const std::optional<QString> beside = fileOf ? fileOf(n) : std::nullopt;
            o["file"] = json::str(beside ? *beside : QStringLiteral("att://") + n.resourceId.value_or(QString()));
        } else if (n.type == QLatin1String("group")) {
            o["type"] = "group";
            if (n.label) o["label"] = json::str(*n.label);
        } else {
            // Text cards and every other kind, web cards included, travel as text.
            o["type"] = "text";
            // A text cut at reading goes out as the board stores it.
            if (n.textIsCut())
                o["text"] = std::string_view(n.cutText->stored.constData(), std::size_t(n.cutText->stored.size()));
            else if (n.text)
                o["text"] = json::str(*n.text);
        }
        if (n.color) o["color"] = json::str(*n.color);
        if (n.shape) o["skerrow:shape"] = json::str(*n.shape);
        if (n.borderStyle) o["skerrow:borderStyle"] = json::str(*n.borderStyle);
        if (n.emojiBadge) o["skerrow:emojiBadge"] = json::str(*n.emojiBadge);
        nodes.push_back(std::move(o));
    }
    json::Array edges;
    for (const CanvasEdge& e : board.edges) {
        json::Object o;
        o["id"] = json::str(e.id);
        o["fromNode"] = json::str(e.fromNode);
        o["toNode"] = json::str(e.toNode);
        if (e.fromSide) o["fromSide"] = json::str(*e.fromSide);
        if (e.toSide) o["toSide"] = json::str(*e.toSide);
        if (e.label) o["label"] = json::str(*e.label);
        if (e.color) o["color"] = json::str(*e.color);
        edges.push_back(std::move(o));
    }
    json::Object out;
    out["nodes"] = std::move(nodes);
    out["edges"] = std::move(edges);
    return out;
}

CanvasData JsonCanvasAdapter::fromJsonCanvas(const json::Object& json, const ResolveFile& resolveFile,
                                             QList<CutText>* cuts) {
    CanvasData board;
    const json::Array* nodeList = nullptr;
    const json::Array* edgeList = nullptr;
    if (auto it = json.find("nodes"); it != json.end() && !it->value().is_null())
        nodeList = &json::asArray(it->value(), "nodes");
    if (auto it = json.find("edges"); it != json.end() && !it->value().is_null())
        edgeList = &json::asArray(it->value(), "edges");

    // Ids come from the file; missing ones are made here, all unique on the board.
    BoardIdAllocator ids(board);
    QSet<QString> seenNodeIds;
    if (nodeList) {
        for (const auto& item : *nodeList) {
            if (!item.is_object()) continue;
            const json::Object& o = item.get_object();
            CanvasNode n;
            NodeTexts texts{o};
            const std::optional<QString> id = json::optString(o, "id");
            n.id = (id && !id->isEmpty() && !seenNodeIds.contains(*id)) ? *id : ids.nextNodeId();
            seenNodeIds.insert(n.id);
            ids.reserve(n.id);
            const QString type = texts.get("type").value_or(QStringLiteral("text"));
            n.x = boundedNumber(o, "x", 0.0, -kCanvasMaxCoordinate, kCanvasMaxCoordinate);
            n.y = boundedNumber(o, "y", 0.0, -kCanvasMaxCoordinate, kCanvasMaxCoordinate);
            n.width = boundedNumber(o, "width", 200.0, 0.0, kMaxSize);
            n.height = boundedNumber(o, "height", 120.0, 0.0, kMaxSize);
            n.color = json::optString(o, "color");
            n.shape = json::optString(o, "skerrow:shape");
            n.borderStyle = json::optString(o, "skerrow:borderStyle");
            const std::optional<QString> badge = texts.get("skerrow:emojiBadge");
            n.type = QStringLiteral("text");
            if (type == QLatin1String("text")) {
                n.text = texts.get("text");
                n.emojiBadge = badge;
            } else if (type == QLatin1String("file")) {
                const std::optional<QString> file = texts.get("file");
                const std::optional<QString> label = texts.get("label");
                if (file && file->startsWith(QLatin1String("att://"))) {
                    n.type = QStringLiteral("image");
                    n.resourceId = file->mid(6);
                    n.mime = guessMimeFromName(*n.resourceId);
                } else if (resolveFile && file && namesFilePath(*file)) {
                    n.type = QStringLiteral("image");
                    const QString name = file->section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
                    n.mime = guessMimeFromName(name);
                    if (const std::optional<QString> stored = resolveFile(*file); stored && !stored->isEmpty())
                        n.resourceId = *stored;
                    else
                        n.label = name;  // a placeholder that says which file is missing
                } else {
                    n.text = label ? *label : file.value_or(QString());
                }
            } else if (type == QLatin1String("group")) {
                n.type = QStringLiteral("group");
                n.label = texts.get("label");
                n.emojiBadge = badge;
            } else if (type == QLatin1String("link")) {
                n.text = texts.first("url", "label").value_or(QString());
                n.emojiBadge = badge;
            } else {
                const std::optional<QString> text = texts.get("text");
                n.text = text ? *text : QStringLiteral("[") + type.left(kCanvasTextCap - 2) + QStringLiteral("]");
                n.emojiBadge = badge;
            }
            if (texts.longest > 0 && cuts) cuts->append({board.nodes.size(), texts.longest});
            board.nodes.push_back(std::move(n));
        }
    }
    QSet<QString> seenEdgeIds;
    if (edgeList) {
        for (const auto& item : *edgeList) {
            if (!item.is_object()) continue;
            const json::Object& o = item.get_object();
            CanvasEdge e;
            const std::optional<QString> id = json::optString(o, "id");
            e.id = (id && !id->isEmpty() && !seenEdgeIds.contains(*id)) ? *id : ids.nextEdgeId();
            seenEdgeIds.insert(e.id);
            ids.reserve(e.id);
            e.fromNode = firstString(o, "fromNode", "from").value_or(QString());
            e.toNode = firstString(o, "toNode", "to").value_or(QString());
            e.fromSide = firstString(o, "fromSide", "from_side");
            e.toSide = firstString(o, "toSide", "to_side");
            e.label = json::optString(o, "label");
            e.color = json::optString(o, "color");
            board.edges.push_back(std::move(e));
        }
    }
    return board;
}

JsonCanvasAdapter::ImportSummary JsonCanvasAdapter::importInto(CanvasData& board, const QByteArray& fileBytes,
                                                               std::optional<qint64> fixedNowMicros,
                                                               const ResolveFile& resolveFile) {
    const json::Value value = json::parseUtf8(fileBytes);
    if (!value.is_object()) throw FormatError(QStringLiteral("A JSON Canvas file must hold a JSON object"));
    QList<CutText> cuts;
    const CanvasData incoming = fromJsonCanvas(value.get_object(), resolveFile, &cuts);

    // Everything is worked out on copies; the board changes only at the end.
    ImportSummary summary;
    BoardIdAllocator ids = fixedNowMicros ? BoardIdAllocator(board, *fixedNowMicros) : BoardIdAllocator(board);
    // A fresh id for a clash must not be one the file itself uses further on.
    for (const CanvasNode& n : incoming.nodes) ids.reserve(n.id);
    for (const CanvasEdge& e : incoming.edges) ids.reserve(e.id);
    QSet<QString> boardIds;
    for (const auto& n : board.nodes) boardIds.insert(n.id);
    QSet<QString> boardEdgeIds;
    for (const auto& e : board.edges) boardEdgeIds.insert(e.id);

    QHash<QString, QString> renamed;  // incoming node id -> id on the board
    QList<CanvasNode> newNodes;
    const int room = std::max(0, int(kCanvasNodeLimit - board.nodes.size()));
    for (const CanvasNode& n : incoming.nodes) {
        if (newNodes.size() >= room) {
            ++summary.nodesLeftOut;
            continue;
        }
        CanvasNode copy = n;
        if (boardIds.contains(copy.id)) copy.id = ids.nextNodeId();
        ids.reserve(copy.id);
        renamed.insert(n.id, copy.id);
        newNodes.push_back(std::move(copy));
    }
    // Among the nodes kept only: those left out beyond the limit are no members, and a file
    // of many groups costs no more than the board can hold.
    assignGroupsByContainment(newNodes);
    QList<CanvasEdge> newEdges;
    for (const CanvasEdge& e : incoming.edges) {
        if (!renamed.contains(e.fromNode) || !renamed.contains(e.toNode)) continue;
        CanvasEdge copy = e;
        copy.fromNode = renamed.value(e.fromNode);
        copy.toNode = renamed.value(e.toNode);
        if (boardEdgeIds.contains(copy.id)) copy.id = ids.nextEdgeId();
        ids.reserve(copy.id);
        newEdges.push_back(std::move(copy));
    }
    summary.nodesAdded = int(newNodes.size());
    // Only the nodes kept (the first of the file) count.
    for (const CutText& cut : std::as_const(cuts)) {
        if (cut.node >= newNodes.size()) break;
        ++summary.textsCut;
        summary.longestCutText = std::max(summary.longestCutText, cut.length);
        summary.cutCards.push_back({incoming.nodes[cut.node].id, cut.length});
    }
    summary.edgesAdded = int(newEdges.size());
    board.nodes.append(newNodes);
    board.edges.append(newEdges);
    return summary;
}

}  // namespace skerrow
