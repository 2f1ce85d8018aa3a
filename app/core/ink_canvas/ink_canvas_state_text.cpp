// Text boxes of an ink canvas: the text tool's tap, the open box and its drags, the commit.

#include "core/ink_canvas/ink_canvas_state.h"

#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

bool inBox(const InkRect& b, QPointF p) { return b.left <= p.x() && p.x() < b.right && b.top <= p.y() && p.y() < b.bottom; }

// Where a box may paint, turned or not: the circle around its corners.
QRectF paintArea(const TextBoxEntity& t) {
    const QPointF c((t.bbox.left + t.bbox.right) / 2, (t.bbox.top + t.bbox.bottom) / 2);
    const double r = std::hypot(t.bbox.width(), t.bbox.height()) / 2 + t.fontSize;
    return QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r);
}

}  // namespace

void InkCanvasState::setDraftText(const QString& text) {
    if (!textDraft_ || draftText_ == text) return;
    draftText_ = text;
    emit changed();
}

std::optional<TextBoxEntity> InkCanvasState::hitTestTextBox(QPointF p) const {
    const int layer = effectiveActiveLayerId();
    for (auto it = entities_.crbegin(); it != entities_.crend(); ++it)
        if (const TextBoxEntity* t = it->as<TextBoxEntity>())
            if (t->layerId == layer && inBox(t->bbox, p)) return *t;
    return std::nullopt;
}

TextBoxEntity InkCanvasState::newTextBox(QPointF at) {
    const InkToolPrefs prefs = prefsFor(InkTool::text);
    TextBoxEntity box;
    box.fontSize = std::clamp(pens_.hasPrefs(InkTool::text) ? prefs.width : 18.0, 8.0, 96.0);
    box.color = pens_.hasPrefs(InkTool::text) ? prefs.color : 0xFF111111u;
    const double w = std::clamp(14 * box.fontSize, 180.0, 480.0);
    const double h = std::clamp(2 * box.fontSize, 28.0, 96.0);
    box.bbox = InkRect{at.x(), at.y(), at.x() + w, at.y() + h};
    box.id = allocateId();
    box.layerId = effectiveActiveLayerId();
    return box;
}

QString InkCanvasState::handleTextTap(QPointF p) {
    if (!editing_ || phase_ != InkLoadPhase::ready) return {};
    if (isActiveLayerLocked()) return inkLockedLayerMessage();
    const std::optional<TextBoxEntity> hit = hitTestTextBox(p);
    commitTextEdit();
    if (hit) {
        // The commit may have moved it to the top; open it as it is stored now.
        for (const InkEntity& e : entities_)
            if (const TextBoxEntity* t = e.as<TextBoxEntity>(); t && t->id == hit->id) {
                enterTextEdit(*t, true);
                return {};
            }
    }
    enterTextEdit(newTextBox(p), false);
    return {};
}

void InkCanvasState::enterTextEdit(const TextBoxEntity& box, bool existing) {
    textDraft_ = box;
    textEditTarget_ = existing ? std::optional<TextBoxEntity>(box) : std::nullopt;
    if (existing) tileCache_.invalidateRect(paintArea(box));
    draftText_ = box.text;
    textDragKind_.reset();
    textDragStartBox_.reset();
    textDragTotal_ = {};
    emit changed();
}

void InkCanvasState::updateDraft(const TextBoxEntity& box) {
    if (!textDraft_) return;
    TextBoxEntity next = box;
    next.id = textDraft_->id;
    if (next == *textDraft_) return;
    textDraft_ = next;
    emit changed();
}

void InkCanvasState::cancelTextEdit() {
    if (!textDraft_) return;
    if (textEditTarget_) tileCache_.invalidateRect(paintArea(*textEditTarget_));
    textDraft_.reset();
    textEditTarget_.reset();
    draftText_.clear();
    textDragKind_.reset();
    emit changed();
}

void InkCanvasState::commitTextEdit() {
    if (!textDraft_) return;
    const std::optional<TextBoxEntity> target = textEditTarget_;
    TextBoxEntity edited = textDraft_->copyWith({.text = draftText_});
    if ((!target && draftText_.isEmpty()) || (target && edited == *target) || phase_ != InkLoadPhase::ready) {
        cancelTextEdit();
        return;
    }
    QList<InkEntity> next;
    for (const InkEntity& e : entities_) {
        const TextBoxEntity* t = e.as<TextBoxEntity>();
        if (!(target && t && t->id == target->id)) next.append(e);
    }
    InkEntityDiff diff;
    if (target) diff.removed.append(*target);
    if (!draftText_.isEmpty()) {
        next.append(edited);
        diff.added.append(edited);
    }
    raiseNextId(edited.id);
    undoStack_.push(std::move(diff));
    if (target) tileCache_.invalidateRect(paintArea(*target));
    tileCache_.invalidateRect(paintArea(edited));
    textDraft_.reset();
    textEditTarget_.reset();
    draftText_.clear();
    textDragKind_.reset();
    saveAndNotify(strokes_, std::move(next), {});
}

void InkCanvasState::beginTextDrag(TextDragKind kind) {
    if (!textDraft_) return;
    textDragKind_ = kind;
    textDragStartBox_ = textDraft_->bbox;
    textDragStartRotation_ = textDraft_->rotation;
    textDragTotal_ = {};
}

void InkCanvasState::updateTextDrag(QPointF movement) {
    if (!textDraft_ || !textDragKind_ || !textDragStartBox_) return;
    textDragTotal_ += movement;
    const InkRect& b0 = *textDragStartBox_;
    const double r0 = textDragStartRotation_;
    const QPointF centre((b0.left + b0.right) / 2, (b0.top + b0.bottom) / 2);
    if (*textDragKind_ == TextDragKind::rotate) {
        const QPointF start = rotatePoint(QPointF(centre.x(), b0.top - 24), centre, r0);
        const QPointF now = start + textDragTotal_;
        const double angle = r0 + std::atan2(now.y() - centre.y(), now.x() - centre.x()) -
                             std::atan2(start.y() - centre.y(), start.x() - centre.x());
        textDraft_ = textDraft_->copyWith({.rotation = angle});
        emit changed();
        return;
    }
    InkRect b = b0;
    if (*textDragKind_ == TextDragKind::body) {
        b = {b0.left + textDragTotal_.x(), b0.top + textDragTotal_.y(), b0.right + textDragTotal_.x(),
             b0.bottom + textDragTotal_.y()};
    } else {
        const QPointF d = inverseRotateDelta(textDragTotal_, r0);
        switch (*textDragKind_) {
            case TextDragKind::topLeft:
                b.left += d.x();
                b.top += d.y();
                break;
            case TextDragKind::top:
                b.top += d.y();
                break;
            case TextDragKind::topRight:
                b.top += d.y();
                b.right += d.x();
                break;
            case TextDragKind::right:
                b.right += d.x();
                break;
            case TextDragKind::bottomRight:
                b.right += d.x();
                b.bottom += d.y();
                break;
            case TextDragKind::bottom:
                b.bottom += d.y();
                break;
            case TextDragKind::bottomLeft:
                b.left += d.x();
                b.bottom += d.y();
                break;
            case TextDragKind::left:
                b.left += d.x();
                break;
            default:
                break;
        }
    }
    // Too small: ignored, not clamped; the total still counts, so dragging back resumes.
    if (b.width() < kMinTextBoxWidth || b.height() < kMinTextBoxHeight) return;
    textDraft_ = textDraft_->copyWith({.bbox = b});
    emit changed();
}

void InkCanvasState::endTextDrag() {
    textDragKind_.reset();
    textDragStartBox_.reset();
    textDragTotal_ = {};
}

QPointF InkCanvasState::rotatePoint(QPointF p, QPointF m, double a) {
    if (a == 0) return p;
    const double c = std::cos(a), s = std::sin(a);
    return {m.x() + (p.x() - m.x()) * c - (p.y() - m.y()) * s, m.y() + (p.x() - m.x()) * s + (p.y() - m.y()) * c};
}

QPointF InkCanvasState::inverseRotateDelta(QPointF d, double a) {
    if (a == 0) return d;
    const double c = std::cos(-a), s = std::sin(-a);
    return {d.x() * c - d.y() * s, d.x() * s + d.y() * c};
}

}  // namespace skerrow
