#include "widgets/qvtag_chip.h"

#include "core/tags/tag_icons.h"
#include "utils/prepared_images.h"

#include <QEnterEvent>
#include <QFontDatabase>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace skerrow {

const TagThemeTokens TagThemeTokens::dense{11, 12, 6, 2};
const TagThemeTokens TagThemeTokens::regular{12, 14, 8, 4};

namespace {

QColor at(const QColor& c, double opacity) { return withOpacity(c, opacity); }

QString glyphText(char32_t code) { return QString::fromUcs4(&code, 1); }

// A soft shadow: the shape drawn again and again, growing and fading, which
// reads as a blur at the sizes chips have.
void paintSoftShadow(QPainter& p, const QRectF& rect, double radius, const QColor& color, double spread, double blur,
                     double dy = 0) {
    if (color.alpha() == 0) return;
    const int steps = std::max(2, int(std::ceil(blur)));
    const QRectF base = rect.adjusted(-spread, -spread + dy, spread, spread + dy);
    p.save();
    p.setPen(Qt::NoPen);
    for (int i = steps; i >= 1; --i) {
        const double grow = blur * double(i) / double(steps);
        QColor c = color;
        c.setAlphaF(float(color.alphaF() * (1.0 - double(i - 1) / double(steps)) / double(steps) * 2.0));
        p.setBrush(c);
        p.drawRoundedRect(base.adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
    }
    p.restore();
}

}  // namespace

QString tagIconFontFamily() {
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kTagIconFontResource));
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.front();
    }();
    return family;
}

QFont tagIconFont(int pixelSize) {
    QFont f(tagIconFontFamily());
    f.setPixelSize(pixelSize);
    return f;
}

QString tagIconGlyph(QStringView glyphName) { return glyphText(materialGlyph(glyphName).value_or(0)); }

namespace {

// At twice the size: sharp on high-density screens. An image, so that any thread can draw it.
QImage drawnIconText(const QString& glyphText, const QColor& color, int size) {
    constexpr qreal kScale = 2;
    QImage image(int(size * kScale), int(size * kScale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kScale);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(tagIconFont(size));
    p.setPen(color);
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, glyphText);
    return image;
}

QString iconTextKey(const QString& glyphText, const QColor& color, int size) {
    return glyphText + QLatin1Char('|') + QString::number(color.rgba()) + QLatin1Char('|') + QString::number(size);
}

PreparedImages& preparedIcons() {
    static PreparedImages icons;
    return icons;
}

}  // namespace

void prepareTagIconTextIcons(const QList<IconTextRequest>& icons) {
    for (const IconTextRequest& icon : icons) {
        preparedIcons().insert(iconTextKey(icon.glyphText, icon.color, icon.size),
                               drawnIconText(icon.glyphText, icon.color, icon.size));
    }
}

QIcon tagIconTextIcon(const QString& glyphText, const QColor& color, int size) {
    QImage image = preparedIcons().value(iconTextKey(glyphText, color, size));
    if (image.isNull()) image = drawnIconText(glyphText, color, size);
    return QIcon(QPixmap::fromImage(image));
}

QVTagChip::QVTagChip(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    checkProgress_ = options_.selectable && options_.selected ? 1.0 : 0.0;
}

QVTagChip::~QVTagChip() = default;

QVTagChip* QVTagChip::fromStyle(const QString& label, const TagStyle& style, QWidget* parent) {
    Options o;
    o.label = label;
    o.style = style;
    return new QVTagChip(std::move(o), parent);
}

void QVTagChip::setOptions(Options options) {
    const bool wasSelected = options_.selected;
    options_ = std::move(options);
    if (options_.selectable && wasSelected != options_.selected) {
        // The selection mark's slot grows or shrinks over 200 ms.
        if (!check_) {
            check_ = new QVariantAnimation(this);
            check_->setDuration(200);
            check_->setEasingCurve(QEasingCurve::OutCubic);
            connect(check_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
                checkProgress_ = v.toDouble();
                updateGeometry();
                update();
            });
        }
        check_->stop();
        check_->setStartValue(checkProgress_);
        check_->setEndValue(options_.selected ? 1.0 : 0.0);
        check_->start();
    } else if (!options_.selectable) {
        checkProgress_ = 0;
    }
    restartEffects();
    updateGeometry();
    update();
}

void QVTagChip::setBrightness(std::optional<Brightness> brightness) {
    brightness_ = brightness;
    update();
}

Brightness QVTagChip::brightness() const {
    if (brightness_) return *brightness_;
    return palette().color(QPalette::Window).lightnessF() < 0.5 ? Brightness::dark : Brightness::light;
}

QVTagChip::Resolved QVTagChip::resolveDynamicStyle(const TagStyle& style, Brightness b, const Options& o,
                                                   const QDateTime& now) {
    Resolved r{style, std::nullopt, false};
    if (!style.hasDynamicRules()) return r;
    const DynamicStyle& dyn = *style.dynamic;
    if (dyn.timeBased && o.deadline) {
        const qint64 remainingMs = now.msecsTo(*o.deadline);
        const bool overdue = remainingMs < 0;
        const qint64 hours = remainingMs / 3'600'000;  // whole hours, towards zero
        const qint64 window = dyn.timeBased->urgentWithinHours.value_or(24);
        const bool within = !overdue && hours <= window;
        if (overdue && dyn.timeBased->overdueColor) {
            r.style.semantic = dyn.timeBased->overdueColor;
            r.style.colorHex.reset();
        } else if (within && dyn.timeBased->urgentColor) {
            r.style.semantic = dyn.timeBased->urgentColor;
            r.style.colorHex.reset();
        }
        r.pulse = dyn.timeBased->pulseWhenUrgent && (overdue || within);
    }
    if (dyn.stateBased && o.isCompleted && dyn.stateBased->completedOpacity) r.opacity = dyn.stateBased->completedOpacity;
    if (dyn.hierarchyBased && o.depth > 0 && dyn.hierarchyBased->depthDarkenPercent.value_or(0) > 0) {
        const QColor hsl = r.style.getPrimaryColor(b).toHsl();
        const double l = std::clamp(hsl.lightnessF() - *dyn.hierarchyBased->depthDarkenPercent / 100.0 * o.depth, 0.05,
                                    0.95);
        const QColor darker = QColor::fromHslF(std::max(0.0f, hsl.hslHueF()), hsl.hslSaturationF(), float(l));
        r.style.colorHex = colorToHexRgb(darker);
        r.style.semantic.reset();
    }
    return r;
}

QVTagChip::Look QVTagChip::look() const {
    const Brightness b = brightness();
    const bool dark = b == Brightness::dark;
    TagStyle base;
    if (options_.style) {
        base = *options_.style;
    } else {
        base.colorHex = options_.colorHex;
        base.variant = options_.filled ? PillVariant::filled : PillVariant::soft;
    }
    const Resolved r = resolveDynamicStyle(base, b, options_, QDateTime::currentDateTime());
    Look l;
    l.style = r.style;
    l.variant = r.style.variant;
    l.pulse = r.pulse;
    const QColor primary = r.style.getPrimaryColor(b);
    l.primary = primary;
    l.radius = r.style.borderRadius.value_or(r.style.shape == PillShape::rounded   ? 6.0
                                             : r.style.shape == PillShape::capsule ? 999.0
                                                                                   : 0.0);
    const QColor themePrimary = palette().color(QPalette::Highlight);
    const bool sel = options_.selected;
    const double bw = r.style.borderWidth.value_or(1);
    switch (l.variant) {
    case PillVariant::filled:
        l.background = sel && dark ? themePrimary.darker(160) : primary;
        l.content = QVisLightColor(primary) ? QColor(Qt::black) : QColor(Qt::white);
        if (sel) l.content = dark ? themePrimary.lighter(180) : QColor(Qt::white);
        break;
    case PillVariant::outlined:
        l.background = sel ? at(primary, 0.15) : QColor(Qt::transparent);
        l.border = primary;
        l.borderWidth = bw;
        l.content = primary;
        break;
    case PillVariant::soft: {
        const auto pro = TagColorUtils::getProColors(primary, dark);
        l.background = sel ? at(primary, 0.25) : pro.bg;
        l.content = sel ? primary : pro.text;
        break;
    }
    case PillVariant::ghost:
        l.background = sel ? at(primary, 0.1) : QColor(Qt::transparent);
        l.content = primary;
        break;
    case PillVariant::glass:
        l.background = at(dark ? QColor(Qt::white) : primary, 0.1);
        l.border = at(primary, 0.2);
        l.borderWidth = bw;
        l.content = primary;
        break;
    case PillVariant::gradient:
        l.background = Qt::transparent;
        l.content = Qt::white;
        break;
    }
    if (l.variant != PillVariant::glass && l.variant != PillVariant::gradient) {
        if (r.style.bgHex) l.background = parseHex(*r.style.bgHex);
        if (r.style.textHex) l.content = parseHex(*r.style.textHex);
    }
    const double glow = r.style.glowIntensity.value_or(0);
    if (glow > 0) {
        l.glowColor = at(primary, std::min(1.0, 0.5 * glow));
        l.glowSpread = 2 * glow;
        l.glowBlur = 8 * glow;
    }
    const std::optional<double> opacity = r.opacity ? r.opacity : r.style.opacity;
    if (opacity && *opacity < 1) l.opacity = std::clamp(*opacity, 0.0, 1.0);
    l.fontWeight = r.style.fontWeight ? int(std::clamp<qint64>(*r.style.fontWeight / 100, 1, 9)) * 100 : 500;
    l.strikethrough = options_.isCompleted && r.style.dynamic && r.style.dynamic->stateBased &&
                      r.style.dynamic->stateBased->completedStrikethrough;
    if (r.style.icon.type == TagIconType::none && options_.count) l.leadingText = countText(*options_.count);
    return l;
}

QFont QVTagChip::labelFont(const Look& l) const {
    QFont f = font();
    f.setPixelSize(std::max(1, int(std::lround(tokens().fontSize * l.style.fontScale.value_or(1.0)))));
    f.setWeight(QFont::Weight(l.fontWeight));
    f.setLetterSpacing(QFont::AbsoluteSpacing, l.style.letterSpacing.value_or(0));
    f.setStrikeOut(l.strikethrough);
    return f;
}

QFont QVTagChip::badgeFont() const {
    QFont f = font();
    f.setPixelSize(std::max(1, int(tokens().fontSize * 0.75)));
    f.setWeight(QFont::ExtraBold);
    return f;
}

double QVTagChip::margin(const Look& l) const {
    const double shadow = l.style.elevation.value_or(0) * 3;
    return std::ceil(std::max({2.0, l.glowSpread + l.glowBlur, shadow}) + (l.pulse ? 2 : 0));
}

QSizeF QVTagChip::contentSize(const Look& l) const {
    const TagThemeTokens& t = tokens();
    const QFontMetricsF fm(labelFont(l));
    double w = 0;
    if (options_.depth > 0 && l.style.dynamic && l.style.dynamic->hierarchyBased &&
        l.style.dynamic->hierarchyBased->showDepthIndicator)
        w += 2 + 4;
    if (l.style.icon.type != TagIconType::none) {
        w += t.iconSize + 4;
    } else if (!l.leadingText.isEmpty()) {
        w += QFontMetricsF(badgeFont()).horizontalAdvance(l.leadingText) + 8 + 4;
    }
    w += fm.horizontalAdvance(options_.label.trimmed());
    w += checkProgress_ * (t.iconSize + 4);
    const double h = std::max<double>(t.iconSize, fm.height() * 1.1);
    return {w, h};
}

QSize QVTagChip::sizeHint() const {
    const Look l = look();
    const TagThemeTokens& t = tokens();
    const QSizeF c = contentSize(l);
    const double m = margin(l);
    return QSize(int(std::ceil(c.width() + 2 * t.paddingH + 2 * m)), int(std::ceil(c.height() + 2 * t.paddingV + 2 * m)));
}

void QVTagChip::paintEvent(QPaintEvent*) {
    const Look l = look();
    const TagThemeTokens& t = tokens();
    const double m = margin(l);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (l.opacity) p.setOpacity(*l.opacity);

    const QRectF chip = QRectF(rect()).adjusted(m, m, -m, -m);
    if (l.pulse && pulseScale_ != 1.0) {
        p.translate(chip.center());
        p.scale(pulseScale_, pulseScale_);
        p.translate(-chip.center());
    }
    const double radius = std::min(l.radius, chip.height() / 2);
    QPainterPath shape;
    shape.addRoundedRect(chip, radius, radius);

    if (l.glowColor) paintSoftShadow(p, chip, std::max(radius, 8.0), *l.glowColor, l.glowSpread, l.glowBlur);
    if (const double e = l.style.elevation.value_or(0); e > 0 && l.variant != PillVariant::glass)
        paintSoftShadow(p, chip, radius, at(l.primary, 0.3), 0, 2 * e, e);

    if (l.variant == PillVariant::gradient) {
        const GradientSpec spec = l.style.gradient.value_or(GradientSpec::linear(
            {colorToHexRgb(l.primary),
             colorToHexRgb(QColor::fromHslF(std::max(0.0f, l.primary.toHsl().hslHueF()),
                                                        l.primary.toHsl().hslSaturationF(),
                                                        std::clamp(l.primary.toHsl().lightnessF() - 0.2f, 0.0f, 1.0f)))}));
        p.fillPath(shape, QBrush(spec.toGradient(chip)));
    } else {
        p.fillPath(shape, l.background);
    }
    if (l.border) {
        p.setPen(QPen(*l.border, l.borderWidth));
        p.setBrush(Qt::NoBrush);
        const double inset = l.borderWidth / 2;
        p.drawRoundedRect(chip.adjusted(inset, inset, -inset, -inset), std::max(0.0, radius - inset),
                          std::max(0.0, radius - inset));
    }
    // Press and hover highlights in the content colour.
    if (pressed_ || hovered_) {
        const QColor ripple = l.variant == PillVariant::gradient ? at(Qt::white, pressed_ ? 0.24 : 0.1)
                                                                 : at(l.content, pressed_ ? 0.1 : 0.05);
        p.fillPath(shape, ripple);
    }

    // The content row, left to right.
    p.setClipPath(shape);
    const QSizeF c = contentSize(l);
    double x = chip.left() + t.paddingH;
    const double cy = chip.center().y();
    if (options_.depth > 0 && l.style.dynamic && l.style.dynamic->hierarchyBased &&
        l.style.dynamic->hierarchyBased->showDepthIndicator) {
        p.setPen(Qt::NoPen);
        p.setBrush(at(l.content, 0.3));
        p.drawRoundedRect(QRectF(x, cy - t.fontSize / 2.0, 2, t.fontSize), 1, 1);
        x += 2 + 4;
    }
    const TagIcon& icon = l.style.icon;
    if (icon.type != TagIconType::none) {
        const QRectF box(x, cy - t.iconSize / 2.0, t.iconSize, t.iconSize);
        if (icon.type == TagIconType::material) {
            if (auto code = icon.iconData(); code && !tagIconFontFamily().isEmpty()) {
                QFont f(tagIconFontFamily());
                f.setPixelSize(t.iconSize);
                p.setFont(f);
                p.setPen(icon.color ? parseHex(*icon.color) : l.content);
                p.drawText(box, Qt::AlignCenter, glyphText(*code));
            }
        } else if (icon.type == TagIconType::emoji) {
            QFont f = font();
            f.setPixelSize(t.iconSize);
            p.setFont(f);
            p.setPen(l.content);
            p.drawText(box.adjusted(-2, -2, 2, 2), Qt::AlignCenter, icon.value.value_or(QString()));
        }
        x += t.iconSize + 4;
    } else if (!l.leadingText.isEmpty()) {
        const QFont badge = badgeFont();
        const double w = QFontMetricsF(badge).horizontalAdvance(l.leadingText) + 8;
        const double h = badge.pixelSize() + 2;
        const QRectF box(x, cy - h / 2, w, h);
        p.setPen(Qt::NoPen);
        p.setBrush(at(l.content, 0.1));
        p.drawRoundedRect(box, 4, 4);
        p.setFont(badge);
        p.setPen(l.content);
        p.drawText(box, Qt::AlignCenter, l.leadingText);
        x += w + 4;
    }
    const double checkSlot = checkProgress_ * (t.iconSize + 4);
    const double labelWidth = std::max(0.0, chip.right() - t.paddingH - checkSlot - x);
    const QFont lf = labelFont(l);
    p.setFont(lf);
    p.setPen(l.content);
    const QString text = QFontMetricsF(lf).elidedText(options_.label.trimmed(), Qt::ElideRight, labelWidth);
    p.drawText(QRectF(x, chip.top(), labelWidth, chip.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    if (checkSlot > 0.5 && options_.selected && !tagIconFontFamily().isEmpty()) {
        QFont f(tagIconFontFamily());
        f.setPixelSize(t.iconSize);
        p.setFont(f);
        p.drawText(QRectF(chip.right() - t.paddingH - t.iconSize, cy - t.iconSize / 2.0, t.iconSize, t.iconSize),
                   Qt::AlignCenter, glyphText(materialGlyph(u"check").value_or(0)));
    }
    Q_UNUSED(c);
}

void QVTagChip::handleTap() {
    if (onTap) {
        onTap();
    } else if (options_.selectable && onSelected) {
        onSelected(!options_.selected);
    }
}

void QVTagChip::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    pressed_ = true;
    update();
}

void QVTagChip::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(e);
    pressed_ = false;
    update();
    if (rect().contains(e->position().toPoint())) handleTap();
}

void QVTagChip::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void QVTagChip::leaveEvent(QEvent*) {
    hovered_ = false;
    pressed_ = false;
    update();
}

void QVTagChip::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    restartEffects();
}

void QVTagChip::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (pulse_) pulse_->stop();
}

void QVTagChip::restartEffects() {
    const bool pulse = look().pulse && isVisible();
    if (!pulse) {
        if (pulse_) pulse_->stop();
        pulseScale_ = 1.0;
        return;
    }
    if (!pulse_) {
        // 1.0 to 1.05 and back, 1500 ms each way, for as long as the chip is shown.
        pulse_ = new QVariantAnimation(this);
        pulse_->setDuration(3000);
        pulse_->setKeyValueAt(0, 1.0);
        pulse_->setKeyValueAt(0.5, 1.05);
        pulse_->setKeyValueAt(1, 1.0);
        pulse_->setEasingCurve(QEasingCurve::InOutSine);
        pulse_->setLoopCount(-1);
        connect(pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            pulseScale_ = v.toDouble();
            update();
        });
    }
    if (pulse_->state() != QAbstractAnimation::Running) pulse_->start();
}

}  // namespace skerrow
