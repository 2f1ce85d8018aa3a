#include "models/ink_canvas/ink_canvas_attrs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace skerrow {
namespace {

InkCanvasAttrs parse(const char* text) { return InkCanvasAttrs::fromJson(json::parseObject(QString::fromUtf8(text))); }

TEST(InkCanvasAttrs, EmptyObjectGivesTheDefaults) {
    const InkCanvasAttrs a = parse("{}");
    EXPECT_EQ(a.width, 2000.0);
    EXPECT_EQ(a.height, 1500.0);
    EXPECT_EQ(a.paperStyle, QStringLiteral("dotgrid"));
    EXPECT_EQ(a.lineStyle, QStringLiteral("solid"));
    EXPECT_TRUE(a.lineColorHex.isEmpty());
    EXPECT_EQ(a.lineHeight, 28.0);
    EXPECT_FALSE(a.strokeBlobId.has_value());
    EXPECT_EQ(a.strokeCount, 0);
    EXPECT_TRUE(a.layers.isEmpty());
    EXPECT_EQ(a.layerCount(), 1);
    EXPECT_EQ(a.activeLayerId, 0);
    EXPECT_FALSE(a.shapeSnapEnabled);
    EXPECT_FALSE(a.snapToGrid);
    EXPECT_TRUE(a.decorations.isEmpty());
    EXPECT_FALSE(a.embedHeight.has_value());
    EXPECT_EQ(a.align, QStringLiteral("center"));
    EXPECT_EQ(a, InkCanvasAttrs());
}

TEST(InkCanvasAttrs, TolerantReading) {
    struct Case {
        const char* json;
        std::function<bool(const InkCanvasAttrs&)> check;
    };
    const std::vector<Case> cases = {
        {R"({"bg":"lines"})", [](const auto& a) { return a.paperStyle == "line"; }},
        {R"({"paper_style":"sepia","bg":"dot"})", [](const auto& a) { return a.paperStyle == "dotgrid"; }},
        {R"({"paper_style":"kraft","bg":"dot"})", [](const auto& a) { return a.paperStyle == "kraft"; }},
        {R"({"bg":"grid"})", [](const auto& a) { return a.paperStyle == "grid"; }},
        {R"({"shape_snap_enabled":"true"})", [](const auto& a) { return !a.shapeSnapEnabled; }},
        {R"({"snap_to_grid":true})", [](const auto& a) { return a.snapToGrid; }},
        {R"({"stroke_count":12.9})", [](const auto& a) { return a.strokeCount == 12; }},
        {R"({"stroke_count":-3.7})", [](const auto& a) { return a.strokeCount == -3; }},
        {R"({"width":"800"})", [](const auto& a) { return a.width == 2000.0; }},
        {R"({"line_style":""})", [](const auto& a) { return a.lineStyle == "solid"; }},
        {R"({"line_style":"sketch"})", [](const auto& a) { return a.lineStyle == "sketch"; }},
        {R"({"line_color":""})", [](const auto& a) { return a.lineColorHex.isEmpty(); }},
        {R"({"stroke_blob_id":""})", [](const auto& a) { return a.strokeBlobId == QString(""); }},
        {R"({"stroke_blob_id":5})", [](const auto& a) { return !a.strokeBlobId; }},
        {R"({"align":"right"})", [](const auto& a) { return a.align == "right"; }},
        {R"({"align":"justify"})", [](const auto& a) { return a.align == "center"; }},
        {R"({"embed_height":640})", [](const auto& a) { return a.embedHeight == 640.0; }},
        {R"({"layers":[{"id":3},7,{"id":4,"opacity":1.7},{"id":5,"opacity":-0.2}]})",
         [](const auto& a) {
             return a.layers.size() == 3 && a.layers[0] == InkLayer{3, "Layer 3", true, 1.0, false} &&
                    a.layers[1].opacity == 1.0 && a.layers[2].opacity == 0.0;
         }},
        // Sizes from stored or synced documents stay within what the size picker allows.
        {R"({"width":1e9,"height":5})", [](const auto& a) { return a.width == 10000.0 && a.height == 200.0; }},
        {R"({"width":1e400})", [](const auto& a) { return std::isfinite(a.width) && a.width <= 10000.0; }},
        // Lists of another type read as none instead of failing the whole block.
        {R"({"layers":{"id":3},"decorations":"x","width":900})",
         [](const auto& a) { return a.layers.isEmpty() && a.decorations.isEmpty() && a.width == 900.0; }},
    };
    for (const Case& c : cases) EXPECT_TRUE(c.check(parse(c.json))) << c.json;
}

TEST(InkCanvasAttrs, MalformedDecorationIsDroppedAlone) {
    const InkCanvasAttrs a = parse(R"({"decorations":[
        {"id":"a","kind":"sticker","resource_id":"r1","anchor":{"block_id":null,"rel":"free","dx":1,"dy":2},"transform":{}},
        {"id":"b","kind":"sticker","resource_id":7,"anchor":{},"transform":{}},
        {"id":"c","kind":"tape","resource_id":"r3","anchor":{"block_id":null,"rel":"free","dx":0,"dy":0},"transform":{}}]})");
    ASSERT_EQ(a.decorations.size(), 2);
    EXPECT_EQ(a.decorations[0].id, QStringLiteral("a"));
    EXPECT_EQ(a.decorations[1].id, QStringLiteral("c"));
}

TEST(InkCanvasAttrs, DefaultsWriteOnlyTheAlwaysKeys) {
    EXPECT_EQ(json::write(InkCanvasAttrs().toJson()),
              QStringLiteral(R"({"width":2000.0,"height":1500.0,"paper_style":"dotgrid","line_style":"solid",)"
                             R"("line_height":28.0,"stroke_count":0,"layer_count":1,"active_layer_id":0})"));
}

TEST(InkCanvasAttrs, FullRecordRoundTrips) {
    InkCanvasAttrs a;
    a = a.copyWith({.width = 1240.0,
                    .height = 1754.0,
                    .paperStyle = QStringLiteral("grid"),
                    .lineStyle = QStringLiteral("dashed"),
                    .lineColorHex = QStringLiteral("#FF8899AA"),
                    .lineHeight = 24.0,
                    .strokeBlobId = std::optional<QString>(QStringLiteral("res_ink_x")),
                    .strokeCount = 12,
                    .layers = QList<InkLayer>{{0, "Base", true, 1.0, false}, {1, "Top", false, 0.5, true}},
                    .activeLayerId = 1,
                    .shapeSnapEnabled = true,
                    .snapToGrid = true,
                    .embedHeight = std::optional<double>(640.0),
                    .align = QStringLiteral("left")});
    const json::Object o = a.toJson();
    EXPECT_EQ(json::write(o.at("layers")),
              QStringLiteral(R"([{"id":0,"name":"Base","visible":true},{"id":1,"name":"Top","visible":false,"opacity":0.5,"locked":true}])"));
    EXPECT_EQ(o.at("layer_count").as_int64(), 2);
    const InkCanvasAttrs back = InkCanvasAttrs::fromJson(o);
    EXPECT_EQ(back, a);
    EXPECT_EQ(back.hash(), a.hash());
    EXPECT_EQ(back.align, QStringLiteral("left"));
}

TEST(InkCanvasAttrs, CopyWithClearsOnlyOnExplicitNone) {
    const InkCanvasAttrs a = InkCanvasAttrs().copyWith({.strokeBlobId = std::optional<QString>(QStringLiteral("res_ink_1")),
                                                        .embedHeight = std::optional<double>(500.0)});
    EXPECT_EQ(a.copyWith({}).embedHeight, 500.0);
    EXPECT_EQ(a.copyWith({}).strokeBlobId, QStringLiteral("res_ink_1"));
    EXPECT_FALSE(a.copyWith({.embedHeight = std::optional<double>()}).embedHeight.has_value());
    EXPECT_FALSE(a.copyWith({.strokeBlobId = std::optional<QString>()}).strokeBlobId.has_value());
}

TEST(InkCanvasAttrs, AlignTakesNoPartInEquality) {
    const InkCanvasAttrs a;
    const InkCanvasAttrs left = a.copyWith({.align = QStringLiteral("left")});
    EXPECT_EQ(left, a);
    EXPECT_EQ(left.hash(), a.hash());
    EXPECT_NE(a.copyWith({.strokeCount = 1}), a);
    EXPECT_NE(a.copyWith({.layers = QList<InkLayer>{{0, "Layer 0", true, 1.0, false}}}), a);
}

TEST(InkCanvasAttrs, OuterEmbedHeight) {
    const struct {
        std::optional<double> set;
        double expected;
    } cases[] = {{std::nullopt, 400}, {120, 200}, {2400, 1600}, {640, 640}, {std::numeric_limits<double>::quiet_NaN(), 400}};
    for (const auto& c : cases)
        EXPECT_EQ(inkCanvasOuterEmbedHeight(InkCanvasAttrs().copyWith({.embedHeight = c.set})), c.expected);
}

TEST(InkLayer, CopyWithKeepsTheId) {
    const InkLayer l{4, "Ink", true, 1.0, false};
    const InkLayer c = l.copyWith({.name = QStringLiteral("Sketch"), .locked = true});
    EXPECT_EQ(c.id, 4);
    EXPECT_EQ(c.name, QStringLiteral("Sketch"));
    EXPECT_TRUE(c.locked);
    EXPECT_TRUE(c.visible);
    EXPECT_NE(c, l);
    EXPECT_EQ(l.copyWith({}), l);
}

}  // namespace
}  // namespace skerrow
