#include "models/ink_canvas/ink_entity.h"

#include "utils/errors.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace skerrow {
namespace {

TEST(InkEntity, SampleQuestionsFollowTheFirstPoint) {
    StrokeEntity empty;
    EXPECT_FALSE(empty.hasPressure());
    EXPECT_FALSE(empty.hasTilt());
    EXPECT_FALSE(empty.hasTimestamp());

    StrokeEntity s;
    s.points = InkPointList{{0, 0, 0.5, std::nullopt, std::nullopt, 0}, {1, 1}};
    EXPECT_TRUE(s.hasPressure());
    EXPECT_TRUE(s.hasTimestamp());
    EXPECT_FALSE(s.hasTilt());

    s.points = InkPointList{{0, 0, 0.5, 0.3, std::nullopt, 0}};  // tilt without orientation
    EXPECT_FALSE(s.hasTilt());
    s.points = InkPointList{{0, 0, 0.5, 0.3, 0.1, 0}};
    EXPECT_TRUE(s.hasTilt());
}

TEST(InkEntity, StrokeConversionIsLossless) {
    const InkStroke stroke{42, 3, InkTool::pencil, 0xFF2C2C2Cu, 2.0, InkPointList{{1, 2, 0.5, 0.2, std::nullopt, 100}},
                           true};
    const StrokeEntity entity = StrokeEntity::fromStroke(stroke);
    EXPECT_EQ(entity.toStroke(), stroke);
    EXPECT_EQ(entity.toStroke().hash(), stroke.hash());
    const InkEntity wrapped(entity);
    EXPECT_EQ(wrapped.kind(), InkEntityKind::stroke);
    EXPECT_EQ(wrapped.id(), 42);
    EXPECT_EQ(wrapped.layerId(), 3);
    EXPECT_EQ(wrapped.color(), 0xFF2C2C2Cu);
}

TEST(InkEntity, ToolCodes) {
    EXPECT_EQ(InkToolCode::code(InkTool::pencil), 4);
    for (int code = 0; code <= 5; ++code) EXPECT_EQ(InkToolCode::code(InkToolCode::fromCode(code)), code);
    try {
        InkToolCode::fromCode(6);
        FAIL();
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unknown InkTool code: 6"));
    }
    const struct {
        InkTool tool;
        const char* message;
    } uiOnly[] = {{InkTool::select, "InkTool.select is a UI-only tool and must not be serialized."},
                  {InkTool::fill, "InkTool.fill is a UI-only tool and must not be serialized."},
                  {InkTool::text, "InkTool.text is a UI-only tool and must not be serialized."},
                  {InkTool::sticker, "InkTool.sticker is a UI-only tool and must not be serialized."}};
    for (const auto& c : uiOnly) {
        try {
            InkToolCode::code(c.tool);
            ADD_FAILURE() << c.message;
        } catch (const StateError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
    EXPECT_EQ(inkEntityKindName(InkEntityKind::shapeRect), QStringLiteral("InkEntityKind.shapeRect"));
}

TEST(InkEntity, EqualityIsByValueAndKind) {
    const ShapeFillEntity fill{1, 0, 0x80FFCC00u, {{0, 0}, {1, 0}, {1, 1}}};
    ShapeFillEntity other = fill;
    EXPECT_EQ(InkEntity(fill), InkEntity(other));
    EXPECT_EQ(InkEntity(fill).hash(), InkEntity(other).hash());
    other.polygon.append({2, 2});
    EXPECT_NE(InkEntity(fill), InkEntity(other));

    TextBoxEntity box;
    box.id = 1;
    EXPECT_NE(InkEntity(box), InkEntity(fill));  // same id, other kind

    // Absent and present optional values differ; -0.0 and 0.0 are equal and hash alike.
    EXPECT_NE((InkPoint{0, 0, 0.5}), (InkPoint{0, 0}));
    EXPECT_EQ((InkPoint{-0.0, 0}), (InkPoint{0.0, 0}));
    EXPECT_EQ((InkPoint{-0.0, 0}).hash(), (InkPoint{0.0, 0}).hash());

    // A list is always equal to itself, even holding NaN.
    const InkPointList nan{{std::nan(""), 0}};
    EXPECT_EQ(nan, nan);
}

TEST(InkEntity, TextBoxCopyWithClearsTheFamilyOnlyOnExplicitNone) {
    TextBoxEntity box;
    box.fontFamily = QStringLiteral("Serif");
    EXPECT_EQ(box.copyWith({}).fontFamily, QStringLiteral("Serif"));
    EXPECT_FALSE(box.copyWith({.fontFamily = std::optional<QString>()}).fontFamily.has_value());
    const TextBoxEntity moved = box.copyWith({.bbox = InkRect{1, 2, 3, 4}, .text = QStringLiteral("x")});
    EXPECT_EQ(moved.bbox, (InkRect{1, 2, 3, 4}));
    EXPECT_EQ(moved.text, QStringLiteral("x"));
    EXPECT_EQ(moved.fontFamily, QStringLiteral("Serif"));
}

TEST(InkPointBuffer, ViewsKeepTheirPointsWhileTheBufferGrows) {
    InkPointBuffer buffer;
    std::vector<InkPointList> views;
    for (int i = 0; i < 1000; ++i) {
        buffer.append(InkPoint{double(i), double(-i)});
        views.push_back(buffer.view());
    }
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(views[std::size_t(i)].size(), std::size_t(i + 1));
        EXPECT_EQ(views[std::size_t(i)].back().x, double(i));
        EXPECT_EQ(views[std::size_t(i)].front().y, 0.0);
    }
    buffer.reset();
    buffer.append(InkPoint{7, 7});
    EXPECT_EQ(views.back().size(), 1000u);
    EXPECT_EQ(views.back()[0].x, 0.0);
    EXPECT_EQ(buffer.view().size(), 1u);
}

}  // namespace
}  // namespace skerrow

namespace skerrow {
namespace {

TEST(InkOptional, AbsentIsDistinctFromEveryStoredValue) {
    EXPECT_FALSE(InkOptional<double>().has_value());
    EXPECT_FALSE(InkOptional<double>(std::nullopt).has_value());
    EXPECT_FALSE(InkOptional<double>(std::optional<double>()).has_value());
    const double marker = std::bit_cast<double>(0x7FF8'0000'0000'0001ull);
    for (double v : {0.0, -0.0, 1.5, std::nan(""), -std::numeric_limits<double>::infinity(), marker}) {
        const InkOptional<double> o(v);
        EXPECT_TRUE(o.has_value()) << v;
        EXPECT_EQ(std::isnan(*o), std::isnan(v));
    }
    EXPECT_TRUE(InkOptional<qint64>(std::numeric_limits<qint64>::min()).has_value());
    EXPECT_EQ(InkOptional<qint64>(0), InkOptional<qint64>(0));
    EXPECT_NE(InkOptional<qint64>(0), InkOptional<qint64>());
    EXPECT_EQ(std::optional<double>(InkOptional<double>(2.5)), 2.5);
}

}  // namespace
}  // namespace skerrow
