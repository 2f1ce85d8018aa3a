// The printed page's sizes from paper, orientation and margins, and what a copy keeps.

#include "export/print_settings.h"

#include "config/s.h"

#include <gtest/gtest.h>

namespace skerrow {
namespace {

struct SizeCase {
    const char* name;
    PrintSettings settings;
    QSizeF page;
    PageMargins margins;
    QSizeF content;
};

TEST(PrintSettingsTest, GettersByPaperOrientationAndMargins) {
    const PageMargins custom{10, 15, 10, 15};
    const SizeCase cases[] = {
        {"A4 standard", PrintSettings(PaperSize::a4, PrintOrientation::portrait, PrintMargin::standard), {595, 842},
         PageMargins::uniform(25.4), {451, 698}},
        {"Letter landscape narrow", PrintSettings(PaperSize::letter, PrintOrientation::landscape, PrintMargin::narrow),
         {792, 612}, PageMargins::uniform(12.7), {720, 540}},
        {"A5 none", PrintSettings(PaperSize::a5, PrintOrientation::portrait, PrintMargin::none), {420, 595},
         PageMargins::uniform(0), {420, 595}},
        // The preset has no effect while custom margins are there.
        {"custom 10/15 mm", PrintSettings(PaperSize::a4, PrintOrientation::portrait, PrintMargin::wide, custom), {595, 842},
         custom, {595 - 30 * 72 / 25.4, 842 - 20 * 72 / 25.4}},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.settings.pageSize(), c.page);
        const PageMargins m = c.settings.effectiveMargins();
        EXPECT_NEAR(m.top, c.margins.top, 1e-9);
        EXPECT_NEAR(m.right, c.margins.right, 1e-9);
        EXPECT_NEAR(m.bottom, c.margins.bottom, 1e-9);
        EXPECT_NEAR(m.left, c.margins.left, 1e-9);
        EXPECT_NEAR(c.settings.contentSize().width(), c.content.width(), 1e-9);
        EXPECT_NEAR(c.settings.contentSize().height(), c.content.height(), 1e-9);
    }
}

TEST(PrintSettingsTest, CopyKeepsCustomMarginsUnlessCleared) {
    const PrintSettings base(PaperSize::a4, PrintOrientation::portrait, PrintMargin::standard, PageMargins{10, 15, 10, 15});
    const PrintSettings turned = base.copyWith(std::nullopt, PrintOrientation::landscape);
    EXPECT_EQ(turned.orientation(), PrintOrientation::landscape);
    EXPECT_EQ(turned.paperSize(), PaperSize::a4);
    ASSERT_TRUE(turned.customMargins().has_value());
    EXPECT_EQ(*turned.customMargins(), (PageMargins{10, 15, 10, 15}));

    const PrintSettings wide = base.copyWith(PaperSize::legal, std::nullopt, PrintMargin::wide, true);
    EXPECT_FALSE(wide.customMargins().has_value());
    EXPECT_EQ(wide.paperSize(), PaperSize::legal);
    EXPECT_EQ(wide.margin(), PrintMargin::wide);
    EXPECT_NEAR(wide.effectiveMargins().left, 38.1, 1e-9);
    EXPECT_EQ(wide.pageSize(), QSizeF(612, 1008));
}

TEST(PrintSettingsTest, LabelsAndTextForms) {
    for (const char* lang : {"en", "zh"}) {
        ScopedLocalization language(QString::fromLatin1(lang));
        const bool zh = QLatin1String(lang) == QLatin1String("zh");
        EXPECT_EQ(printOrientationLabel(PrintOrientation::portrait), zh ? QStringLiteral("纵向") : QStringLiteral("Portrait"));
        EXPECT_EQ(printOrientationLabel(PrintOrientation::landscape), zh ? QStringLiteral("横向") : QStringLiteral("Landscape"));
    }
    EXPECT_EQ(textForm(PrintOrientation::landscape), QStringLiteral("PrintOrientation.landscape"));
    EXPECT_EQ(printMarginText(PrintMargin::narrow), QStringLiteral("PrintMargin.narrow"));
}

}  // namespace
}  // namespace skerrow
