#pragma once

// Page margins in millimetres, shared by export, print and page settings.

namespace skerrow {

struct PageMargins {
    double top = 0, right = 0, bottom = 0, left = 0;

    static PageMargins uniform(double mm) { return {mm, mm, mm, mm}; }
    double mean() const { return (top + right + bottom + left) / 4.0; }
    friend bool operator==(const PageMargins&, const PageMargins&) = default;
};

}  // namespace skerrow
