#pragma once

// Decorations drawn off screen for export: each one's unscaled size, its picture
// (sticky note, tape, stamp, sticker or photo card) painted with QPainter, and a
// cache of those pictures as PNG, rendered once per export and read by the
// exporters that place them.

#include "core/decoration/decoration.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QSizeF>
#include <functional>

class QPainter;

namespace skerrow {

// The picture of a sticker resource (a built-in pack or the user library); a null image when unknown.
using DecorationPictureSource = std::function<QImage(const QString& resourceId)>;

// Unscaled size in canvas units: a sticky note 120 x 120, tape 93.6 x 19.8, a user photo shown
// as a polaroid its card size (96 wide, the picture square while its aspect is not known),
// anything else 36 x 36.
QSizeF decorationBaseSizeForExport(const Decoration& decoration);

// Paints the decoration's picture filling (0, 0, size): opacity applied when below 1, rotated
// about the centre when its rotation is not 0. Returns an empty text when painted, else why it
// could not be (a sticker whose picture the source does not know).
QString paintDecorationVisualForExport(QPainter& painter, const Decoration& decoration, QSizeF size,
                                       const QString& paperHex, const DecorationPictureSource& pictures = {});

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
