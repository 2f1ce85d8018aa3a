#include "core/editor/blocks/draft_reader.h"

#include "core/editor/blocks/block_kind.h"
#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/kept_block_node.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "markdown/agent_dialect.h"
#include "markdown/inline_markdown.h"
#include "markdown/markdown_reader.h"

namespace skerrow::rich {

using doc::FormatSpan;
using doc::FormatText;

namespace {

// A stored link is drawn (and so opened) only to an address that runs nothing: the ones
// outside clients may send, files the note's own pastes link to, and addresses without a
// scheme. "javascript:", "data:" and the like keep their text without the link.
bool drawableLinkAddress(const QString& url) {
    if (markdown::isAllowedLinkAddress(url)) return true;
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    const qsizetype slash = url.indexOf(QLatin1Char('/'));
    if (colon < 0 || (slash >= 0 && slash < colon)) return true;  // no scheme
    return url.trimmed().startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

std::optional<kit::Attribution> attributionOf(const FormatSpan& s, bool reduced) {
    if (s.kind == doc::span::bold) return kit::Attribution::named(kit::attr::bold);
    if (s.kind == doc::span::italic) return kit::Attribution::named(kit::attr::italics);
    if (s.kind == doc::span::underline) return kit::Attribution::named(kit::attr::underline);
    if (s.kind == doc::span::strike) return kit::Attribution::named(kit::attr::strikethrough);
    if (s.kind == doc::span::superscript) return kit::Attribution::named(kit::attr::superscript);
    if (s.kind == doc::span::subscript) return kit::Attribution::named(kit::attr::subscript);
    if (s.kind == doc::span::mathInline) return kit::Attribution::named(noteattr::mathInline);
    if (s.kind == doc::span::link) {
        const QString url = s.dataText("url");
        if (url.isEmpty() || !drawableLinkAddress(url)) return std::nullopt;
        return kit::Attribution::link(url);
    }
    if (s.kind == doc::span::wiki) {
        const QString target = s.dataText("target");
        if (target.isEmpty()) return std::nullopt;
        return kit::Attribution::wikiLink(target);
    }
    if (reduced) return std::nullopt;
    if (s.kind == doc::span::code) return kit::Attribution::named(kit::attr::inlineCode);
    if (s.kind == doc::span::mathInlineNew) {
        const QString latex = s.dataText("latex");
        if (latex.isEmpty()) return std::nullopt;
        return kit::Attribution::mathInline(latex);
    }
    if (s.kind == doc::span::highlight || s.kind == doc::span::textColor) {
        const QString colour = s.dataText("color");
        if (colour.isEmpty()) return std::nullopt;
        return s.kind == doc::span::highlight ? kit::Attribution::highlight(colour)
                                              : kit::Attribution::textColor(colour);
    }
    if (s.kind == doc::span::fontSize) {
        const auto it = s.data.find("scale");
        if (it == s.data.end()) return std::nullopt;
        const auto scale = json::numberValue(it->value());
        if (!scale) return std::nullopt;
        return kit::Attribution::fontSize(*scale);
    }
    return std::nullopt;
}

void applySpans(kit::AttributedText& t, const std::vector<FormatSpan>& spans, bool reduced) {
    const int length = t.length();
    if (length < 1) return;
    for (const FormatSpan& s : doc::clampSpans(spans, length)) {
        if (s.kind == doc::span::mathInlineNew && t.placeholders().count(s.start)) continue;
        if (const auto a = attributionOf(s, reduced)) t.addAttribution(*a, s.start, s.end);
    }
}

// The nodes of one stored block, by its kind; a block no kind reads gives a kept node.
void nodesOfBlock(const json::Object& b, DocumentSideTables& side, std::vector<kit::NodePtr>& out) {
    blocks::readerOf(b).read(BlockParts(b), side, out);
}

}  // namespace

kit::AttributedText attributedTextFromFormat(const FormatText& text) {
    kit::AttributedText t(text.text);
    if (text.text.contains(doc::kObjectChar)) {
        for (const FormatSpan& s : text.spans) {
            if (s.kind != doc::span::mathInlineNew || s.start < 0 || s.start >= text.text.size()) continue;
            if (text.text[s.start] != doc::kObjectChar) continue;
            const QString latex = s.dataText("latex");
            if (!latex.isEmpty()) t.setPlaceholder(s.start, kit::Placeholder{kMathPlaceholderKind, latex});
        }
    }
    applySpans(t, text.spans, false);
    return t;
}

void applyReducedSpans(kit::AttributedText& text, const std::vector<FormatSpan>& spans) {
    applySpans(text, spans, true);
}

void applyCommonSpans(kit::AttributedText& text, const std::vector<FormatSpan>& spans) {
    applySpans(text, spans, false);
}

kit::AttributedText buildCodeBlockText(const QString& code) {
    kit::AttributedText t(code.isEmpty() ? QString(doc::kZeroWidthSpace) : code);
    t.addAttribution(kit::Attribution::named(noteattr::codeBlock), 0, std::max(0, t.length() - 1));
    return t;
}

kit::AttributedText toDisplayWithStyling(const QString& markdownLine) {
    FormatText f = markdown::parseInlineMarkdown(markdownLine);
    f.spans = doc::canonicalSpans(f, true);
    return attributedTextFromFormat(f);
}

std::vector<kit::NodePtr> nodesFromBlocks(const std::vector<json::Object>& blocks, DocumentSideTables& side) {
    side.unstoredTableCells = 0;
    std::vector<kit::NodePtr> out;
    out.reserve(blocks.size());
    for (const json::Object& b : blocks) nodesOfBlock(b, side, out);
    return out;
}

std::vector<kit::NodePtr> nodesFromBlocks(const markdown::PackedBlocks& blocks, DocumentSideTables& side) {
    side.unstoredTableCells = 0;
    std::vector<kit::NodePtr> out;
    out.reserve(blocks.size());
    for (const json::Object& b : blocks) nodesOfBlock(b, side, out);
    return out;
}

std::optional<std::vector<json::Object>> readDraftBlocks(const json::Object& draft, doc::NodeIdSource& ids) {
    DraftCleanup cleanup{ids, doc::keepsDollarFormulas(draft)};
    auto clean = [&cleanup](const QString& id, const json::Object& block, std::vector<json::Object>& out) {
        const BlockParts parts(block, id);
        // A block no kind takes (a newer client's type, a form its kind does not read) is kept
        // as stored, never left out: the next save would drop it.
        const std::size_t before = out.size();
        const BlockKind& kind = blocks::readerOf(block);
        kind.clean(parts, cleanup, out);
        if (out.size() == before && &kind != &keptBlockKind()) keptBlockKind().clean(parts, cleanup, out);
        return !cleanup.stop;
    };
    // The reader's tables made canonical too: they store only the cells a row writes.
    return doc::readDraftBlocks(draft, clean, [&ids, &clean](const QString& md) {
        std::vector<json::Object> out;
        for (json::Object block : markdown::readMarkdown(md, ids)) {
            if (doc::blockType(block) != doc::block::table) out.push_back(std::move(block));
            else if (!clean(doc::blockId(block), block, out)) break;
        }
        return out;
    });
}

std::optional<std::vector<kit::NodePtr>> nodesFromDraft(const json::Object& draft, doc::NodeIdSource& ids,
                                                        DocumentSideTables& side, bool clearReminders) {
    if (clearReminders) side.clearTaskReminders();
    auto blocks = readDraftBlocks(draft, ids);
    if (!blocks) return std::nullopt;
    std::vector<kit::NodePtr> nodes = nodesFromBlocks(*blocks, side);
    if (nodes.empty()) return std::nullopt;
    return nodes;
}

std::optional<std::vector<kit::NodePtr>> nodesFromDraftJson(const QString& text, doc::NodeIdSource& ids,
                                                            DocumentSideTables& side, bool clearReminders) {
    if (clearReminders) side.clearTaskReminders();
    boost::system::error_code ec;
    const QByteArray utf8 = text.toUtf8();
    json::Value v = boost::json::parse(boost::json::string_view(utf8.constData(), std::size_t(utf8.size())), ec);
    if (ec || !v.is_object()) return std::nullopt;
    return nodesFromDraft(v.get_object(), ids, side, false);
}

std::vector<kit::NodePtr> nodesFromMarkdown(const QString& markdown, doc::NodeIdSource& ids, DocumentSideTables& side) {
    return nodesFromBlocks(markdown::readMarkdown(markdown, ids), side);
}

}  // namespace skerrow::rich
