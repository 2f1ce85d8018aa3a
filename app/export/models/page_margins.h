#pragma once

// Page margins in millimetres, shared by export, print and page settings.

#include <QJsonObject>
#include <optional>

#include "export/models/print_margin.h"

namespace skerrow {

struct PageMargins {
    double top = 0, right = 0, bottom = 0, left = 0;

    static PageMargins uniform(double mm) { return {mm, mm, mm, mm}; }
    // The preset's points × 25.4 / 72 on every side (multiplied first, as the presets' table).
    static PageMargins fromPrintMargin(PrintMargin m) { return uniform(printMarginPoints(m) * 25.4 / 72.0); }

    double topMm() const { return top; }
    double rightMm() const { return right; }
    double bottomMm() const { return bottom; }
    double leftMm() const { return left; }
    double mean() const { return (top + right + bottom + left) / 4.0; }
    // The widest side minus the narrowest is under 0.05 mm.
    bool isUniform() const;
    PageMargins copyWith(std::optional<double> topMm = {}, std::optional<double> rightMm = {},
                         std::optional<double> bottomMm = {}, std::optional<double> leftMm = {}) const {
        return {topMm.value_or(top), rightMm.value_or(right), bottomMm.value_or(bottom), leftMm.value_or(left)};
    }
    // {"topMm", "rightMm", "bottomMm", "leftMm"} in that order.
    QJsonObject toJson() const;

    // Numeric equality: a NaN side makes two margins unequal.
    friend bool operator==(const PageMargins&, const PageMargins&) = default;
};

}  // namespace skerrow
