#include "widgets/rich_doc_editor/ai_canvas_data.h"

#include "core/canvas/ai_canvas_generation.h"
#include "core/canvas/board_file_export.h"
#include "core/editor/block_move_engine.h"
#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/json_variant.h"
#include "models/canvas_data.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QHash>
#include <QSet>

namespace skerrow::rich {

namespace {

std::optional<json::Object> canvasOf(const kit::Node& node) {
    if (node.kind() != kit::NodeKind::paragraph) return std::nullopt;
    return objectFromVariant(node.metadataValue(key::canvasData));
}

// Any JSON value as text: strings as they are, others in their JSON form; null as nothing.
std::optional<QString> textOf(const json::Object& o, std::string_view key) {
    const auto it = o.find(key);
    if (it == o.end() || it->value().is_null()) return std::nullopt;
    if (it->value().is_string()) return json::toQString(it->value().get_string());
    return json::write(it->value());
}

const json::Array& listOf(const json::Object& o, std::string_view key, const json::Array& empty) {
    const auto it = o.find(key);
    if (it == o.end() || it->value().is_null()) return empty;
    if (!it->value().is_array()) throw AppError(QStringLiteral("Canvas data \"%1\" is not a list").arg(QString::fromLatin1(key.data(), int(key.size()))));
    for (const json::Value& v : it->value().get_array())
        if (!v.is_object())
            throw AppError(QStringLiteral("Canvas data \"%1\" holds an entry that is not an object").arg(QString::fromLatin1(key.data(), int(key.size()))));
    return it->value().get_array();
}

QString endOf(const json::Object& edge, std::string_view key, std::string_view legacy) {
    if (std::optional<QString> v = textOf(edge, key)) return *v;
    return textOf(edge, legacy).value_or(QString());
}

// The whiteboard the graph goes into: at the caret, else the first; none when the note has none.
kit::NodePtr targetWhiteboard(RichDocEditor& editor) {
    kit::Document& doc = editor.document();
    if (const auto sel = editor.composer().selection())
        if (const kit::NodePtr n = doc.nodeById(sel->extent.nodeId); n && canvasOf(*n)) return n;
    for (const kit::NodePtr& n : editor.bodyNodes())
        if (canvasOf(*n)) return n;
    return nullptr;
}

kit::NodePtr insertWhiteboard(RichDocEditor& editor) {
    kit::Document& doc = editor.document();
    int at = std::max(editor.virtualHeaderOffset(), BlockMoveEngine::lastBodyNodeIndex(doc) + 1);
    if (const auto sel = editor.composer().selection()) {
        const int i = doc.indexOf(sel->extent.nodeId);
        const int bodyEnd = editor.virtualHeaderOffset() + int(editor.bodyNodes().size());
        if (i >= 0) at = std::clamp(i + 1, editor.virtualHeaderOffset(), bodyEnd);
    }
    QVariantMap meta = CanvasMeta{CanvasData().toJson()}.metadata();
    meta.insert(kit::meta::blockType, QVariant::fromValue(kit::Attribution::named(kit::blocktype::paragraph)));
    const QString zw(QChar(0x200B));
    const kit::NodePtr board = kit::ParagraphNode::create(kit::newNodeId(), kit::AttributedText(zw), meta);
    const kit::NodePtr caret = kit::ParagraphNode::create(kit::newNodeId(), kit::AttributedText(zw));
    if (editor.history().phase() != UndoPhase::restoring) editor.pushHistorySnapshot(QStringLiteral("aiInsertCanvasBlock"), true);
    editor.kitEditor().runAsOneChange([&] {
        editor.kitEditor().execute(kit::InsertNodeRequest{at, board});
        editor.kitEditor().execute(kit::InsertNodeRequest{at + 1, caret});
    });
    editor.draftTimer().markDirty();
    return doc.nodeById(board->id());
}

}  // namespace

QStringList canvasLabelsFromOutside(RichDocEditor& editor) {
    if (!editor.isMounted()) return {};
    for (const kit::NodePtr& n : editor.bodyNodes()) {
        const std::optional<json::Object> data = canvasOf(*n);
        if (!data) continue;
        QStringList out;
        if (const json::Array* nodes = json::optArray(*data, "nodes"))
            for (const json::Value& v : *nodes)
                if (v.is_object())
                    if (const QString t = json::optString(v.get_object(), "text").value_or(QString()); !t.isEmpty()) out << t;
        return out;
    }
    return {};
}

bool addAiCanvasDataFromOutside(RichDocEditor& editor, const json::Object& data) {
    if (!editor.isMounted()) return false;
    const json::Array empty;
    // Checked before anything changes: a malformed answer leaves the note as it was.
    const json::Array& outNodes = listOf(data, "nodes", empty);
    const json::Array& outEdges = listOf(data, "edges", empty);
    json::Object noteRefs;
    if (const json::Object* refs = json::optObject(data, "noteRefs")) noteRefs = *refs;

    kit::NodePtr target = targetWhiteboard(editor);
    if (!target) target = insertWhiteboard(editor);
    if (!target) return false;
    if (outNodes.empty()) return false;

    json::Object board = *canvasOf(*target);
    // A board that does not read is kept as it is, never rebuilt from its readable parts.
    if (!CanvasData::readable(board)) throw AppError(boardUnreadableMessage());
    json::Array nodes, edges;
    if (const json::Array* a = json::optArray(board, "nodes")) nodes = *a;
    if (const json::Array* a = json::optArray(board, "edges")) edges = *a;
    const qint64 base = Clock::current().nowMs() * 1000;

    // The hub: the most connected id, as the board's own AI generation finds it.
    QList<std::pair<QString, QString>> ends;
    for (const json::Value& v : outEdges) {
        const json::Object& e = v.get_object();
        ends.push_back({textOf(e, "from").value_or(QString()), textOf(e, "to").value_or(QString())});
    }
    const QString hub = aiCanvasHub(ends);

    // "e_<k>": the first card holding the k-th non-empty text of the board.
    QHash<QString, QString> mapped;
    {
        int k = 0;
        for (const json::Value& v : nodes) {
            if (!v.is_object()) continue;
            const QString t = json::optString(v.get_object(), "text").value_or(QString());
            if (t.isEmpty()) continue;
            for (const json::Value& w : nodes)
                if (w.is_object() && json::optString(w.get_object(), "text").value_or(QString()) == t) {
                    mapped.insert(QStringLiteral("e_%1").arg(k), json::optString(w.get_object(), "id").value_or(QString()));
                    break;
                }
            ++k;
        }
    }

    QHash<QString, int> positionOf;  // outside id -> its first position in the outside list
    for (int i = 0; i < int(outNodes.size()); ++i) {
        const QString id = textOf(outNodes[std::size_t(i)].get_object(), "id").value_or(QString::number(i));
        if (!positionOf.contains(id)) positionOf.insert(id, i);
    }
    int room = kCanvasNodeLimit - int(nodes.size());
    for (int i = 0; i < int(outNodes.size()); ++i) {
        const json::Object& o = outNodes[std::size_t(i)].get_object();
        const QString id = textOf(o, "id").value_or(QString::number(i));
        if (mapped.contains(id)) continue;
        if (room <= 0) break;  // a board holds so many cards and no more
        --room;
        const QString newId = QStringLiteral("n_%1").arg(base + i);
        mapped.insert(id, newId);
        json::Object n;
        n["id"] = json::str(newId);
        n["x"] = double((i % 4) * 200);
        n["y"] = double((i / 4) * 150);
        n["color"] = json::str(aiCanvasNodeColor(i));
        const auto ref = noteRefs.find(id.toStdString());
        if (ref != noteRefs.end() && ref->value().is_object()) {
            const json::Object& r = ref->value().get_object();
            n["type"] = "note_ref";
            n["width"] = 180.0;
            n["height"] = 80.0;
            n["target_note_id"] = json::str(textOf(r, "noteId").value_or(QString()));
            n["target_title"] = json::str(textOf(r, "title").value_or(QString()));
            n["shape"] = "rounded";
        } else {
            n["type"] = "text";
            n["text"] = json::str(textOf(o, "label").value_or(QString()));
            if (!hub.isEmpty() && id == hub) {
                n["width"] = 180.0;
                n["height"] = 70.0;
                n["shape"] = "hexagon";
            } else {
                n["width"] = 160.0;
                n["height"] = 56.0;
                n["shape"] = i % 2 == 1 ? "capsule" : "rounded";
            }
        }
        nodes.emplace_back(std::move(n));
    }

    QSet<QString> connected;
    const QString arrow(QChar(0x2192));
    for (const json::Value& v : edges) {
        if (!v.is_object()) continue;
        const QString a = endOf(v.get_object(), "from", "from_node"), b = endOf(v.get_object(), "to", "to_node");
        connected.insert(a + arrow + b);
        connected.insert(b + arrow + a);
    }
    for (int j = 0; j < int(outEdges.size()); ++j) {
        const json::Object& e = outEdges[std::size_t(j)].get_object();
        const QString from = textOf(e, "from").value_or(QString()), to = textOf(e, "to").value_or(QString());
        if (!mapped.contains(from) || !mapped.contains(to)) continue;
        const QString a = mapped.value(from), b = mapped.value(to);
        if (connected.contains(a + arrow + b)) continue;
        connected.insert(a + arrow + b);
        connected.insert(b + arrow + a);
        json::Object edge;
        edge["id"] = json::str(QStringLiteral("e_%1").arg(base + j + 1000));
        edge["from"] = json::str(a);
        edge["to"] = json::str(b);
        if (std::optional<QString> label = textOf(e, "label")) edge["label"] = json::str(*label);
        if (positionOf.contains(from)) edge["color"] = json::str(aiCanvasEdgeColor(positionOf.value(from)));
        edges.emplace_back(std::move(edge));
    }

    board["nodes"] = std::move(nodes);
    board["edges"] = std::move(edges);
    board["pending_auto_layout"] = true;
    editor.onCanvasDataChanged(target->id(), board);
    return true;
}

}  // namespace skerrow::rich
