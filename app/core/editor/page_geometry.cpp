#include "core/editor/page_geometry.h"

#include <algorithm>
#include <cmath>

namespace skerrow::page {

const std::array<PaperPreset, 5> kPaperPresets = {{
    {"A4", 210, 297},
    {"Letter", 215.9, 279.4},
    {"Legal", 215.9, 355.6},
    {"A5", 148, 210},
    {"Custom", 210, 297},
}};

std::optional<PaperPreset> PaperPreset::byId(const QString& id) {
    for (const PaperPreset& p : kPaperPresets)
        if (id == QLatin1String(p.id)) return p;
    return std::nullopt;
}

bool isFixedPageMode(const PageSettings& s) { return s.sizeMode == QLatin1String("fixed"); }

QSizeF calculatePageSize(const PageSettings& s) {
    double w = s.widthMm;
    double h = s.heightMm;
    if (s.paperPreset != QLatin1String("Custom"))
        if (const auto preset = PaperPreset::byId(s.paperPreset)) {
            w = preset->widthMm;
            h = preset->heightMm;
        }
    if (s.orientation == QLatin1String("landscape")) std::swap(w, h);
    return {mmToPx(w), mmToPx(h)};
}

std::optional<QSizeF> pageSizePx(const PageSettings& s) {
    if (!isFixedPageMode(s)) return std::nullopt;
    return calculatePageSize(s);
}

double marginTopPx(const PageSettings& s) { return isFixedPageMode(s) ? mmToPx(s.marginTopMm) : 20.0; }

double marginLeftPx(const PageSettings& s, double windowWidth) {
    if (isFixedPageMode(s)) return mmToPx(s.marginLeftMm);
    if (windowWidth < 600) return 14;
    if (windowWidth < 960) return 28;
    return 60;
}

double clampZoom(double zoom) {
    if (!std::isfinite(zoom)) return 1.0;
    return std::clamp(zoom, kMinZoom, kMaxZoom);
}

std::optional<double> pinchZoom(double startZoom, double scale) {
    if (!std::isfinite(scale) || std::abs(scale - 1.0) < kPinchDeadZone) return std::nullopt;
    const double z = clampZoom(startZoom * scale);
    return std::round(z * 20.0) / 20.0;
}

int zoomPercent(double zoom) { return int(std::lround(zoom * 100.0)); }

int increasedFontSize(double current) {
    return std::min(kMaxFontSizeRequest, int(std::lround(current)) + kFontSizeStep);
}

int decreasedFontSize(double current) {
    return std::max(kMinFontSizeRequest, int(std::lround(current)) - kFontSizeStep);
}

QString compactNumber(qint64 n) {
    if (n < 0) return QStringLiteral("0");
    if (n < 1000) return QString::number(n);
    if (n < 10000) return QString::number(double(n) / 1000.0, 'f', 1) + QLatin1Char('k');
    if (n < 1000000) return QString::number(std::llround(double(n) / 1000.0)) + QLatin1Char('k');
    return QString::number(double(n) / 1000000.0, 'f', 1) + QLatin1Char('M');
}

int scrolledPercent(std::optional<double> offset, std::optional<double> maxExtent) {
    if (!offset || !maxExtent) return 0;
    if (*maxExtent <= 0) return 100;
    return int(std::lround(std::clamp(*offset / *maxExtent * 100.0, 0.0, 100.0)));
}

QString statusLine(qint64 words, int percent, double width, bool chinese) {
    const QString pct = QString::number(percent) + QLatin1Char('%');
    if (width < kCompactBelow) return pct;
    QString count = compactNumber(words);
    if (chinese) count += QStringLiteral(" 字");
    return count + QStringLiteral("  ·  ") + pct;
}

QString statusToolTip(qint64 words, int percent, bool chinese) {
    if (chinese) return QStringLiteral("%1 字 · 已浏览 %2%").arg(words).arg(percent);
    return QStringLiteral("%1 words · %2% scrolled").arg(words).arg(percent);
}

int statusFontSize(double width, bool narrow) {
    const bool veryNarrow = width < kCompactBelow;
    if (veryNarrow) return narrow ? 7 : 9;
    return narrow ? 8 : 10;
}

}  // namespace skerrow::page
