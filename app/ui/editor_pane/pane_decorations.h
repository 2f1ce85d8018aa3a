#pragma once

// The open note's decorations in the pane: the list the decoration layer draws (loaded from
// the note's stored document, orphans freed once), the gestures the layer reports, paste,
// the sticker picker's result, and an undo history of its own (100 entries) that Ctrl+Z and
// Ctrl+Y reach before the rich editor's. Gestures change memory on every step and persist
// once, at their end.

#include "core/decoration/decoration_materializer.h"
#include "core/decoration/decoration_undo.h"
#include "core/sticker/sticker_catalogue.h"
#include "ui/editor_pane/pane_state.h"
#include "utils/app_api.h"
#include "widgets/decorations/decoration_layer.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class EncryptedRepo;
class PaneSaveChain;

// Where the materializer finds library stickers (the machine's library, started first) and
// stores their vault copies (the repo given; "no vault open" once it is gone).
MaterializerSources libraryMaterializerSources(std::weak_ptr<EncryptedRepo> repo);

// The user library's pack for the sticker picker; none while the library is off. Starts the
// library on first use (its key lives in the credential store).
SKERROW_APP_API QCoro::Task<std::optional<StickerPack>> userLibraryPack();

// The sticker panel's favourite packs for a note: the settings' own, its kind theme's and the
// note's style's, merged in that order.
SKERROW_APP_API QStringList noteFavoritePackIds(const AppSettings& settings, NoteKind kind,
                                                const std::optional<NoteStyleOverride>& own);

class SKERROW_APP_API PaneDecorations {
public:
    static constexpr int kLimit = 50;
    static constexpr double kPasteOffset = 24;

    PaneDecorations(PaneState& state, PaneSaveChain& chain);

    // The layer draws the list again.
    std::function<void()> onChanged;

    const QList<Decoration>& decorations() const { return list_; }
    const DecorationUndoStack& undoStack() const { return undo_; }
    bool selectionActive() const { return selection_; }

    // A note was loaded: its decorations are shown (the entry's list, which the loader took
    // from the stored document), those anchored to blocks that no longer exist freed where they
    // were. Nothing is written: the note's next save carries the freed ones.
    QCoro::Task<void> loadForNote();
    // A note switch: the list and the history belong to the old note.
    void resetForNote();

    // The rich editor's paste chain asks first: true when the clipboard held a decoration.
    bool pasteFromClipboardText(const QString& text);
    void onDecorationPaste(const Decoration& d);
    bool ensureCanCreateDecoration();

    void dragStart(const Decoration& d);
    void dragUpdate(const Decoration& d, QPointF delta);
    void dragEnd(const Decoration& d);
    void transformUpdate(const Decoration& d, const DecorationTransform& t);
    void transformEnd(const Decoration& d);
    void extrasUpdate(const Decoration& d, const json::Object& extras);
    void anchorModeToggle(const Decoration& d, bool floating);
    void layerOrderChange(const Decoration& d, DecorationZOrderOp op);
    void deleteDecoration(const Decoration& d);
    void selectionChange(bool selected) { selection_ = selected; }

    // Ctrl+Z / Ctrl+Y: false when the decoration history is empty (the text history's turn).
    bool maybeHandleUndo();
    bool maybeHandleRedo();

    // Actions changed the open note's decorations: the list is replaced and its history emptied.
    void applyExternalDecorations(const QList<Decoration>& list);
    // Decoration id to its position in document coordinates (export).
    QHash<QString, QPointF> measureAllDecorationPositionsInDocCoords() const;
    // A sticker from the picker, within the limit and the note's density cap.
    void addDecorationFromSticker(const StickerSpec& sticker);

    DecorationAnchorResolver resolver() const;
    // The note layer's handlers over this list.
    DecorationLayer::Callbacks layerCallbacks();

private:
    int indexOf(const QString& id) const;
    void replaceAt(int index, const Decoration& next, bool push = true, bool persist = true);
    void setList(QList<Decoration> list);
    void persist();
    // Copies the note's library stickers into the vault and stamps their hashes (background).
    QCoro::Task<void> materialize(bool lazy);

    PaneState& state_;
    PaneSaveChain& chain_;
    QList<Decoration> list_;
    DecorationUndoStack undo_;
    QHash<QString, Decoration> dragStart_;
    std::optional<Decoration> gestureStart_;
    int stickerCounter_ = 0;
    bool selection_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
