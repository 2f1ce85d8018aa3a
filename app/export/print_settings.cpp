#include "export/print_settings.h"

#include "config/s.h"

#include <cmath>

namespace skerrow {

QString printOrientationLabel(PrintOrientation o) {
    return o == PrintOrientation::landscape ? localized(QStringLiteral("Landscape"), QStringLiteral("横向"))
                                            : localized(QStringLiteral("Portrait"), QStringLiteral("纵向"));
}

QString printMarginText(PrintMargin m) {
    switch (m) {
        case PrintMargin::none: return QStringLiteral("PrintMargin.none");
        case PrintMargin::narrow: return QStringLiteral("PrintMargin.narrow");
        case PrintMargin::standard: return QStringLiteral("PrintMargin.standard");
        case PrintMargin::wide: return QStringLiteral("PrintMargin.wide");
    }
    return {};
}

QSizeF PrintSettings::pageSize() const {
    // Whole points, so that a printout and a raster export share their page sizes exactly.
    const QSizeF exact = paperSize_.size();
    const QSizeF portrait(std::round(exact.width()), std::round(exact.height()));
    return orientation_ == PrintOrientation::landscape ? portrait.transposed() : portrait;
}

PageMargins PrintSettings::effectiveMargins() const {
    return customMargins_ ? *customMargins_ : PageMargins::fromPrintMargin(margin_);
}

QSizeF PrintSettings::contentSize() const {
    const QSizeF page = pageSize();
    const PageMargins m = effectiveMargins();
    return {page.width() - (m.left + m.right) * kPointsPerMm, page.height() - (m.top + m.bottom) * kPointsPerMm};
}

PrintSettings PrintSettings::copyWith(std::optional<PaperSize> paperSize, std::optional<PrintOrientation> orientation,
                                      std::optional<PrintMargin> margin, bool clearCustomMargins) const {
    return PrintSettings(paperSize.value_or(paperSize_), orientation.value_or(orientation_), margin.value_or(margin_),
                         clearCustomMargins ? std::nullopt : customMargins_);
}

}  // namespace skerrow
