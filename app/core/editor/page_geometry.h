#pragma once

// The page of the rich editor: a continuous sheet or fixed pages of a paper size, its
// margins, the zoom with its gestures and steps, the editor font-size steps, and the
// numbers of the pane's status line. Plain values only, so that it is tested without widgets.

#include "utils/app_api.h"

#include <QSizeF>
#include <QString>
#include <array>
#include <optional>

namespace skerrow::page {

inline constexpr double kPxPerMm = 96.0 / 25.4;
inline constexpr double kMinZoom = 0.25;
inline constexpr double kMaxZoom = 4.0;
inline constexpr double kZoomStep = 0.1;
// Changes smaller than this are not stored (nor mark the note dirty).
inline constexpr double kZoomEpsilon = 0.001;
inline constexpr double kPinchDeadZone = 0.005;
inline constexpr int kFontSizeStep = 2;
inline constexpr int kMinFontSizeRequest = 10;
inline constexpr int kMaxFontSizeRequest = 64;

struct PaperPreset {
    const char* id;
    double widthMm;
    double heightMm;
    QString displayName() const { return QString::fromLatin1(id); }
    // The built-in preset of exactly that id, or none.
    SKERROW_APP_API static std::optional<PaperPreset> byId(const QString& id);
};

SKERROW_APP_API extern const std::array<PaperPreset, 5> kPaperPresets;

// What the geometry reads of the effective settings.
struct PageSettings {
    QString sizeMode = QStringLiteral("adaptive");  // "fixed": fixed pages; anything else continuous
    QString paperPreset = QStringLiteral("A4");
    QString orientation = QStringLiteral("portrait");
    double widthMm = 210;
    double heightMm = 297;
    double marginTopMm = 25.4;
    double marginRightMm = 25.4;
    double marginBottomMm = 25.4;
    double marginLeftMm = 25.4;
};

SKERROW_APP_API bool isFixedPageMode(const PageSettings& s);
// The paper in logical pixels (96 per inch), whatever the mode.
SKERROW_APP_API QSizeF calculatePageSize(const PageSettings& s);
// In fixed page mode the paper, else none.
SKERROW_APP_API std::optional<QSizeF> pageSizePx(const PageSettings& s);
SKERROW_APP_API double marginTopPx(const PageSettings& s);
// Continuous pages follow the window's width: 14 below 600, 28 below 960, else 60.
SKERROW_APP_API double marginLeftPx(const PageSettings& s, double windowWidth);
inline double mmToPx(double mm) { return mm * kPxPerMm; }

SKERROW_APP_API double clampZoom(double zoom);
// The zoom a pinch of this scale (relative to its start) asks for, snapped to 5 % steps;
// none for a scale within the dead zone of 1.
SKERROW_APP_API std::optional<double> pinchZoom(double startZoom, double scale);
// One Ctrl+wheel notch: a downward (or zero) delta zooms out.
inline double wheelZoomDelta(double verticalDelta) { return verticalDelta >= 0 ? -kZoomStep : kZoomStep; }
// "125%": the zoom as a percentage, rounded half away from zero.
SKERROW_APP_API int zoomPercent(double zoom);

// The font size the editor asks for (the receiver clamps to what it stores).
SKERROW_APP_API int increasedFontSize(double current);
SKERROW_APP_API int decreasedFontSize(double current);

// 999, 1.2k, 12k, 1.0M; negative numbers show as 0.
SKERROW_APP_API QString compactNumber(qint64 n);
// How far the page is scrolled, 0..100; 100 when there is nothing to scroll, 0 before
// the page is laid out (no extent known).
SKERROW_APP_API int scrolledPercent(std::optional<double> offset, std::optional<double> maxExtent);
// The status line: the percentage only below 360; else the count (" 字" in Chinese), "  ·  ",
// the percentage.
SKERROW_APP_API QString statusLine(qint64 words, int percent, double width, bool chinese);
SKERROW_APP_API QString statusToolTip(qint64 words, int percent, bool chinese);
// The status line's font size: 7 very narrow and narrow, 9 very narrow only, 8 narrow, else 10.
SKERROW_APP_API int statusFontSize(double width, bool narrow);

// Where the pane's areas change, in logical pixels.
inline constexpr double kCompactBelow = 360;
inline constexpr double kNarrowBelow = 600;
inline constexpr double kHeaderHiddenUpTo = 500;
inline constexpr double kWideAbove = 900;
inline constexpr double kOutlineColumnWidth = 280;

}  // namespace skerrow::page
