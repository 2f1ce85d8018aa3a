#include "core/decoration/export/decoration_export.h"
#include "core/ink_canvas/ink_canvas_state.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

int indexOfDecoration(const QList<Decoration>& list, const QString& id) {
    for (int i = 0; i < list.size(); ++i)
        if (list[i].id == id) return i;
    return -1;
}

json::Object extrasOf(const Decoration& d) { return d.extras ? *d.extras : json::Object(); }

// An empty map is kept as no extras at all.
void setExtras(Decoration& d, json::Object extras) {
    if (extras.empty())
        d.extras.reset();
    else
        d.extras = std::move(extras);
}

}  // namespace

std::optional<Decoration> InkCanvasState::findDecoration(const QString& id) const {
    const QList<Decoration>& list = decorations();
    const int i = indexOfDecoration(list, id);
    if (i < 0) return std::nullopt;
    return list[i];
}

QRectF InkCanvasState::decorationBox(const Decoration& d) {
    const QSizeF base = decorationBaseSizeForExport(d);
    const double scale = d.transform.scale();
    return {d.anchor.dx, d.anchor.dy, base.width() * scale, base.height() * scale};
}

std::optional<QString> InkCanvasState::hitTestDecoration(QPointF canvasPoint) const {
    QList<Decoration> ordered = decorations();
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Decoration& a, const Decoration& b) { return a.transform.zIndex() < b.transform.zIndex(); });
    for (auto it = ordered.crbegin(); it != ordered.crend(); ++it) {
        const QRectF box = decorationBox(*it);
        // Into the decoration's own frame: turned back about its centre.
        const QPointF local = rotatePoint(canvasPoint, box.center(), -it->transform.rotation());
        if (box.contains(local)) return it->id;
    }
    return std::nullopt;
}

QString InkCanvasState::uniqueDecorationId() const {
    // Two adds within one microsecond would share the clock's id: the next free one is taken.
    qint64 micros = QDateTime::currentMSecsSinceEpoch() * 1000;
    const QList<Decoration>& list = decorations();
    auto taken = [&list](const QString& id) { return indexOfDecoration(list, id) >= 0; };
    static qint64 last = 0;
    micros = std::max(micros, last + 1);
    while (taken(QStringLiteral("ideco-%1").arg(micros))) ++micros;
    last = micros;
    return QStringLiteral("ideco-%1").arg(micros);
}

void InkCanvasState::storeDecorations(QList<Decoration> list, std::optional<QStringList> selection) {
    if (selection) selectedDecorationIds_ = *selection;
    const bool same = list == attrs_.decorations;
    if (!same) attrs_ = attrs_.copyWith({.decorations = std::move(list)});
    emit changed();
    if (!same) emit attrsChangeRequested(attrs_);
}

QString InkCanvasState::addDecoration(Decoration d) {
    if (d.id.isEmpty() || indexOfDecoration(decorations(), d.id) >= 0) d.id = uniqueDecorationId();
    const QRectF box = decorationBox(d);
    d.anchor = DecorationAnchor{.blockId = std::nullopt,
                                .rel = AnchorRelation::free,
                                .dx = attrs_.width / 2 - box.width() / 2,
                                .dy = attrs_.height / 2 - box.height() / 2};
    // In front of everything already there.
    qint64 top = 0;
    for (const Decoration& other : decorations()) top = std::max(top, other.transform.zIndex() + 1);
    if (d.transform.zIndex() < top)
        d.transform = DecorationTransform(d.transform.scale(), d.transform.rotation(), top, d.transform.opacity());
    QList<Decoration> next = decorations();
    next.append(d);
    editingStickyNoteId_.reset();
    storeDecorations(std::move(next), QStringList{d.id});
    return d.id;
}

QString InkCanvasState::addDecorationAtShownSize(Decoration d) {
    const double zoom = view_.scale > 0 ? view_.scale : 1;
    const DecorationTransform& t = d.transform;
    d.transform = DecorationTransform(std::clamp(t.scale() / zoom, 0.1, 10.0), t.rotation(), t.zIndex(), t.opacity());
    return addDecoration(std::move(d));
}

void InkCanvasState::updateDecoration(const Decoration& d) {
    QList<Decoration> next = decorations();
    const int i = indexOfDecoration(next, d.id);
    if (i < 0) return;
    next[i] = d;
    storeDecorations(std::move(next));
}

void InkCanvasState::changeDecorationLayer(const QString& id, DecorationZOrderOp op) {
    const std::optional<Decoration> d = findDecoration(id);
    if (!d) return;
    const std::optional<qint64> z = resolveLayerZIndex(decorations(), op, *d);
    if (!z) return;
    Decoration moved = *d;
    moved.transform = DecorationTransform(d->transform.scale(), d->transform.rotation(), *z, d->transform.opacity());
    updateDecoration(moved);
}

void InkCanvasState::deleteDecoration(const QString& id) {
    QList<Decoration> next = decorations();
    const qsizetype before = next.size();
    next.removeIf([&id](const Decoration& d) { return d.id == id; });
    if (next.size() == before) return;
    QStringList selection = selectedDecorationIds_;
    selection.removeAll(id);
    if (editingStickyNoteId_ == id) editingStickyNoteId_.reset();
    storeDecorations(std::move(next), selection);
}

int InkCanvasState::deleteSelectedDecorations() {
    QList<Decoration> next = decorations();
    const qsizetype before = next.size();
    const QStringList gone = selectedDecorationIds_;
    next.removeIf([&gone](const Decoration& d) { return gone.contains(d.id); });
    const int removed = int(before - next.size());
    if (removed > 0) storeDecorations(std::move(next), QStringList());
    return removed;
}

void InkCanvasState::setDecorationColor(const QString& id, DecorationColorPurpose purpose, const QString& color) {
    std::optional<Decoration> d = findDecoration(id);
    if (!d) return;
    const char* key = purpose == DecorationColorPurpose::stickerTint ? "tint_color"
                      : purpose == DecorationColorPurpose::stickyBg  ? "bg_color"
                                                                     : "text_color";
    json::Object extras = extrasOf(*d);
    if (color.isEmpty())
        extras.erase(key);
    else
        extras[key] = json::str(color);
    setExtras(*d, std::move(extras));
    updateDecoration(*d);
}

void InkCanvasState::editPolaroid(const QString& id, std::optional<QString> caption, std::optional<QString> filter,
                                  std::optional<bool> framed) {
    std::optional<Decoration> d = findDecoration(id);
    if (!d) return;
    json::Object extras = extrasOf(*d);
    if (caption) extras["text"] = json::str(*caption);
    if (framed) {
        if (*framed)
            extras["render"] = json::str(QStringLiteral("polaroid"));
        else
            extras.erase("render");
    }
    if (filter) {
        extras["photo_filter"] = json::str(*filter);
        extras["polaroid_filter"] = json::str(*filter);
    }
    setExtras(*d, std::move(extras));
    updateDecoration(*d);
}

void InkCanvasState::editStamp(const QString& id, std::optional<QString> font, std::optional<QString> textPos,
                               std::optional<QString> shape, std::optional<QString> text) {
    std::optional<Decoration> d = findDecoration(id);
    if (!d) return;
    json::Object extras = extrasOf(*d);
    if (text) extras["text"] = json::str(*text);
    if (shape) extras["stamp_shape"] = json::str(*shape);
    if (font) extras["stamp_font"] = json::str(*font);
    if (textPos) extras["stamp_text_pos"] = json::str(*textPos);
    setExtras(*d, std::move(extras));
    updateDecoration(*d);
}

void InkCanvasState::selectDecoration(const QString& id) {
    if (!findDecoration(id)) return;
    selectedDecorationIds_ = QStringList{id};
    editingStickyNoteId_.reset();
    emit changed();
}

void InkCanvasState::clearDecorationSelection() {
    if (selectedDecorationIds_.isEmpty() && !editingStickyNoteId_) return;
    selectedDecorationIds_.clear();
    // A tap outside an open sticky note keeps what was typed in it.
    if (editingStickyNoteId_) {
        commitOpenStickyNote();
        return;
    }
    emit changed();
}

void InkCanvasState::enterStickyNoteEdit(const QString& id) {
    const std::optional<Decoration> d = findDecoration(id);
    if (!d || d->kind != DecorationKind::stickyNote) return;
    editingStickyNoteId_ = id;
    stickyDraft_ = d->extras ? json::optString(*d->extras, "text").value_or(QString()) : QString();
    selectedDecorationIds_.clear();
    emit changed();
}

void InkCanvasState::commitOpenStickyNote() {
    if (!editingStickyNoteId_) return;
    const QString id = *editingStickyNoteId_;
    const std::optional<Decoration> d = findDecoration(id);
    const QString before = d && d->extras ? json::optString(*d->extras, "text").value_or(QString()) : QString();
    if (d && before != stickyDraft_) {
        commitStickyNoteEdit(id, stickyDraft_);
        return;
    }
    cancelStickyNoteEdit();
}

void InkCanvasState::commitStickyNoteEdit(const QString& id, const QString& text) {
    std::optional<Decoration> d = findDecoration(id);
    if (d) {
        json::Object extras = extrasOf(*d);
        extras["text"] = json::str(text);
        setExtras(*d, std::move(extras));
        updateDecoration(*d);
    }
    if (editingStickyNoteId_ == id) {
        editingStickyNoteId_.reset();
        emit changed();
    }
}

void InkCanvasState::cancelStickyNoteEdit() {
    if (!editingStickyNoteId_) return;
    editingStickyNoteId_.reset();
    emit changed();
}

void InkCanvasState::beginDecorationDrag(const QString& id) {
    if (!findDecoration(id)) return;
    draggingDecorationId_ = id;
    dragDecorations_ = attrs_.decorations;
    selectedDecorationIds_ = QStringList{id};
    editingStickyNoteId_.reset();
    emit changed();
}

void InkCanvasState::dragDecoration(QPointF canvasDelta) {
    if (!draggingDecorationId_ || !dragDecorations_) return;
    const int i = indexOfDecoration(*dragDecorations_, *draggingDecorationId_);
    if (i < 0 || !std::isfinite(canvasDelta.x()) || !std::isfinite(canvasDelta.y())) return;
    Decoration& d = (*dragDecorations_)[i];
    d.anchor.dx += canvasDelta.x();
    d.anchor.dy += canvasDelta.y();
    emit changed();
}

void InkCanvasState::previewDecoration(const Decoration& d) {
    if (!draggingDecorationId_ || *draggingDecorationId_ != d.id) {
        if (draggingDecorationId_) endDecorationDrag();
        if (!findDecoration(d.id)) return;
        draggingDecorationId_ = d.id;
        dragDecorations_ = attrs_.decorations;
    }
    const int i = indexOfDecoration(*dragDecorations_, d.id);
    if (i < 0) return;
    (*dragDecorations_)[i] = d;
    emit changed();
}

void InkCanvasState::endDecorationDrag() {
    if (!draggingDecorationId_) return;
    draggingDecorationId_.reset();
    std::optional<QList<Decoration>> moved = std::move(dragDecorations_);
    dragDecorations_.reset();
    if (moved) storeDecorations(std::move(*moved));
}

}  // namespace skerrow
