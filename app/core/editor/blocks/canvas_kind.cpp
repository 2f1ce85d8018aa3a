#include "core/editor/blocks/canvas_kind.h"

#include "core/editor/blocks/json_variant.h"
#include "core/editor/blocks/kind_support.h"
#include "models/canvas_data.h"
#include "models/document/draft_document.h"

namespace skerrow::rich {

bool CanvasMeta::marks(const kit::Node& node) { return qvBlockTypeOf(node) == doc::block::canvas; }

CanvasMeta CanvasMeta::read(const kit::Node& node) {
    const QVariant value = node.metadataValue(key::canvasData);
    CanvasMeta m{objectFromVariant(value)};
    if (!m.data && value.isValid()) {
        const std::optional<json::Value> raw = jsonFromVariant(value);
        m.unreadable = raw && !raw->is_null();
    }
    return m;
}

std::optional<CanvasData> CanvasMeta::readBoard(const kit::Node& node) {
    const QVariant value = node.metadataValue(key::canvasData);
    if (const json::Object* data = objectInVariant(value)) return CanvasData::readable(*data);
    const CanvasMeta meta = read(node);
    if (meta.unreadable) return std::nullopt;
    return meta.data ? CanvasData::readable(*meta.data) : std::optional<CanvasData>(CanvasData());
}

const json::Object* CanvasMeta::dataOf(const json::Object& block) {
    if (blocks::kindOf(block) != &canvasKind()) return nullptr;
    const json::Object* content = doc::objectMember(block, "content");
    return content ? doc::objectMember(*content, "canvas_data") : nullptr;
}

QVariantMap CanvasMeta::metadata() const {
    QVariantMap m{{key::qvBlockType, doc::block::canvas}};
    if (data) m.insert(key::canvasData, QVariant::fromValue(json::Value(*data)));
    return m;
}

namespace {

const json::Array* listMember(const json::Object& o, std::string_view k) {
    const auto it = o.find(k);
    return it != o.end() && it->value().is_array() ? &it->value().get_array() : nullptr;
}

json::Object write(const ParagraphView& v, const DocumentSideTables&) {
    json::Object b = kinds::blockHead(v.node.id(), doc::block::canvas);
    json::Object content;
    // Whatever the block holds goes back as it came, a board that does not read included.
    const QVariant stored = v.node.metadataValue(key::canvasData);
    if (auto data = stored.isValid() ? jsonFromVariant(stored) : std::nullopt) content["canvas_data"] = std::move(*data);
    b["content"] = std::move(content);
    return b;
}

void read(const BlockParts& b, DocumentSideTables&, std::vector<kit::NodePtr>& out) {
    QVariantMap meta = CanvasMeta{}.metadata();
    if (const auto it = b.content.find("canvas_data"); it != b.content.end())
        meta.insert(key::canvasData, QVariant::fromValue(it->value()));
    kinds::pushParagraph(out, b.id, kit::AttributedText(QString(doc::kZeroWidthSpace)), meta);
}

void markdown(const BlockParts& b, MarkdownOut& out) {
    out.separator();
    const json::Object* data = doc::objectMember(b.content, "canvas_data");
    if (data) {
        const json::Array* nodes = listMember(*data, "nodes");
        const json::Array* edges = listMember(*data, "edges");
        out.line(QStringLiteral("<!-- Canvas: %1 nodes, %2 edges -->").arg(nodes ? nodes->size() : 0).arg(edges ? edges->size() : 0));
    }
    out.fenced(QStringLiteral("canvas"), data ? json::write(*data) : QString());
    out.blank();
}

// The texts written on the board's cards, one line each.
QString plainText(const BlockParts& b) {
    const json::Object* data = doc::objectMember(b.content, "canvas_data");
    const json::Array* nodes = data ? listMember(*data, "nodes") : nullptr;
    if (!nodes) return {};
    QStringList texts;
    for (const json::Value& n : *nodes)
        if (n.is_object())
            if (const QString t = doc::textMember(n.get_object(), "text"); !t.isEmpty()) texts << t;
    return texts.join(QLatin1Char('\n'));
}

void clean(const BlockParts& b, DraftCleanup&, std::vector<json::Object>& out) {
    json::Object c;
    if (const auto it = b.content.find("canvas_data"); it != b.content.end()) c["canvas_data"] = it->value();
    json::Object block = kinds::blockHead(b.id, doc::block::canvas);
    block["content"] = std::move(c);
    out.push_back(std::move(block));
}

}  // namespace

const BlockKind& canvasKind() {
    static const BlockKind kind{.type = doc::block::canvas,
                                .claims = kinds::claimsMarked<CanvasMeta>,
                                .writeParagraph = write,
                                // The board is the block's content: an edit of it is a change
                                // the undo history and the draft must see.
                                .fingerprintKeys = {key::canvasData},
                                .read = read,
                                .clean = clean,
                                .markdown = markdown,
                                .plainText = plainText};
    return kind;
}

}  // namespace skerrow::rich
