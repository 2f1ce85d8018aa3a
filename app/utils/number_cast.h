#pragma once

// Numbers read from stored or synced files, made integers. A double that is not finite or whose
// whole part does not fit the integer type must never be converted as it is: the conversion is
// undefined.

#include <cmath>
#include <concepts>
#include <limits>
#include <optional>

namespace skerrow {

// The whole number v truncates to, when v is finite and that number fits T; nothing otherwise.
template <std::integral T>
std::optional<T> truncatedTo(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    const double whole = std::trunc(v);
    // The lowest value is a power of two (or 0), exact as a double; the highest plus one is the
    // next power of two, the first whole number that does not fit.
    constexpr double lowest = double(std::numeric_limits<T>::min());
    constexpr double beyond = double(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
    if (whole < lowest || whole >= beyond) return std::nullopt;
    return T(whole);
}

// v truncated and held within [lo, hi] (infinities go to the nearer bound); nothing for NaN.
template <std::integral T>
std::optional<T> clampedTo(double v, T lo, T hi) {
    if (std::isnan(v)) return std::nullopt;
    if (v <= double(lo)) return lo;
    if (v >= double(hi)) return hi;
    return T(std::trunc(v));
}

}  // namespace skerrow
