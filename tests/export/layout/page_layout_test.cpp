#include <gtest/gtest.h>

#include "export/layout/page_layout.h"

using namespace skerrow;

TEST(PageLayout, MarginsFromPresetsAndMillimetres) {
    struct Case {
        PrintMargin margin;
        std::optional<PageMargins> custom;
        MarginSpec want;
    };
    const Case cases[] = {
        {PrintMargin::none, {}, {0, 0, 0, 0}},
        {PrintMargin::narrow, {}, {36, 36, 36, 36}},
        {PrintMargin::standard, {}, {74, 68, 62, 68}},
        {PrintMargin::wide, {}, {72, 90, 108, 108}},
        {PrintMargin::wide, PageMargins::uniform(25.4), {72, 72, 72, 72}},
        // left is the inner side, right the outer
        {PrintMargin::standard,
         PageMargins{10, 20, 30, 40},
         {40 * 72 / 25.4, 10 * 72 / 25.4, 20 * 72 / 25.4, 30 * 72 / 25.4}},
    };
    for (const Case& c : cases) {
        const MarginSpec m = marginFromOption(c.margin, c.custom);
        EXPECT_NEAR(m.inner, c.want.inner, 1e-9);
        EXPECT_NEAR(m.top, c.want.top, 1e-9);
        EXPECT_NEAR(m.outer, c.want.outer, 1e-9);
        EXPECT_NEAR(m.bottom, c.want.bottom, 1e-9);
    }
}

TEST(PageLayout, ResolveSwapsLandscapeAndShrinksShortContent) {
    struct Case {
        PaperSize paper;
        PrintOrientation orientation;
        MarginSpec margins;
        MarginSpec want;
    };
    const QSizeF a5 = PaperSize(PaperSize::a5).size();
    const Case cases[] = {
        // A4 portrait: nothing to shrink.
        {PaperSize::a4, PrintOrientation::portrait, {74, 68, 62, 68}, {74, 68, 62, 68}},
        // A5 landscape: the height falls short; top and bottom reach the 18-point floor.
        {PaperSize::a5, PrintOrientation::landscape, {74, 68, 62, 68}, {74, 18, 62, 18}},
        // Wide margins on A5 portrait: the width's shortfall split between inner and outer.
        {PaperSize::a5,
         PrintOrientation::portrait,
         {100, 40, 100, 40},
         {100 - (300 - (a5.width() - 200)) / 2, 40, 100 - (300 - (a5.width() - 200)) / 2, 40}},
        // A margin already under the floor stays where it is; the other takes its half only.
        {PaperSize::a5,
         PrintOrientation::landscape,
         {74, 10, 62, 200},
         {74, 10, 62, 200 - (400 - (a5.width() - 210)) / 2}},
    };
    for (const Case& c : cases) {
        LayoutSpec spec;
        spec.paperSize = c.paper;
        spec.orientation = c.orientation;
        spec.margins = c.margins;
        const ResolvedLayout r = resolvePageLayout(spec);
        const QSizeF page = spec.pageSize();
        EXPECT_EQ(c.orientation == PrintOrientation::landscape, page.width() > page.height());
        EXPECT_NEAR(r.pageFormat.marginLeft, c.want.inner, 1e-9);
        EXPECT_NEAR(r.pageFormat.marginTop, c.want.top, 1e-9);
        EXPECT_NEAR(r.pageFormat.marginRight, c.want.outer, 1e-9);
        EXPECT_NEAR(r.pageFormat.marginBottom, c.want.bottom, 1e-9);
        EXPECT_NEAR(r.contentSize.width(), page.width() - c.want.inner - c.want.outer, 1e-9);
        EXPECT_NEAR(r.contentSize.height(), page.height() - c.want.top - c.want.bottom, 1e-9);
    }
}

TEST(PageLayout, SpecFromOptionsHasHeaderOnlyWhenShown) {
    PdfExportOptions pdf;
    pdf.orientation = PrintOrientation::landscape;
    pdf.showHeaderOnFirstPage = true;
    LayoutSpec s = layoutSpecFor(pdf);
    ASSERT_TRUE(s.header.has_value());
    EXPECT_TRUE(s.header->showOnFirstPage);
    EXPECT_EQ(s.header->templateText, QStringLiteral("{title}"));
    EXPECT_TRUE(s.footer.showSeparator);
    EXPECT_FALSE(s.footer.showTotal);
    EXPECT_GT(s.pageSize().width(), s.pageSize().height());
    pdf.showHeader = false;
    EXPECT_FALSE(layoutSpecFor(pdf).header.has_value());
    EXPECT_TRUE(a4StandardLayout().footer.showTotal);
    EXPECT_EQ(a4StandardLayout().margins, (MarginSpec{74, 68, 62, 68}));
}
