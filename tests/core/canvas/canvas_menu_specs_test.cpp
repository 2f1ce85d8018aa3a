#include "core/canvas/canvas_menu_specs.h"

#include "config/s.h"

#include <gtest/gtest.h>

using namespace skerrow;
using A = CanvasMenuAction;

TEST(CanvasMenuSpecsTest, TablesKeepTheirOrderAndAreFreshOnEachRead) {
    ScopedLocalization en(QStringLiteral("en"));
    QStringList modes;
    for (const auto& s : kCanvasAlignSpecs()) modes << s.mode;
    EXPECT_EQ(modes, (QStringList{"left", "center-h", "right", "top", "center-v", "bottom"}));
    modes.clear();
    for (const auto& s : kCanvasAutoLayoutSpecs()) modes << s.mode;
    EXPECT_EQ(modes, (QStringList{"auto", "tree-tb", "tree-lr", "layered", "force"}));
    modes.clear();
    for (const auto& s : kCanvasEdgeStyleSpecs()) modes << s.style;
    EXPECT_EQ(modes, (QStringList{"bezier", "straight", "orthogonal", "bracket"}));
    const auto kinds = kCanvasAddNodeSpecs();
    ASSERT_EQ(kinds.size(), 6);
    EXPECT_EQ(kinds[4].kind, CanvasAddNodeKind::group);
    EXPECT_EQ(kinds[5].label(), "Add Web Embed");

    auto first = kCanvasAlignSpecs();
    first[0].mode = QStringLiteral("changed");
    EXPECT_EQ(kCanvasAlignSpecs()[0].mode, "left");  // a new list, not a shared one
}

TEST(CanvasMenuSpecsTest, LabelsFollowALanguageSwitch) {
    const auto specs = kCanvasEdgeStyleSpecs();
    {
        ScopedLocalization en(QStringLiteral("en"));
        EXPECT_EQ(specs[2].label(), "Orthogonal");
        EXPECT_EQ(presetLabel(QStringLiteral("idea")), "Idea");
    }
    {
        ScopedLocalization zh(QStringLiteral("zh"));
        EXPECT_EQ(specs[2].label(), QString::fromUtf8("正交折线"));
        EXPECT_EQ(kCanvasAutoLayoutSpecs()[0].label(), QString::fromUtf8("自动检测（推荐）"));
        EXPECT_EQ(presetLabel(QStringLiteral("idea")), QString::fromUtf8("灵感"));
        EXPECT_EQ(canvasShapeChoices()[5].label, QString::fromUtf8("六边形"));
    }
}

TEST(CanvasMenuSpecsTest, Mappings) {
    const struct {
        A got, expected;
    } cases[] = {
        {autoLayoutModeToAction("tree"), A::autoLayoutTree},
        {autoLayoutModeToAction("tree-tb"), A::autoLayoutTree},
        {autoLayoutModeToAction("tree-lr"), A::autoLayoutTreeLr},
        {autoLayoutModeToAction("grid"), A::autoLayoutAuto},
        {alignModeToAction("center-v"), A::alignCenterV},
        {alignModeToAction("middle"), A::alignLeft},
        {edgeStyleToAction("bracket"), A::edgeStyleBracket},
        {edgeStyleToAction("zigzag"), A::edgeStyleBezier},
        {defaultEdgeStyleToAction("straight"), A::defaultEdgeStyleStraight},
        {defaultEdgeStyleToAction(""), A::defaultEdgeStyleBezier},
    };
    for (const auto& c : cases) EXPECT_EQ(canvasEnumText(c.got), canvasEnumText(c.expected));
    EXPECT_FALSE(addNodeKindToAction(CanvasAddNodeKind::group));
    EXPECT_EQ(addNodeKindToAction(CanvasAddNodeKind::webEmbed), A::addWebEmbedNode);
    EXPECT_EQ(presetIndexFromAction(A::copy), std::nullopt);
    EXPECT_EQ(presetIndexFromAction(A::applyStylePreset7), 7);
    EXPECT_EQ(presetIndexFromAction(A::applyStylePreset0), 0);
    EXPECT_EQ(presetIndexFromAction(A::emojiBadge), std::nullopt);
    EXPECT_EQ(shapeForAction(A::copy), "rounded");
    EXPECT_EQ(shapeForAction(A::shapeHexagon), "hexagon");
    EXPECT_EQ(borderForAction(A::shapeRect), "solid");
    EXPECT_EQ(borderForAction(A::borderNone), "none");
    EXPECT_EQ(canvasEnumText(A::reverseEdgeDirection), "CanvasMenuAction.reverseEdgeDirection");
    EXPECT_EQ(canvasEnumText(CanvasBarDensity::full), "CanvasBarDensity.full");
    EXPECT_EQ(canvasEnumText(CanvasAddNodeKind::noteRef), "CanvasAddNodeKind.noteRef");
}

TEST(CanvasMenuSpecsTest, PresetsPaletteAndBadges) {
    ScopedLocalization en(QStringLiteral("en"));
    const auto& presets = canvasStylePresets();
    ASSERT_EQ(presets.size(), 8);
    EXPECT_EQ(presets[0].id, "default");
    EXPECT_FALSE(presets[0].color);
    EXPECT_EQ(presets[5].shape, "circle");
    EXPECT_EQ(presets[7].borderStyle, "none");
    EXPECT_EQ(presetLabel("custom"), "custom");
    EXPECT_EQ(presetIcon("rounded"), CanvasIcon::roundedCorner);
    EXPECT_EQ(presetIcon("capsule"), CanvasIcon::capsule);
    ASSERT_EQ(canvasPaletteKeys().size(), 16);
    EXPECT_EQ(canvasPaletteKeys()[8], "#757575");
    EXPECT_EQ(canvasPaletteColor("#757575"), QColor(0x75, 0x75, 0x75));
    const auto& badges = canvasEmojiBadges();
    ASSERT_EQ(badges.size(), 32);
    for (int i : {0, 2, 16}) EXPECT_TRUE(badges[i].endsWith(QChar(0xFE0F))) << i;
    EXPECT_FALSE(badges[1].endsWith(QChar(0xFE0F)));
}
