#include "services/agent_api/mcp/canvas_injection.h"

#include "utils/errors.h"

#include <QRegularExpression>

namespace skerrow {

namespace {

bool isWebAddress(const QString& url) {
    const QString t = url.trimmed();
    return t.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
           t.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
}

json::Array copiedObjects(const json::Value* list) {
    json::Array out;
    if (!list || !list->is_array()) return out;
    for (const json::Value& v : list->get_array()) out.push_back(v);  // values are copies
    return out;
}

}  // namespace

bool isValidInjectCanvasNoteId(const QString& id) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_\\-]{1,128}$"));
    return pattern.match(id).hasMatch();
}

void sanitizeInjectedCanvasInPlace(json::Object& canvas, const QStringList& noteResources) {
    json::Array nodes = copiedObjects(canvas.if_contains("nodes"));
    json::Array edges = copiedObjects(canvas.if_contains("edges"));
    for (json::Value& value : nodes) {
        if (!value.is_object()) continue;
        json::Object& node = value.get_object();
        const json::Value* type = node.if_contains("type");
        const QString kind = type && type->is_string() ? json::toQString(type->get_string()) : QString();
        json::Value* url = node.if_contains("url");
        if (kind == QLatin1String("web_embed")) {
            if (!url || !url->is_string() || !isWebAddress(json::toQString(url->get_string())))
                throw StateError(QStringLiteral("web_embed node has invalid url scheme (only https/http allowed)"));
        } else {
            // Only a web embed opens an address; on a picture one would fetch from outside.
            node.erase("url");
        }
        // A picture shows only what this note holds: no other note's file, no outside address.
        for (std::string_view key : {std::string_view("resource_id"), std::string_view("embed_thumbnail_resource_id")}) {
            const json::Value* r = node.if_contains(key);
            if (r && !(r->is_string() && noteResources.contains(json::toQString(r->get_string())))) node.erase(key);
        }
        // Texts stay as written: the board draws them as text, never as markup.
    }
    if (canvas.contains("nodes") && canvas.at("nodes").is_array()) canvas["nodes"] = std::move(nodes);
    if (canvas.contains("edges") && canvas.at("edges").is_array()) canvas["edges"] = std::move(edges);
}

CanvasInjection injectCanvasIntoPrimaryJson(const QString& mode, const json::Object& canvas, json::Object& primary,
                                            qint64 nowUs, qint64 nowMs) {
    json::Object doc;
    if (const json::Object* d = json::optObject(primary, "doc")) doc = *d;
    json::Array root;
    if (const json::Array* r = json::optArray(doc, "root")) root = *r;
    json::Object blocks;
    if (const json::Object* b = json::optObject(doc, "blocks")) blocks = *b;

    CanvasInjection info;
    if (mode == QLatin1String("replace_canvases")) {
        std::vector<std::string> ids;
        for (const auto& [key, value] : blocks) {
            if (!value.is_object()) continue;
            const json::Value* type = value.get_object().if_contains("type");
            if (type && type->is_string() && type->get_string() == "canvas") ids.emplace_back(key);
        }
        for (const std::string& id : ids) {
            blocks.erase(id);
            for (auto it = root.begin(); it != root.end(); ++it)
                if (it->is_string() && it->get_string() == id) {
                    root.erase(it);
                    break;
                }
        }
        info.replacedCount = int(ids.size());
    }
    const QString stamp = QString::number(nowUs);
    info.blockId = QStringLiteral("b_canvas_") + stamp;
    const QString trail = QStringLiteral("b_canvas_trail_") + stamp;
    json::Object canvasBlock;
    canvasBlock["id"] = json::str(info.blockId);
    canvasBlock["type"] = "canvas";
    canvasBlock["content"] = json::Object{{"canvas_data", canvas}};
    json::Object paragraph;
    paragraph["id"] = json::str(trail);
    paragraph["type"] = "paragraph";
    paragraph["content"] = json::Object{{"text", ""}};
    blocks[info.blockId.toStdString()] = std::move(canvasBlock);
    blocks[trail.toStdString()] = std::move(paragraph);
    root.emplace_back(json::str(info.blockId));
    root.emplace_back(json::str(trail));
    doc["root"] = std::move(root);
    doc["blocks"] = std::move(blocks);
    primary["doc"] = std::move(doc);
    if (json::Value* meta = primary.if_contains("meta"); meta && meta->is_object())
        meta->get_object()["updated_at"] = std::int64_t(nowMs);
    return info;
}

QString injectErrorTypeName(const std::exception& e) {
    if (dynamic_cast<const StateError*>(&e)) return QStringLiteral("StateError");
    if (dynamic_cast<const TypeError*>(&e)) return QStringLiteral("TypeError");
    if (dynamic_cast<const ArgumentError*>(&e)) return QStringLiteral("ArgumentError");
    if (dynamic_cast<const FormatError*>(&e)) return QStringLiteral("FormatError");
    return QStringLiteral("Error");
}

}  // namespace skerrow
