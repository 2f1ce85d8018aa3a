#include "export/layout/page_layout.h"

#include <algorithm>

namespace skerrow {

namespace {

constexpr double kMinContentWidth = 300;
constexpr double kMinContentHeight = 400;
constexpr double kMarginFloor = 18;

// One pair shrunk by half the shortfall each, never under the floor nor above its old value.
void shrinkPair(double& a, double& b, double shortfall) {
    const auto shrink = [half = shortfall / 2](double m) {
        return m < kMarginFloor ? m : std::max(kMarginFloor, m - half);
    };
    a = shrink(a);
    b = shrink(b);
}

}  // namespace

QSizeF LayoutSpec::pageSize() const {
    return orientation == PrintOrientation::landscape ? paperSize.landscapeSize() : paperSize.size();
}

const LayoutSpec& a4StandardLayout() {
    static const LayoutSpec spec = [] {
        LayoutSpec s;
        s.margins = {74, 68, 62, 68};
        s.footer.format = QStringLiteral(" of {total}");
        s.footer.showTotal = true;
        s.footer.showSeparator = false;
        return s;
    }();
    return spec;
}

MarginSpec ensureMinimumContent(PaperSize paper, const MarginSpec& margins, PrintOrientation orientation) {
    const QSizeF page = orientation == PrintOrientation::landscape ? paper.landscapeSize() : paper.size();
    MarginSpec m = margins;
    const double widthShort = kMinContentWidth - (page.width() - (margins.inner + margins.outer));
    if (widthShort > 0) shrinkPair(m.inner, m.outer, widthShort);
    const double heightShort = kMinContentHeight - (page.height() - (margins.top + margins.bottom));
    if (heightShort > 0) shrinkPair(m.top, m.bottom, heightShort);
    return m;
}

ResolvedLayout resolvePageLayout(const LayoutSpec& spec) {
    const QSizeF page = spec.pageSize();
    const MarginSpec m = ensureMinimumContent(spec.paperSize, spec.margins, spec.orientation);
    ResolvedLayout r;
    r.contentSize = QSizeF(page.width() - (m.inner + m.outer), page.height() - (m.top + m.bottom));
    r.pageFormat = {page.width(), page.height(), m.top, m.bottom, m.inner, m.outer};
    return r;
}

MarginSpec marginFromOption(PrintMargin margin, const std::optional<PageMargins>& custom) {
    if (custom) {
        const double k = 72.0 / 25.4;
        return {custom->leftMm() * k, custom->topMm() * k, custom->rightMm() * k, custom->bottomMm() * k};
    }
    switch (margin) {
        case PrintMargin::none:
            return {0, 0, 0, 0};
        case PrintMargin::narrow:
            return {36, 36, 36, 36};
        case PrintMargin::standard:
            return {74, 68, 62, 68};
        case PrintMargin::wide:
            return {72, 90, 108, 108};
    }
    return {74, 68, 62, 68};
}

LayoutSpec layoutSpecFor(const PdfExportOptions& pdf) {
    LayoutSpec s;
    s.paperSize = pdf.paperSize;
    s.orientation = pdf.orientation;
    s.margins = marginFromOption(pdf.margin, pdf.customMargins);
    if (pdf.showHeader) {
        HeaderSpec h;
        h.showOnFirstPage = pdf.showHeaderOnFirstPage;
        s.header = h;
    }
    return s;
}

}  // namespace skerrow
