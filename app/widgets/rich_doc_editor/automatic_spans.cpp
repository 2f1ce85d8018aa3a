#include "widgets/rich_doc_editor/automatic_spans.h"

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/blocks/math_inline.h"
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
        return a.id() == kit::attr::inlineCode || a.id() == noteattr::inlineCodeMarker || a.id() == noteattr::mathInline ||
               a.id() == noteattr::codeBlock || a.id() == noteattr::latexBlock;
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

namespace {

// Whether typed syntax over [start, end) may turn into what it writes now.
bool syntaxDue(const kit::AttributedText& text, int caret, int start, int end) {
    if (start < caret && caret < end) return false;
    if (QStringView(text.text()).mid(start, end - start).contains(kit::kPlaceholderChar)) return false;
    return !text.carries(keepsSyntax, start, end - 1);
}

bool blank(const kit::AttributedText& t) {
    for (const QChar c : t.text())
        if (!c.isSpace() && c != QChar(0x200B)) return false;
    return true;
}

}  // namespace

std::optional<TypedLinks> typedInlineMath(const kit::AttributedText& text, int caret) {
    const QString& t = text.text();
    if (t.count(QLatin1Char('$')) < 2) return std::nullopt;
    // Prices stay text: the opening "$" has no space after it, the closing one none before it
    // and no digit after it.
    static const QRegularExpression re(QStringLiteral(R"((?<![\\$])\$(?![\s$])([^$\n]*?[^\s$\\])\$(?![$\d]))"));
    std::vector<std::pair<int, int>> due;  // [start, end) of each formula's syntax
    std::vector<QString> sources;
    for (auto it = re.globalMatch(t); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int start = int(m.capturedStart()), end = int(m.capturedEnd());
        if (!syntaxDue(text, caret, start, end)) continue;
        due.emplace_back(start, end);
        sources.push_back(m.captured(1));
    }
    if (due.empty()) return std::nullopt;
    TypedLinks out{text, caret};
    for (std::size_t i = due.size(); i-- > 0;) {
        const auto [start, end] = due[i];
        kit::AttributedText formula;
        formula.insertPlaceholder(0, InlineMathPlaceholder{sources[i]}.toPlaceholder());
        out.text.replace(start, end, formula);
        if (out.caret >= end) out.caret -= end - start - 1;
    }
    return out;
}

std::optional<TypedDisplayMath> typedDisplayMath(const kit::AttributedText& text, int caret) {
    const QString& t = text.text();
    if (!t.contains(QLatin1String("$$"))) return std::nullopt;
    static const QRegularExpression re(QStringLiteral(R"((?<![\\$])\$\$(?!\$)([^\n]*?)\$\$(?!\$))"));
    for (auto it = re.globalMatch(t); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int start = int(m.capturedStart()), end = int(m.capturedEnd());
        const QString latex = m.captured(1).trimmed();
        if (latex.isEmpty() || !syntaxDue(text, caret, start, end)) continue;
        TypedDisplayMath out{text.substring(0, start), latex, text.substring(end, text.length())};
        // The spaces that stood around the formula go with it.
        int keep = out.before.length();
        while (keep > 0 && out.before.text().at(keep - 1).isSpace()) --keep;
        out.before = out.before.substring(0, keep);
        int skip = 0;
        while (skip < out.after.length() && out.after.text().at(skip).isSpace()) ++skip;
        out.after = out.after.substring(skip, out.after.length());
        if (blank(out.before)) out.before = {};
        if (blank(out.after)) out.after = {};
        return out;
    }
    return std::nullopt;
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

bool isPlainParagraph(const kit::Node& n) {
    const QString type = n.blockType();
    return n.kind() == kit::NodeKind::paragraph && (type.isEmpty() || type == kit::blocktype::paragraph);
}

// A "$$" or "```" line, or a line between two, of a fence written in paragraphs.
bool isFenceLine(const kit::Node& n) {
    const QString trimmed = n.text()->text().trimmed();
    if (trimmed == QLatin1String("$$") || trimmed.startsWith(QLatin1String("```"))) return true;
    return !n.text()->isEmpty() && n.text()->carries([](const kit::Attribution& a) {
        return a.isNamed(noteattr::codeBlock) || a.isNamed(noteattr::latexBlock);
    });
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
    const int level = paragraph ? RichDocEditor::headingLevelOf(*n).value_or(0) : 0;
    const bool prose = !keepsSyntaxAsText(*n) && !isFenceLine(*n);
    // A display formula makes blocks of the paragraph; it takes no other rule with it.
    if (prose && paragraph && !level && isPlainParagraph(*n))
        if (const auto m = autospans::typedDisplayMath(*n->text(), caret)) {
            applyDisplayMath(n, *m);
            return;
        }
    // The rules see the paragraph as the hook found it, each applied on the latest text.
    kit::AttributedText text = *n->text();
    bool changed = false;
    bool linked = false;
    if (prose) {
        if (auto t = autospans::typedLinks(text, caret)) {
            text = std::move(t->text);
            caret = t->caret;
            changed = linked = true;
        }
        if (auto t = autospans::typedInlineMath(text, caret)) {
            text = std::move(t->text);
            caret = t->caret;
            changed = true;
        }
    }
    // The sticky rules are a paragraph's; links are typed in list items and to-dos as well.
    if (paragraph) {
        if (auto t = autospans::stickyWebLink(text, caret)) text = *t, changed = true;
        if (auto t = autospans::stickyInlineMath(text, caret)) text = *t, changed = true;
    }
    if (level)
        if (auto t = autospans::stickyHeadingBody(text, level)) text = *t, changed = true;
    if (!changed) return;
    kit::NodePtr next = kit::withText(n, text);
    if (level) next = next->withMetadataValue(key::qvHeadingLevel, level);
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

void AutomaticSpans::applyDisplayMath(const kit::NodePtr& node, const autospans::TypedDisplayMath& math) {
    kit::Document& doc = editor_.document();
    kit::Editor& ed = editor_.kitEditor();
    const int index = doc.indexOf(node->id());
    if (index < 0) return;
    // Undo gives back the paragraph as typed.
    editor_.pushHistorySnapshot(QStringLiteral("typedMathBlock"), true);
    const bool keepBefore = !math.before.isEmpty();
    const QString mathId = keepBefore ? editor_.uniqueNodeId() : node->id();
    const int mathIndex = keepBefore ? index + 1 : index;
    applying_ = true;
    try {
        ed.runAsOneChange([&] {
            const kit::NodePtr block = kit::ParagraphNode::create(mathId, kit::AttributedText(math.latex), MathBlockMeta{}.metadata());
            if (keepBefore) {
                ed.execute(kit::ReplaceNodeRequest{kit::withText(node, math.before)});
                ed.execute(kit::InsertNodeRequest{mathIndex, block});
            } else {
                ed.execute(kit::ReplaceNodeRequest{block});
            }
            // The caret goes on after the block: into the text typed after the formula, else an
            // empty paragraph there, made when none follows.
            QString caretId;
            const kit::NodePtr next = doc.nodeAt(mathIndex + 1);
            if (!math.after.isEmpty() || !next || !RichDocEditor::isPlainEmptyParagraph(*next)) {
                caretId = editor_.uniqueNodeId();
                const kit::AttributedText text = math.after.isEmpty() ? kit::AttributedText(QString(QChar(0x200B))) : math.after;
                ed.execute(kit::InsertNodeRequest{mathIndex + 1, kit::ParagraphNode::create(caretId, text, node->metadata())});
            } else {
                caretId = next->id();
            }
            ed.execute(kit::ChangeSelectionRequest{kit::DocumentSelection::collapsed(kit::DocumentPosition::text(caretId, 0)),
                                                   kit::SelectionChangeType::alteredContent});
        });
        ++rulesApplied_;
        editor_.emitDraftNowFromDoc(QStringLiteral("md_math_autoconvert"));
    } catch (const AppError& e) {
        log::swallowed(kTag, QStringLiteral("making a typed formula a math block"), e);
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
