#include "core/ink_canvas/ink_color_model.h"

#include "config/settings_service.h"
#include "utils/log.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace skerrow {

namespace {

int channel(double component) { return int(std::lround(std::clamp(component, 0.0, 1.0) * 255.0)); }

}  // namespace

InkHsv inkHsvOf(quint32 argb) {
    const double r = ((argb >> 16) & 0xFF) / 255.0, g = ((argb >> 8) & 0xFF) / 255.0, b = (argb & 0xFF) / 255.0;
    const double max = std::max({r, g, b}), min = std::min({r, g, b}), d = max - min;
    InkHsv hsv;
    hsv.value = max;
    hsv.saturation = max == 0 ? 0 : d / max;
    if (d > 0) {
        double h = 0;
        if (max == r) h = std::fmod((g - b) / d, 6.0);
        else if (max == g) h = (b - r) / d + 2;
        else h = (r - g) / d + 4;
        h *= 60;
        hsv.hue = h < 0 ? h + 360 : h;
    }
    return hsv;
}

quint32 inkArgbOf(const InkHsv& hsv, double alpha) {
    const double h = std::fmod(std::clamp(hsv.hue, 0.0, 360.0), 360.0) / 60.0;
    const double s = std::clamp(hsv.saturation, 0.0, 1.0), v = std::clamp(hsv.value, 0.0, 1.0);
    const double c = v * s, x = c * (1 - std::abs(std::fmod(h, 2.0) - 1)), m = v - c;
    double r = 0, g = 0, b = 0;
    switch (int(h)) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
    }
    return quint32(channel(alpha)) << 24 | quint32(channel(r + m)) << 16 | quint32(channel(g + m)) << 8 | quint32(channel(b + m));
}

QString inkHexString(quint32 argb) {
    const quint32 a = argb >> 24;
    const bool opaque = a / 255.0 >= 0.999;
    return QLatin1Char('#') + QString::number(opaque ? argb & 0xFFFFFF : argb, 16).rightJustified(opaque ? 6 : 8, QLatin1Char('0')).toUpper();
}

std::optional<quint32> inkParseHex(const QString& text) {
    QString s = text.trimmed();
    if (s.startsWith(QLatin1Char('#'))) s.remove(0, 1);
    if (s.size() != 6 && s.size() != 8) return std::nullopt;
    // toUInt would take a sign or "0x": only the digits themselves are a colour.
    if (!std::all_of(s.begin(), s.end(), [](QChar c) { return std::isxdigit(c.unicode() < 128 ? c.toLatin1() : 'g'); }))
        return std::nullopt;
    bool ok = false;
    const quint32 v = s.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    return s.size() == 6 ? 0xFF000000u | v : v;
}

const QList<quint32>& inkPresetColors() {
    static const QList<quint32> list = [] {
        QList<quint32> out;
        for (quint32 rgb : {0x111111u, 0x424242u, 0x9E9E9Eu, 0xEEEEEEu, 0xE53935u, 0xD81B60u, 0xFF5722u, 0xFF9800u,
                            0xFFC107u, 0xFFEB3Bu, 0xCDDC39u, 0x8BC34Au, 0x4CAF50u, 0x009688u, 0x00BCD4u, 0x03A9F4u,
                            0x3478F6u, 0x1565C0u, 0x3F51B5u, 0x673AB7u, 0x8E24AAu, 0xE91E63u, 0x8D6E63u, 0xFFE0B2u})
            out << (0xFF000000u | rgb);
        return out;
    }();
    return list;
}

InkColorPicker::InkColorPicker(quint32 initial)
    : hsv_(inkHsvOf(initial)), alpha_((initial >> 24) / 255.0), hex_(inkHexString(currentArgb())) {}

void InkColorPicker::applyHsv(InkHsv hsv) {
    hsv_ = {std::clamp(hsv.hue, 0.0, 360.0), std::clamp(hsv.saturation, 0.0, 1.0), std::clamp(hsv.value, 0.0, 1.0)};
    hex_ = inkHexString(currentArgb());
}

void InkColorPicker::applyAlpha(double alpha) {
    alpha_ = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0;
    hex_ = inkHexString(currentArgb());
}

bool InkColorPicker::applyHex(const QString& text) {
    const std::optional<quint32> argb = inkParseHex(text);
    if (!argb) return false;
    hsv_ = inkHsvOf(*argb);
    alpha_ = (*argb >> 24) / 255.0;
    hex_ = text;
    return true;
}

InkColorPickResult InkColorPicker::submitHex(const QString& text) {
    applyHex(text);
    return {false, currentArgb()};
}

InkRecentColors::InkRecentColors(SettingsService& settings) : settings_(settings) {}

QCoro::Task<void> InkRecentColors::hydrate() {
    if (hydrated_ || hydrating_) co_return;
    hydrating_ = true;
    try {
        const AppSettings stored = co_await settings_.loadApp();
        // A colour remembered while the settings were read is newer than the stored list.
        if (colors_.isEmpty())
            for (qint64 c : stored.inkCanvasRecentColors) {
                if (colors_.size() >= kCap) break;
                if (c >= 0 && c <= qint64(0xFFFFFFFFu)) colors_ << quint32(c);
            }
    } catch (const std::exception& e) {
        log::swallowed(QStringLiteral("ink"), QStringLiteral("reading the recent colours"), e);
    }
    hydrating_ = false;
    hydrated_ = true;
}

QCoro::Task<void> InkRecentColors::remember(quint32 argb) {
    colors_.removeAll(argb);
    colors_.prepend(argb);
    while (colors_.size() > kCap) colors_.removeLast();
    const QList<quint32> snapshot = colors_;
    try {
        AppSettings s = co_await settings_.loadApp();
        s.inkCanvasRecentColors.clear();
        for (quint32 c : snapshot) s.inkCanvasRecentColors << qint64(c);
        co_await settings_.saveApp(std::move(s));
    } catch (const std::exception& e) {
        log::swallowed(QStringLiteral("ink"), QStringLiteral("saving the recent colours"), e);
    }
}

QCoro::Task<void> InkRecentColors::rememberResult(InkColorPickResult result) {
    if (result.eyedropper || !result.argb) co_return;
    co_await remember(*result.argb);
}

}  // namespace skerrow
