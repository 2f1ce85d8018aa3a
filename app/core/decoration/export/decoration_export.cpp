#include "core/decoration/export/decoration_export.h"

#include "core/decoration/decoration_materializer.h"
#include "core/decoration/visuals/decoration_resources.h"
#include "core/decoration/visuals/placeholder_square.h"
#include "core/decoration/visuals/polaroid_card.h"
#include "core/decoration/visuals/sticky_note_painter.h"
#include "utils/log.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace skerrow {
namespace {

const QString kCacheTag = QStringLiteral("PdfDecorationImageCache");
// A decoration picture larger than this many pixels is not rendered.
constexpr double kMaxPicturePixels = 16'000'000;

Decoration resolved(const Decoration& d) {
    const auto& forDrawing = decorationResources().forDrawing;
    return forDrawing ? forDrawing(d) : d;
}

bool isPolaroid(const Decoration& d) {
    return d.kind == DecorationKind::sticker && d.extraText("render") == QLatin1String("polaroid") &&
           d.resourceId.startsWith(QLatin1String("user-"));
}

// The visual's upright size at scale a.
QSizeF visualSizeAt(const Decoration& d, double a, const QString& paper) {
    if (d.kind == DecorationKind::stickyNote) return {120 * a, 120 * a};
    return placeholderSquareSize(PlaceholderSquareInputs::fromDecoration(d, a, paper, {}));
}

UserStickerPreloader& installedPreloader() {
    static UserStickerPreloader preloader;
    return preloader;
}

}  // namespace

void installUserStickerPreloader(UserStickerPreloader preloader) { installedPreloader() = std::move(preloader); }

QList<UserStickerNeed> userStickerNeeds(const QList<Decoration>& decorations, const QString& noteId) {
    QList<UserStickerNeed> out;
    QSet<QString> seen;
    for (const Decoration& d : decorations) {
        if (d.kind != DecorationKind::sticker || !d.resourceId.startsWith(QLatin1String("user-"))) continue;
        const QString sha = d.extraText("sha256");
        if (!seen.contains(d.resourceId + QLatin1Char('\n') + sha)) {
            seen.insert(d.resourceId + QLatin1Char('\n') + sha);
            out.append({d.resourceId, sha, noteId});
        }
    }
    return out;
}

QCoro::Task<int> preloadDecorationPictures(QList<Decoration> decorations, QString noteId, UserStickerPreloader preloader) {
    const QList<UserStickerNeed> needs = userStickerNeeds(decorations, noteId);
    if (needs.isEmpty()) co_return 0;
    const QString tag = QStringLiteral("Export][Deco");
    if (!preloader) preloader = installedPreloader();
    if (!preloader) {
        log::info(tag, QStringLiteral("no sticker pictures can be loaded here: %1 user sticker(s) drawn as placeholders")
                           .arg(needs.size()));
        co_return int(needs.size());
    }
    QList<UserStickerNeed> missing;
    try {
        QCoro::Task<QList<UserStickerNeed>> loading = preloader(needs);
        missing = co_await std::move(loading);
    } catch (const std::exception& e) {
        log::swallowed(tag, QStringLiteral("loading the note's sticker pictures"), e);
        co_return int(needs.size());
    }
    for (const UserStickerNeed& n : missing)
        log::info(tag, QStringLiteral("user sticker %1 of note %2 is in neither this machine's library nor the vault%3: "
                                      "drawn as its placeholder")
                           .arg(DecorationMaterializer::redact(n.resourceId), DecorationMaterializer::redact(n.noteId),
                                n.sha256.isEmpty() ? QString() : QStringLiteral(" (its copy there not found or not matching)")));
    co_return int(missing.size());
}

QSizeF decorationBaseSizeForExport(const Decoration& original) {
    const Decoration d = resolved(original);
    if (d.kind == DecorationKind::stickyNote) return {120, 120};
    if (d.extraText("render") == QLatin1String("tape")) return {93.6, 19.8};
    if (isPolaroid(d)) return polaroidCardSize(d.resourceId, 96);
    return {36, 36};
}

DecorationVisual::DecorationVisual(Decoration decoration, QString paperHex, QString noteId, UserStickerLookup pictures)
    : d_(resolved(decoration)), paper_(std::move(paperHex)), noteId_(std::move(noteId)), pictures_(std::move(pictures)) {
    ensureDecorationFonts();
}

QSizeF DecorationVisual::size() const { return visualSizeAt(d_, d_.transform.scale(), paper_); }

void DecorationVisual::paintUpright(QPainter& p) const {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (d_.kind == DecorationKind::stickyNote) {
        StickyNoteInputs in;
        in.text = d_.extraText("text");
        in.background = colorFromHex(d_.extraText("bg_color"));
        in.textColour = colorFromHex(d_.extraText("text_color"));
        in.scale = d_.transform.scale();
        in.locked = d_.locked;
        paintStickyNote(p, in);
        return;
    }
    paintPlaceholderSquare(p, PlaceholderSquareInputs::fromDecoration(d_, d_.transform.scale(), paper_, noteId_, pictures_));
}

void DecorationVisual::paint(QPainter& p) const {
    const QSizeF box = size();
    if (!(box.width() > 0 && box.height() > 0)) return;
    p.save();
    if (d_.transform.rotation() != 0) {
        p.translate(box.width() / 2, box.height() / 2);
        p.rotate(d_.transform.rotation() * 180 / std::numbers::pi);
        p.translate(-box.width() / 2, -box.height() / 2);
    }
    if (d_.transform.opacity() >= 1) {
        paintUpright(p);
        p.restore();
        return;
    }
    // Faded as a whole, so its overlapping parts do not darken: drawn opaque into a layer at the
    // device's resolution, then laid down once in the painter's own frame.
    const double k = std::clamp(std::sqrt(std::abs(p.deviceTransform().determinant())), 0.05, 16.0);
    const QSize pixels(std::clamp(int(std::ceil(box.width() * k)), 1, 4096), std::clamp(int(std::ceil(box.height() * k)), 1, 4096));
    QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
    if (!layer.isNull()) {
        layer.fill(Qt::transparent);
        {
            QPainter lp(&layer);
            lp.scale(pixels.width() / box.width(), pixels.height() / box.height());
            paintUpright(lp);
        }
        p.setOpacity(p.opacity() * d_.transform.opacity());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF(0, 0), box), layer);
    }
    p.restore();
}

DecorationVisual buildDecorationVisualForExport(const Decoration& decoration, const QString& paperHex, const QString& noteId,
                                                UserStickerLookup stickers) {
    return DecorationVisual(decoration, paperHex, noteId, std::move(stickers));
}

QString paintDecorationVisualForExport(QPainter& p, const Decoration& original, QSizeF size, const QString& paperHex,
                                       const DecorationPictureSource& pictures, const QString& noteId,
                                       const UserStickerLookup& stickers) {
    Q_UNUSED(pictures);
    if (!(size.width() > 0 && size.height() > 0)) return QStringLiteral("empty size");
    const Decoration d = resolved(original);
    // The scale at which the whole visual, its lock frame included, fits the box.
    const QSizeF unit = visualSizeAt(d, 1, paperHex);
    const double a = std::min(size.width() / unit.width(), size.height() / unit.height());
    Decoration fitted = d;
    fitted.transform = d.transform.copyWith({.scale = a});
    // The transform clamps the scale to 0.1..10; a box outside that is drawn at the clamp, scaled.
    const double extra = a / fitted.transform.scale();
    const DecorationVisual visual(fitted, paperHex, noteId, stickers);
    const QSizeF drawn = visual.size() * extra;
    p.save();
    p.translate((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2);
    p.scale(extra, extra);
    visual.paint(p);
    p.restore();
    return {};
}

void PdfDecorationImageCache::preRender(const QList<Decoration>& decorations, const QString& paperHex, double fontScale) {
    for (const Decoration& d : decorations) {
        if (entries_.contains(d.id)) continue;
        Decoration upright = d;
        upright.transform = DecorationTransform(d.transform.scale(), 0, d.transform.zIndex(), d.transform.opacity());
        const QSizeF base = decorationBaseSizeForExport(d);
        const QSizeF size = base * d.transform.scale() * fontScale;
        const double pixels = 4 * size.width() * size.height();
        if (!(size.width() > 0 && size.height() > 0 && pixels <= kMaxPicturePixels)) {
            log::error(kCacheTag, QStringLiteral("render error for %1: size %2 x %3 out of range")
                                      .arg(d.id)
                                      .arg(size.width())
                                      .arg(size.height()));
            continue;
        }
        QImage image(int(std::ceil(size.width() * 2)), int(std::ceil(size.height() * 2)), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) {
            log::error(kCacheTag, QStringLiteral("render error for %1: no memory for the picture").arg(d.id));
            continue;
        }
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(2);
        QString failure;
        {
            QPainter p(&image);
            failure = paintDecorationVisualForExport(p, upright, size, paperHex, pictures_);
        }
        if (!failure.isEmpty()) {
            log::error(kCacheTag, QStringLiteral("render error for %1: %2").arg(d.id, failure));
            continue;
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) {
            log::error(kCacheTag, QStringLiteral("render error for %1: PNG encoding failed").arg(d.id));
            continue;
        }
        entries_.insert(d.id, {png, size, d.transform.rotation(), d.transform.opacity(), base});
    }
}

const DecorationImageEntry* PdfDecorationImageCache::entry(const QString& id) const {
    const auto it = entries_.constFind(id);
    return it == entries_.constEnd() ? nullptr : &it.value();
}

}  // namespace skerrow
