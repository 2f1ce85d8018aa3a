// The five themes against golden configurations on a light and a dark page, the colour
// arithmetic's tables, and the catalogue's lookups.

#include "core/diagram/diagram_themes.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace skerrow::diagram {
namespace {

using namespace colors;

const QColor kWhite(0xff, 0xff, 0xff), kInk(0x1a, 0x1a, 0x1a);
const QColor kDarkPaper(0x1e, 0x1e, 0x1e), kLightInk(0xe6, 0xe6, 0xe6);

QString goldenPath(const QString& name) {
    return QDir(QStringLiteral(SKERROW_TEST_SOURCE_DIR "/fixtures/diagram_themes")).filePath(name + QStringLiteral(".json"));
}

TEST(DiagramThemes, EachThemeMatchesItsGoldenOnLightAndDarkPaper) {
    const bool write = qEnvironmentVariableIsSet("SKERROW_WRITE_GOLDEN");
    for (const DiagramTheme& theme : diagramThemes()) {
        for (const auto& [page, paper, ink] : {std::tuple{"light", kWhite, kInk}, std::tuple{"dark", kDarkPaper, kLightInk}}) {
            const QString name = theme.id + QLatin1Char('_') + QString::fromLatin1(page);
            SCOPED_TRACE(name.toStdString());
            const QByteArray json = theme.buildConfig(paper, ink).toJson().toUtf8() + '\n';
            if (write) {
                QDir().mkpath(QFileInfo(goldenPath(name)).path());
                QFile out(goldenPath(name));
                ASSERT_TRUE(out.open(QIODevice::WriteOnly));
                out.write(json);
                continue;
            }
            QFile in(goldenPath(name));
            ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << goldenPath(name).toStdString();
            EXPECT_EQ(json.toStdString(), in.readAll().toStdString());
        }
    }
}

TEST(DiagramThemes, ModernOnWhitePaperUsesTheStatedTiers) {
    const MermaidRenderConfig c = getDiagramThemeById(QStringLiteral("modern"))->buildConfig(kWhite, kInk);
    EXPECT_EQ(c.themeVariable(QStringLiteral("primaryColor")), QStringLiteral("#e0e0e0"));
    EXPECT_EQ(c.themeVariable(QStringLiteral("secondaryColor")), QStringLiteral("#e0e0e0"));
    EXPECT_EQ(c.themeVariable(QStringLiteral("tertiaryColor")), QStringLiteral("#f0f0f0"));
    EXPECT_EQ(c.themeVariable(QStringLiteral("primaryBorderColor")), QStringLiteral("rgba(26,26,26,0.1)"));
    EXPECT_EQ(c.themeVariable(QStringLiteral("critBkgColor")), QStringLiteral("#fce4ec"));
    // The 31 base variables first, in the table's order, then the families.
    const auto& vars = c.themeVariables;
    ASSERT_GT(vars.size(), 32u);
    EXPECT_EQ((vars.begin() + 0)->key(), "background");
    EXPECT_EQ((vars.begin() + 29)->key(), "fontFamily");
    EXPECT_EQ((vars.begin() + 30)->key(), "fontSize");
    EXPECT_EQ((vars.begin() + 31)->key(), "cScale0");
    EXPECT_EQ((vars.end() - 1)->key(), "fillType7");
}

TEST(DiagramThemes, BlueprintIgnoresThePageAndOthersCarryTheirPaper) {
    const DiagramTheme* blueprint = getDiagramThemeById(QStringLiteral("blueprint"));
    const QString a = blueprint->buildConfig(kWhite, kInk).toJson();
    EXPECT_EQ(a, blueprint->buildConfig(kDarkPaper, kLightInk, QColor(Qt::red)).toJson());
    EXPECT_TRUE(a.endsWith(QStringLiteral("\"effectiveBackground\":\"#0d1b2a\"}")));
    for (const char* id : {"modern", "minimal", "pastel", "custom"})
        EXPECT_TRUE(getDiagramThemeById(QString::fromLatin1(id))
                        ->buildConfig(kDarkPaper, kLightInk)
                        .toJson()
                        .endsWith(QStringLiteral("\"effectiveBackground\":\"#1e1e1e\"}")))
            << id;
}

TEST(DiagramThemes, CustomWithoutAccentIsTheDefaultBlue) {
    const DiagramTheme* custom = getDiagramThemeById(QStringLiteral("custom"));
    EXPECT_EQ(custom->buildConfig(kWhite, kInk).toJson(), custom->buildConfig(kWhite, kInk, QColor(0x3B, 0x82, 0xF6)).toJson());
    EXPECT_NE(custom->buildConfig(kWhite, kInk).toJson(), custom->buildConfig(kWhite, kInk, QColor(0xEF, 0x44, 0x44)).toJson());
    const MermaidRenderConfig c = custom->buildConfig(kWhite, kInk);
    EXPECT_EQ(c.themeVariable(QStringLiteral("primaryBorderColor")), QStringLiteral("rgba(59,130,246,0.25)"));
    EXPECT_EQ((c.themeVariables.end() - 1)->key(), "xyChart__yAxisLineColor");
    EXPECT_EQ(c.themeVariable(QStringLiteral("xyChart__plotColorPalette")).count(QLatin1Char(',')), 5);
}

TEST(DiagramThemes, PatchesCarryTagOnlyForActors) {
    const MermaidRenderConfig c = getDiagramThemeById(QStringLiteral("modern"))->buildConfig(kWhite, kInk);
    ASSERT_EQ(c.domPatches.size(), 7u);  // with the label containers
    for (const DomPatch& p : c.domPatches) {
        const json::Object m = p.toMap();
        EXPECT_EQ(m.size(), p.s == QLatin1String(".actor") ? 3u : 2u) << p.s.toStdString();
    }
    EXPECT_EQ(getDiagramThemeById(QStringLiteral("minimal"))->buildConfig(kWhite, kInk).domPatches.size(), 6u);
}

TEST(DiagramThemes, LookupIsExact) {
    EXPECT_EQ(getDiagramThemeById(QStringLiteral("Modern")), nullptr);
    EXPECT_EQ(getDiagramThemeById(QStringLiteral("")), nullptr);
    ASSERT_EQ(diagramThemes().size(), 5u);
    EXPECT_EQ(diagramThemes()[4].id, QStringLiteral("custom"));
}

TEST(DiagramColors, AlphaTextIsShortest) {
    const std::pair<double, const char*> table[] = {
        {0.1, "rgba(26,26,26,0.1)"}, {0.25, "rgba(26,26,26,0.25)"}, {0.08, "rgba(26,26,26,0.08)"},
        {1.0, "rgba(26,26,26,1)"},   {0.35, "rgba(26,26,26,0.35)"}, {0.5, "rgba(26,26,26,0.5)"},
    };
    for (const auto& [alpha, text] : table) EXPECT_EQ(rgba(kInk, alpha), QString::fromLatin1(text)) << alpha;
}

TEST(DiagramColors, HexDarknessAndHsl) {
    EXPECT_EQ(hex(QColor(0x1A, 0x2B, 0x3C)), QStringLiteral("#1a2b3c"));
    EXPECT_FALSE(isDark(kInk));
    EXPECT_TRUE(isDark(kLightInk));
    EXPECT_FALSE(isDark(QColor(127, 127, 128)));  // just under one half
    EXPECT_TRUE(isDark(QColor(127, 128, 128)));   // just over
    const Hsl blue = rgbToHsl(QColor(0x3B, 0x82, 0xF6));
    EXPECT_NEAR(blue.h, 0.6034, 1e-4);
    EXPECT_NEAR(blue.s, 0.9122, 1e-4);
    EXPECT_NEAR(blue.l, 0.5980, 1e-4);
    const std::tuple<double, double, double, const char*> table[] = {
        {0.0, 1.0, 0.5, "#ff0000"}, {1.0 / 3, 1.0, 0.5, "#00ff00"}, {2.0 / 3, 1.0, 0.5, "#0000ff"},
        {0.5, 0.0, 0.25, "#404040"}, {blue.h, blue.s, blue.l, "#3b82f6"},
    };
    for (const auto& [h, s, l, text] : table) EXPECT_EQ(hex(hslToColor(h, s, l)), QString::fromLatin1(text)) << text;
}

TEST(DiagramColors, SurfaceTiersStepAwayFromThePaper) {
    // White paper, dark ink: 0.94, 0.88 and (above 0.92 the third takes 0.12) 0.88.
    EXPECT_EQ(hex(surfaceTier(kWhite, kInk, 1)), QStringLiteral("#f0f0f0"));
    EXPECT_EQ(hex(surfaceTier(kWhite, kInk, 2)), QStringLiteral("#e0e0e0"));
    EXPECT_EQ(hex(surfaceTier(kWhite, kInk, 3)), QStringLiteral("#e0e0e0"));
    // A paper of lightness 0.05 with white ink: 0.14, 0.23 and (below 0.08) 0.23.
    const QColor deep = hslToColor(0, 0, 0.05);
    const double l1 = rgbToHsl(surfaceTier(deep, kWhite, 1)).l, l2 = rgbToHsl(surfaceTier(deep, kWhite, 2)).l,
                 l3 = rgbToHsl(surfaceTier(deep, kWhite, 3)).l;
    EXPECT_NEAR(l1, 0.14, 0.003);
    EXPECT_NEAR(l2, 0.23, 0.003);
    EXPECT_NEAR(l3, 0.23, 0.003);
}

}  // namespace
}  // namespace skerrow::diagram
