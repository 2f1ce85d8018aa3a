#include "core/ink_canvas/ink_canvas_painter.h"
#include "core/ink_canvas/ink_entity_painters.h"
#include "core/ink_canvas/ink_line_styles.h"
#include "core/ink_canvas/ink_paper.h"
#include "core/ink_canvas/ink_stroke_outliner.h"
#include "l10n/app_localizations.h"
#include "utils/color_utils.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <optional>
#include <gtest/gtest.h>
#include <numbers>

namespace skerrow {
namespace {

QImage blank(int w, int h, QColor fill = Qt::white) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(fill);
    return img;
}

int inkedPixels(const QImage& img, QColor background = Qt::white) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != background.rgba()) ++n;
    return n;
}

double distanceToSegment(QPointF p, QPointF a, QPointF b) {
    const QPointF d = b - a;
    const double q = d.x() * d.x() + d.y() * d.y();
    const double t = q > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / q, 0.0, 1.0) : 0.0;
    const QPointF c = a + d * t;
    return std::hypot(p.x() - c.x(), p.y() - c.y());
}

double distanceToPolyline(QPointF p, const std::vector<OutlineInputPoint>& line) {
    double best = std::hypot(p.x() - line[0].x, p.y() - line[0].y);
    for (std::size_t i = 1; i < line.size(); ++i)
        best = std::min(best, distanceToSegment(p, {line[i - 1].x, line[i - 1].y}, {line[i].x, line[i].y}));
    return best;
}

std::vector<OutlineInputPoint> wave(int n, bool withPressure) {
    std::vector<OutlineInputPoint> pts;
    for (int i = 0; i < n; ++i) {
        OutlineInputPoint p{10.0 + i * 2.0, 100 + 30 * std::sin(i * 0.05), std::nullopt};
        if (withPressure) p.pressure = 0.5 + 0.5 * std::sin(i * 0.3);
        pts.push_back(p);
    }
    return pts;
}

// ---- the outliner

TEST(StrokeOutlinerTest, OutlineStaysWithinHalfTheSizeOfTheLine) {
    for (bool pressure : {false, true}) {
        for (bool complete : {false, true}) {
            const auto line = wave(200, pressure);
            const StrokeOutlineOptions options{.size = 8, .thinning = 0.5, .smoothing = 0.5, .streamline = 0.5,
                                               .simulatePressure = !pressure, .complete = complete};
            const auto outline = strokeOutline(line, options);
            ASSERT_GT(outline.size(), 20u);
            for (const QPointF& p : outline) EXPECT_LE(distanceToPolyline(p, line), 4.0 + 0.75) << p.x() << "," << p.y();
        }
    }
}

TEST(StrokeOutlinerTest, OutlineIsClosedAndCoversTheStroke) {
    const auto line = wave(100, false);
    const auto outline = strokeOutline(line, {.size = 6, .complete = true});
    QPolygonF poly;
    for (const auto& p : outline) poly << p;
    // Closed: a fill of the polygon contains the middle of the stroke and both ends.
    QPainterPath path;
    path.addPolygon(poly);
    path.closeSubpath();
    path.setFillRule(Qt::WindingFill);
    EXPECT_TRUE(path.contains(QPointF(line[50].x, line[50].y)));
    EXPECT_TRUE(path.contains(QPointF(line.front().x, line.front().y)));
    EXPECT_TRUE(path.contains(QPointF(line.back().x, line.back().y)));
}

TEST(StrokeOutlinerTest, ZeroThinningGivesConstantWidth) {
    std::vector<OutlineInputPoint> line;
    for (int i = 0; i <= 100; ++i) line.push_back({double(i * 3), 50.0, i % 2 ? 0.1 : 1.0});
    const auto outline = strokeOutline(line, {.size = 10, .thinning = 0, .streamline = 0, .simulatePressure = false,
                                              .complete = true});
    // Along the straight middle every side point lies exactly 5 from the centre line.
    int sidePoints = 0;
    for (const QPointF& p : outline) {
        if (p.x() < 20 || p.x() > 280) continue;
        EXPECT_NEAR(std::abs(p.y() - 50), 5.0, 1e-9);
        ++sidePoints;
    }
    EXPECT_GT(sidePoints, 50);
}

TEST(StrokeOutlinerTest, PressureThinsTheStroke) {
    std::vector<OutlineInputPoint> light, heavy;
    for (int i = 0; i <= 50; ++i) {
        light.push_back({double(i * 3), 0, 0.0});
        heavy.push_back({double(i * 3), 0, 1.0});
    }
    auto maxY = [](const std::vector<QPointF>& o) {
        double m = 0;
        for (const auto& p : o) m = std::max(m, p.y());
        return m;
    };
    const StrokeOutlineOptions o{.size = 10, .thinning = 0.5, .streamline = 0, .simulatePressure = false};
    EXPECT_NEAR(maxY(strokeOutline(heavy, o)), 5.0, 1e-9);
    EXPECT_NEAR(maxY(strokeOutline(light, o)), 2.5, 1e-9);
}

TEST(StrokeOutlinerTest, EmptyAndSinglePoint) {
    EXPECT_TRUE(strokeOutline({}, {}).empty());
    const auto dot = strokeOutline({{5, 5, std::nullopt}}, {.size = 4});
    ASSERT_FALSE(dot.empty());
    for (const auto& p : dot) EXPECT_LE(std::hypot(p.x() - 5, p.y() - 5), 2.0 + 1e-9);
}

// ---- entity painters

InkStroke strokeOf(InkTool tool, quint32 color, std::vector<InkPoint> pts, double width = 8, qint64 id = 1) {
    InkStroke s;
    s.id = id;
    s.tool = tool;
    s.color = color;
    s.width = width;
    s.points = InkPointList(std::move(pts));
    return s;
}

std::vector<InkPoint> horizontal(int n, double y = 50) {
    std::vector<InkPoint> pts;
    for (int i = 0; i < n; ++i) pts.push_back(InkPoint{.x = 10.0 + i * 4, .y = y});
    return pts;
}

QImage paintOne(const InkEntity& e, int w = 200, int h = 100, QColor bg = Qt::white) {
    QImage img = blank(w, h, bg);
    QPainter p(&img);
    paintInkEntity(p, e);
    return img;
}

TEST(EntityPainterTest, ToolOpacities) {
    struct Case {
        InkTool tool;
        quint32 color;
        double alpha;
    };
    const Case cases[] = {
        {InkTool::highlighter, 0xFFFFEB3B, 0.45},
        {InkTool::pencil, 0xFF000000, 0.85},
        {InkTool::pencil, 0x80000000, 0.85 * 128 / 255.0},
        {InkTool::pen, 0xFF000000, 1.0},
        {InkTool::marker, 0xFF3478F6, 1.0},
    };
    for (const auto& c : cases) EXPECT_NEAR(strokeAlpha(strokeOf(c.tool, c.color, horizontal(3))), c.alpha, 1e-6);

    // Painted on transparent: the centre pixel carries the alpha.
    const QImage img = paintOne(StrokeEntity::fromStroke(strokeOf(InkTool::highlighter, 0xFFFFEB3B, horizontal(40), 14)),
                                200, 100, Qt::transparent);
    EXPECT_NEAR(qAlpha(img.pixel(80, 50)), std::lround(0.45 * 255), 2);
    EXPECT_EQ(qRed(QColor::fromRgba(img.pixel(80, 50)).toRgb().rgba()), 255);
}

// Ink follows the paper: what is drawn reads against it, what is stored stays.
TEST(InkOnPaperTest, InkReadsOnEveryPaper) {
    const QColor darkPage(0x1F, 0x1F, 0x1F), white(Qt::white), pureBlack(0x1A, 0x1A, 0x1A);
    struct Case {
        const char* name;
        quint32 ink;
        QColor paper;
        std::optional<quint32> drawn;  // none: any colour of 4.5:1 or more
    };
    const Case cases[] = {
        {"default black on the dark page", 0xFF111111u, darkPage, 0xFFEEEEEEu},
        {"near black on the dark page", 0xFF171717u, darkPage, 0xFFE8E8E8u},
        {"pencil's grey on the dark page", 0xFF2C2C2Cu, darkPage, 0xFFD3D3D3u},
        {"dark navy on the dark page", 0xFF1A237Eu, darkPage, std::nullopt},
        {"red on black paper", 0xFFE53935u, pureBlack, std::nullopt},
        {"light ink on the dark page stays", 0xFFFFEB3Bu, darkPage, 0xFFFFEB3Bu},
        {"black on white stays", 0xFF111111u, white, 0xFF111111u},
        {"dark page's default on white", 0xFFEEEEEEu, white, 0xFF111111u},
        {"pencil's dark default on white", 0xFFBDBDBDu, white, 0xFF2C2C2Cu},
        {"white of one's own on white stays", 0xFFFFFFFFu, white, 0xFFFFFFFFu},
        {"alpha kept", 0x80111111u, darkPage, 0x80EEEEEEu},
        {"no paper: as stored", 0xFF111111u, QColor(), 0xFF111111u},
        {"transparent paper: as stored", 0xFF111111u, QColor(Qt::transparent), 0xFF111111u},
    };
    for (const Case& c : cases) {
        const quint32 drawn = inkOnPaper(c.ink, c.paper);
        if (c.drawn) {
            EXPECT_EQ(drawn, *c.drawn) << c.name;
        }
        if (c.paper.isValid() && c.paper.alpha() == 255 && c.ink != 0xFFFFFFFFu) {
            EXPECT_GE(contrastRatio(QColor::fromRgba(drawn), c.paper), 4.5) << c.name;
        }
        if (!c.drawn) {
            EXPECT_NEAR(QVcolorToHSL(QColor::fromRgba(drawn)).hue, QVcolorToHSL(QColor::fromRgba(c.ink)).hue, 2.0)
                << c.name;
        }
    }
}

// The same drawing painted through one tile cache on a light page, then on a dark one (the
// theme switched): the tiles recorded for the light page must not show on the dark one.
TEST(InkOnPaperTest, ThePainterDrawsStoredBlackAsTheDarkPagesInk) {
    const InkStroke black = strokeOf(InkTool::pen, 0xFF111111u, horizontal(40), 10);
    InkTileCache tiles;
    for (const QColor paper : {QColor(Qt::white), QColor(0x1F, 0x1F, 0x1F), QColor(Qt::white)}) {
        InkCanvasPainter painter{.strokes = {black}, .canvasSize = QSizeF(200, 100), .backgroundColor = paper,
                                 .tileCache = &tiles};
        QImage img = blank(200, 100, paper);
        {
            QPainter p(&img);
            painter.paint(p, QSizeF(200, 100));
        }
        const QColor centre = QColor::fromRgba(img.pixel(80, 50));
        EXPECT_GE(contrastRatio(centre, paper), 4.5) << paper.name().toStdString() << " " << centre.name().toStdString();
        EXPECT_EQ(painter.strokes.first().color, 0xFF111111u);
    }
}

TEST(EntityPainterTest, ErasersAndEmptyStrokesPaintNothing) {
    for (InkTool tool : {InkTool::eraserVector, InkTool::eraserPixel}) {
        for (bool textured : {false, true}) {
            InkStroke s = strokeOf(tool, 0xFF000000, horizontal(20));
            s.textured = textured;
            EXPECT_FALSE(strokeOutlinePath(s, true));
            EXPECT_EQ(inkedPixels(paintOne(StrokeEntity::fromStroke(s))), 0);
        }
    }
    EXPECT_FALSE(strokeOutlinePath(strokeOf(InkTool::pen, 0xFF000000, {}), true));
}

TEST(EntityPainterTest, TexturedStrokeIsDeterministicAndDependsOnTheId) {
    InkStroke s = strokeOf(InkTool::pencil, 0xFF202020, horizontal(40), 6, 7);
    s.textured = true;
    const QImage a = paintOne(StrokeEntity::fromStroke(s));
    const QImage b = paintOne(StrokeEntity::fromStroke(s));
    EXPECT_EQ(a, b);
    s.id = 8;
    EXPECT_NE(paintOne(StrokeEntity::fromStroke(s)), a);
    // The grain darkens some pixels beyond the base fill of an untextured copy at 0.55 alpha.
    InkStroke plain = s;
    plain.textured = false;
    EXPECT_NE(paintOne(StrokeEntity::fromStroke(plain)), a);
}

TEST(EntityPainterTest, TexturedSinglePointGetsTheBaseFillOnly) {
    InkStroke s = strokeOf(InkTool::pencil, 0xFF000000, {InkPoint{.x = 50, .y = 50}}, 10);
    s.textured = true;
    const QImage img = paintOne(StrokeEntity::fromStroke(s), 100, 100, Qt::transparent);
    EXPECT_NEAR(qAlpha(img.pixel(50, 50)), std::lround(0.55 * 0.85 * 255), 2);
}

TEST(EntityPainterTest, ShapeFillHasUniformTintAcrossFillAndRim) {
    ShapeFillEntity f{.id = 1, .layerId = 0, .color = 0x800000FF,
                      .polygon = {{20, 20}, {80, 20}, {80, 80}, {20, 80}}};
    const QImage img = paintOne(f, 100, 100, Qt::transparent);
    const int inside = qAlpha(img.pixel(50, 50));
    const int rim = qAlpha(img.pixel(20, 50));  // where fill and rim overlap
    const int outerRim = qAlpha(img.pixel(18, 50));
    EXPECT_NEAR(inside, 128, 2);
    EXPECT_NEAR(rim, 128, 2);
    EXPECT_NEAR(outerRim, 128, 2);
    EXPECT_EQ(qAlpha(img.pixel(5, 5)), 0);
    // Fewer than three points: nothing.
    f.polygon = {{0, 0}, {50, 50}};
    EXPECT_EQ(inkedPixels(paintOne(f, 100, 100, Qt::transparent), Qt::transparent), 0);
}

TEST(EntityPainterTest, UnpaintedKinds) {
    for (auto kind : {InkEntityKind::shapeRect, InkEntityKind::shapeEllipse, InkEntityKind::shapeLine,
                      InkEntityKind::shapeArrow, InkEntityKind::bezierStroke})
        EXPECT_EQ(entityPainterFor(kind), nullptr);
    // A painter ignores entities of another kind.
    QImage img = blank(50, 50);
    QPainter p(&img);
    entityPainterFor(InkEntityKind::shapeFill)
        ->paintEntity(p, StrokeEntity::fromStroke(strokeOf(InkTool::pen, 0xFF000000, horizontal(5))), {});
    p.end();
    EXPECT_EQ(inkedPixels(img), 0);
}

TEST(EntityPainterTest, FontWeights) {
    const std::pair<int, QFont::Weight> cases[] = {{0, QFont::Thin},        {149, QFont::Thin},
                                                   {150, QFont::ExtraLight}, {250, QFont::Light},
                                                   {400, QFont::Normal},    {450, QFont::Medium},
                                                   {550, QFont::DemiBold},  {650, QFont::Bold},
                                                   {750, QFont::ExtraBold}, {850, QFont::Black},
                                                   {5000, QFont::Black}};
    for (const auto& [w, expected] : cases) EXPECT_EQ(resolveOverlayFontWeight(w), expected) << w;
}

// ---- line styles

QImage lineImage(const QString& style, double width, QPointF a = {10, 20}, QPointF b = {110, 20}) {
    QImage img = blank(120, 40);
    QPainter p(&img);
    drawLineByStyle(p, a, b, Qt::black, style, width);
    return img;
}

// Columns along y = 20 that carry ink.
std::vector<bool> inkedColumns(const QImage& img, int y) {
    std::vector<bool> cols(img.width());
    for (int x = 0; x < img.width(); ++x) cols[x] = qGray(img.pixel(x, y)) < 200;
    return cols;
}

TEST(LineStyleTest, Normalisation) {
    const std::pair<const char*, const char*> cases[] = {
        {"  DaShEd ", "dashed"}, {"虚线", "dashed"}, {"双点划", "dashdot2"}, {"横格线", "ruled"},
        {"规则线", "规则线"},     {"wobbly", "wobbly"}, {"", ""},          {"柔波线", "softwave"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(normalizeLineStyle(QString::fromUtf8(in)), QString::fromUtf8(out));
}

TEST(LineStyleTest, Labels) {
    const auto en = getLineStyleLabels(*lookupAppLocalizations(QLocale(QStringLiteral("en"))));
    ASSERT_EQ(en.size(), 19);
    EXPECT_EQ(en.front().first, "none");
    EXPECT_EQ(en[5].second, "Dash-Dot-Dot");
    EXPECT_EQ(en.back().first, "sketch");
    const auto zh = getLineStyleLabels(*lookupAppLocalizations(QLocale(QStringLiteral("zh"))));
    EXPECT_EQ(zh[9].second, QString::fromUtf8("规则线"));
}

TEST(LineStyleTest, EveryStyleOnASmallImage) {
    const char* drawn[] = {"solid", "dashed", "dotted", "dashdot", "dashdot2", "double", "wavy", "zigzag",
                           "ruled", "dottedlight", "softwave", "doublethin", "embossed", "shadow", "rail",
                           "hair", "dashfade", "sketch", "", "unknown"};
    for (const char* s : drawn) EXPECT_GT(inkedPixels(lineImage(QString::fromLatin1(s), 1.5)), 50) << s;
    EXPECT_EQ(inkedPixels(lineImage(QStringLiteral("none"), 5)), 0);
    // A line whose ends coincide draws nothing in the patterned styles.
    for (const char* s : {"dashed", "dotted", "dottedlight", "dashdot", "dashdot2", "double", "doublethin", "rail",
                          "wavy", "softwave", "zigzag", "dashfade", "sketch"})
        EXPECT_EQ(inkedPixels(lineImage(QString::fromLatin1(s), 2, {50, 20}, {50, 20})), 0) << s;
}

TEST(LineStyleTest, DashesAndGaps) {
    // A line 20 long: a dash from 0 to 8 and one from 14 to 20 (plus round caps).
    const auto cols = inkedColumns(lineImage(QStringLiteral(" Dashed "), 1, {10, 20}, {30, 20}), 20);
    EXPECT_TRUE(cols[14]);
    EXPECT_FALSE(cols[21]);
    EXPECT_FALSE(cols[22]);
    EXPECT_TRUE(cols[26]);
    EXPECT_EQ(lineImage(QStringLiteral("虚线"), 1), lineImage(QStringLiteral("dashed"), 1));
    EXPECT_EQ(lineImage(QStringLiteral("规则线"), 1), lineImage(QStringLiteral("solid"), 1));
}

TEST(LineStyleTest, DoubleLinesGap) {
    // w = 2: lines 3.2 apart, centre to centre; the middle row stays clear.
    const QImage img = lineImage(QStringLiteral("double"), 1, {10, 20.5}, {110, 20.5});
    EXPECT_GT(qGray(img.pixel(60, 20)), qGray(img.pixel(60, 19)));
    const QImage wide = lineImage(QStringLiteral("double"), 2, {10, 20.5}, {110, 20.5});
    int rows = 0;
    for (int y = 10; y < 30; ++y) rows += qGray(wide.pixel(60, y)) < 250;
    EXPECT_GE(rows, 5);
}

TEST(LineStyleTest, SketchIsDeterministicBySeed) {
    EXPECT_EQ(lineImage(QStringLiteral("sketch"), 2), lineImage(QStringLiteral("sketch"), 2));
    EXPECT_NE(lineImage(QStringLiteral("sketch"), 2, {10, 20}, {110, 20}),
              lineImage(QStringLiteral("sketch"), 2, {10, 20}, {111, 20}));
}

// ---- papers

TEST(PaperTest, HexColours) {
    EXPECT_EQ(paperColorFromHex(QStringLiteral("#abc")), QColor(Qt::white));
    EXPECT_EQ(paperColorFromHex(QString()).alpha(), 0);
    EXPECT_EQ(paperColorFromHex(QStringLiteral("80FF0000")).rgba(), 0x80FF0000u);
    EXPECT_EQ(paperColorFromHex(QStringLiteral("112233")).rgba(), 0xFF112233u);
    EXPECT_EQ(paperColorFromHex(QStringLiteral("zzzzzz")), QColor(Qt::white));
}

std::vector<int> rowsDrawn(const QImage& img, int x) {
    std::vector<int> rows;
    for (int y = 0; y < img.height(); ++y)
        if (img.pixel(x, y) != img.pixel(x, 0) && (rows.empty() || rows.back() != y - 1)) rows.push_back(y);
    return rows;
}

TEST(PaperTest, RowsAreAtLeastTwentyApartAndFollowTheOffset) {
    QImage img = blank(100, 100);
    QPainter p(&img);
    PaperBackground{.paperStyle = QStringLiteral("line"), .paperColorHex = QStringLiteral("FFFFFF"),
                    .lineColorHex = QStringLiteral("000000"), .lineStyle = QStringLiteral("solid"),
                    .lineHeight = 12, .rowOffset = 5}
        .paint(p, QSizeF(100, 100));
    p.end();
    const auto rows = rowsDrawn(img, 50);
    ASSERT_GE(rows.size(), 4u);
    EXPECT_NEAR(rows[0], 14, 1);  // 15, 35, 55 ...
    EXPECT_NEAR(rows[1] - rows[0], 20, 1);
}

TEST(PaperTest, TintedPapersIgnoreThePaperColour) {
    for (const auto& [style, rgba] : {std::pair{"cream", 0xFFFFFBF2u}, std::pair{"kraft", 0xFFFAE7CFu}}) {
        QImage img = blank(60, 60, Qt::transparent);
        QPainter p(&img);
        paintInkCanvasPaper(p, QSizeF(60, 60), QString(), QStringLiteral("solid"), Qt::blue, QString::fromLatin1(style),
                            28);
        p.end();
        EXPECT_EQ(img.pixel(10, 10), rgba) << style;
    }
    QImage img = blank(60, 60, Qt::red);
    QPainter p(&img);
    PaperBackground{.paperStyle = QStringLiteral("blank")}.paint(p, QSizeF(60, 60));
    p.end();
    EXPECT_EQ(img.pixel(10, 10), QColor(Qt::red).rgba());  // an empty colour leaves the page transparent
}

TEST(PaperTest, EveryPaperPaints) {
    for (const char* style : {"blank", "line", "grid", "dotgrid", "cornell", "todo", "cream", "kraft", "other"}) {
        QImage img = blank(200, 200, Qt::transparent);
        QPainter p(&img);
        paintInkCanvasPaper(p, QSizeF(200, 200), QStringLiteral("#FF3366CC"), QStringLiteral("solid"), Qt::white,
                            QString::fromLatin1(style), 28);
        p.end();
        EXPECT_EQ(qAlpha(img.pixel(199, 1)), 255) << style;
        const bool lined = std::string_view(style) != "blank" && std::string_view(style) != "cream" &&
                           std::string_view(style) != "kraft" && std::string_view(style) != "other";
        EXPECT_EQ(inkedPixels(img, QColor::fromRgba(img.pixel(1, 1))) > 0, lined) << style;
    }
}

// A dot grid is copied onto the rows from strips: each dot lands where a dot drawn on its own would,
// within the quarter pixel the strips are made for, at every zoom.
TEST(PaperTest, DotGridRowsMatchDotsDrawnOneByOne) {
    const struct {
        double scale;
        QPointF shift;
    } views[] = {{1, {0, 0}}, {0.5, {3.3, 7.9}}, {3, {-20.25, 5.6}}, {0.2, {1.5, 0.5}}};
    for (const auto& v : views) {
        QImage fast = blank(240, 180, Qt::transparent), slow = fast;
        const QSizeF canvas(1200, 900);
        {
            QPainter p(&fast);
            p.translate(v.shift);
            p.scale(v.scale, v.scale);
            paintInkCanvasPaper(p, canvas, QStringLiteral("#FF000000"), QStringLiteral("solid"), Qt::white,
                                QStringLiteral("dotgrid"), 28);
        }
        {
            QPainter p(&slow);
            p.translate(v.shift);
            p.scale(v.scale, v.scale);
            p.fillRect(QRectF(QPointF(0, 0), canvas), Qt::white);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            for (double x = 28; x < canvas.width(); x += 28)
                for (double y = 28; y < canvas.height(); y += 28) p.drawEllipse(QPointF(x, y), 1.0, 1.0);
        }
        long inkFast = 0, inkSlow = 0;
        int worst = 0;
        for (int y = 0; y < fast.height(); ++y)
            for (int x = 0; x < fast.width(); ++x) {
                const int a = qGray(fast.pixel(x, y)), b = qGray(slow.pixel(x, y));
                inkFast += 255 - a;
                inkSlow += 255 - b;
                worst = std::max(worst, std::abs(a - b));
            }
        EXPECT_GT(inkSlow, 0) << v.scale;
        EXPECT_NEAR(double(inkFast), double(inkSlow), 0.1 * double(inkSlow)) << "as much ink at scale " << v.scale;
        EXPECT_LT(worst, v.scale >= 1 ? 140 : 80) << "no dot moved at scale " << v.scale;
    }
}

TEST(PaperTest, ShortCornellPageShowsOnlyTheCueLine) {
    QImage img = blank(200, 100);
    QPainter p(&img);
    PaperBackground{.paperStyle = QStringLiteral("cornell"), .paperColorHex = QStringLiteral("FFFFFF"),
                    .lineColorHex = QStringLiteral("000000"), .lineHeight = 28, .showRows = false}
        .paint(p, QSizeF(200, 100));
    p.end();
    EXPECT_LT(qGray(img.pixel(50, 50)), 128);  // the cue at a quarter of the width
    EXPECT_TRUE(rowsDrawn(img, 150).empty());
}

TEST(PaperTest, LinedBackgroundSnapsToPixels) {
    auto firstRule = [](LinedBgPainter painter, int height = 60) {
        QImage img = blank(40, height, Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, false);
        painter.paint(p, QSizeF(40, height));
        p.end();
        for (int y = 0; y < img.height(); ++y)
            if (qAlpha(img.pixel(20, y)) > 0) return y;
        return -1;
    };
    const LinedBgPainter base{.lineHeight = 24, .baseline = 18, .scrollOffset = 100, .topPadding = 20,
                              .lineColor = Qt::black, .lineStyle = QStringLiteral("solid")};
    // 10 snaps to 10.5: a one-pixel rule covering row 10.
    EXPECT_EQ(firstRule(base), 10);
    LinedBgPainter none = base;
    none.lineHeight = 0;
    EXPECT_EQ(firstRule(none), -1);
    EXPECT_FALSE(base == none);
}

}  // namespace
}  // namespace skerrow
