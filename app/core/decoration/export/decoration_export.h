#pragma once

// Decorations drawn off screen for export: each one's unscaled size, its picture
// (sticky note, tape, stamp, sticker or photo card) painted with QPainter, and a
// cache of those pictures as PNG, rendered once per export and read by the
// exporters that place them.

#include "core/decoration/decoration.h"
#include "core/decoration/visuals/decoration_resources.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QSizeF>
#include <functional>

#include <qcoro/qcorotask.h>

class QPainter;

namespace skerrow {

// The picture of a sticker resource (a built-in pack or the user library); a null image when unknown.
using DecorationPictureSource = std::function<QImage(const QString& resourceId)>;

// Unscaled size in canvas units: a sticky note 120 x 120, tape 93.6 x 19.8, a user photo shown
// as a polaroid its card size (96 wide, height by the picture's measured aspect), anything else
// 36 x 36. A lock frame is not included.
QSizeF decorationBaseSizeForExport(const Decoration& decoration);

// One decoration's picture, the same on the note, in the ink canvas, on boards and in exports:
// at its own scale, faded by its opacity and turned by its rotation about its centre.
class DecorationVisual {
public:
    // pictures: the note's vault's user sticker pictures; none: the machine's.
    DecorationVisual(Decoration decoration, QString paperHex, QString noteId, UserStickerLookup pictures = {});
    // Upright size at the decoration's scale, its lock frame included.
    QSizeF size() const;
    // Paints with the upright box's top-left at the origin.
    void paint(QPainter& painter) const;
    const Decoration& decoration() const { return d_; }

private:
    void paintUpright(QPainter& painter) const;

    Decoration d_;  // legacy ids resolved
    QString paper_;
    QString noteId_;
    UserStickerLookup pictures_;
};

DecorationVisual buildDecorationVisualForExport(const Decoration& decoration, const QString& paperHex,
                                                const QString& noteId = {}, UserStickerLookup stickers = {});

// Paints the decoration fitted into (0, 0, size) (a locked one's frame inside it): opacity
// applied when below 1, rotated about the centre when its rotation is not 0. Returns an empty
// text when painted, else why not (an empty size). The picture source is no longer asked:
// user stickers come from the lookup handed (the note's vault's), else the machine's.
QString paintDecorationVisualForExport(QPainter& painter, const Decoration& decoration, QSizeF size,
                                       const QString& paperHex, const DecorationPictureSource& pictures = {},
                                       const QString& noteId = {}, const UserStickerLookup& stickers = {});

// A user sticker an export is about to draw: which picture, named how in the vault, on which note.
struct UserStickerNeed {
    QString resourceId;
    QString sha256;  // the decoration's "sha256", may be empty
    QString noteId;
    friend bool operator==(const UserStickerNeed&, const UserStickerNeed&) = default;
};

// Loads the pictures of the given stickers where painters off the UI thread can read them; answers
// the ones found nowhere (they draw as their placeholder). Installed by the layer that owns them.
using UserStickerPreloader = std::function<QCoro::Task<QList<UserStickerNeed>>(QList<UserStickerNeed> needs)>;
void installUserStickerPreloader(UserStickerPreloader preloader);

// The user stickers among the decorations (one need each, repeats dropped).
QList<UserStickerNeed> userStickerNeeds(const QList<Decoration>& decorations, const QString& noteId);

// Awaited before an export paints a note's decorations (its writers paint on workers, which read
// only pictures loaded before): every user sticker among them is loaded from this machine's
// library or the note's vault copy. A sticker found nowhere is logged and drawn as its
// placeholder; nothing throws. Answers how many were found nowhere. preloader: the note's vault's;
// none: the installed one (the machine's library alone).
QCoro::Task<int> preloadDecorationPictures(QList<Decoration> decorations, QString noteId, UserStickerPreloader preloader = {});

// One decoration rendered for export.
struct DecorationImageEntry {
    QByteArray png;      // at twice the size in pixels
    QSizeF size;         // canvas units: base size x scale x font scale
    double rotation = 0; // radians, from the transform
    double opacity = 1;  // from the transform (already in the picture)
    QSizeF baseSize;
};

// Pictures of decorations for one export, by decoration id.
class PdfDecorationImageCache {
public:
    explicit PdfDecorationImageCache(DecorationPictureSource pictures = {}) : pictures_(std::move(pictures)) {}

    // Renders every decoration not cached yet, without its rotation, at twice its size. One that
    // cannot be rendered gets no entry; the failure is logged and the others go on.
    void preRender(const QList<Decoration>& decorations, const QString& paperHex, double fontScale = 1.0);
    const DecorationImageEntry* entry(const QString& id) const;
    int size() const { return int(entries_.size()); }

private:
    DecorationPictureSource pictures_;
    QHash<QString, DecorationImageEntry> entries_;
};

}  // namespace skerrow
