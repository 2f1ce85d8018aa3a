#include "core/decoration/visuals/polaroid_card.h"

#include "core/decoration/visuals/decoration_resources.h"
#include "core/decoration/visuals/placeholder_square.h"
#include "core/decoration/visuals/sticky_note_painter.h"
#include "core/decoration/visuals/visual_common.h"

#include <QFontMetricsF>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace skerrow {

namespace {

// kPolaroidAspectCache: resource id -> width / height, for the whole application.
QHash<QString, double>& aspectCache() {
    static QHash<QString, double> cache;
    return cache;
}
QMutex& aspectMutex() {
    static QMutex mutex;
    return mutex;
}

}  // namespace

std::optional<double> cachedPolaroidAspect(const QString& resourceId) {
    QMutexLocker lock(&aspectMutex());
    const auto it = aspectCache().constFind(resourceId);
    if (it == aspectCache().constEnd()) return std::nullopt;
    return *it;
}

void rememberPolaroidAspect(const QString& resourceId, double ratio) {
    if (!std::isfinite(ratio) || ratio <= 0) ratio = 1;
    QMutexLocker lock(&aspectMutex());
    aspectCache().insert(resourceId, ratio);
}

QSizeF polaroidCardSize(const QString& resourceId, double w) {
    const double aspect = std::clamp(cachedPolaroidAspect(resourceId).value_or(1.0), 0.5, 2.0);
    return {w, 0.045 * w + (w - 0.09 * w) / aspect + 0.22 * w};
}

double stickerVisualTilt(const QString& resourceId) {
    const std::uint32_t b = visuals::stableHash(resourceId) & 0xFFu;
    return (double(b) / 255.0 - 0.5) * 0.104;
}

QSizeF polaroidVisualSize(const PolaroidInputs& in) {
    const QSizeF card = polaroidCardSize(in.resourceId, 96 * in.scale);
    if (!in.locked) return card;
    return card + QSizeF(4 * in.scale, 4 * in.scale);
}

void paintPolaroidCard(QPainter& p, const PolaroidInputs& in) {
    const double s = in.scale, W = 96 * s;
    const QSizeF card = polaroidCardSize(in.resourceId, W);
    const double H = card.height(), pad = in.locked ? 2 * s : 0;
    const QRectF cardRect(pad, pad, W, H);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = cardRect.center();
    p.translate(centre);
    p.rotate(stickerVisualTilt(in.resourceId) * 180 / std::numbers::pi);
    p.translate(-centre);
    paintSoftShadow(p, cardRect, 2 * s, QPointF(0.5 * s, 2.2 * s), 5 * s, QColor::fromRgbF(0, 0, 0, 0.22f));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFC, 0xFC, 0xFA));
    p.drawRoundedRect(cardRect, 2 * s, 2 * s);

    const double m = 0.045 * W;
    const QRectF photo(cardRect.left() + m, cardRect.top() + m, W - 0.09 * W, H - m - 0.22 * W);
    const UserStickerPicture picture = userStickerPicture(in.pictures, in.resourceId, in.sha256, in.noteId);
    paintUserStickerImage(p, photo, picture, QColor(0xE6, 0x39, 0x46), std::nullopt, in.filter, in.resourceId);

    if (!in.caption.isEmpty() && visuals::canDrawText()) {
        QFont f;
        f.setFamilies({QStringLiteral("serif")});
        f.setStyleHint(QFont::Serif);
        f.setItalic(true);
        const double O = visuals::kTextOversize;
        f = visuals::oversizedFont(f, 0.42 * 0.22 * W);
        const QRectF band(cardRect.left() + m, cardRect.bottom() - 0.22 * W, W - 2 * m, 0.22 * W);
        const QString line = QFontMetricsF(f).elidedText(in.caption, Qt::ElideRight, band.width() * O);
        p.save();
        p.translate(band.topLeft());
        p.scale(1 / O, 1 / O);
        p.setFont(f);
        p.setPen(QColor::fromRgbF(0x3A / 255.f, 0x35 / 255.f, 0x2F / 255.f, 0.85f));
        p.drawText(QRectF(0, 0, band.width() * O, band.height() * O), Qt::AlignCenter | Qt::TextSingleLine, line);
        p.restore();
    }
    p.restore();
    if (in.locked)
        visuals::paintLockFrame(p, cardRect, pad, 6 * s, visuals::atAlpha(visuals::inkColorForPaper(in.paperHex), 0.4));
}

}  // namespace skerrow
