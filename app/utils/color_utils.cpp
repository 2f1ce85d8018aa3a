#include "utils/color_utils.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace skerrow {

namespace {

double channel(int c) {
    const double f = c / 255.0;
    return f <= 0.03928 ? f / 12.92 : std::pow((f + 0.055) / 1.055, 2.4);
}

double positiveMod(double a, double m) {
    const double r = std::fmod(a, m);
    return r < 0 ? r + m : r;
}

QColor argb(quint32 value) { return QColor::fromRgba(value); }

}  // namespace

double relativeLuminance(const QColor& c) {
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& colour, const QColor& paper, double least) {
    QColor opaquePaper = paper;
    opaquePaper.setAlpha(255);
    if (!colour.isValid() || !paper.isValid() || contrastRatio(colour, opaquePaper) >= least) return colour;
    const bool up = relativeLuminance(opaquePaper) < 0.5;
    const HslColor hsl = QVcolorToHSL(colour);
    QColor out = colour;
    for (int step = 1; step <= 50 && contrastRatio(out, opaquePaper) < least; ++step) {
        out = QVcolorFromHSL(hsl.hue, hsl.saturation, std::clamp(hsl.lightness + (up ? 0.02 : -0.02) * step, 0.0, 1.0));
        out.setAlpha(colour.alpha());
    }
    return out;
}

QColor withOpacity(const QColor& color, double opacity) {
    QColor c = color;
    c.setAlpha(int(std::clamp(std::lround(255.0 * opacity), 0L, 255L)));
    return c;
}

QColor QVcolorFromHex(const QString& hex) {
    if (hex.isEmpty()) return argb(0xFF000000);
    QString t = hex.trimmed();
    t.remove(QLatin1Char('#'));
    if (t.size() == 3) t = QString(t[0]) + t[0] + t[1] + t[1] + t[2] + t[2];
    if (t.size() == 6)
        t.prepend(QStringLiteral("FF"));
    else if (t.size() != 8)
        return argb(0xFF000000);
    bool ok = false;
    const quint32 value = t.toUInt(&ok, 16);
    return argb(ok ? value : 0xFF000000);
}

QColor QVcolorWithFallback(const QString& hex, const QColor& fallback) {
    return hex.trimmed().isEmpty() ? fallback : QVcolorFromHex(hex);
}

bool QVisLightColor(const QColor& color) { return relativeLuminance(color) > 0.5; }

QColor QVgetHighContrastInkColor(const QColor& background) {
    return QVisLightColor(background) ? argb(0xDD000000) : withOpacity(Qt::white, 0.95);
}

QColor QVgetSubtleInkColor(const QColor& background) {
    return QVisLightColor(background) ? withOpacity(Qt::black, 0.65) : withOpacity(Qt::white, 0.75);
}

QColor QVgetMutedInkColor(const QColor& background) {
    return QVisLightColor(background) ? withOpacity(Qt::black, 0.4) : withOpacity(Qt::white, 0.5);
}

HslColor QVcolorToHSL(const QColor& color) {
    const double r = color.red() / 255.0, g = color.green() / 255.0, b = color.blue() / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double d = mx - mn;
    HslColor out;
    out.lightness = (mx + mn) / 2;
    out.saturation = d == 0 ? 0 : std::clamp(d / (1 - std::fabs(2 * out.lightness - 1)), 0.0, 1.0);
    if (d != 0) {
        double h;
        if (mx == r)
            h = 60 * positiveMod((g - b) / d, 6);
        else if (mx == g)
            h = 60 * ((b - r) / d + 2);
        else
            h = 60 * ((r - g) / d + 4);
        out.hue = h < 0 ? h + 360 : h;
    }
    return out;
}

QColor QVcolorFromHSL(double hue, double saturation, double lightness) {
    const double h = positiveMod(hue, 360);
    const double s = std::clamp(saturation, 0.0, 1.0), l = std::clamp(lightness, 0.0, 1.0);
    const double chroma = (1 - std::fabs(2 * l - 1)) * s;
    const double x = chroma * (1 - std::fabs(positiveMod(h / 60, 2) - 1));
    const double m = l - chroma / 2;
    double r, g, b;
    if (h < 60)
        r = chroma, g = x, b = 0;
    else if (h < 120)
        r = x, g = chroma, b = 0;
    else if (h < 180)
        r = 0, g = chroma, b = x;
    else if (h < 240)
        r = 0, g = x, b = chroma;
    else if (h < 300)
        r = x, g = 0, b = chroma;
    else
        r = chroma, g = 0, b = x;
    const auto to8 = [m](double v) { return int(std::clamp(std::lround((v + m) * 255), 0L, 255L)); };
    return QColor(to8(r), to8(g), to8(b));
}

QColor QVadaptiveHighlightBg(const QColor& highlight, const QColor& paper) {
    if (relativeLuminance(paper) > 0.5) return withOpacity(highlight, 0.5);
    const HslColor hsl = QVcolorToHSL(highlight);
    return withOpacity(QVcolorFromHSL(hsl.hue, std::clamp(hsl.saturation * 0.8, 0.0, 1.0), hsl.lightness), 0.35);
}

QColor QVcomputeAdaptiveLinkColor(const QColor& ink, const QColor& paper) {
    const double inkHue = QVcolorToHSL(ink).hue;
    const bool dark = relativeLuminance(paper) < 0.5;
    const double lo0 = dark ? 0.40 : 0.10, hi0 = dark ? 0.90 : 0.55;
    double bestScore = -std::numeric_limits<double>::infinity();
    std::optional<QColor> best;
    for (const double offset : {150.0, -150.0, 120.0, -120.0, 90.0, -90.0}) {
        for (const double saturation : {0.55, 0.7, 0.4}) {
            const double hue = positiveMod(inkHue + offset, 360);
            std::optional<QColor> candidate;
            double lo = lo0, hi = hi0;
            for (int i = 0; i < 24; ++i) {
                const double mid = (lo + hi) / 2;
                const QColor c = QVcolorFromHSL(hue, saturation, mid);
                if (contrastRatio(c, paper) >= 4.5) {
                    candidate = c;
                    (dark ? hi : lo) = mid;  // away from the paper
                } else {
                    (dark ? lo : hi) = mid;  // towards contrast
                }
            }
            if (!candidate) continue;
            const HslColor got = QVcolorToHSL(*candidate);
            double hueDistance = std::fabs(got.hue - inkHue);
            if (hueDistance > 180) hueDistance = 360 - hueDistance;
            const double penalty = got.saturation > 0.75 ? (got.saturation - 0.75) * 3 : 0;
            const double score = contrastRatio(*candidate, paper) + 2 * contrastRatio(*candidate, ink) +
                                 0.03 * hueDistance - penalty;
            if (score > bestScore) {
                bestScore = score;
                best = candidate;
            }
        }
    }
    if (best) return *best;
    return QVcolorFromHSL(positiveMod(inkHue + 180, 360), 0.5, dark ? 0.75 : 0.25);
}

QColor parseHex(const QString& text) {
    QString t = text;
    t.remove(QLatin1Char('#'));
    t = t.toUpper();
    if (t.size() == 6) t.prepend(QStringLiteral("FF"));
    bool ok = false;
    const qulonglong value = t.toULongLong(&ok, 16);
    return argb(ok ? quint32(value & 0xFFFFFFFFu) : 0xFF9E9E9E);
}

QString colorToHexRgb(const QColor& color) {
    return QStringLiteral("#%1").arg(color.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

std::optional<QColor> adaptivePaperEdgeColor(const QColor& paper, const QColor& background) {
    const double d = std::fabs(relativeLuminance(paper) - relativeLuminance(background));
    if (d > 0.15) return std::nullopt;
    return withOpacity(QVgetSubtleInkColor(paper), 0.22 - d / 0.15 * 0.12);
}

}  // namespace skerrow
