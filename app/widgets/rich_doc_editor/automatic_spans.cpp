#include "widgets/rich_doc_editor/automatic_spans.h"

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QRegularExpression>
#include <algorithm>

namespace skerrow::rich {

namespace autospans {

namespace {

std::optional<kit::Attribution> linkAt(const kit::AttributedText& text, int index) {
    if (index < 0 || index >= text.length()) return std::nullopt;
    for (const kit::Attribution& a : text.attributionsAt(index))
        if (a.kind() == kit::AttributionKind::link) return a;
    return std::nullopt;
}

bool holdsLegacyMath(const kit::AttributedText& text, int index) {
    return index >= 0 && index < text.length() &&
           text.hasAttributionAt(index, kit::Attribution::named(noteattr::mathInline));
}

// One complete link written in the text: [start, end) the whole syntax, [shownStart,
// shownEnd) the text it shows.
struct LinkSyntax {
    int start = 0, end = 0, shownStart = 0, shownEnd = 0;
    QString target;
    bool wiki = true;
};

// Text whose syntax stays as written: code, formulas and what is a link already.
bool keepsSyntax(const kit::Attribution& a) {
    switch (a.kind()) {
    case kit::AttributionKind::link:
    case kit::AttributionKind::wikiLink:
    case kit::AttributionKind::wikiSyntax:
    case kit::AttributionKind::mathInline: return true;
    case kit::AttributionKind::named:
        return a.id() == kit::attr::inlineCode || a.id() == noteattr::inlineCodeMarker || a.id() == noteattr::mathInline;
    default: return false;
    }
}

// The link syntax of the text left to right, as the Markdown reader takes it: the earlier of
// two overlapping matches, a wiki link on a tie.
std::vector<LinkSyntax> linkSyntaxIn(const QString& t) {
    static const QRegularExpression wikiRe(QStringLiteral(R"(\[\[([^\]\n]+?)\]\])"));
    static const QRegularExpression webRe(QStringLiteral(R"(\[([^\]\n]+)\]\(([^)\n]+)\))"));
    std::vector<LinkSyntax> all;
    auto collect = [&](const QRegularExpression& re, bool wiki) {
        for (auto it = re.globalMatch(t); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            LinkSyntax l;
            l.start = int(m.capturedStart());
            l.end = int(m.capturedEnd());
            l.wiki = wiki;
            l.shownStart = int(m.capturedStart(1));
            l.shownEnd = int(m.capturedEnd(1));
            if (wiki) {
                const QString inner = m.captured(1);
                const qsizetype bar = inner.indexOf(QLatin1Char('|'));
                l.target = (bar >= 0 ? inner.left(bar) : inner).trimmed();
                if (bar >= 0) l.shownStart += int(bar) + 1;
            } else {
                l.target = m.captured(2).trimmed();
            }
            all.push_back(std::move(l));
        }
    };
    collect(wikiRe, true);
    collect(webRe, false);
    std::stable_sort(all.begin(), all.end(), [](const LinkSyntax& a, const LinkSyntax& b) {
        return a.start != b.start ? a.start < b.start : (a.wiki && !b.wiki);
    });
    std::vector<LinkSyntax> out;
    int reached = 0;
    for (LinkSyntax& l : all) {
        if (l.start < reached) continue;
        reached = l.end;
        out.push_back(std::move(l));
    }
    return out;
}

}  // namespace

std::optional<TypedLinks> typedLinks(const kit::AttributedText& text, int caret) {
    const QString& t = text.text();
    if (!t.contains(QLatin1String("[["), Qt::CaseSensitive) && !t.contains(QLatin1String("]("))) return std::nullopt;
    std::vector<LinkSyntax> due;
    for (LinkSyntax& l : linkSyntaxIn(t)) {
        // An embed or a picture keeps its "!" form.
        if (l.start > 0 && t.at(l.start - 1) == QLatin1Char('!')) continue;
        if (l.target.isEmpty() || l.shownEnd <= l.shownStart) continue;
        if (l.start < caret && caret < l.end) continue;
        if (QStringView(t).mid(l.start, l.end - l.start).contains(kit::kPlaceholderChar)) continue;
        if (text.carries(keepsSyntax, l.start, l.end - 1)) continue;
        due.push_back(std::move(l));
    }
    if (due.empty()) return std::nullopt;
    TypedLinks out{text, caret};
    // From the last: the offsets of the earlier ones stay as found.
    for (auto it = due.rbegin(); it != due.rend(); ++it) {
        const LinkSyntax& l = *it;
        const int shown = l.shownEnd - l.shownStart;
        kit::AttributedText next = out.text;
        next.splice(l.shownEnd, l.end, QString());
        next.splice(l.start, l.shownStart, QString());
        const kit::Attribution link = l.wiki ? kit::Attribution::wikiLink(l.target) : kit::Attribution::link(l.target);
        if (!next.addAttribution(link, l.start, l.start + shown - 1)) continue;
        out.text = std::move(next);
        if (out.caret >= l.end) out.caret -= (l.end - l.start) - shown;
    }
    if (out.text == text) return std::nullopt;
    return out;
}

std::optional<kit::AttributedText> stickyWebLink(const kit::AttributedText& text, int caret) {
    const int a = caret;
    if (text.length() < 3 || a < 2 || a >= text.length()) return std::nullopt;
    const auto before = linkAt(text, a - 2), after = linkAt(text, a);
    if (!before || !after || *before != *after || linkAt(text, a - 1)) return std::nullopt;
    kit::AttributedText out = text;
    if (!out.addAttribution(*before, a - 1, a - 1)) return std::nullopt;
    return out;
}

std::optional<kit::AttributedText> stickyInlineMath(const kit::AttributedText& text, int caret) {
    const int a = caret, b = a - 1;
    if (text.isEmpty() || b < 0 || b >= text.length() || text.text().at(b).isSpace()) return std::nullopt;
    if (holdsLegacyMath(text, b)) return std::nullopt;
    if (!holdsLegacyMath(text, a - 2) && !holdsLegacyMath(text, a)) return std::nullopt;
    kit::AttributedText out = text;
    out.addAttribution(kit::Attribution::named(noteattr::mathInline), b, b);
    return out;
}

std::optional<kit::AttributedText> stickyHeadingBody(const kit::AttributedText& text, int level) {
    if (text.isEmpty() || level < 1 || level > 6) return std::nullopt;
    const kit::Attribution body = kit::Attribution::named(noteattr::headingBody(level));
    const auto spans = text.spansWhere([&](const kit::Attribution& x) { return x == body; });
    if (spans.size() == 1 && spans.front().start == 0 && spans.front().end == text.length() - 1) return std::nullopt;
    kit::AttributedText out = text;
    out.addAttribution(body, 0, text.length() - 1);
    return out;
}

std::optional<kit::AttributedText> repairedWikiLinks(const kit::AttributedText& text) {
    if (text.isEmpty()) return std::nullopt;
    struct Grown {
        kit::Span span;
        int newEnd;
    };
    std::vector<Grown> grown;
    for (const kit::Span& s : text.spansWhere([](const kit::Attribution& a) {
             return a.kind() == kit::AttributionKind::wikiLink;
         })) {
        const QString target = s.attribution.payload();
        const QString covered = text.text().mid(s.start, s.end - s.start + 1);
        if (!target.isEmpty() && covered.size() > target.size() && covered.startsWith(target))
            grown.push_back({s, s.start + int(target.size()) - 1});
    }
    if (grown.empty()) return std::nullopt;
    kit::AttributedText out = text;
    for (const Grown& g : grown) out.removeAttribution(g.span.attribution, g.newEnd + 1, g.span.end);
    return out;
}

}  // namespace autospans

namespace {
const QString kTag = QStringLiteral("AutoSpans");

bool takesTypingRules(const kit::Node& n) {
    return n.kind() == kit::NodeKind::paragraph || n.kind() == kit::NodeKind::listItem || n.kind() == kit::NodeKind::task;
}

// Blocks whose text is source of its own or stands for a block, not prose.
bool keepsSyntaxAsText(const kit::Node& n) {
    return CodeBlockMeta::marks(n) || MathBlockMeta::marks(n) || AssetBlockMeta::marks(n) || RuleMeta::marks(n) ||
           DiagramMeta::marks(n) || RefBlockMeta::marks(n) || CanvasMeta::marks(n) || InkCanvasMeta::marks(n) ||
           n.metadata().contains(key::embedTarget);
}

bool hasWikiLink(const kit::AttributedText& t) {
    return t.carries([](const kit::Attribution& a) { return a.kind() == kit::AttributionKind::wikiLink; });
}
}  // namespace

AutomaticSpans::AutomaticSpans(RichDocEditor& editor) : editor_(editor) {}

AutomaticSpans::~AutomaticSpans() {
    *alive_ = false;
    if (document_ && listener_) document_->removeListener(listener_);
}

void AutomaticSpans::attach() {
    kit::Document* now = &editor_.document();
    if (now == document_) return;
    // The old document is on its way out with its editor; its listener goes with it.
    document_ = now;
    listener_ = document_->addListener([this](const kit::DocumentChangeLog&) { onDocumentChange(); });
    hookPending_ = false;
}

void AutomaticSpans::onDocumentChange() {
    if (applying_ || hookPending_) return;
    const auto& sel = editor_.composer().selection();
    if (!sel || !sel->isCollapsed() || !sel->extent.isText()) return;
    const kit::NodePtr n = editor_.document().nodeById(sel->extent.nodeId);
    if (!n || !takesTypingRules(*n)) return;
    hookPending_ = true;
    const QString id = n->id();
    kit::Document* doc = document_;
    editor_.afterFrame([this, id, doc] {
        hookPending_ = false;
        if (doc != document_) return;
        runHook(id);
    });
}

void AutomaticSpans::runHook(const QString& nodeId) {
    const kit::NodePtr n = editor_.document().nodeById(nodeId);
    if (!n || !takesTypingRules(*n)) return;
    const bool paragraph = n->kind() == kit::NodeKind::paragraph;
    if (paragraph && !repairRunning_ && !repairScheduled_ && hasWikiLink(*n->text())) scheduleRepair(nodeId);
    const auto& sel = editor_.composer().selection();
    if (!sel || !sel->isCollapsed() || !sel->extent.isText() || sel->extent.nodeId != nodeId) return;
    int caret = sel->extent.offset();
    // The rules see the paragraph as the hook found it, each applied on the latest text.
    kit::AttributedText text = *n->text();
    bool changed = false;
    bool linked = false;
    if (!keepsSyntaxAsText(*n))
        if (auto t = autospans::typedLinks(text, caret)) {
            text = std::move(t->text);
            caret = t->caret;
            changed = linked = true;
        }
    // The sticky rules are a paragraph's; links are typed in list items and to-dos as well.
    if (paragraph) {
        if (auto t = autospans::stickyWebLink(text, caret)) text = *t, changed = true;
        if (auto t = autospans::stickyInlineMath(text, caret)) text = *t, changed = true;
    }
    const auto level = paragraph ? RichDocEditor::headingLevelOf(*n) : std::nullopt;
    if (level)
        if (auto t = autospans::stickyHeadingBody(text, *level)) text = *t, changed = true;
    if (!changed) return;
    kit::NodePtr next = kit::withText(n, text);
    if (level) next = next->withMetadataValue(key::qvHeadingLevel, *level);
    applying_ = true;
    try {
        editor_.kitEditor().runAsOneChange([&] {
            editor_.kitEditor().execute(kit::ReplaceNodeRequest{next});
            editor_.kitEditor().execute(kit::ChangeSelectionRequest{
                kit::DocumentSelection::collapsed(kit::DocumentPosition::text(nodeId, caret)),
                kit::SelectionChangeType::alteredContent});
        });
        ++rulesApplied_;
        // Text typed after a new link is not the link's.
        if (linked)
            editor_.composer().removeCaretStylesWhere([](const kit::Attribution& a) {
                return a.kind() == kit::AttributionKind::wikiLink || a.kind() == kit::AttributionKind::link;
            });
    } catch (const AppError& e) {
        log::swallowed(kTag, QStringLiteral("applying a typing rule"), e);
    }
    applying_ = false;
}

void AutomaticSpans::scheduleRepair(const QString& nodeId) {
    if (repairRunning_ || repairScheduled_) return;
    repairNodeId_ = nodeId;
    repairScheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    repairTimer_.start(kRepairDelayMs, [this, alive] {
        auto a = alive.lock();
        if (!a || !*a) return;
        const QString id = std::exchange(repairNodeId_, QString());
        repairScheduled_ = false;
        runRepair(id);
    });
}

void AutomaticSpans::runRepair(const QString& nodeId) {
    if (repairRunning_) return;
    const kit::NodePtr n = editor_.document().nodeById(nodeId);
    if (!n || !n->hasText()) return;
    ++repairsChecked_;
    const auto repaired = autospans::repairedWikiLinks(*n->text());
    if (!repaired) return;
    repairRunning_ = true;
    const QString seen = n->text()->text();
    kit::Document* doc = document_;
    editor_.afterFrame([this, nodeId, seen, repaired = *repaired, doc] {
        repairRunning_ = false;
        if (doc != document_) return;
        const kit::NodePtr now = editor_.document().nodeById(nodeId);
        // Typing in between wins: the repair gives up and the next change asks again.
        if (!now || !now->hasText() || now->text()->text() != seen) return;
        applying_ = true;
        try {
            // Straight into the document: the repair is no step of its own to undo.
            editor_.document().replaceNode(kit::withText(now, repaired));
            ++repairsApplied_;
        } catch (const AppError& e) {
            log::swallowed(kTag, QStringLiteral("repairing wiki links"), e);
        }
        applying_ = false;
    });
}

}  // namespace skerrow::rich
