#pragma once

// The margin presets of printing and export, in points.

#include <QString>
#include <array>

namespace skerrow {

enum class PrintMargin { none, narrow, standard, wide };

inline constexpr std::array<PrintMargin, 4> kPrintMargins = {PrintMargin::none, PrintMargin::narrow,
                                                             PrintMargin::standard, PrintMargin::wide};

// The preset's size in points: 0, 36, 72, 108.
constexpr double printMarginPoints(PrintMargin m) { return 36.0 * double(int(m)); }
// The same in millimetres (points × 25.4 / 72).
constexpr double printMarginMm(PrintMargin m) { return printMarginPoints(m) * 25.4 / 72.0; }
// "None" / "无边距", "Narrow" / "窄", "Standard" / "标准", "Wide" / "宽" by the current
// localisation (the missing-localisation error without one).
QString printMarginLabel(PrintMargin m);

}  // namespace skerrow
