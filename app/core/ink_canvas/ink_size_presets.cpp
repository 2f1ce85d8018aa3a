#include "core/ink_canvas/ink_size_presets.h"

#include "config/s.h"

#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

QString t(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

InkCanvasSizePreset preset(const char* id, double w, double h) { return {QString::fromLatin1(id), w, h}; }

// Halves away from zero, whatever the number's sign.
qint64 roundHalfAway(double v) { return qint64(std::round(v)); }

}  // namespace

bool InkCanvasSizePreset::isPaper() const {
    return id == QLatin1String("a4") || id == QLatin1String("letter") || id == QLatin1String("legal") || id == QLatin1String("a5");
}

QString InkCanvasSizePreset::label() const {
    static const struct {
        const char* id;
        const char* en;
        const char* zh;
    } labels[] = {
        {"a4", "A4", "A4"},
        {"letter", "Letter", "Letter"},
        {"legal", "Legal", "Legal"},
        {"a5", "A5", "A5"},
        {"ipad_mini", "iPad mini", "iPad mini"},
        {"ipad", "iPad", "iPad"},
        {"ipad_pro", "iPad Pro", "iPad Pro"},
        {"phone", "Phone", "手机"},
        {"square", "Square", "正方形"},
        {"wide", "Wide (16:9)", "宽屏 (16:9)"},
        {"tall", "Tall (9:16)", "竖屏 (9:16)"},
        {"sketchpad", "Sketchpad", "速写板"},
    };
    for (const auto& l : labels)
        if (id == QLatin1String(l.id)) return t(l.en, l.zh);
    return id;
}

const QList<InkCanvasSizePreset>& inkPaperPresets() {
    static const QList<InkCanvasSizePreset> list{preset("a4", 1240, 1754), preset("letter", 1275, 1650),
                                                 preset("legal", 1275, 2100), preset("a5", 874, 1240)};
    return list;
}

const QList<InkCanvasSizePreset>& inkMobilePresets() {
    static const QList<InkCanvasSizePreset> list{preset("ipad_mini", 744, 1053), preset("ipad", 820, 1100),
                                                 preset("ipad_pro", 1024, 1286), preset("phone", 414, 816)};
    return list;
}

const QList<InkCanvasSizePreset>& inkDrawingPresets() {
    static const QList<InkCanvasSizePreset> list{preset("square", 2048, 2048), preset("wide", 3200, 1800),
                                                 preset("tall", 1800, 3200), preset("sketchpad", 2000, 1500)};
    return list;
}

std::optional<InkCanvasSizePreset> findMatchingPreset(double width, double height) {
    for (const QList<InkCanvasSizePreset>* list : {&inkPaperPresets(), &inkMobilePresets(), &inkDrawingPresets()})
        for (const InkCanvasSizePreset& p : *list)
            if ((p.width == width && p.height == height) || (p.width == height && p.height == width)) return p;
    return std::nullopt;
}

QSizeF inkOrientedPresetSize(const InkCanvasSizePreset& p, InkSizeGroup group, bool landscape) {
    if (group != InkSizeGroup::drawing) return landscape ? QSizeF(p.height, p.width) : QSizeF(p.width, p.height);
    const bool flip = p.width != p.height && (p.width > p.height) != landscape;
    return flip ? QSizeF(p.height, p.width) : QSizeF(p.width, p.height);
}

QString inkSizeText(double value) { return QString::number(roundHalfAway(value)); }

QString inkSizeTileText(QSizeF size) { return inkSizeText(size.width()) + QStringLiteral(" × ") + inkSizeText(size.height()); }

InkSizePicker::InkSizePicker(double width, double height)
    : width_(width), height_(height), landscape_(width > height), widthText_(inkSizeText(width)), heightText_(inkSizeText(height)) {}

bool InkSizePicker::isSelected(const InkCanvasSizePreset& p, InkSizeGroup group) const {
    const QSizeF s = inkOrientedPresetSize(p, group, landscape_);
    return s.width() == width_ && s.height() == height_;
}

QSizeF InkSizePicker::choose(const InkCanvasSizePreset& p, InkSizeGroup group) const {
    return inkOrientedPresetSize(p, group, landscape_);
}

std::optional<QSizeF> InkSizePicker::toggleOrientation(bool landscape) {
    if (landscape == landscape_) return std::nullopt;
    landscape_ = landscape;
    const std::optional<InkCanvasSizePreset> match = findMatchingPreset(width_, height_);
    if (!match) return std::nullopt;
    // A matched tablet or phone size turns by the drawing rule, as the picker always has.
    return inkOrientedPresetSize(*match, match->isPaper() ? InkSizeGroup::paper : InkSizeGroup::drawing, landscape_);
}

std::optional<QSizeF> InkSizePicker::commitCustom() const {
    bool okW = false, okH = false;
    const double w = widthText_.trimmed().toDouble(&okW);
    const double h = heightText_.trimmed().toDouble(&okH);
    if (!okW || !okH || !std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
    return QSizeF(std::clamp(w, kMinSide, kMaxSide), std::clamp(h, kMinSide, kMaxSide));
}

QString InkWidthPreset::label() const {
    static const struct {
        const char* key;
        const char* en;
        const char* zh;
    } labels[] = {
        {"xfine", "Extra Fine", "极细"}, {"fine", "Fine", "细"}, {"medium", "Medium", "中"},
        {"thick", "Thick", "粗"},        {"xthick", "Extra Thick", "极粗"},
    };
    for (const auto& l : labels)
        if (key == QLatin1String(l.key)) return t(l.en, l.zh);
    return key;
}

const QList<InkWidthPreset>& inkWidthPresets() {
    static const QList<InkWidthPreset> list{{QStringLiteral("xfine"), 0.8}, {QStringLiteral("fine"), 1.5},
                                            {QStringLiteral("medium"), 2.5}, {QStringLiteral("thick"), 5.5},
                                            {QStringLiteral("xthick"), 10.0}};
    return list;
}

InkWidthPicker::InkWidthPicker(double width) { apply(width); }

QString InkWidthPicker::format(double width) { return QString::number(width, 'f', width >= 10 ? 1 : 2); }

void InkWidthPicker::apply(double width) {
    width_ = std::isfinite(width) ? std::clamp(width, kMin, kMax) : kMin;
    text_ = format(width_);
}

bool InkWidthPicker::applyFromText(const QString& text) {
    bool ok = false;
    const double w = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(w)) return false;
    width_ = std::clamp(w, kMin, kMax);
    text_ = text;
    return true;
}

bool InkWidthPicker::isSelected(const InkWidthPreset& p) const { return std::abs(p.width - width_) < 0.01; }

}  // namespace skerrow
