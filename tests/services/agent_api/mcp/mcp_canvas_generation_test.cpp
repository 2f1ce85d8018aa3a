// The generate_canvas rules without a vault: argument normalising, the prompt's parts, node
// and edge styling, cluster colours and key lower-casing, each as a table of cases.

#include "services/agent_api/mcp/mcp_canvas_generation.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

namespace skerrow::test {
namespace {

json::Object obj(const char* text) { return json::parse(QString::fromUtf8(text)).as_object(); }

TEST(McpCanvasGeneration, ArgumentsAreNormalisedToTheirRanges) {
    struct Case {
        const char* arguments;
        int nodeCount, targetEdges;
        const char* density;
        QStringList types;
        int clusters;
    };
    const QStringList all = {"text", "note_ref", "group", "image", "web_embed"};
    const std::vector<Case> cases = {
        {R"({"nodeCount":2})", 4, 6, "dense", all, 4},
        {R"({"nodeCount":50})", 20, 30, "dense", all, 4},
        {R"({})", 8, 12, "dense", all, 4},
        {R"({"densityHint":"SPARSE"})", 8, 8, "sparse", all, 4},
        {R"({"densityHint":"thick"})", 8, 12, "dense", all, 4},
        {R"({"densityHint":"normal","nodeCount":5})", 5, 6, "normal", all, 4},
        {R"({"nodeTypes":["TEXT","image","cloud","image"]})", 8, 12, "dense", {"text", "image"}, 4},
        {R"({"nodeTypes":["cloud"]})", 8, 12, "dense", all, 4},
        {R"({"clusterHint":7.9})", 8, 12, "dense", all, 7},
        {R"({"clusterHint":40})", 8, 12, "dense", all, 10},
        {R"({"clusterHint":"many"})", 8, 12, "dense", all, 4},
    };
    for (const Case& c : cases) {
        const McpCanvasOptions o = McpCanvasOptions::read(obj(c.arguments));
        EXPECT_EQ(o.nodeCount, c.nodeCount) << c.arguments;
        EXPECT_EQ(o.targetEdges(), c.targetEdges) << c.arguments;
        EXPECT_EQ(o.density, QString::fromLatin1(c.density)) << c.arguments;
        EXPECT_EQ(o.nodeTypes, c.types) << c.arguments;
        EXPECT_EQ(o.clusterHint, c.clusters) << c.arguments;
    }
    EXPECT_THROW(McpCanvasOptions::read(obj(R"({"nodeCount":"eight"})")), TypeError);
}

TEST(McpCanvasGeneration, ThePromptCarriesOnlyTheAllowedTypesAndTheLanguageAsked) {
    const QString en = buildCanvasV2SystemPrompt({"text", "image"}, 8, 3, "short", false, false, 1.5, 12, "\n\nNOTES");
    EXPECT_TRUE(en.startsWith(QLatin1String("You are a canvas content generator.")));
    EXPECT_TRUE(en.contains(QLatin1String("(allowed set: [\"text\", \"image\"])")));
    EXPECT_TRUE(en.contains(QLatin1String("\"image\": placeholder")));
    EXPECT_FALSE(en.contains(QLatin1String("\"group\": cluster")));
    EXPECT_FALSE(en.contains(QLatin1String("3. Emphasis")));
    EXPECT_TRUE(en.contains(QLatin1String("AT LEAST 12 edges (= ceil(nodeCount * 1.5))")));
    EXPECT_TRUE(en.contains(QLatin1String("style is \"short\"")));
    EXPECT_TRUE(en.endsWith(QLatin1String("no isolated subgraphs.\n\nNOTES")));
    const QString zh = buildCanvasV2SystemPrompt({"text", "group"}, 6, 2, "minimal", true, true, 1.0, 6, {});
    EXPECT_TRUE(zh.startsWith(QStringLiteral("你是画板内容生成器。")));
    EXPECT_TRUE(zh.contains(QStringLiteral("\"group\": 2 个分组节点")));
    EXPECT_TRUE(zh.contains(QStringLiteral("至少要有 6 条 edges（≈ 节点数 × 1.0）")));
    EXPECT_TRUE(zh.contains(QStringLiteral("\"主题\"")));
}

TEST(McpCanvasGeneration, NodesTakeShapeSizeAndColourFromTypeEmphasisAndCluster) {
    struct Case {
        const char* node;
        bool hub;
        int position;
        std::optional<QString> cluster;
        bool reference;
        const char* type;
        const char* shape;
        double width, height;
        const char* color;
    };
    const std::vector<Case> cases = {
        {R"({"label":"a"})", true, 0, std::nullopt, false, "text", "hexagon", 220, 72, "#FALL"},
        {R"({"label":"a","emphasis":"normal"})", true, 1, std::nullopt, false, "text", "capsule", 200, 60, "#FALL"},
        {R"({"label":"a","emphasis":"PILLAR"})", false, 0, QStringLiteral("#D0E8D0"), false, "text", "capsule", 200, 64,
         "#D0E8D0"},
        {R"({"label":"a","emphasis":"detail"})", false, 2, std::nullopt, false, "text", "rect", 160, 48, "#FALL"},
        {R"({"label":"a"})", false, 2, std::nullopt, false, "text", "rounded", 200, 60, "#FALL"},
        {R"({"type":"","label":"n"})", false, 0, std::nullopt, true, "note_ref", "rounded", 220, 80, "#FALL"},
        {R"({"type":"Image"})", false, 0, std::nullopt, false, "image", "rounded", 240, 160, "#FALL"},
        {R"({"type":"web_embed","url":"https://a.b"})", false, 0, std::nullopt, false, "web_embed", "rounded", 260, 100,
         "#FALL"},
        {R"({"type":"group","children":["1"]})", false, 0, std::nullopt, false, "group", "rect", 320, 240, "#FALL"},
        {R"({"type":"cloud"})", false, 0, std::nullopt, false, "text", "rounded", 200, 60, "#FALL"},
    };
    for (const Case& c : cases) {
        std::optional<McpCanvasReference> ref;
        if (c.reference) ref = McpCanvasReference{QStringLiteral("note-1"), QStringLiteral("First")};
        const json::Object n = styleCanvasV2Node(c.cluster, QStringLiteral("#FALL"), c.position, c.hub, obj(c.node),
                                                 QStringLiteral("n_1"), ref);
        EXPECT_EQ(json::getString(n, "type"), QString::fromLatin1(c.type)) << c.node;
        EXPECT_EQ(json::getString(n, "shape"), QString::fromLatin1(c.shape)) << c.node;
        EXPECT_EQ(json::getDouble(n, "width"), c.width) << c.node;
        EXPECT_EQ(json::getDouble(n, "height"), c.height) << c.node;
        EXPECT_EQ(json::getString(n, "color"), QString::fromLatin1(c.color)) << c.node;
        if (c.reference) {
            EXPECT_EQ(json::getString(n, "target_note_id"), QStringLiteral("note-1"));
        }
    }
    const json::Object image = styleCanvasV2Node(std::nullopt, "#F", 0, false, obj(R"({"type":"image"})"), "n", {});
    EXPECT_EQ(json::getString(image, "mime"), QStringLiteral("image/placeholder"));
}

TEST(McpCanvasGeneration, EdgesTakeWidthDashAndLabelFromWeightKindAndLabelStyle) {
    struct Case {
        const char* edge;
        const char* style;
        double width;
        bool dashed;
        bool label;
        const char* arrow;  // nullptr: none
    };
    const std::vector<Case> cases = {
        {R"({"from":"h","label":"x"})", "minimal", 1.5, false, true, nullptr},
        {R"({"from":"o","label":"x"})", "minimal", 1.5, false, false, nullptr},
        {R"({"from":"o","label":"x"})", "short", 1.5, false, true, nullptr},
        {R"({"from":"h","label":"x"})", "none", 1.5, false, false, nullptr},
        {R"({"weight":"strong"})", "minimal", 3, false, false, nullptr},
        {R"({"weight":"weak","kind":"derives"})", "minimal", 1.5, false, false, nullptr},
        {R"({"kind":"contrast","dashed":false})", "minimal", 1.5, true, false, nullptr},
        {R"({"kind":"related"})", "minimal", 1, false, false, nullptr},
        {R"({"kind":"related","weight":"strong"})", "minimal", 3, false, false, nullptr},
        {R"({"dashed":true,"arrow":"BOTH"})", "minimal", 1.5, true, false, "both"},
        {R"({"arrow":"sideways"})", "minimal", 1.5, false, false, nullptr},
    };
    for (const Case& c : cases) {
        const json::Object e = styleCanvasV2Edge("e_1", c.style, "n_a", QStringLiteral("h"), obj(c.edge), "n_b");
        EXPECT_EQ(json::getDouble(e, "stroke_width"), c.width) << c.edge << ' ' << c.style;
        EXPECT_EQ(e.contains("dashed"), c.dashed) << c.edge;
        EXPECT_EQ(e.contains("label"), c.label) << c.edge << ' ' << c.style;
        EXPECT_EQ(e.contains("arrow_mode"), c.arrow != nullptr) << c.edge;
        if (c.arrow) {
            EXPECT_EQ(json::getString(e, "arrow_mode"), QString::fromLatin1(c.arrow));
        }
    }
}

TEST(McpCanvasGeneration, ClusterColoursFollowGroupsAndKeysAreLowerCased) {
    const json::Array nodes = json::parse(QStringLiteral(
        R"([{"id":"g1","type":"group","children":["a","b"]},{"id":"g2","type":"GROUP","children":["c"]},)"
        R"({"id":"g3","type":"group","children":["b"]},{"id":"z"}])")).as_array();
    const QHash<QString, QString> colors = assignCanvasV2ClusterColors(nodes);
    EXPECT_EQ(colors.value("g1"), QStringLiteral("#D0DEF0"));
    EXPECT_EQ(colors.value("a"), QStringLiteral("#D0DEF0"));
    EXPECT_EQ(colors.value("c"), QStringLiteral("#D0E8D0"));
    EXPECT_EQ(colors.value("b"), QStringLiteral("#F0E8D0"));  // the later group wins
    EXPECT_FALSE(colors.contains("z"));
    const json::Object lowered = agentApiLowerCaseMapKeys(obj(R"({"Nodes":1,"KIND":"x","kind":"y"})"));
    EXPECT_EQ(json::write(lowered), QStringLiteral(R"({"nodes":1,"kind":"y"})"));
}

}  // namespace
}  // namespace skerrow::test
