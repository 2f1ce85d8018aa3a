#pragma once

// The whiteboard's decorations (stickers, sticky notes, stamps and the like over the cards):
// drawn over the cards from pictures kept per zoom, picked up and dragged, scaled and turned
// by their handles, changed from the one selected decoration's toolbar, and a sticky note's
// text typed in place. The board holds the decorations themselves and which are selected.

#include "core/canvas/board_decorations.h"
#include "utils/app_api.h"

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class QKeyEvent;
class QPainter;

namespace skerrow {

class InfiniteCanvasWidget;
class UserStickerImages;

// The sticker pictures of the board's vault (from its questions' sticker services); none: the
// machine's library alone.
UserStickerImages* boardStickerImages(const InfiniteCanvasWidget& board);
UserStickerLookup boardStickerPictures(const InfiniteCanvasWidget& board);

class SKERROW_APP_API InfiniteCanvasDecorations {
public:
    explicit InfiniteCanvasDecorations(InfiniteCanvasWidget& board) : w_(board) {}
    InfiniteCanvasDecorations(const InfiniteCanvasDecorations&) = delete;
    InfiniteCanvasDecorations& operator=(const InfiniteCanvasDecorations&) = delete;

    // The sticker picker, then a decoration centred in the view and selected.
    void pickDecoration();
    QString addCanvasDecoration(Decoration decoration);
    void updateDecoration(const Decoration& decoration);
    void deleteDecoration(const QString& id);
    void changeDecorationLayer(const QString& id, DecorationZOrderOp op);
    void setDecorationColor(const QString& id, DecorationColorPurpose purpose, const QString& color);
    void setSelectedDecorations(const QStringList& ids);
    QWidget* decorationToolbar() const { return decoToolbar_; }
    QRectF decorationScreenRect(const Decoration& decoration) const;
    bool showsDecorationHandles() const;
    QList<QWidget*> decorationHandles(const QString& id) const;
    // A sticky note's text typed in place.
    void editStickyNote(const QString& id);
    QWidget* stickyNoteEditor() const { return stickyEditor_; }
    QWidget* stickyNoteTurnedHost() const { return stickyHost_; }
    void commitStickyNoteEdit();
    void cancelStickyNoteEdit();
    // The open sticky-note field goes at once (the board is being taken apart).
    void dropStickyEditor() { delete stickyEditor_.data(); }

    // Decorations under the pointer: selecting, dragging and the scale and turn handles.
    bool decorationPointerDown(const QPointF& local, bool shift);
    bool decorationKey(QKeyEvent* event);
    bool decorationPointerMove(const QPointF& local);
    bool decorationPointerUp();
    bool dragging() const { return decoDrag_.has_value(); }
    void paintDecorations(QPainter& painter);
    void syncDecorationToolbar();

private:
    void syncDecorationHandles(const QList<const Decoration*>& selected);
    void placeStickyEditor();

    InfiniteCanvasWidget& w_;
    enum class DecoGesture { none, move, scale, rotate };
    struct DecoDrag {
        QString id;
        DecoGesture gesture = DecoGesture::none;
        QPointF startCanvas;
        Decoration start;
        bool moved = false;
    };
    std::optional<DecoDrag> decoDrag_;
    QPointer<QWidget> decoToolbar_;  // a DecorationSelectionToolbar
    QString decoToolbarId_;
    // The shared scale and turn handles of each selected decoration.
    QHash<QString, QPointer<QObject>> decoHandles_;
    // Each decoration's picture at the current zoom (a pan copies them).
    struct Picture {
        QString key;
        QPixmap pixmap;
    };
    QHash<QString, Picture> decoPictures_;
    bool repaintPending_ = false;  // a picture was loading at the last paint: another follows
    QPointer<QWidget> stickyEditor_;
    QPointer<QWidget> stickyHost_;
    QString stickyEditingId_;
};

}  // namespace skerrow
