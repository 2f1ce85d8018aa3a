#include "core/ink_canvas/ink_tool_state.h"

#include "config/s.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace skerrow {
namespace {

InkStroke line(qint64 id, QPointF a, QPointF b, int layer, quint32 color, double width) {
    std::vector<InkPoint> pts;
    for (int i = 0; i <= 20; ++i) {
        const double t = i / 20.0;
        pts.push_back({.x = a.x() + (b.x() - a.x()) * t, .y = a.y() + (b.y() - a.y()) * t});
    }
    return InkStroke{.id = id, .layerId = layer, .tool = InkTool::pen, .color = color, .width = width, .points = InkPointList(std::move(pts))};
}

ShapeFillEntity square(qint64 id, int layer, quint32 color, double x0, double y0, double side) {
    return ShapeFillEntity{.id = id, .layerId = layer, .color = color,
                           .polygon = {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}}};
}

TEST(InkFillOutcome, EachStatusGivesItsHintAndTooLargeIsNoLongerSilent) {
    const struct {
        bool editing, locked;
        FillDetectionStatus status;
        bool add;
        const char* en;
        const char* zh;
    } cases[] = {
        {true, false, FillDetectionStatus::success, true, "", ""},
        {true, false, FillDetectionStatus::tapOnBarrier, false, "Tap an empty area, not a stroke", "请点击空白区域，避开笔迹"},
        {true, false, FillDetectionStatus::noStrokes, false, "Tap inside a closed shape to fill", "请在封闭区域内点击以填充"},
        {true, false, FillDetectionStatus::openRegion, false, "Tap inside a closed shape to fill", "请在封闭区域内点击以填充"},
        {true, false, FillDetectionStatus::tooLarge, false, "This area is too large to fill", "区域过大，无法填充"},
        {true, true, FillDetectionStatus::success, false, "This layer is locked. Unlock it to draw or edit.", "图层已锁定，请先解锁后再绘制或编辑。"},
        {false, false, FillDetectionStatus::success, false, "", ""},
    };
    for (const char* lang : {"en", "zh"}) {
        ScopedLocalization l10n{QString::fromLatin1(lang)};
        for (const auto& c : cases) {
            const InkFillOutcome o = inkFillOutcome(c.editing, c.locked, c.status);
            EXPECT_EQ(o.addFill, c.add) << fillDetectionStatusName(c.status).toStdString();
            EXPECT_EQ(o.hint, QString::fromUtf8(lang == std::string("en") ? c.en : c.zh)) << fillDetectionStatusName(c.status).toStdString();
        }
    }
}

int channelGap(quint32 a, quint32 b) {
    int gap = 0;
    for (int shift : {0, 8, 16, 24}) gap = std::max(gap, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return gap;
}

// The one-pixel sample shows what the whole drawing's render shows there: fills above the
// paper, strokes above fills, a translucent layer blended, a hidden layer absent.
TEST(InkEyedropper, TheSampleIsWhatTheDrawingShowsFillsIncluded) {
    InkRasterExporter::Input input;
    input.attrs.width = 240;
    input.attrs.height = 160;
    input.attrs.paperStyle = QStringLiteral("grid");
    input.attrs.lineColorHex = QStringLiteral("#FF0000FF");
    input.attrs.layers = {InkLayer{.id = 1, .name = QStringLiteral("a")}, InkLayer{.id = 2, .name = QStringLiteral("b"), .opacity = 0.5},
                          InkLayer{.id = 3, .name = QStringLiteral("c"), .visible = false}};
    input.paperColor = QColor(0xFA, 0xF8, 0xF0);
    input.strokes = {line(1, {10, 80}, {230, 80}, 1, 0xFF1565C0u, 8), line(2, {120, 10}, {120, 150}, 2, 0xFFE53935u, 10),
                     line(3, {10, 40}, {230, 40}, 3, 0xFF4CAF50u, 12)};
    input.extraEntities = {square(10, 1, 0xFFFFC107u, 20, 20, 60), square(11, 2, 0x80FF00FFu, 150, 100, 40)};
    const QImage whole = InkRasterExporter::renderImage(input, true);
    int checked = 0;
    for (int y = 0; y < 160; y += 7)
        for (int x = 0; x < 240; x += 9) {
            const std::optional<quint32> got = inkSampleShownArgbAt(input, QPointF(x, y));
            ASSERT_TRUE(got);
            EXPECT_LE(channelGap(*got, quint32(whole.pixel(x, y))), 1) << x << "," << y;
            ++checked;
        }
    EXPECT_GT(checked, 500);
    // Inside the amber fill, away from strokes: the fill's colour, not the paper under it.
    EXPECT_EQ(*inkSampleShownArgbAt(input, {50, 30}) & 0xFFFFFFu, 0xFFC107u);
    // The hidden layer's green stroke is not there.
    EXPECT_EQ(*inkSampleShownArgbAt(input, {200, 40}), quint32(whole.pixel(200, 40)));
    EXPECT_NE(*inkSampleShownArgbAt(input, {200, 40}) & 0xFFFFFFu, 0x4CAF50u);
    // Off the drawing: clamped to its edge; not finite: the origin.
    EXPECT_EQ(inkSampleShownArgbAt(input, {-50, -50}), inkSampleShownArgbAt(input, {0, 0}));
    EXPECT_EQ(inkSampleShownArgbAt(input, {qQNaN(), 3}), inkSampleShownArgbAt(input, {0, 0}));
    InkRasterExporter::Input empty;
    empty.attrs.width = 0.2;
    EXPECT_FALSE(inkSampleShownArgbAt(empty, {0, 0}));
}

// The largest drawing the size picker allows is sampled without rendering it.
TEST(InkEyedropper, AHugeDrawingIsSampledAtOnePixel) {
    InkRasterExporter::Input input;
    input.attrs.width = 10000;
    input.attrs.height = 10000;
    input.paperColor = Qt::white;
    input.strokes = {line(1, {9000, 9500}, {9990, 9500}, 0, 0xFF111111u, 20)};
    EXPECT_EQ(inkSampleShownArgbAt(input, {9500, 9500}), 0xFF111111u);
}

TEST(InkEyedropper, ThePickIsOpaqueOnlyForToolsWithAColourAndOneSampleAtATime) {
    EXPECT_EQ(inkEyedropperColor(0x80FFCC00u, true), 0xFFFFCC00u);
    EXPECT_FALSE(inkEyedropperColor(0xFF123456u, false));
    EXPECT_FALSE(inkEyedropperColor(std::nullopt, true));
    InkEyedropperState s;
    EXPECT_FALSE(s.activate(false, true));
    EXPECT_FALSE(s.beginSample());
    ASSERT_TRUE(s.activate(true, true));
    EXPECT_TRUE(s.beginSample());
    EXPECT_FALSE(s.beginSample());  // a second tap while sampling
    s.endSample();
    EXPECT_FALSE(s.active());
    ASSERT_TRUE(s.activate(true, true));
    s.cancel();  // Escape
    EXPECT_FALSE(s.active());
    EXPECT_FALSE(s.beginSample());
}

}  // namespace
}  // namespace skerrow

#include "core/ink_canvas/ink_pen_presets.h"

namespace skerrow {
namespace {

TEST(InkPenPresets, LitRulesFollowTheToolAndThePresetFamily) {
    InkPenToolState s;
    EXPECT_TRUE(s.isRailPenToolActive(InkTool::pen));
    EXPECT_FALSE(s.isMorePensActive());
    EXPECT_FALSE(s.hasPrefs(InkTool::eraserVector));
    EXPECT_EQ(s.prefsFor(InkTool::select), (InkToolPrefs{0xFF111111u, 2.5}));

    s.pickPreset(inkPenPresetById(QStringLiteral("liner")));
    EXPECT_EQ(s.tool(), InkTool::pen);
    EXPECT_EQ(s.prefsFor(InkTool::pen), (InkToolPrefs{0xFF111111u, 1.2}));
    EXPECT_FALSE(s.isRailPenToolActive(InkTool::pen));  // the pen is current, but as a marker-family preset
    EXPECT_TRUE(s.isMorePensActive());
    EXPECT_TRUE(s.isPresetSelected(inkPenPresetById(QStringLiteral("liner"))));
    ASSERT_TRUE(s.setWidth(1.205));
    EXPECT_TRUE(s.isPresetSelected(inkPenPresetById(QStringLiteral("liner"))));
    ASSERT_TRUE(s.setWidth(1.25));
    EXPECT_FALSE(s.isPresetSelected(inkPenPresetById(QStringLiteral("liner"))));
    s.tapRailPen(InkTool::pen);
    EXPECT_TRUE(s.isRailPenToolActive(InkTool::pen));
    EXPECT_FALSE(s.isMorePensActive());
    EXPECT_EQ(s.prefsFor(InkTool::pen).width, 1.25);  // the rail button keeps the width

    s.pickPreset(inkPenPresetById(QStringLiteral("marker")));
    EXPECT_EQ(s.prefsFor(InkTool::marker).width, 8.0);
    EXPECT_TRUE(s.isRailPenToolActive(InkTool::marker));
    EXPECT_TRUE(s.isMorePensActive());
    s.selectTool(InkTool::eraserPixel);
    EXPECT_FALSE(s.setColor(0xFFFF0000u));  // no colour of its own
    EXPECT_EQ(s.activePresetId(), QStringLiteral("marker"));
}

TEST(InkPenPresets, LookUpNamesWidthsNibsAndTheMenuHeight) {
    EXPECT_EQ(inkPenPresetById(QStringLiteral("nope")).id, QStringLiteral("pencil"));
    {
        ScopedLocalization zh{QStringLiteral("zh")};
        EXPECT_EQ(inkPenPresetById(QStringLiteral("liner")).displayName(), QStringLiteral("勾线笔"));
        EXPECT_EQ(inkNibLabel(InkNib::round), QStringLiteral("圆头"));
    }
    EXPECT_EQ(inkPenPresetById(QStringLiteral("pencil")).widthText(), QStringLiteral("2px"));
    EXPECT_EQ(inkPenPresetById(QStringLiteral("liner")).widthText(), QStringLiteral("1.2px"));
    EXPECT_EQ(inkNibsFor(InkTool::highlighter), QList<InkNib>{InkNib::round});
    EXPECT_TRUE(inkNibsFor(InkTool::select).isEmpty());
    EXPECT_EQ(InkPenToolState::morePensMenuMaxHeight(200), 180);
    EXPECT_EQ(InkPenToolState::morePensMenuMaxHeight(1000), 520);
}

}  // namespace
}  // namespace skerrow
