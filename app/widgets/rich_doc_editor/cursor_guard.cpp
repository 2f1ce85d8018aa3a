#include "widgets/rich_doc_editor/cursor_guard.h"

#include "core/editor/blocks/note_header_footer.h"
#include "utils/log.h"
#include "widgets/rich_doc_editor/editor_builders.h"

#include <cstdlib>

namespace skerrow::rich {

namespace {

const QString kTag = QStringLiteral("CursorGuard");
constexpr QChar kFormulaMark(0x2066);

bool isBody(const kit::Node& n) { return !isNoteHeaderOrFooter(n); }

kit::DocumentPosition startOf(const kit::Node& n) {
    if (n.hasText()) return kit::DocumentPosition::text(n.id(), 0);
    return kit::DocumentPosition::block(n.id(), kit::BlockEdge::upstream);
}

kit::DocumentPosition endOf(const kit::Node& n) {
    if (n.hasText()) return kit::DocumentPosition::text(n.id(), n.text()->length());
    return kit::DocumentPosition::block(n.id(), kit::BlockEdge::downstream);
}

}  // namespace

bool CursorGuard::isHiddenAt(const kit::AttributedText& text, int i) {
    if (i < 0 || i >= text.length()) return false;
    if (text.text().at(i) == kFormulaMark) return true;
    for (const kit::Span& s : text.spans())
        if (s.start <= i && i <= s.end && hiddenInEditor(s.attribution)) return true;
    return false;
}

std::optional<std::pair<int, int>> CursorGuard::hiddenRunAt(const kit::AttributedText& text, int offset) {
    if (!isHiddenAt(text, offset)) return std::nullopt;
    int b = offset;
    while (b > 0 && isHiddenAt(text, b - 1)) --b;
    int c = offset;
    while (c < text.length() && isHiddenAt(text, c)) ++c;
    return std::make_pair(b, c);
}

std::optional<kit::DocumentPosition> CursorGuard::firstBodyPosition() const {
    const kit::Document* doc = host_.document();
    if (!doc) return std::nullopt;
    for (const kit::NodePtr& n : doc->nodes())
        if (isBody(*n)) return startOf(*n);
    return std::nullopt;
}

std::optional<kit::DocumentPosition> CursorGuard::lastBodyPosition() const {
    const kit::Document* doc = host_.document();
    if (!doc) return std::nullopt;
    const auto& nodes = doc->nodes();
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        if (isBody(**it)) return endOf(**it);
    return std::nullopt;
}

void CursorGuard::setGuarded(const std::optional<kit::DocumentSelection>& selection) {
    kit::Composer* composer = host_.composer();
    if (!composer) return;
    guarding_ = true;
    try {
        composer->setSelection(selection, kit::SelectionChangeType::placeCaret, kit::SelectionChangeReason::userInteraction);
    } catch (...) {
        guarding_ = false;
        throw;
    }
    guarding_ = false;
}

void CursorGuard::onSelectionChanged() {
    if (guarding_) return;
    kit::Composer* composer = host_.composer();
    kit::Document* doc = host_.document();
    if (!composer || !doc) return;
    const std::optional<kit::DocumentSelection> sel = composer->selection();

    if (sel && sel->extent.nodeId == kNoteHeaderNodeId) {
        guarding_ = true;
        bool done = false;
        try {
            done = host_.focusHeaderTitle();
        } catch (...) {
            guarding_ = false;
            throw;
        }
        guarding_ = false;
        if (!done)
            if (const auto first = firstBodyPosition()) setGuarded(kit::DocumentSelection::collapsed(*first));
        return;
    }
    if (sel && sel->extent.nodeId == kNoteFooterNodeId) {
        if (const auto last = lastBodyPosition()) setGuarded(kit::DocumentSelection::collapsed(*last));
        return;
    }
    if (host_.caretSuppressed()) {
        // A block selected whole shows no caret: a table stays selected while a cell of it is
        // edited in its own field.
        const bool wholeBlock = sel && !sel->isCollapsed() && !sel->base.isText() && !sel->extent.isText() &&
                                sel->base.nodeId == sel->extent.nodeId;
        if (sel && !wholeBlock) setGuarded(std::nullopt);
        lastGuarded_.reset();
        return;
    }
    if (!sel) {
        lastGuarded_.reset();
        return;
    }
    const kit::NodePtr node = sel->isCollapsed() && sel->extent.isText() ? doc->nodeById(sel->extent.nodeId) : nullptr;
    if (!node || node->kind() != kit::NodeKind::paragraph || !node->hasText()) {
        lastGuarded_ = sel;
        return;
    }
    const kit::AttributedText& text = *node->text();
    const int o = sel->extent.offset();
    const auto run = hiddenRunAt(text, o);
    if (!run) {
        lastGuarded_ = sel;
        return;
    }
    const auto [b, c] = *run;
    std::optional<int> p;
    if (lastGuarded_ && lastGuarded_->isCollapsed() && lastGuarded_->extent.nodeId == node->id() &&
        lastGuarded_->extent.isText())
        p = lastGuarded_->extent.offset();
    int t;
    if (!p) t = std::abs(o - b) < std::abs(c - o) ? b : c;  // ties go forward
    else t = o < *p ? b : c;
    if (t != o) {
        try {
            setGuarded(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(node->id(), t)));
            return;
        } catch (const std::exception& e) {
            log::info(kTag, QStringLiteral("[CursorGuard] Error: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    // At the start of a hidden run: inside a wiki link, the whole link is taken.
    if (!text.isEmpty()) {
        const int at = std::clamp(o, 0, text.length() - 1);
        for (const kit::Span& s : text.spans()) {
            if (s.attribution.kind() != kit::AttributionKind::wikiLink || s.start > at || s.end < at) continue;
            if (s.start < o && o < s.end + 1) {
                try {
                    setGuarded(kit::DocumentSelection{kit::DocumentPosition::text(node->id(), s.start),
                                                      kit::DocumentPosition::text(node->id(), s.end + 1)});
                    return;
                } catch (const std::exception& e) {
                    log::info(kTag, QStringLiteral("[CursorGuard][AtomicWiki] Error: %1").arg(QString::fromUtf8(e.what())));
                }
            }
            break;
        }
    }
    lastGuarded_ = sel;
}

}  // namespace skerrow::rich
