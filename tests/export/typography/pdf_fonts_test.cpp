#include <gtest/gtest.h>

#include "export/typography/pdf_fonts.h"
#include "qstring_printer.h"

using namespace skerrow;

TEST(PdfFonts, FamiliesFallBackToStandBysNeverToNothing) {
    const QString cjk = QStringLiteral("Noto Sans CJK SC"), latin = QStringLiteral("Noto Sans"),
                  emoji = QStringLiteral("Symbola"), dejavuMono = QStringLiteral("DejaVu Sans Mono");
    struct Case {
        QStringList installed;
        QString body, mono;  // the chosen first family of body and code
        QStringList fallbacks;
    };
    const Case cases[] = {
        // The theme's families are not installed: the Latin face stands by, the CJK one behind it.
        {{cjk, latin, emoji, dejavuMono}, latin, dejavuMono, {latin, cjk, emoji}},
        {{cjk}, cjk, cjk, {cjk}},
        {{QStringLiteral("Source Serif Pro"), cjk}, QStringLiteral("Source Serif Pro"), cjk, {cjk}},
        // No CJK face: the Latin one; nothing at all: the database's sans.
        {{latin}, latin, latin, {latin}},
        {{}, QStringLiteral("sans-serif"), QStringLiteral("sans-serif"), {}},
        // Matching ignores case, as the font database does.
        {{QStringLiteral("noto sans cjk sc")}, cjk, cjk, {cjk}},
    };
    for (const Case& c : cases) {
        const PdfFontSet set =
            PdfFontService::buildFontSet(QStringLiteral("Source Serif Pro"), QStringLiteral("Roboto"),
                                         QStringLiteral("JetBrains Mono"), c.installed);
        ASSERT_FALSE(set.bodyFamilies.isEmpty());
        EXPECT_EQ(set.bodyFamilies.front().toLower(), c.body.toLower()) << c.installed.join(',').toStdString();
        EXPECT_EQ(set.codeFamilies.front().toLower(), c.mono.toLower()) << c.installed.join(',').toStdString();
        EXPECT_EQ(set.fallbacks.join(',').toLower(), c.fallbacks.join(',').toLower());
        // The chosen face comes first and no fallback repeats it.
        EXPECT_EQ(set.headingFamilies.count(set.headingFamilies.front()), 1);
    }
}

TEST(PdfFonts, ThemeSetIsBuiltOncePerThemeId) {
    ExportTheme a = ExportTheme::professional();
    const PdfFontSet first = PdfFontService::instance().fontsForTheme(a);
    ExportTheme same = a;
    same.bodyFontFamily = QStringLiteral("Something Else");  // same id: the stored set
    EXPECT_EQ(PdfFontService::instance().fontsForTheme(same).bodyFamilies, first.bodyFamilies);
    same.id = QStringLiteral("other");
    same.bodyFontFamily = QStringLiteral("DejaVu Sans");
    const PdfFontSet other = PdfFontService::instance().fontsForTheme(same);
    // This machine has DejaVu Sans (fonts-dejavu); a fresh id builds a fresh set.
    EXPECT_EQ(other.bodyFamilies.front(), QStringLiteral("DejaVu Sans"));
}
