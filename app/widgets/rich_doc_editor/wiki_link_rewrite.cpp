#include "widgets/rich_doc_editor/wiki_link_rewrite.h"

#include "core/editor/blocks/note_header_footer.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <algorithm>

namespace skerrow::rich {

namespace {

bool isWiki(const kit::Attribution& a) { return a.kind() == kit::AttributionKind::wikiLink; }

struct Occurrence {
    int start;  // old offsets
    int endExcl;
    int shiftBefore;  // length change of the occurrences before it
};

// Where an old offset lands in the new text; isEnd: the last character of a span.
int mapOffset(int pos, bool isEnd, const std::vector<Occurrence>& occ, int newLen) {
    int shift = 0;
    for (const Occurrence& o : occ) {
        if (pos < o.start) return pos + shift;
        const int delta = newLen - (o.endExcl - o.start);
        if (pos < o.endExcl) {
            const int newStart = o.start + o.shiftBefore;
            if (isEnd && pos == o.endExcl - 1) return newStart + newLen - 1;
            return newStart + std::min(pos - o.start, newLen - 1);
        }
        shift = o.shiftBefore + delta;
    }
    return pos + shift;
}

kit::NodePtr withBlockType(const kit::NodePtr& node, const kit::AttributedText& text) {
    kit::NodePtr out = RichDocEditor::cloneTextNodeWithText(node, text);
    const auto named = [](const QString& id) { return QVariant::fromValue(kit::Attribution::named(id)); };
    switch (node->kind()) {
        case kit::NodeKind::paragraph:
            if (!out->metadata().contains(kit::meta::blockType))
                out = out->withMetadataValue(kit::meta::blockType, named(kit::blocktype::paragraph));
            break;
        case kit::NodeKind::task:
            out = out->withMetadataValue(kit::meta::blockType, named(kit::blocktype::task));
            break;
        case kit::NodeKind::listItem:
            out = out->withMetadataValue(kit::meta::blockType, named(kit::blocktype::listItem));
            break;
        default:
            break;
    }
    return out;
}

bool isTextBlock(const kit::Node& n) {
    return n.hasText() && (n.kind() == kit::NodeKind::paragraph || n.kind() == kit::NodeKind::listItem ||
                           n.kind() == kit::NodeKind::task);
}

}  // namespace

std::optional<kit::AttributedText> rewriteWikiLinkTargets(const kit::AttributedText& text, const QString& oldTitle,
                                                          const QString& newTitle) {
    if (text.isEmpty() || oldTitle.isEmpty()) return std::nullopt;
    const QString oldKey = oldTitle.toLower();
    const QString prefix = oldKey + QLatin1Char('#');
    std::vector<kit::Span> links;
    for (const kit::Span& s : text.spans()) {
        if (!isWiki(s.attribution)) continue;
        const QString target = s.attribution.payload().toLower();
        if (target == oldKey || target.startsWith(prefix)) links.push_back(s);
    }
    if (links.empty()) return std::nullopt;
    kit::AttributedText t = text;
    std::vector<kit::Span> shown;  // links that show the title itself
    for (const kit::Span& s : links) {
        if (text.text().mid(s.start, s.end - s.start + 1).toLower() == oldKey) {
            shown.push_back(s);
            continue;
        }
        // An alias or a section link: only the target changes.
        t.removeAttribution(s.attribution, s.start, s.end);
        t.addAttribution(kit::Attribution::wikiLink(newTitle + s.attribution.payload().mid(oldTitle.size())), s.start,
                         s.end);
    }
    if (shown.empty()) return t;
    std::sort(shown.begin(), shown.end(), [](const kit::Span& a, const kit::Span& b) { return a.start < b.start; });
    std::vector<Occurrence> occ;
    QString out;
    int from = 0, shift = 0;
    const int newLen = int(newTitle.size());
    for (const kit::Span& s : shown) {
        out += t.text().mid(from, s.start - from);
        out += newTitle;
        occ.push_back({s.start, s.end + 1, shift});
        shift += newLen - (s.end + 1 - s.start);
        from = s.end + 1;
    }
    out += t.text().mid(from);
    kit::AttributedText result(out);
    if (newLen > 0) {
        for (const kit::Span& s : t.spans()) {
            const int a = mapOffset(s.start, false, occ, newLen);
            const int b = mapOffset(s.end, true, occ, newLen);
            if (a > b || a < 0 || b >= result.length()) continue;
            kit::Attribution attr = s.attribution;
            if (isWiki(attr) && attr.payload().toLower() == oldKey) attr = kit::Attribution::wikiLink(newTitle);
            result.addAttribution(attr, a, b);
        }
    }
    for (const auto& [offset, p] : t.placeholders()) {
        const int at = mapOffset(offset, false, occ, std::max(newLen, 1));
        if (at >= 0 && at < result.length() && result.text().at(at) == kit::kPlaceholderChar)
            result.setPlaceholder(at, p);
    }
    return result;
}

bool updateWikiLinkTargets(RichDocEditor& editor, const QString& oldTitle, const QString& newTitle) {
    if (oldTitle == newTitle) return false;
    kit::Editor& ed = editor.kitEditor();
    bool changed = false;
    for (const kit::NodePtr& n : editor.bodyNodes()) {
        if (!n->hasText() || n->text()->isEmpty()) continue;
        const std::optional<kit::AttributedText> rewritten = rewriteWikiLinkTargets(*n->text(), oldTitle, newTitle);
        if (!rewritten) continue;
        const kit::NodePtr next = isTextBlock(*n) ? withBlockType(n, *rewritten) : kit::withText(n, *rewritten);
        // Outside the undo history: the rename is not the user's edit of this note.
        ed.execute(kit::ReplaceNodeRequest{next}, kit::HistoryMode::skip);
        changed = true;
    }
    editor.emitDraftNowFromDoc(QStringLiteral("updateWikiLinkTargets"));
    return changed;
}

bool addWikiLinkToText(RichDocEditor& editor, const QString& text, int occurrence, const QString& target) {
    if (text.isEmpty()) return false;
    const QString needle = text.toLower();
    int count = 0;
    for (const kit::NodePtr& n : editor.bodyNodes()) {
        if (!isTextBlock(*n)) continue;
        const kit::AttributedText& t = *n->text();
        const QString hay = t.text().toLower();
        for (int hit = hay.indexOf(needle); hit >= 0; hit = hay.indexOf(needle, hit + int(needle.size()))) {
            const int last = hit + int(needle.size()) - 1;
            if (t.carries(isWiki, hit, last)) continue;
            if (count++ != occurrence) continue;
            kit::AttributedText linked = t;
            if (!linked.addAttribution(kit::Attribution::wikiLink(target), hit, last)) return false;
            editor.kitEditor().execute(kit::ReplaceNodeRequest{RichDocEditor::cloneTextNodeWithText(n, linked)});
            editor.emitDraftNowFromDoc(QStringLiteral("addWikiLinkToText"));
            return true;
        }
    }
    return false;
}

MentionText mentionTextOf(RichDocEditor& editor) {
    MentionText out;
    bool first = true;
    for (const kit::NodePtr& n : editor.bodyNodes()) {
        if (!isTextBlock(*n)) continue;
        if (!first) out.text += QLatin1Char('\n');
        first = false;
        const kit::AttributedText& t = *n->text();
        const qsizetype base = out.text.size();
        out.text += t.text();
        for (const kit::Span& span : t.spans())
            if (isWiki(span.attribution)) {
                out.links.emplace_back(base + span.start, base + span.end + 1);
                out.targets.insert(span.attribution.payload().trimmed().toLower());
            }
    }
    return out;
}

bool linkTextRange(RichDocEditor& editor, qsizetype start, qsizetype end, const QString& expected,
                   const QString& target) {
    if (start < 0 || end <= start || target.isEmpty()) return false;
    qsizetype base = 0;
    bool first = true;
    for (const kit::NodePtr& n : editor.bodyNodes()) {
        if (!isTextBlock(*n)) continue;
        if (!first) ++base;  // the line break between blocks
        first = false;
        const kit::AttributedText& t = *n->text();
        if (start >= base + t.length()) {
            base += t.length();
            continue;
        }
        const int a = int(start - base), last = int(end - base) - 1;
        if (a < 0 || last >= t.length()) return false;  // across blocks
        if (t.text().mid(a, last - a + 1).compare(expected, Qt::CaseInsensitive) != 0) return false;
        if (t.carries(isWiki, a, last)) return false;
        kit::AttributedText linked = t;
        if (!linked.addAttribution(kit::Attribution::wikiLink(target), a, last)) return false;
        editor.kitEditor().execute(kit::ReplaceNodeRequest{RichDocEditor::cloneTextNodeWithText(n, linked)});
        editor.emitDraftNowFromDoc(QStringLiteral("linkTextRange"));
        return true;
    }
    return false;
}

}  // namespace skerrow::rich
