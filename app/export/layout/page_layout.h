#pragma once

// Page geometry of the vector PDF writer: paper, orientation, binding-side margins, running
// header and footer, and the engine that turns them into a page format and a content box.

#include <QSizeF>
#include <QString>
#include <optional>

#include "export/models/export_options.h"
#include "models/paper_size.h"

namespace skerrow {

struct MarginSpec {
    double inner = 0, top = 0, outer = 0, bottom = 0;  // points; inner is the binding side
    MarginSpec copyWith(std::optional<double> inner_, std::optional<double> top_, std::optional<double> outer_,
                        std::optional<double> bottom_) const {
        return {inner_.value_or(inner), top_.value_or(top), outer_.value_or(outer), bottom_.value_or(bottom)};
    }
    friend bool operator==(const MarginSpec&, const MarginSpec&) = default;
};

struct HeaderSpec {
    QString templateText = QStringLiteral("{title}");
    bool showOnFirstPage = false;
    double fontScale = 0.8;
};

struct FooterSpec {
    PageNumberPosition position = PageNumberPosition::bottomCenter;
    std::optional<QString> format;
    bool showTotal = false;
    double fontScale = 0.8;
    bool showSeparator = true;
};

struct LayoutSpec {
    PaperSize paperSize = PaperSize::a4;
    PrintOrientation orientation = PrintOrientation::portrait;
    MarginSpec margins;
    std::optional<HeaderSpec> header;
    FooterSpec footer;

    QSizeF pageSize() const;
};

struct PageFormat {
    double width = 0, height = 0, marginTop = 0, marginBottom = 0, marginLeft = 0, marginRight = 0;
};

struct ResolvedLayout {
    QSizeF contentSize;
    PageFormat pageFormat;
};

// The one preset: A4 portrait, 74/68/62/68, no header, footer "N of M".
const LayoutSpec& a4StandardLayout();

// Margins narrowed (halves of the shortfall, never under 18 pt) so the content box is at least
// 300 × 400 pt where that can be reached. A margin already under 18 pt stays as it is.
MarginSpec ensureMinimumContent(PaperSize paper, const MarginSpec& margins, PrintOrientation orientation);
ResolvedLayout resolvePageLayout(const LayoutSpec& spec);

// Margins of a print-margin preset, or of custom millimetre margins (left inner, right outer).
MarginSpec marginFromOption(PrintMargin margin, const std::optional<PageMargins>& custom);
// The writer's layout spec from the PDF options: header "{title}" when shown, footer with the
// page number and a separator on every page.
LayoutSpec layoutSpecFor(const PdfExportOptions& pdf);

}  // namespace skerrow
