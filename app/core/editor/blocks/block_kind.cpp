#include "core/editor/blocks/block_kind.h"

#include "core/editor/blocks/block_keys.h"
#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/json_variant.h"
#include "core/editor/blocks/kept_block_node.h"
#include "core/editor/blocks/note_header_footer.h"
#include "markdown/inline_markdown.h"
#include "markdown/markdown_reader.h"
#include "models/document/draft_document.h"
#include "utils/errors.h"

#include <QHash>
#include <unordered_map>
#include <unordered_set>

namespace skerrow::rich {

namespace {
const json::Object& emptyObject() {
    static const json::Object none;
    return none;
}
const json::Object& member(const json::Object& block, std::string_view k) {
    const json::Object* o = doc::objectMember(block, k);
    return o ? *o : emptyObject();
}
}  // namespace

BlockParts::BlockParts(const json::Object& b)
    : block(b),
      id(doc::blockId(b)),
      type(doc::blockType(b)),
      content(member(b, "content")),
      attrs(member(b, "attrs")) {}

BlockParts::BlockParts(const json::Object& b, QString blockId)
    : block(b),
      id(std::move(blockId)),
      type(doc::blockType(b)),
      content(member(b, "content")),
      attrs(member(b, "attrs")) {}

doc::FormatText BlockParts::text() const { return doc::textFromJson(&content); }

ParagraphView::ParagraphView(const kit::TextNode& n)
    : node(n), text(n.attributedText()), visible(paragraphVisibleText(n.attributedText())), bare(n.attributedText().plainText()) {}

bool ParagraphView::carries(const QString& id) const {
    return text.length() > 0 && text.carries([&id](const kit::Attribution& a) { return a.isNamed(id); });
}

// ---- Markdown lines ----

void MarkdownOut::line(const QString& s) {
    // A line that reads as a table's separator would make the line before it a table
    // header; one blank line between them keeps both what they are.
    if (!tableRows_ && s.contains(QLatin1Char('|')) && lastLine().contains(QLatin1Char('|')) && markdown::isTableSeparatorLine(s)) blank();
    out_ += s;
    out_ += QLatin1Char('\n');
}

QStringView MarkdownOut::lastLine() const {
    if (!out_.endsWith(QLatin1Char('\n'))) return {};
    const qsizetype start = out_.lastIndexOf(QLatin1Char('\n'), out_.size() - 2) + 1;
    return QStringView(out_).mid(start, out_.size() - 1 - start);
}

void MarkdownOut::beginBlock(bool quoteFollows) {
    if (quoteFollows) return;
    const QStringView last = lastLine();
    qsizetype i = 0;
    while (i < last.size() && (last[i].isSpace() || last[i] == doc::kZeroWidthSpace)) ++i;
    if (i < last.size() && last[i] == QLatin1Char('>')) blank();
}

// After another blank line it would read back as an empty paragraph.
void MarkdownOut::separator() {
    if (!out_.isEmpty() && !out_.endsWith(QLatin1String("\n\n"))) blank();
}

void MarkdownOut::fenced(const QString& info, const QString& body) {
    const QString fence = markdown::fenceFor(body);
    line(fence + info);
    // Every line of the body is written whole: a body that ends with a line feed keeps its
    // last, empty line, which the reader gives back.
    if (!body.isEmpty()) line(body);
    line(fence);
}

void MarkdownOut::paragraphLike(const QString& type, const doc::FormatText& text, const json::Object& attrs) {
    const QString zw(doc::kZeroWidthSpace);
    const bool heading = type == doc::block::heading, quote = type == doc::block::blockquote;
    if (!quote && !heading && (text.text.isEmpty() || text.text == zw) && !text.text.contains(doc::kObjectChar)) {
        line(zw);
        return;
    }
    // A heading's text follows its marks, where no line form applies: it is not normalised.
    QString s = markdown::encodeInlineMarkdown(text);
    if (!heading) s = markdown::toMarkdownLine(s);
    // A text that is written as nothing or blanks (style marks, spaces) reads back as an
    // empty paragraph, so it is written as one.
    if (s.trimmed().isEmpty() && !heading && !quote) {
        line(zw);
        return;
    }
    if (heading) {
        const auto level = attrs.contains("level") ? json::integerValue(attrs.at("level")) : std::nullopt;
        const int n = int(std::clamp<std::int64_t>(level.value_or(1), 1, 6));
        // Always the level's marks, also before a text that starts with "#" itself ("# C#
        // tips"): the reader takes the first run of marks only.
        qsizetype lead = 0;
        while (lead < s.size() && s[lead].isSpace() && s[lead] != QLatin1Char('\n')) ++lead;
        line(QString(n, QLatin1Char('#')) + QLatin1Char(' ') + s.mid(lead));
    } else if (quote) {
        for (const QString& l : s.split(QLatin1Char('\n'))) line(QStringLiteral("> ") + l);
    } else {
        line(s);
    }
}

// ---- plain text and hashing ----

QString plainTextOfFormat(const doc::FormatText& text) {
    QHash<int, QString> formulas;
    if (text.text.contains(doc::kObjectChar))
        for (const doc::FormatSpan& s : text.spans)
            if (s.kind == doc::span::mathInlineNew && s.start == s.end) formulas.insert(s.start, s.dataText("latex"));
    QString out;
    out.reserve(text.text.size());
    for (qsizetype i = 0; i < text.text.size(); ++i) {
        const QChar c = text.text[i];
        if (c == doc::kZeroWidthSpace || doc::isStyleSentinel(c)) continue;
        if (c == doc::kObjectChar) {
            out += formulas.value(int(i));
            continue;
        }
        out += c;
    }
    return out;
}

namespace hashing {

quint64 mix(quint64 h, quint64 v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

quint64 mixText(quint64 h, const QString& s) { return mix(h, qHash(s)); }

quint64 mixVariant(quint64 h, const QVariant& v) {
    if (!v.isValid() || v.isNull()) return mix(h, 0x51);
    // A stored value (a board's whole JSON) is hashed where it stands, from its bytes: no copy of
    // it, nor of its text at two bytes a character.
    if (v.metaType() == QMetaType::fromType<json::Value>())
        return mix(h, qHash(json::writeUtf8(*static_cast<const json::Value*>(v.constData()))));
    if (auto j = jsonFromVariant(v)) return mix(h, qHash(json::writeUtf8(*j)));
    if (v.canConvert<kit::Attribution>()) return mix(h, v.value<kit::Attribution>().hash());
    return mixText(h, v.toString());
}

quint64 spansHash(const kit::AttributedText& text) {
    if (text.isEmpty()) return 0;
    quint64 h = 0;
    for (const kit::Span& s : text.spans()) {
        h = mix(h, quint64(s.start));
        h = mix(h, quint64(s.end));
        h = mix(h, s.attribution.hash());
    }
    return h;
}

}  // namespace hashing

// ---- look-ups over the registry ----

namespace blocks {

const BlockKind* kindNamed(QStringView type) {
    static const QHash<QString, const BlockKind*> byType = [] {
        QHash<QString, const BlockKind*> m;
        for (const BlockKind* k : all()) m.insert(k->type, k);
        return m;
    }();
    return byType.value(type.toString(), nullptr);
}

const BlockKind* kindOf(const json::Object& block) {
    const auto it = block.find("type");
    if (it == block.end() || !it->value().is_string()) return nullptr;
    return kindNamed(json::toQString(it->value().get_string()));
}

const BlockKind* kindOfNonParagraph(const kit::Node& node) {
    if (node.kind() == kit::NodeKind::block) {
        const QString name = static_cast<const kit::BlockNode&>(node).blockName();
        if (name == QVKeptBlockNode::kBlockName) return &keptBlockKind();
        return kindNamed(name);
    }
    for (const BlockKind* k : all())
        if (k->nodeKind == node.kind() && k->writeNode) return k;
    return nullptr;
}

const BlockKind* kindOf(const kit::Node& node) {
    if (isNoteHeaderOrFooter(node)) return nullptr;
    if (node.kind() != kit::NodeKind::paragraph) return kindOfNonParagraph(node);
    const ParagraphView view(static_cast<const kit::TextNode&>(node));
    for (const BlockKind* k : all())
        if (k->claims && k->claims(view)) return k;
    return nullptr;
}

const std::vector<QString>& paragraphFingerprintKeys() {
    static const std::vector<QString> keys = [] {
        std::vector<QString> k = {kit::meta::blockType, key::qvBlockType};
        for (const BlockKind* kind : all())
            for (const QString& own : kind->fingerprintKeys)
                if (std::find(k.begin(), k.end(), own) == k.end()) k.push_back(own);
        return k;
    }();
    return keys;
}

QString plainTextOf(const json::Object& block) {
    const BlockKind& kind = readerOf(block);
    if (!kind.plainText) return {};
    return kind.plainText(BlockParts(block));
}

QString writeMarkdown(const std::vector<json::Object>& blocks) {
    MarkdownOut out;
    for (const json::Object& b : blocks) {
        out.beginBlock(doc::blockType(b) == doc::block::blockquote);
        const BlockKind& kind = readerOf(b);
        if (kind.markdown) kind.markdown(BlockParts(b), out);
        else out.blank();
    }
    return out.take();
}

}  // namespace blocks

}  // namespace skerrow::rich
