#include "core/editor/blocks/ref_block_kind.h"

#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/kind_support.h"
#include "models/document/draft_document.h"

namespace skerrow::rich {

namespace {
const QString kRefBlockType = QStringLiteral("ref_block");
}

const std::vector<QString>& RefBlockMeta::keys() {
    static const std::vector<QString> k = {QStringLiteral("ref_id"),         QStringLiteral("ref_mode"),
                                           QStringLiteral("target_note_id"), QStringLiteral("target_block_id"),
                                           QStringLiteral("ref_preview"),    QStringLiteral("target_title")};
    return k;
}

bool RefBlockMeta::marks(const kit::Node& node) { return isBlockKind(node, kRefBlockType, doc::block::refBlock); }

RefBlockMeta RefBlockMeta::read(const kit::Node& node) {
    RefBlockMeta m;
    for (const QString& k : keys())
        if (const QVariant v = node.metadataValue(k); v.typeId() == QMetaType::QString) m.fields.emplace_back(k, v.toString());
    return m;
}

QVariantMap RefBlockMeta::metadata() const {
    QVariantMap m{{kit::meta::blockType, kinds::named(kRefBlockType)}, {key::qvBlockType, doc::block::refBlock}};
    for (const auto& [k, v] : fields) m.insert(k, v);
    return m;
}

namespace {

json::Object write(const ParagraphView& v, const DocumentSideTables&) {
    json::Object attrs;
    for (const auto& [k, value] : RefBlockMeta::read(v.node).fields) attrs[k.toStdString()] = json::str(value);
    return doc::textBlock(v.node.id(), doc::block::refBlock, cleanedText(v.text), std::move(attrs));
}

void read(const BlockParts& b, DocumentSideTables&, std::vector<kit::NodePtr>& out) {
    RefBlockMeta meta;
    for (const QString& k : RefBlockMeta::keys())
        if (const auto it = b.attrs.find(k.toStdString()); it != b.attrs.end() && it->value().is_string())
            meta.fields.emplace_back(k, json::toQString(it->value().get_string()));
    kinds::pushParagraph(out, b.id, kinds::plainWithSpans(b.text()), meta.metadata());
}

// "[[Title#^block?preview=full]]" ("![[" to embed); without a title the preview text as a paragraph.
void markdown(const BlockParts& b, MarkdownOut& out) {
    const QString title = doc::textMember(b.attrs, "target_title");
    if (title.isEmpty()) {
        out.paragraphLike(doc::block::refBlock, b.text(), b.attrs);
        return;
    }
    QString s = doc::textMember(b.attrs, "ref_mode") == QLatin1String("embed") ? QStringLiteral("![[") : QStringLiteral("[[");
    s += title;
    if (const QString id = doc::textMember(b.attrs, "target_block_id"); !id.isEmpty()) s += QStringLiteral("#^") + id;
    if (const QString p = doc::textMember(b.attrs, "ref_preview"); !p.isEmpty() && p != QLatin1String("snippet"))
        s += QStringLiteral("?preview=") + p;
    out.line(s + QStringLiteral("]]"));
    out.blank();
}

void clean(const BlockParts& b, DraftCleanup& draft, std::vector<json::Object>& out) {
    const auto t = kinds::cleanText(b, draft, {.zeroWidthWhenEmpty = true});
    if (!t) return;
    json::Object a;
    for (const QString& k : RefBlockMeta::keys())
        if (const auto it = b.attrs.find(k.toStdString()); it != b.attrs.end() && it->value().is_string())
            a[k.toStdString()] = it->value();
    out.push_back(doc::textBlock(b.id, b.type, *t, std::move(a)));
}

}  // namespace

const BlockKind& refBlockKind() {
    static const BlockKind kind{.type = doc::block::refBlock,
                                .claims = kinds::claimsMarked<RefBlockMeta>,
                                .writeParagraph = write,
                                .read = read,
                                .clean = clean,
                                .markdown = markdown,
                                .plainText = kinds::textWords,
                                .takes = kinds::hasText};
    return kind;
}

}  // namespace skerrow::rich
