#include "core/editor/model/fragment.h"

#include <QHash>
#include <QJsonValue>

#include "utils/errors.h"
#include "utils/json.h"
#include "utils/log.h"

namespace skerrow::kit {

namespace {

constexpr int kVersion = 1;
constexpr int kMaxIndent = 8;

struct KindName {
    AttributionKind kind;
    const char* name;
};
constexpr KindName kKindNames[] = {
    {AttributionKind::named, "named"},         {AttributionKind::link, "link"},
    {AttributionKind::wikiLink, "wikiLink"},   {AttributionKind::wikiSyntax, "wikiSyntax"},
    {AttributionKind::textColor, "textColor"}, {AttributionKind::highlight, "highlight"},
    {AttributionKind::fontSize, "fontSize"},   {AttributionKind::mathInline, "mathInline"},
    {AttributionKind::custom, "custom"},
};

const char* kindName(AttributionKind kind) {
    for (const auto& k : kKindNames)
        if (k.kind == kind) return k.name;
    return "named";
}

json::Object attributionToJson(const Attribution& a) {
    json::Object o;
    o["kind"] = kindName(a.kind());
    o["id"] = json::str(a.id());
    if (!a.payload().isEmpty()) o["payload"] = json::str(a.payload());
    if (a.kind() == AttributionKind::fontSize) o["scale"] = a.scale();
    return o;
}

// Wiki syntax stamps are unique per instance: a pasted copy gets stamps of its own.
std::optional<Attribution> attributionFromJson(const json::Object& o, QHash<QString, Attribution>& stamps) {
    const QString kind = json::getString(o, "kind");
    const QString id = json::getString(o, "id");
    const QString payload = json::stringOr(o, "payload", {});
    if (kind == QLatin1String("named")) return id.isEmpty() ? std::nullopt : std::optional(Attribution::named(id));
    if (kind == QLatin1String("link")) return Attribution::link(payload);
    if (kind == QLatin1String("wikiLink")) return Attribution::wikiLink(payload);
    if (kind == QLatin1String("wikiSyntax")) {
        auto it = stamps.find(payload);
        if (it == stamps.end()) it = stamps.insert(payload, Attribution::wikiSyntax());
        return *it;
    }
    if (kind == QLatin1String("textColor")) return Attribution::textColor(payload);
    if (kind == QLatin1String("highlight")) return Attribution::highlight(payload);
    if (kind == QLatin1String("fontSize")) {
        const double scale = json::getDouble(o, "scale");
        if (!(scale > 0.05 && scale < 20)) return std::nullopt;
        return Attribution::fontSize(scale);
    }
    if (kind == QLatin1String("mathInline")) return Attribution::mathInline(payload);
    if (kind == QLatin1String("custom")) return id.isEmpty() ? std::nullopt : std::optional(Attribution::custom(id, payload));
    return std::nullopt;  // a kind of a later version: the text stays, that format does not
}

json::Object textToJson(const AttributedText& t) {
    json::Object o;
    o["text"] = json::str(t.text());
    json::Array spans;
    for (const auto& s : t.spans()) {
        json::Object span;
        span["attribution"] = attributionToJson(s.attribution);
        span["start"] = s.start;
        span["end"] = s.end;
        spans.push_back(std::move(span));
    }
    o["spans"] = std::move(spans);
    json::Array placeholders;
    for (const auto& [at, p] : t.placeholders()) {
        json::Object ph;
        ph["at"] = at;
        ph["kind"] = json::str(p.kind);
        ph["payload"] = json::str(p.payload);
        placeholders.push_back(std::move(ph));
    }
    o["placeholders"] = std::move(placeholders);
    return o;
}

AttributedText textFromJson(const json::Object& o, QHash<QString, Attribution>& stamps) {
    AttributedText t(json::getString(o, "text"));
    if (const auto* spans = json::optArray(o, "spans")) {
        for (const auto& v : *spans) {
            const auto& span = json::asObject(v, "span");
            const auto* a = json::optObject(span, "attribution");
            if (!a) continue;
            const auto attribution = attributionFromJson(*a, stamps);
            if (!attribution) continue;
            const auto start = json::getInt(span, "start"), end = json::getInt(span, "end");
            if (start < 0 || end < start || end >= t.length()) continue;
            t.addAttribution(*attribution, int(start), int(end));  // a conflicting span is refused
        }
    }
    if (const auto* placeholders = json::optArray(o, "placeholders")) {
        for (const auto& v : *placeholders) {
            const auto& ph = json::asObject(v, "placeholder");
            const auto at = json::getInt(ph, "at");
            if (at < 0 || at >= t.length() || t.text().at(int(at)) != kPlaceholderChar) continue;
            t.setPlaceholder(int(at), Placeholder{json::getString(ph, "kind"), json::stringOr(ph, "payload", {})});
        }
    }
    return t;
}

json::Object metadataToJson(const QVariantMap& metadata) {
    json::Object o;
    for (auto it = metadata.begin(); it != metadata.end(); ++it) {
        if (it.key() == meta::blockType) {
            if (it.value().canConvert<Attribution>()) o["blockType"] = json::str(it.value().value<Attribution>().id());
            continue;
        }
        const QJsonValue v = QJsonValue::fromVariant(it.value());
        if (v.isString()) o[it.key().toStdString()] = json::str(v.toString());
        else if (v.isBool()) o[it.key().toStdString()] = v.toBool();
        else if (v.isDouble()) o[it.key().toStdString()] = v.toDouble();
        // Other values (lists, program types) stay with the document they came from.
    }
    return o;
}

QVariantMap metadataFromJson(const json::Object& o) {
    QVariantMap m;
    for (const auto& [key, value] : o) {
        const QString k = QString::fromUtf8(key.data(), qsizetype(key.size()));
        if (k == meta::blockType) {
            if (value.is_string() && !value.as_string().empty())
                m.insert(k, QVariant::fromValue(Attribution::named(json::toQString(value.as_string()))));
        } else if (value.is_string()) {
            m.insert(k, json::toQString(value.as_string()));
        } else if (value.is_bool()) {
            m.insert(k, value.as_bool());
        } else if (const auto n = json::numberValue(value)) {
            m.insert(k, *n);
        }
    }
    return m;
}

json::Object nodeToJson(const Node& n) {
    json::Object o;
    switch (n.kind()) {
    case NodeKind::paragraph: o["kind"] = "paragraph"; break;
    case NodeKind::listItem:
        o["kind"] = "listItem";
        o["ordered"] = static_cast<const ListItemNode&>(n).listType() == ListType::ordered;
        break;
    case NodeKind::task:
        o["kind"] = "task";
        o["completed"] = static_cast<const TaskNode&>(n).isCompleted();
        break;
    case NodeKind::image: {
        const auto& img = static_cast<const ImageNode&>(n);
        o["kind"] = "image";
        o["url"] = json::str(img.imageUrl());
        o["alt"] = json::str(img.altText());
        break;
    }
    case NodeKind::horizontalRule: o["kind"] = "horizontalRule"; break;
    case NodeKind::block:
        o["kind"] = "paragraph";
        o["text"] = textToJson(AttributedText(static_cast<const BlockNode&>(n).plainText()));
        return o;
    }
    if (const auto* t = n.text()) {
        o["text"] = textToJson(*t);
        o["indent"] = n.indent();
    }
    o["metadata"] = metadataToJson(n.metadata());
    return o;
}

NodePtr nodeFromJson(const json::Object& o, QHash<QString, Attribution>& stamps) {
    const QString kind = json::getString(o, "kind");
    const QVariantMap metadata = json::optObject(o, "metadata") ? metadataFromJson(*json::optObject(o, "metadata"))
                                                                 : QVariantMap();
    const int indent = int(std::clamp<std::int64_t>(json::optInt(o, "indent").value_or(0), 0, kMaxIndent));
    auto text = [&] {
        const auto* t = json::optObject(o, "text");
        return t ? textFromJson(*t, stamps) : AttributedText();
    };
    const QString id = newNodeId();
    if (kind == QLatin1String("paragraph")) return ParagraphNode::create(id, text(), metadata, indent);
    if (kind == QLatin1String("listItem"))
        return ListItemNode::create(id, json::isTrue(o, "ordered") ? ListType::ordered : ListType::unordered, text(),
                                    indent, metadata);
    if (kind == QLatin1String("task")) return TaskNode::create(id, json::isTrue(o, "completed"), text(), indent, metadata);
    if (kind == QLatin1String("image"))
        return ImageNode::create(id, json::stringOr(o, "url", {}), json::stringOr(o, "alt", {}), metadata);
    if (kind == QLatin1String("horizontalRule")) return HorizontalRuleNode::create(id, metadata);
    return nullptr;  // a kind of a later version: left out
}

}  // namespace

std::vector<NodePtr> selectionToFragment(const Document& document, const DocumentSelection& selection) {
    std::vector<NodePtr> out;
    const auto clamped = document.clamp(selection);
    if (!clamped || clamped->isCollapsed()) return out;
    const SelectionRange range = document.ordered(*clamped);
    const int a = document.indexOf(range.start.nodeId), b = document.indexOf(range.end.nodeId);
    for (int i = a; i <= b; ++i) {
        const NodePtr n = document.nodeAt(i);
        if (const auto* t = n->text()) {
            const int from = (i == a && range.start.isText()) ? range.start.offset() : 0;
            const int to = (i == b && range.end.isText()) ? range.end.offset() : t->length();
            out.push_back(withText(n, t->substring(from, to)));
            continue;
        }
        const bool cutAtStart = i == a && std::get<BlockPosition>(range.start.position).edge == BlockEdge::downstream;
        const bool cutAtEnd = i == b && std::get<BlockPosition>(range.end.position).edge == BlockEdge::upstream;
        if (!cutAtStart && !cutAtEnd) out.push_back(n);
    }
    return out;
}

std::vector<NodePtr> plainTextFragment(const QString& text, const NodePtr& like) {
    std::vector<NodePtr> out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    out.reserve(std::size_t(lines.size()));
    for (const QString& line : lines) {
        const AttributedText t(line);
        if (like && like->kind() == NodeKind::listItem)
            out.push_back(ListItemNode::create(newNodeId(), static_cast<const ListItemNode&>(*like).listType(), t,
                                               like->indent()));
        else if (like && like->kind() == NodeKind::task)
            out.push_back(TaskNode::create(newNodeId(), false, t, like->indent()));
        else
            out.push_back(ParagraphNode::create(newNodeId(), t));
    }
    return out;
}

QByteArray fragmentToJson(const std::vector<NodePtr>& nodes) {
    json::Object root;
    root["version"] = kVersion;
    json::Array list;
    for (const auto& n : nodes)
        if (n) list.push_back(nodeToJson(*n));
    root["nodes"] = std::move(list);
    return json::writeUtf8(root);
}

std::optional<std::vector<NodePtr>> fragmentFromJson(const QByteArray& bytes) {
    if (bytes.isEmpty() || bytes.size() > 64 * 1024 * 1024) return std::nullopt;
    try {
        const json::Value v = json::parseUtf8(bytes);
        const auto& root = json::asObject(v, "fragment");
        if (json::getInt(root, "version") != kVersion) return std::nullopt;
        const auto* list = json::optArray(root, "nodes");
        if (!list || list->empty() || list->size() > std::size_t(kMaxFragmentNodes)) return std::nullopt;
        QHash<QString, Attribution> stamps;
        std::vector<NodePtr> out;
        out.reserve(list->size());
        for (const auto& item : *list)
            if (NodePtr n = nodeFromJson(json::asObject(item, "node"), stamps)) out.push_back(std::move(n));
        if (out.empty()) return std::nullopt;
        return out;
    } catch (const AppError& e) {
        log::swallowed(QStringLiteral("EditorKit"), QStringLiteral("reading a dropped or pasted fragment"), e);
        return std::nullopt;
    }
}

}  // namespace skerrow::kit
