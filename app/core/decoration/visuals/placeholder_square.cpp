#include "core/decoration/visuals/placeholder_square.h"

#include "core/decoration/visuals/photo_filters.h"
#include "core/decoration/visuals/polaroid_card.h"
#include "core/decoration/visuals/stamp_painter.h"
#include "core/decoration/visuals/tape_ribbon_painter.h"
#include "core/decoration/visuals/visual_common.h"
#include "utils/color_utils.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace skerrow {

namespace {

std::optional<QString> extraOf(const Decoration& d, std::string_view key) {
    if (!d.extras) return std::nullopt;
    const auto it = d.extras->find(key);
    if (it == d.extras->end() || !it->value().is_string()) return std::nullopt;  // other types count as absent
    return json::toQString(it->value().get_string());
}

bool isUser(const QString& id) { return id.startsWith(QLatin1String("user-")); }

enum class Branch { stamp, tape, polaroid, userSticker, icon, unmatched };

Branch branchOf(const PlaceholderSquareInputs& in, std::optional<DecorationGlyph>* glyph = nullptr) {
    if (in.render == QStringLiteral("stamp")) return Branch::stamp;
    // A stamp stored without "render" (an older note, the agent, an import) is still a stamp:
    // drawn with the painter's defaults, so the stamp panel's edits show on it.
    if (in.kind == DecorationKind::stamp && (!in.render || in.render->isEmpty())) return Branch::stamp;
    if (in.render == QStringLiteral("tape")) return Branch::tape;
    if (in.kind == DecorationKind::sticker && isUser(in.resourceId))
        return in.render == QStringLiteral("polaroid") ? Branch::polaroid : Branch::userSticker;
    const auto& lookup = decorationResources().iconForResourceId;
    std::optional<DecorationGlyph> g = lookup && visuals::canDrawText() ? lookup(in.resourceId) : std::nullopt;
    if (glyph) *glyph = g;
    return g ? Branch::icon : Branch::unmatched;
}

QColor baseColour(const PlaceholderSquareInputs& in) {
    if (const std::optional<QColor> c = colorFromHex(in.tint)) return *c;
    return visuals::inkColorForPaper(in.paperHex);
}

PolaroidInputs polaroidInputs(const PlaceholderSquareInputs& in) {
    return {in.resourceId, in.paperHex, in.scale, in.locked, in.text.value_or(QString()).trimmed(), in.filter, in.sha256,
            in.noteId, in.pictures};
}

// A path's shadow only: the shape filled, shrunk and smoothed back up, at an offset.
void paintPathShadow(QPainter& p, const QPainterPath& path, QPointF offset, double blur, const QColor& colour) {
    const QRectF area = path.boundingRect().translated(offset).adjusted(-blur * 2, -blur * 2, blur * 2, blur * 2);
    const double dpr = std::clamp(std::sqrt(std::abs(p.deviceTransform().determinant())), 1.0, 8.0);
    const double reduce = std::max(1.0, blur * dpr / 2);
    QImage img(QSize(std::max(1, int(std::ceil(area.width() * dpr / reduce))), std::max(1, int(std::ceil(area.height() * dpr / reduce)))),
               QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) return;
    img.fill(Qt::transparent);
    {
        QPainter ip(&img);
        ip.setRenderHint(QPainter::Antialiasing);
        ip.scale(dpr / reduce, dpr / reduce);
        ip.translate(-area.topLeft() + offset);
        ip.fillPath(path, colour);
    }
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(area, img);
    p.restore();
}

void paintIconSticker(QPainter& p, const PlaceholderSquareInputs& in, const DecorationGlyph& glyph, const QSizeF& size) {
    const double a = in.scale;
    const QColor c = baseColour(in);
    const QPointF centre(size.width() / 2, size.height() / 2);
    p.save();
    p.translate(centre);
    p.rotate(stickerVisualTilt(in.resourceId) * 180 / std::numbers::pi);
    p.translate(-centre);

    QFont f;
    f.setFamilies({glyph.fontFamily});
    f = visuals::oversizedFont(f, 28 * a * 1.18);
    QPainterPath raw;
    raw.addText(0, 0, f, QString::fromUcs4(&glyph.codePoint, 1));
    QTransform down;
    down.scale(1 / visuals::kTextOversize, 1 / visuals::kTextOversize);
    QPainterPath path = down.map(raw);
    const QRectF b = path.boundingRect();
    // The glyph's em box is centred; its drawn outline may be smaller.
    path.translate(centre - b.center());

    p.setRenderHint(QPainter::Antialiasing);
    paintPathShadow(p, path, QPointF(0.6 * a, 1.6 * a), 3 * a, QColor::fromRgbF(0, 0, 0, 0.3f));
    const QRectF box(centre.x() - 18 * a, centre.y() - 18 * a, 36 * a, 36 * a);
    const QRectF gb = path.boundingRect();
    QLinearGradient gradient(gb.topLeft(), gb.bottomLeft());
    auto mix = [](const QColor& x, const QColor& y, double t) {
        return QColor::fromRgbF(float(x.redF() + (y.redF() - x.redF()) * t), float(x.greenF() + (y.greenF() - x.greenF()) * t),
                                float(x.blueF() + (y.blueF() - x.blueF()) * t), x.alphaF());
    };
    gradient.setColorAt(0, mix(c, Qt::white, 0.20));
    gradient.setColorAt(0.55, c);
    gradient.setColorAt(1.0, mix(c, Qt::black, 0.14));
    p.fillPath(path, gradient);
    if (in.locked)
        visuals::paintLockFrame(p, box, 2 * a, 6 * a, visuals::atAlpha(visuals::inkColorForPaper(in.paperHex), 0.45), 1.2);
    p.restore();
}

void paintFallbackSquare(QPainter& p, const QRectF& box, const QColor& colour, UserStickerLoadState state) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(visuals::atAlpha(colour, 0.85));
    p.drawRoundedRect(box, 6, 6);
    char32_t code = 0;
    if (state == UserStickerLoadState::waitingForSync) code = 0xE2C0;      // cloud_download
    if (state == UserStickerLoadState::permanentlyMissing) code = 0xE2C1;  // cloud_off
    if (state == UserStickerLoadState::npLocked) code = 0xE88D;            // lock
    if (code && visuals::canDrawText()) {
        QFont f;
        f.setFamilies({QStringLiteral("Skerrow Tag Icons")});
        f = visuals::oversizedFont(f, 12);
        const QRectF icon(box.right() - 4 - 12, box.bottom() - 4 - 12, 12, 12);
        p.translate(icon.topLeft());
        p.scale(1 / visuals::kTextOversize, 1 / visuals::kTextOversize);
        p.setFont(f);
        p.setPen(QColor::fromRgbF(1, 1, 1, 0.85f));
        const double O = visuals::kTextOversize;
        p.drawText(QRectF(0, 0, 12 * O, 12 * O), Qt::AlignCenter, QString::fromUcs4(&code, 1));
    }
    p.restore();
}

}  // namespace

PlaceholderSquareInputs PlaceholderSquareInputs::fromDecoration(const Decoration& d, double scale, const QString& paperHex,
                                                                const QString& noteId, UserStickerLookup pictures) {
    PlaceholderSquareInputs in;
    in.kind = d.kind;
    in.locked = d.locked;
    in.resourceId = d.resourceId;
    in.scale = scale;
    in.paperHex = paperHex;
    in.tint = extraOf(d, "tint_color");
    in.render = extraOf(d, "render");
    in.tapeColour = extraOf(d, "tape_color");
    in.tapePattern = extraOf(d, "tape_pattern");
    in.text = extraOf(d, "text");
    in.stampShape = extraOf(d, "stamp_shape");
    in.stampFont = extraOf(d, "stamp_font");
    in.stampTextPos = extraOf(d, "stamp_text_pos");
    in.filter = extraOf(d, "photo_filter");
    if (!in.filter) in.filter = extraOf(d, "polaroid_filter");
    in.sha256 = extraOf(d, "sha256").value_or(QString());
    in.noteId = noteId;
    in.pictures = std::move(pictures);
    return in;
}

QColor placeholderColorOfKind(DecorationKind kind) {
    switch (kind) {
    case DecorationKind::sticker: return QColor(0xE6, 0x39, 0x46);
    case DecorationKind::tape: return QColor(0xF4, 0xA2, 0x61);
    case DecorationKind::stamp: return QColor(0x2A, 0x9D, 0x8F);
    case DecorationKind::stickyNote: return QColor(0xE9, 0xC4, 0x6A);
    }
    return QColor(0xE6, 0x39, 0x46);
}

QSizeF placeholderSquareSize(const PlaceholderSquareInputs& in) {
    const double a = in.scale, lock = in.locked ? 4 * a : 0;
    switch (branchOf(in)) {
    case Branch::stamp:
    case Branch::userSticker:
    case Branch::icon: return {36 * a + lock, 36 * a + lock};
    case Branch::tape: return {93.6 * a + lock, 19.8 * a + lock};
    case Branch::polaroid: return polaroidVisualSize(polaroidInputs(in));
    case Branch::unmatched: return {36 * a, 36 * a};
    }
    return {36 * a, 36 * a};
}

void paintUserStickerImage(QPainter& p, const QRectF& box, const UserStickerPicture& picture, const QColor& placeholder,
                           const std::optional<QString>& tint, const std::optional<QString>& filter, const QString& cacheKey) {
    if (picture.state == UserStickerLoadState::loading) return;
    if (picture.state != UserStickerLoadState::loaded || picture.image.isNull()) {
        paintFallbackSquare(p, box, placeholder,
                            picture.state == UserStickerLoadState::loaded ? UserStickerLoadState::loading : picture.state);
        return;
    }
    QImage image = picture.image;
    if (polaroidColorFilter(filter)) {
        image = maybePolaroidFilter(filter, image, cacheKey);
    } else if (const std::optional<QColor> c = colorFromHex(tint); c && c->hsvSaturationF() > 0.05) {
        image = applyColorMatrix(image, hueRotateMatrix(std::max(0.0f, c->hsvHueF()) * 360.0));
    }
    const QSizeF fitted = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2, fitted.width(),
                        fitted.height());
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image);
    p.restore();
}

void paintPlaceholderSquare(QPainter& p, const PlaceholderSquareInputs& in) {
    const double a = in.scale;
    const double pad = in.locked ? 2 * a : 0;
    const QColor ink = visuals::inkColorForPaper(in.paperHex);
    std::optional<DecorationGlyph> glyph;
    const Branch branch = branchOf(in, &glyph);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    switch (branch) {
    case Branch::stamp: {
        StampInputs s;
        s.colour = baseColour(in);
        // On a dark page the print keeps its hue but is lightened to read (worn ink and its
        // 0.92 alpha take some of the contrast: it aims above 4.5:1).
        if (const QColor paper = QVcolorFromHex(in.paperHex); !in.paperHex.isEmpty() && !QVisLightColor(paper))
            s.colour = readableOn(s.colour, paper, 5.5);
        const bool ownText = in.text && !in.text->trimmed().isEmpty();
        s.label = ownText ? in.text : defaultStampLabel(in.resourceId);
        if (!s.label || s.label->isEmpty()) {
            const auto& lookup = decorationResources().iconForResourceId;
            s.icon = lookup ? lookup(in.resourceId) : std::nullopt;
        }
        if (!visuals::canDrawText()) {
            s.label.reset();
            s.icon.reset();
        }
        s.shape = in.stampShape;
        s.font = in.stampFont;
        s.textPos = in.stampTextPos;
        p.translate(pad, pad);
        StampPainter(s).paint(p, QSizeF(36 * a, 36 * a));
        if (in.locked) visuals::paintLockFrame(p, QRectF(0, 0, 36 * a, 36 * a), pad, 6 * a, visuals::atAlpha(ink, 0.4));
        break;
    }
    case Branch::tape: {
        QColor colour(0xFF, 0xE0, 0x82);
        if (const std::optional<QColor> t = colorFromHex(in.tint))
            colour = *t;
        else if (const std::optional<QColor> t2 = colorFromHex(in.tapeColour))
            colour = *t2;
        p.translate(pad, pad);
        TapeRibbonPainter(colour, in.tapePattern.value_or(QStringLiteral("solid"))).paint(p, QSizeF(93.6 * a, 19.8 * a));
        if (in.locked) visuals::paintLockFrame(p, QRectF(0, 0, 93.6 * a, 19.8 * a), pad, 4 * a, visuals::atAlpha(ink, 0.4));
        break;
    }
    case Branch::polaroid: paintPolaroidCard(p, polaroidInputs(in)); break;
    case Branch::userSticker: {
        const UserStickerPicture picture = userStickerPicture(in.pictures, in.resourceId, in.sha256, in.noteId);
        const bool plain = !in.filter || *in.filter == QLatin1String("none");
        const QRectF box(pad, pad, 36 * a, 36 * a);
        paintUserStickerImage(p, box, picture, placeholderColorOfKind(in.kind), plain ? in.tint : std::nullopt,
                              plain ? std::nullopt : in.filter, in.resourceId);
        if (in.locked) visuals::paintLockFrame(p, box, pad, 6 * a, visuals::atAlpha(ink, 0.4));
        break;
    }
    case Branch::icon: paintIconSticker(p, in, *glyph, placeholderSquareSize(in)); break;
    case Branch::unmatched: {
        const QRectF square(6 * a, 6 * a, 24 * a, 24 * a);
        p.setBrush(placeholderColorOfKind(in.kind));
        p.setPen(in.locked ? QPen(Qt::black, 2) : QPen(QColor(0, 0, 0, 0x66), 1));
        p.drawRoundedRect(square, 4 * a, 4 * a);
        break;
    }
    }
    p.restore();
}

}  // namespace skerrow
