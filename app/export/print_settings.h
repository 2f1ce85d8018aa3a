#pragma once

// The printed page: paper, orientation and margins, with its sizes in points. The print preview
// and the raster PDF export compute their page geometry from the same getters.

#include "export/models/export_options.h"  // PrintOrientation
#include "export/models/page_margins.h"
#include "export/models/print_margin.h"
#include "models/paper_size.h"

#include <QSizeF>
#include <QString>
#include <optional>

namespace skerrow {

// "Portrait" / "纵向", "Landscape" / "横向" by the current localisation.
QString printOrientationLabel(PrintOrientation o);
// "PrintMargin.none" ... "PrintMargin.wide".
QString printMarginText(PrintMargin m);

inline constexpr double kPointsPerMm = 72.0 / 25.4;

class PrintSettings {
public:
    PrintSettings() = default;
    PrintSettings(PaperSize paperSize, PrintOrientation orientation, PrintMargin margin,
                  std::optional<PageMargins> customMargins = std::nullopt)
        : paperSize_(paperSize), orientation_(orientation), margin_(margin), customMargins_(customMargins) {}

    PaperSize paperSize() const { return paperSize_; }
    PrintOrientation orientation() const { return orientation_; }
    PrintMargin margin() const { return margin_; }
    const std::optional<PageMargins>& customMargins() const { return customMargins_; }

    // Points; width and height swapped for landscape.
    QSizeF pageSize() const;
    // Millimetres: the custom margins when present, else the preset's on every side.
    PageMargins effectiveMargins() const;
    // The page less its margins, in points.
    QSizeF contentSize() const;

    // Custom margins are kept unless cleared; they enter only through the constructor.
    PrintSettings copyWith(std::optional<PaperSize> paperSize = std::nullopt,
                           std::optional<PrintOrientation> orientation = std::nullopt,
                           std::optional<PrintMargin> margin = std::nullopt, bool clearCustomMargins = false) const;

    friend bool operator==(const PrintSettings&, const PrintSettings&) = default;

private:
    PaperSize paperSize_ = PaperSize::a4;
    PrintOrientation orientation_ = PrintOrientation::portrait;
    PrintMargin margin_ = PrintMargin::standard;
    std::optional<PageMargins> customMargins_;
};

}  // namespace skerrow
