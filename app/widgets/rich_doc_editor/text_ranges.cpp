#include "widgets/rich_doc_editor/text_ranges.h"

#include <algorithm>

namespace skerrow::rich {

std::vector<kit::NodePtr> nodesInSelection(const kit::Document& document, const kit::DocumentSelection& selection) {
    std::vector<kit::NodePtr> out;
    const kit::SelectionRange r = document.ordered(selection);
    const int from = document.indexOf(r.start.nodeId), to = document.indexOf(r.end.nodeId);
    if (from < 0 || to < 0) return out;
    for (int i = from; i <= to; ++i) out.push_back(document.nodeAt(i));
    return out;
}

kit::AttributedText replaceRangeDroppingOverlaps(const kit::AttributedText& old, int start, int endExclusive,
                                                 const QString& inserted) {
    const QString text = old.text();
    start = std::clamp(start, 0, int(text.size()));
    endExclusive = std::clamp(endExclusive, start, int(text.size()));
    const QString next = text.left(start) + inserted + text.mid(endExclusive);
    const int delta = int(inserted.size()) - (endExclusive - start);
    std::vector<kit::Span> spans;
    for (const kit::Span& s : old.spans()) {
        if (s.end < start)
            spans.push_back(s);
        else if (s.start >= endExclusive)
            spans.push_back({s.attribution, s.start + delta, s.end + delta});
    }
    kit::AttributedText out(next);
    for (const kit::Span& s : spans) out.addAttribution(s.attribution, s.start, s.end);
    for (const auto& [offset, p] : old.placeholders()) {
        if (offset < start) out.setPlaceholder(offset, p);
        else if (offset >= endExclusive) out.setPlaceholder(offset + delta, p);
    }
    return out;
}

}  // namespace skerrow::rich
