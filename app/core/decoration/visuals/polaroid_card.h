#pragma once

// A user sticker shown as an instant photo: an off-white card with a wide bottom margin, an
// optional italic caption and a slight tilt of its own. Its height follows the picture's
// aspect, measured once per resource for the whole application.

#include "core/decoration/visuals/decoration_resources.h"

#include <QColor>
#include <QSizeF>
#include <QString>
#include <optional>

class QPainter;

namespace skerrow {

struct PolaroidInputs {
    QString resourceId;
    QString paperHex;
    double scale = 1.0;
    bool locked = false;
    QString caption;  // trimmed
    std::optional<QString> filter;
    QString sha256;
    QString noteId;
    UserStickerLookup pictures;  // the note's vault's; none: the machine's
};

// The aspect (width / height) measured for a resource, or none yet.
std::optional<double> cachedPolaroidAspect(const QString& resourceId);
// Kept for the rest of the run; a ratio that is not finite and above 0 is kept as 1.
void rememberPolaroidAspect(const QString& resourceId, double ratio);

// Outer size at card width w: aspect clamped to [0.5, 2] (1 while unmeasured),
// height 0.045 w + 0.91 w / aspect + 0.22 w.
QSizeF polaroidCardSize(const QString& resourceId, double width = 96);
// Small fixed tilt of a resource, within about +-3 degrees (radians).
double stickerVisualTilt(const QString& resourceId);

// The drawn size: the card, or its lock frame when locked (2 scale-units padding each side).
QSizeF polaroidVisualSize(const PolaroidInputs& in);
// Paints from (0, 0) at polaroidVisualSize.
void paintPolaroidCard(QPainter& p, const PolaroidInputs& in);

}  // namespace skerrow
