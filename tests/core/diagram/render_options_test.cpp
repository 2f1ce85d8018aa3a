// The options a block hands the renderers: member order (the cache key depends on it), what
// each theme keeps, and how the renderers hold stored numbers and colours to sane values.

#include "core/diagram/render_options.h"

#include "core/editor/blocks/diagram_kind.h"

#include <gtest/gtest.h>

#include <limits>

namespace skerrow::diagram {
namespace {

rich::DiagramMeta meta(const char* optionsJson, std::optional<qint64> renderWidth = std::nullopt) {
    rich::DiagramMeta m;
    if (optionsJson) m.options = json::parseObject(QString::fromLatin1(optionsJson));
    m.renderWidth = renderWidth;
    return m;
}

TEST(DiagramRenderOptions, MembersInTheirOrderForEachTheme) {
    struct Case {
        const char* options;
        std::optional<qint64> width;
        const char* defaultTheme;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, std::nullopt, "", R"({"paperColor":"#fafafa","inkColor":"#222222","theme":"modern"})"},
        {nullptr, 800, "pastel", R"({"paperColor":"#fafafa","inkColor":"#222222","theme":"pastel","renderWidth":800})"},
        // A theme other than custom keeps no accent or layout values that linger in the options.
        {R"({"layoutPadding":9,"accentColor":"#ff0000","theme":"minimal"})", 800, "modern",
         R"({"paperColor":"#fafafa","inkColor":"#222222","theme":"minimal","renderWidth":800})"},
        {R"({"layoutPadding":9.7,"layoutFontSize":14,"accentColor":"#3B82F6","theme":"custom"})", std::nullopt, "modern",
         R"({"paperColor":"#fafafa","inkColor":"#222222","theme":"custom","accentColor":"#3B82F6","layoutFontSize":14,"layoutPadding":9})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const json::Object o = buildRenderOptions(meta(c.options, c.width), QStringLiteral("#fafafa"),
                                                  QStringLiteral("#222222"), QString::fromLatin1(c.defaultTheme));
        EXPECT_EQ(json::write(o), QString::fromLatin1(c.expected));
    }
    // A page without colours of its own says so with null.
    EXPECT_EQ(json::write(buildRenderOptions(meta(nullptr), {}, {}, QStringLiteral("modern"))),
              QStringLiteral(R"({"paperColor":null,"inkColor":null,"theme":"modern"})"));
}

TEST(DiagramRenderOptions, HexColoursParseOrFallBackToWhite) {
    const std::pair<const char*, QRgb> table[] = {
        {"#3B82F6", 0xFF3B82F6}, {"3b82f6", 0xFF3B82F6}, {"#abc", 0xFFAABBCC},
        {"#803B82F6", 0x803B82F6}, {"zzz", 0xFFFFFFFF}, {"", 0xFFFFFFFF}, {"#12345678901", 0xFFFFFFFF},
    };
    for (const auto& [text, rgba] : table) EXPECT_EQ(parseHexColor(QString::fromLatin1(text)).rgba(), rgba) << text;
}

TEST(DiagramRenderOptions, StoredNumbersAreHeldToTheControlsRanges) {
    struct Case {
        const char* options;
        std::optional<int> width;
        std::optional<int> fontSize;
        std::optional<int> padding;
    };
    const Case cases[] = {
        {R"({"renderWidth":1e9,"layoutFontSize":500,"layoutPadding":-3})", 4000, 22, 4},
        {R"({"renderWidth":799.6,"layoutFontSize":14.9,"layoutPadding":12})", 799, 14, 12},
        {R"({"renderWidth":12})", 400, std::nullopt, std::nullopt},
        {R"({"renderWidth":0,"layoutFontSize":"big"})", std::nullopt, std::nullopt, std::nullopt},
        {R"({"renderWidth":-5,"layoutPadding":1e300})", std::nullopt, std::nullopt, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const auto s = DiagramRenderSettings::read(json::parseObject(QString::fromLatin1(c.options)));
        EXPECT_EQ(s.renderWidth, c.width);
        EXPECT_EQ(s.fontSize, c.fontSize);
        EXPECT_EQ(s.padding, c.padding);
    }
    // Non-finite numbers built in code (never from JSON text) count as absent.
    json::Object o;
    o["renderWidth"] = std::numeric_limits<double>::infinity();
    o["layoutNodeSpacing"] = std::numeric_limits<double>::quiet_NaN();
    const auto s = DiagramRenderSettings::read(o);
    EXPECT_FALSE(s.renderWidth);
    EXPECT_FALSE(s.nodeSpacing);
}

TEST(DiagramRenderOptions, DefaultsAndUnknownThemeGiveModern) {
    const auto s = DiagramRenderSettings::read(std::nullopt);
    EXPECT_EQ(s.paper.rgb(), 0xFFFFFFFFu);
    EXPECT_EQ(s.ink.rgb(), 0xFF1A1A1Au);
    EXPECT_EQ(s.paperText, QStringLiteral("#ffffff"));
    const auto unknown = DiagramRenderSettings::read(json::parseObject(QStringLiteral(R"({"theme":"neon"})")));
    EXPECT_EQ(unknown.config().toJson(), getDiagramThemeById(QStringLiteral("modern"))->buildConfig(s.paper, s.ink).toJson());
}

TEST(DiagramRenderOptions, LayoutValuesLandInTheirSections) {
    const auto s = DiagramRenderSettings::read(json::parseObject(QStringLiteral(
        R"({"theme":"custom","layoutFontSize":16,"layoutNodeSpacing":30,"layoutRankSpacing":40,"layoutPadding":10})")));
    const MermaidRenderConfig c = s.config();
    const json::Object& sub = c.subConfig;
    EXPECT_EQ(c.themeVariable(QStringLiteral("fontSize")), QStringLiteral("16px"));
    EXPECT_EQ(sub.at("gantt").at("fontSize").as_int64(), 16);
    EXPECT_EQ(sub.at("er").at("fontSize").as_int64(), 16);
    EXPECT_EQ(sub.at("flowchart").at("nodeSpacing").as_int64(), 30);
    EXPECT_EQ(sub.at("sequence").at("actorMargin").as_int64(), 30);
    EXPECT_EQ(sub.at("flowchart").at("rankSpacing").as_int64(), 40);
    EXPECT_EQ(sub.at("sequence").at("messageMargin").as_int64(), 40);
    for (const char* kind : {"flowchart", "class", "state", "mindmap", "block"})
        EXPECT_EQ(sub.at(kind).at("padding").as_int64(), 10) << kind;
    EXPECT_EQ(sub.at("er").at("entityPadding").as_int64(), 10);
    EXPECT_EQ(sub.at("gantt").at("topPadding").as_int64(), 30);
}

TEST(DiagramRenderOptions, KindFromTheFirstWord) {
    const std::pair<const char*, const char*> table[] = {
        {"graph TD\n A-->B", "flowchart"}, {"  flowchart LR", "flowchart"}, {"sequenceDiagram\n", "sequence"},
        {"%% note\nclassDiagram", "class"}, {"stateDiagram-v2", "state"}, {"erDiagram", "er"},
        {"SANKEY-beta", "sankey"}, {"hello", ""}, {"", ""},
        {"---\ntitle: x\n---\ngraph LR", ""}, {"---\n---\n\n  gitGraph\n commit", "gitgraph"},
        {"graphTD", ""}, {"C4Container\n", "c4"}, {"c4deployment", "c4"}, {"zenuml", "zenuml"},
        {"packet-beta", "packet"}, {"architecture-beta", "architecture"}, {"timeline", "timeline"},
        {"requirementDiagram", "requirement"}, {"xychart-beta", "xychart"}, {"block-beta\n", "block"},
        {"\n\n%% a\n%% b\n", ""}, {"hello\ngraph TD", ""},
    };
    for (const auto& [code, kind] : table) EXPECT_EQ(diagramKindOf(QString::fromLatin1(code)), QString::fromLatin1(kind)) << code;
    EXPECT_TRUE(isSankeySource(QStringLiteral("\n  Sankey-beta\n a,b,1")));
    EXPECT_FALSE(isSankeySource(QStringLiteral("graph sankey")));
}

}  // namespace
}  // namespace skerrow::diagram
