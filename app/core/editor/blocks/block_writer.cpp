#include "core/editor/blocks/block_writer.h"

#include "core/editor/blocks/block_kind.h"
#include "core/editor/blocks/note_header_footer.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "models/document/draft_document.h"

#include <cmath>

namespace skerrow::rich {

using doc::FormatSpan;
using doc::FormatText;

namespace {

// The span kind of an attribution, or empty for attributions that are not stored.
QString spanKindOf(const kit::Attribution& a) {
    switch (a.kind()) {
    case kit::AttributionKind::named:
        if (a.id() == kit::attr::bold) return doc::span::bold;
        if (a.id() == kit::attr::italics) return doc::span::italic;
        if (a.id() == kit::attr::underline) return doc::span::underline;
        if (a.id() == kit::attr::strikethrough) return doc::span::strike;
        if (a.id() == kit::attr::superscript) return doc::span::superscript;
        if (a.id() == kit::attr::subscript) return doc::span::subscript;
        if (a.id() == kit::attr::inlineCode) return doc::span::code;
        if (a.id() == noteattr::mathInline) return doc::span::mathInline;
        return {};
    case kit::AttributionKind::link: return doc::span::link;
    case kit::AttributionKind::wikiLink: return doc::span::wiki;
    case kit::AttributionKind::highlight: return doc::span::highlight;
    case kit::AttributionKind::textColor: return doc::span::textColor;
    case kit::AttributionKind::fontSize: return doc::span::fontSize;
    case kit::AttributionKind::mathInline: return doc::span::mathInlineNew;
    default: return {};
    }
}

json::Object dataOf(const kit::Attribution& a) {
    json::Object d;
    switch (a.kind()) {
    case kit::AttributionKind::link: d["url"] = json::str(a.payload()); break;
    case kit::AttributionKind::wikiLink: d["target"] = json::str(a.payload()); break;
    case kit::AttributionKind::highlight:
    case kit::AttributionKind::textColor: d["color"] = json::str(a.payload()); break;
    case kit::AttributionKind::fontSize:
        if (std::isfinite(a.scale())) d["scale"] = a.scale();
        break;
    case kit::AttributionKind::mathInline: d["latex"] = json::str(a.payload()); break;
    default: break;
    }
    return d;
}

// Spans of every stored kind, in the given kind order, each kind in text order.
std::vector<FormatSpan> gather(const kit::AttributedText& text, bool visibleOrder) {
    std::vector<std::pair<int, FormatSpan>> ranked;
    for (const kit::Span& s : text.spans()) {
        const QString kind = spanKindOf(s.attribution);
        if (kind.isEmpty()) continue;
        if (s.attribution.kind() == kit::AttributionKind::fontSize && !std::isfinite(s.attribution.scale())) continue;
        FormatSpan f{kind, s.start, s.end, dataOf(s.attribution), true};
        const int rank = (visibleOrder ? doc::visibleKindRank(kind) : doc::cleanedKindRank(kind)) * 2;
        ranked.emplace_back(rank, std::move(f));
    }
    for (const auto& [offset, placeholder] : text.placeholders()) {
        if (placeholder.kind != kMathPlaceholderKind) continue;
        FormatSpan f{doc::span::mathInlineNew, offset, offset, {}, false};
        f.data["latex"] = json::str(placeholder.payload);
        ranked.emplace_back(doc::visibleKindRank(doc::span::mathInlineNew) * 2 + 1, std::move(f));
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<FormatSpan> out;
    out.reserve(ranked.size());
    for (auto& r : ranked) out.push_back(std::move(r.second));
    return out;
}

bool carriesNamed(const kit::AttributedText& t, const QString& id) {
    return t.length() > 0 && t.carries([&id](const kit::Attribution& a) { return a.isNamed(id); });
}

}  // namespace

std::optional<int> detectHeadingLevel(const kit::AttributedText& text) {
    if (text.isEmpty()) return std::nullopt;
    for (int level = 1; level <= 6; ++level)
        if (carriesNamed(text, noteattr::headingBody(level))) return level;
    return std::nullopt;
}

FormatText paragraphVisibleText(const kit::AttributedText& text) {
    const int n = text.length();
    if (n == 0) return {};
    std::vector<char> hidden(std::size_t(n), 0);
    for (const kit::Span& s : text.spans())
        if (isHiddenAttribution(s.attribution))
            for (int i = std::max(0, s.start); i <= std::min(s.end, n - 1); ++i) hidden[std::size_t(i)] = 1;
    std::vector<int> pos(std::size_t(n), -1);
    FormatText out;
    out.text.reserve(n);
    for (int i = 0; i < n; ++i) {
        if (hidden[std::size_t(i)]) continue;
        pos[std::size_t(i)] = int(out.text.size());
        out.text += text.text()[i];
    }
    if (out.text.isEmpty()) return {};
    for (FormatSpan& s : gather(text, true)) {
        int a = std::clamp(s.start, 0, n - 1), b = std::clamp(s.end, 0, n - 1);
        while (a <= b && pos[std::size_t(a)] < 0) ++a;
        while (b >= a && pos[std::size_t(b)] < 0) --b;
        if (a > b) continue;
        s.start = pos[std::size_t(a)];
        s.end = pos[std::size_t(b)];
        out.spans.push_back(std::move(s));
    }
    return out;
}

FormatText cleanedText(const kit::AttributedText& text) {
    if (text.isEmpty()) return {};
    FormatText t{text.text(), gather(text, false)};
    return doc::withoutStyleSentinels(t);
}

std::optional<json::Object> serializeNodeToBlock(const kit::Node& node, const DocumentSideTables& side) {
    if (isNoteHeaderOrFooter(node)) return std::nullopt;
    if (node.kind() == kit::NodeKind::paragraph) {
        const ParagraphView view(static_cast<const kit::TextNode&>(node));
        for (const BlockKind* kind : blocks::all())
            if (kind->claims && kind->claims(view)) return kind->writeParagraph(view, side);
        return std::nullopt;
    }
    const BlockKind* kind = blocks::kindOf(node);
    if (!kind || !kind->writeNode) return std::nullopt;
    return kind->writeNode(node, side);
}

}  // namespace skerrow::rich
