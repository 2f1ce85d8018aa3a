#include "widgets/rich_doc_editor/automatic_spans.h"

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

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

}  // namespace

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
    if (!n || n->kind() != kit::NodeKind::paragraph) return;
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
    if (!n || n->kind() != kit::NodeKind::paragraph) return;
    if (!repairRunning_ && !repairScheduled_ && hasWikiLink(*n->text())) scheduleRepair(nodeId);
    const auto& sel = editor_.composer().selection();
    if (!sel || !sel->isCollapsed() || !sel->extent.isText() || sel->extent.nodeId != nodeId) return;
    const int caret = sel->extent.offset();
    // The three rules see the paragraph as the hook found it, each applied on the latest text.
    kit::AttributedText text = *n->text();
    bool changed = false;
    if (auto t = autospans::stickyWebLink(text, caret)) text = *t, changed = true;
    if (auto t = autospans::stickyInlineMath(text, caret)) text = *t, changed = true;
    const auto level = RichDocEditor::headingLevelOf(*n);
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
