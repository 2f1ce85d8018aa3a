#include "widgets/ink_canvas/ink_decoration_chrome.h"

#include "widgets/decorations/decoration_handle_overlay.h"

#include <QWidget>
#include <numbers>

namespace skerrow {

namespace {

Decoration withTransform(Decoration d, std::optional<double> scale, std::optional<double> rotation,
                         std::optional<double> opacity) {
    const DecorationTransform& t = d.transform;
    d.transform = DecorationTransform(scale.value_or(t.scale()), rotation.value_or(t.rotation()), t.zIndex(),
                                      opacity.value_or(t.opacity()));
    return d;
}

}  // namespace

InkDecorationChrome::InkDecorationChrome(std::shared_ptr<InkCanvasState> state, QWidget* surface)
    : QObject(surface), state_(std::move(state)), surface_(surface) {}

InkDecorationChrome::~InkDecorationChrome() {
    qDeleteAll(handles_);
    delete toolbar_.data();
}

QRectF InkDecorationChrome::screenBox(const Decoration& d) const {
    const QRectF box = InkCanvasState::decorationBox(d);
    const InkViewTransform& v = state_->view();
    return QRectF(v.toViewport(box.topLeft()), box.size() * v.scale);
}

DecorationSelectionToolbar::Inputs InkDecorationChrome::toolbarInputs(const Decoration& d, const QColor& paper) {
    DecorationSelectionToolbar::Inputs in = decorationToolbarLook(d, screenBox(d), paper);
    const QString id = d.id;
    InkCanvasState* s = state_.get();
    in.onEditStickyNote = [s, id] { s->enterStickyNoteEdit(id); };
    in.onColor = [s, id](DecorationColorPickResult r) { s->setDecorationColor(id, r.purpose, r.hex); };
    in.onOpacity = [s, id](double opacity, bool final) {
        const std::optional<Decoration> now = s->findDecoration(id);
        if (!now) return;
        const Decoration next = withTransform(*now, std::nullopt, std::nullopt, opacity);
        if (final) {
            // A held slider's preview ends as one stored change; a key step is one by itself.
            if (s->draggingDecorationId() == id) {
                s->previewDecoration(next);
                s->endDecorationDrag();
            } else {
                s->updateDecoration(next);
            }
        } else {
            s->previewDecoration(next);
        }
    };
    in.onStampCommit = [s, id](DecorationStampEdit e) { s->editStamp(id, e.font, e.textPos, e.shape, e.text); };
    in.onPolaroidCommit = [s, id](DecorationPolaroidEdit e) { s->editPolaroid(id, e.caption, e.filter, e.framed); };
    in.onForward = [s, id](bool shift) {
        s->changeDecorationLayer(id, shift ? DecorationZOrderOp::toFront : DecorationZOrderOp::forward);
    };
    in.onBackward = [s, id](bool shift) {
        s->changeDecorationLayer(id, shift ? DecorationZOrderOp::toBack : DecorationZOrderOp::backward);
    };
    in.onDelete = [s, id] { s->deleteDecoration(id); };
    in.onAnchor = [](bool) {};
    return in;
}

void InkDecorationChrome::refresh(const QColor& paper) {
    const InkCanvasState& s = *state_;
    const bool shown = s.editing() && s.phase() == InkLoadPhase::ready && !surface_->isHidden();
    QList<Decoration> selected;
    if (shown)
        for (const QString& id : s.selectedDecorationIds())
            if (std::optional<Decoration> d = s.findDecoration(id)) selected.append(*d);
    // Overlays of decorations no longer selected go; a handle under a drag stays until it ends.
    for (auto it = handles_.begin(); it != handles_.end();) {
        const bool keep = std::any_of(selected.cbegin(), selected.cend(), [&](const Decoration& d) { return d.id == it.key(); });
        if (keep) {
            ++it;
            continue;
        }
        if (it.value()->dragging()) {
            ++it;
            continue;
        }
        it.value()->deleteLater();
        for (QWidget* h : it.value()->handles())
            if (h) h->hide();
        it = handles_.erase(it);
    }
    InkCanvasState* st = state_.get();
    for (const Decoration& d : selected) {
        DecorationHandleOverlay::Inputs in;
        in.box = screenBox(d);
        in.scale = d.transform.scale();
        in.rotation = d.transform.rotation();
        in.paper = paper;
        const QString id = d.id;
        in.onScale = [st, id](double scale) {
            if (const std::optional<Decoration> now = st->findDecoration(id))
                st->previewDecoration(withTransform(*now, scale, std::nullopt, std::nullopt));
        };
        in.onRotate = [st, id](double rotation) {
            if (const std::optional<Decoration> now = st->findDecoration(id))
                st->previewDecoration(withTransform(*now, std::nullopt, rotation, std::nullopt));
        };
        in.onEnd = [st, id] {
            if (st->draggingDecorationId() == id) st->endDecorationDrag();
        };
        if (DecorationHandleOverlay* o = handles_.value(d.id))
            o->setInputs(std::move(in));
        else
            handles_.insert(d.id, new DecorationHandleOverlay(surface_, std::move(in)));
    }
    const bool one = selected.size() == 1;
    if (!one || (toolbar_ && toolbarId_ != selected.first().id)) {
        if (toolbar_) {
            if (toolbar_->holdsFocus()) surface_->setFocus(Qt::OtherFocusReason);
            toolbar_->hide();
            toolbar_->deleteLater();
        }
        toolbar_ = nullptr;
        toolbarId_.clear();
    }
    if (!one) return;
    DecorationSelectionToolbar::Inputs in = toolbarInputs(selected.first(), paper);
    if (toolbar_) {
        toolbar_->setInputs(std::move(in));
    } else {
        toolbar_ = new DecorationSelectionToolbar(surface_, std::move(in));
        toolbarId_ = selected.first().id;
    }
}

}  // namespace skerrow
