#include "ui/editor_pane/pane_decorations.h"

#include "core/decoration/decoration_clipboard.h"
#include "core/decoration/decoration_hit_test.h"

#include "config/s.h"
#include "core/decoration/decoration_materializer.h"
#include "core/editor/blocks/block_kind.h"
#include "core/sticker/material_library_service.h"
#include "services/notes/file_service.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "models/document/document_body.h"
#include "models/document/draft_document.h"
#include "models/note_style_resolver.h"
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

QCoro::Task<std::optional<QString>> libraryHash(QString resourceId) {
    MaterialLibraryService& library = MaterialLibraryService::instance();
    auto starting = library.init();
    co_await std::move(starting);
    auto asking = library.sha256ForResourceId(std::move(resourceId));
    co_return co_await std::move(asking);
}

QCoro::Task<std::optional<QByteArray>> libraryBytes(QString resourceId) {
    MaterialLibraryService& library = MaterialLibraryService::instance();
    auto starting = library.init();
    co_await std::move(starting);
    auto reading = library.readBytes(std::move(resourceId));
    co_return co_await std::move(reading);
}

QCoro::Task<void> vaultBlobWrite(std::weak_ptr<EncryptedRepo> weak, QString sha256, QByteArray bytes) {
    const std::shared_ptr<EncryptedRepo> repo = weak.lock();
    if (!repo) throw StateError(QStringLiteral("no vault open"));
    auto writing = repo->writeDecorationBlob(std::move(sha256), std::move(bytes));
    co_await std::move(writing);
}

}  // namespace

MaterializerSources libraryMaterializerSources(std::weak_ptr<EncryptedRepo> repo) {
    MaterializerSources sources;
    sources.sha256ForResourceId = [](QString id) { return libraryHash(std::move(id)); };
    sources.readBytes = [](QString id) { return libraryBytes(std::move(id)); };
    sources.writeDecorationBlob = [repo](QString sha, QByteArray bytes) { return vaultBlobWrite(repo, std::move(sha), std::move(bytes)); };
    return sources;
}

QCoro::Task<std::optional<StickerPack>> userLibraryPack() {
    MaterialLibraryService& library = MaterialLibraryService::instance();
    auto starting = library.init();
    if (!co_await std::move(starting)) co_return std::nullopt;
    auto pack = library.currentPack();
    co_return co_await std::move(pack);
}

PaneDecorations::PaneDecorations(PaneState& state, PaneSaveChain& chain) : state_(state), chain_(chain) {}

QStringList noteFavoritePackIds(const AppSettings& settings, NoteKind kind, const std::optional<NoteStyleOverride>& own) {
    std::optional<NoteStyleOverride> theme;
    if (const auto it = settings.kindThemes.find(kind); it != settings.kindThemes.end() && !it->second.isEmpty())
        theme = it->second;
    const bool hasOwn = own && !own->isEmpty();
    return resolveNoteStyle(settings.globalNoteStyle(), theme, hasOwn ? own : std::nullopt).favoritePackIds;
}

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
    (void)materialize(false);
}

QCoro::Task<void> PaneDecorations::materialize(bool lazy) {
    if (!state_.note || !state_.isVaultNote() || !state_.settings().enableDecorationSync) co_return;
    bool lacking = false;
    for (const Decoration& d : list_) lacking = lacking || DecorationMaterializer::needsMaterializing(d);
    if (!lacking) co_return;
    VaultSession* session = state_.vault.session();
    if (!session) co_return;
    const MaterializerSources sources = libraryMaterializerSources(session->storeShared());
    std::weak_ptr<bool> alive = alive_;
    const QString noteId = state_.note->id();
    auto running = lazy ? DecorationMaterializer::lazyBackfill(list_, true, sources)
                        : DecorationMaterializer::materializeInsertedUserStickers(list_, true, sources);
    const MaterializeResult result = co_await std::move(running);
    // The pane may have moved to another note or closed meanwhile.
    if (alive.expired() || !result.changed || !state_.note || state_.note->id() != noteId) co_return;
    // Only the hashes are taken over: the list may have been edited while this ran.
    QHash<QString, QString> hashes;
    for (const Decoration& d : result.decorations)
        if (DecorationMaterializer::isUserSticker(d) && !DecorationMaterializer::needsMaterializing(d))
            hashes.insert(d.id, d.extraText("sha256"));
    QList<Decoration> next = list_;
    bool added = false;
    for (Decoration& d : next)
        if (DecorationMaterializer::needsMaterializing(d) && hashes.contains(d.id)) {
            json::Object extras = d.extras.value_or(json::Object());
            extras["sha256"] = json::str(hashes.value(d.id));
            d = d.copyWith({.extras = extras});
            added = true;
        }
    if (!added) co_return;
    setList(std::move(next));
    persist();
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
    (void)materialize(true);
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
    // Two quick pastes can share a clock reading: the id is checked against the note's.
    QSet<QString> taken;
    for (const Decoration& have : list_) taken.insert(have.id);
    copy.id = uniqueDecorationId(QStringLiteral("d-%1").arg(Clock::current().nowMs() * 1000), taken);
    const DecorationAnchorResolver r = resolver();
    if (copy.anchor.blockId && !r.viewportPointFromAnchor(copy.anchor)) {
        // Copied in another note: its block is not here, and anchored to it the paste was
        // stored but drawn nowhere. It goes where a new sticker would, on this note's text.
        const double at = 200 + 24 * (list_.size() % 16);
        copy.anchor = r.anchorFromViewportPoint(at, at);
    } else {
        copy.anchor.dx += kPasteOffset;
        copy.anchor.dy += kPasteOffset;
    }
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

void PaneDecorations::addDecorationFromSticker(const StickerSpec& sticker) {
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
    Decoration d = buildDecorationFromSpec(sticker);
    d.id = QStringLiteral("deco-%1-%2").arg(Clock::current().nowMs()).arg(stickerCounter_++);
    const double at = 200 + 24 * (list_.size() % 16);
    d.anchor = resolver().anchorFromViewportPoint(at, at);
    QList<Decoration> next = list_;
    next.append(d);
    setList(std::move(next));
    undo_.push({std::nullopt, d});
    persist();
}

}  // namespace skerrow

namespace skerrow {

DecorationLayer::Callbacks PaneDecorations::layerCallbacks() {
    DecorationLayer::Callbacks c;
    c.viewportPoint = [this](const Decoration& d) { return resolver().viewportPointFromAnchor(d.anchor); };
    c.paperColorHex = [this] { return state_.look().editorPaperColorHex; };
    c.noteId = [this] { return state_.note ? state_.note->id() : QString(); };
    c.blockType = [this](const QString& blockId) -> std::optional<QString> {
        return state_.controller ? state_.controller->blockTypeOf(blockId) : std::nullopt;
    };
    c.dragStart = [this](const Decoration& d) { dragStart(d); };
    c.dragUpdate = [this](const Decoration& d, QPointF delta) { dragUpdate(d, delta); };
    c.dragEnd = [this](const Decoration& d) { dragEnd(d); };
    c.remove = [this](const Decoration& d) { deleteDecoration(d); };
    c.selectionChange = [this](bool on) { selectionChange(on); };
    c.transformUpdate = [this](const Decoration& d, const DecorationTransform& t) { transformUpdate(d, t); };
    c.transformEnd = [this](const Decoration& d) { transformEnd(d); };
    c.extrasUpdate = [this](const Decoration& d, const json::Object& extras) { extrasUpdate(d, extras); };
    c.anchorToggle = [this](const Decoration& d, bool floating) { anchorModeToggle(d, floating); };
    c.layerOrder = [this](const Decoration& d, DecorationZOrderOp op) { layerOrderChange(d, op); };
    c.undo = [this] { return maybeHandleUndo(); };
    c.redo = [this] { return maybeHandleRedo(); };
    c.copy = [](const Decoration& d) { DecorationClipboard::instance().copy(d); };
    c.copied = [] { return DecorationClipboard::instance().tryPaste(); };
    c.paste = [this](const Decoration& d) {
        if (ensureCanCreateDecoration()) onDecorationPaste(d);
    };
    return c;
}

}  // namespace skerrow
