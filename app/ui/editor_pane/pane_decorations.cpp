#include "ui/editor_pane/pane_decorations.h"

#include "config/s.h"
#include "core/editor/blocks/block_kind.h"
#include "models/document/document_body.h"
#include "models/document/draft_document.h"
#include "ui/editor_pane/pane_save_chain.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <QSet>

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("PaneDecorations");

QString limitText(int cap) {
    return localizedCount(cap, QStringLiteral("Density limit reached (%1 item)"),
                          QStringLiteral("Density limit reached (%1 items)"), QStringLiteral("已达密度上限（%1 张）"))
        .arg(cap);
}
}  // namespace

PaneDecorations::PaneDecorations(PaneState& state, PaneSaveChain& chain) : state_(state), chain_(chain) {}

DecorationAnchorResolver PaneDecorations::resolver() const {
    QPointer<rich::WysController> c = state_.controller;
    return DecorationAnchorResolver(
        [c](double y) { return c ? c->findBlockIdAtViewportY(y) : std::nullopt; },
        [c](const QString& id) { return c ? c->getBlockRect(id) : std::nullopt; },
        [c] { return c ? c->scrollOffset() : 0.0; });
}

int PaneDecorations::indexOf(const QString& id) const {
    for (int i = 0; i < list_.size(); ++i)
        if (list_[i].id == id) return i;
    return -1;
}

void PaneDecorations::setList(QList<Decoration> list) {
    list_ = std::move(list);
    if (onChanged) onChanged();
}

void PaneDecorations::persist() {
    if (!state_.note || state_.masked()) return;
    state_.note->meta.decorations = list_;
    state_.note->dirty = true;
    chain_.flushMetaChange();
}

void PaneDecorations::replaceAt(int index, const Decoration& next, bool push, bool persistNow) {
    if (index < 0 || index >= list_.size()) return;
    const Decoration old = list_[index];
    if (old == next) return;
    QList<Decoration> copy = list_;
    copy[index] = next;
    setList(std::move(copy));
    if (push) undo_.push({old, next});
    if (persistNow) persist();
}

void PaneDecorations::resetForNote() {
    alive_ = std::make_shared<bool>(true);
    undo_.clear();
    dragStart_.clear();
    gestureStart_.reset();
    selection_ = false;
    setList({});
}

QCoro::Task<void> PaneDecorations::loadForNote() {
    // The note's decorations came with its document (the loader put them into the entry).
    if (!state_.note || !state_.note->meta.decorations || state_.note->meta.decorations->isEmpty()) co_return;
    QList<Decoration> list = *state_.note->meta.decorations;
    // Decorations on blocks that are gone are shown free where they were. That is no edit:
    // nothing is written now, the note's next save carries them so.
    const std::shared_ptr<const json::Object> stored = state_.lastPrimaryDoc;
    if (state_.isVaultNote() && stored && doc::rootOf(*stored)) {
        QSet<QString> shown;
        for (const json::Object* block : doc::inRootOrder(*stored)) shown.insert(doc::blockId(*block));
        bool freed = false;
        for (Decoration& d : list)
            if (d.anchor.blockId && !shown.contains(*d.anchor.blockId)) {
                d = copyWithAnchorMode(d, d.anchor.dx, d.anchor.dy);
                freed = true;
            }
        if (freed) state_.note->meta.decorations = list;
    }
    setList(std::move(list));
}

bool PaneDecorations::ensureCanCreateDecoration() {
    if (list_.size() < kLimit) return true;
    if (state_.mounted) state_.host->snack(limitText(kLimit), 2000);
    return false;
}

bool PaneDecorations::pasteFromClipboardText(const QString& text) {
    std::optional<Decoration> d = decorationFromClipboardText(text);
    if (!d) return false;
    if (ensureCanCreateDecoration() && state_.mounted) onDecorationPaste(*d);
    return true;
}

void PaneDecorations::onDecorationPaste(const Decoration& d) {
    if (!state_.mounted || state_.masked()) return;
    Decoration copy = d;
    copy.id = QStringLiteral("d-%1").arg(Clock::current().nowMs() * 1000 + qint64(list_.size()));
    copy.anchor.dx += kPasteOffset;
    copy.anchor.dy += kPasteOffset;
    QList<Decoration> next = list_;
    next.append(copy);
    setList(std::move(next));
    undo_.push({std::nullopt, copy});
    persist();
}

void PaneDecorations::dragStart(const Decoration& d) { dragStart_.insert(d.id, d); }

void PaneDecorations::dragUpdate(const Decoration& d, QPointF delta) {
    const int i = indexOf(d.id);
    if (i < 0) return;
    Decoration moved = list_[i];
    moved.anchor.dx += delta.x();
    moved.anchor.dy += delta.y();
    // Memory only: the gesture persists once at its end.
    replaceAt(i, moved, false, false);
}

void PaneDecorations::dragEnd(const Decoration& d) {
    auto it = dragStart_.find(d.id);
    if (it == dragStart_.end()) return;
    const Decoration start = it.value();
    dragStart_.erase(it);
    const int i = indexOf(d.id);
    if (i < 0) return;
    Decoration now = list_[i];
    const DecorationAnchorResolver r = resolver();
    std::optional<QPointF> point;
    if (now.anchor.rel == AnchorRelation::free)
        point = QPointF(now.anchor.dx, now.anchor.dy);
    else
        point = r.viewportPointFromAnchor(now.anchor);
    if (point) {
        const DecorationAnchor a = r.anchorFromViewportPoint(point->x(), point->y());
        if (a.blockId && !(a == now.anchor)) {
            now.anchor = a;
            replaceAt(i, now, false, false);
        }
    }
    if (!(list_[i] == start)) {
        undo_.push({start, list_[i]});
        persist();
    }
}

void PaneDecorations::transformUpdate(const Decoration& d, const DecorationTransform& t) {
    const int i = indexOf(d.id);
    if (i < 0) return;
    Decoration next = list_[i];
    next.transform = t;
    if (next == list_[i]) return;
    if (!gestureStart_) gestureStart_ = list_[i];
    replaceAt(i, next, false, false);
}

void PaneDecorations::transformEnd(const Decoration& d) {
    if (!gestureStart_) return;
    const Decoration start = *gestureStart_;
    gestureStart_.reset();
    const int i = indexOf(d.id);
    const Decoration final = i >= 0 ? list_[i] : d;
    if (start == final) return;
    undo_.push({start, final});
    persist();
}

void PaneDecorations::extrasUpdate(const Decoration& d, const json::Object& extras) {
    const int i = indexOf(d.id);
    if (i < 0) return;
    Decoration next = list_[i];
    if (extras.empty())
        next.extras.reset();
    else
        next.extras = extras;
    replaceAt(i, next);
}

void PaneDecorations::layerOrderChange(const Decoration& d, DecorationZOrderOp op) {
    const int i = indexOf(d.id);
    if (i < 0) return;
    const std::optional<qint64> z = resolveLayerZIndex(list_, op, list_[i]);
    if (!z) return;
    Decoration next = list_[i];
    const DecorationTransform& t = next.transform;
    next.transform = DecorationTransform(t.scale(), t.rotation(), *z, t.opacity());
    replaceAt(i, next);
}

void PaneDecorations::anchorModeToggle(const Decoration& d, bool floating) {
    if (!state_.mounted) return;
    const int i = indexOf(d.id);
    if (i < 0) return;
    const Decoration& cur = list_[i];
    const DecorationAnchorResolver r = resolver();
    Decoration next = cur;
    if (floating) {
        const std::optional<QPointF> p = r.viewportPointFromAnchor(cur.anchor);
        if (!p) return;
        next = copyWithAnchorMode(cur, p->x(), p->y());
    } else {
        if (cur.anchor.rel != AnchorRelation::free) return;
        const DecorationAnchor a = r.anchorFromViewportPoint(cur.anchor.dx, cur.anchor.dy);
        if (!a.blockId) return;
        next.anchor = a;
    }
    replaceAt(i, next);
    state_.host->snack(floating ? localized(QStringLiteral("📍 Floating on page — stays in view"), QStringLiteral("📍 已设为浮动 — 固定在视口"))
                                : localized(QStringLiteral("📌 Anchored to text — scrolls with content"),
                                            QStringLiteral("📌 已跟随文本 — 随内容滚动")),
                       3000);
}

void PaneDecorations::deleteDecoration(const Decoration& d) {
    if (!state_.mounted) return;
    const int i = indexOf(d.id);
    if (i < 0) return;
    const Decoration old = list_[i];
    QList<Decoration> next = list_;
    next.removeAt(i);
    setList(std::move(next));
    undo_.push({old, std::nullopt});
    persist();
}

bool PaneDecorations::maybeHandleUndo() {
    std::optional<DecorationChange> c = undo_.popForUndo();
    if (!c) return false;
    QList<Decoration> next = list_;
    if (!c->before && c->after) {
        next.removeIf([&](const Decoration& d) { return d.id == c->after->id; });
    } else if (c->before && !c->after) {
        next.append(*c->before);
    } else if (c->before) {
        for (Decoration& d : next)
            if (d.id == c->before->id) d = *c->before;
    }
    setList(std::move(next));
    persist();
    return true;
}

bool PaneDecorations::maybeHandleRedo() {
    std::optional<DecorationChange> c = undo_.popForRedo();
    if (!c) return false;
    QList<Decoration> next = list_;
    if (!c->before && c->after) {
        next.append(*c->after);
    } else if (c->before && !c->after) {
        next.removeIf([&](const Decoration& d) { return d.id == c->before->id; });
    } else if (c->after) {
        for (Decoration& d : next)
            if (d.id == c->after->id) d = *c->after;
    }
    setList(std::move(next));
    persist();
    return true;
}

void PaneDecorations::applyExternalDecorations(const QList<Decoration>& list) {
    if (!state_.mounted) return;
    setList(list);
    undo_.clear();
    if (state_.note) state_.note->meta.decorations = list;
}

QHash<QString, QPointF> PaneDecorations::measureAllDecorationPositionsInDocCoords() const {
    QHash<QString, QPointF> out;
    if (!state_.mounted) {
        log::info(kTag, QStringLiteral("[Export][Deco] measureAllDecorationPositionsInDocCoords: not mounted"));
        return out;
    }
    const DecorationAnchorResolver r = resolver();
    for (const Decoration& d : list_)
        if (std::optional<QPointF> p = r.measureVisualPositionInDocCoords(d)) out.insert(d.id, *p);
    log::info(kTag, QStringLiteral("[Export][Deco] measureAllDecorationPositionsInDocCoords: %1 decos → %2 measured, %3 skipped")
                        .arg(list_.size())
                        .arg(out.size())
                        .arg(list_.size() - out.size()));
    return out;
}

void PaneDecorations::addDecorationFromSticker(const StickerChoice& sticker) {
    if (!state_.mounted || state_.masked() || !state_.note) return;
    if (!ensureCanCreateDecoration()) return;
    QString density = QStringLiteral("unlimited");
    if (state_.note->meta.styleOverride && state_.note->meta.styleOverride->decorationDensity)
        density = *state_.note->meta.styleOverride->decorationDensity;
    else {
        const KindThemes themes = state_.settings().kindThemes;
        auto it = themes.find(state_.note->meta.kind);
        if (it != themes.end() && it->second.decorationDensity) density = *it->second.decorationDensity;
    }
    const int cap = density == QLatin1String("minimal") ? 5 : density == QLatin1String("normal") ? 20 : 0;
    if (cap > 0 && list_.size() >= cap) {
        state_.host->snack(limitText(cap), 2000);
        return;
    }
    Decoration d;
    d.id = QStringLiteral("deco-%1-%2").arg(Clock::current().nowMs()).arg(stickerCounter_++);
    const bool sticky = sticker.id.startsWith(QLatin1String("sticky-note-"));
    const double at = 200 + 24 * (list_.size() % 16);
    d.anchor = resolver().anchorFromViewportPoint(at, at);
    json::Object extras = sticker.parameters;
    if (!sticker.packId.isEmpty()) extras["pack_id"] = json::str(sticker.packId);
    if (sticky) {
        static const QHash<QString, QString> colours{{"sticky-note-yellow", "#FFEB3B"},
                                                     {"sticky-note-pink", "#F8BBD0"},
                                                     {"sticky-note-green", "#C5E1A5"},
                                                     {"sticky-note-blue", "#90CAF9"}};
        extras["bg_color"] = json::str(colours.value(sticker.id, QStringLiteral("#FFEB3B")));
        extras["text_color"] = json::str(QStringLiteral("#212121"));
        extras["text"] = json::str(QString());
    }
    if (!extras.empty()) d.extras = extras;
    const bool tape = json::optString(sticker.parameters, "render").value_or(QString()) == QLatin1String("tape");
    d.transform = DecorationTransform(1.0, 0.0, 0, sticky || tape ? 1.0 : 0.85);
    d.kind = sticky ? DecorationKind::stickyNote : DecorationKind::sticker;
    d.resourceId = sticker.id;
    QList<Decoration> next = list_;
    next.append(d);
    setList(std::move(next));
    undo_.push({std::nullopt, d});
    persist();
}

}  // namespace skerrow
