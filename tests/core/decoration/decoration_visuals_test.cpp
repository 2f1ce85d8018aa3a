// Every decoration visual painted headless and compared with reference pictures that were made
// once and looked at (SKERROW_WRITE_DECORATION_REFERENCES=1 writes them again).

#include "core/decoration/export/decoration_export.h"
#include "core/decoration/visuals/photo_filters.h"
#include "core/decoration/visuals/placeholder_square.h"
#include "core/decoration/visuals/polaroid_card.h"
#include "core/decoration/visuals/stamp_painter.h"
#include "core/decoration/visuals/tape_ribbon_painter.h"
#include "core/decoration/visuals/visual_common.h"
#include "image_compare.h"

#include <QDir>
#include <QPainter>
#include "utils/color_utils.h"
#include <gtest/gtest.h>

namespace skerrow {
namespace {

const QString kRefs = QStringLiteral(SKERROW_TEST_SOURCE_DIR "/fixtures/decorations/");

Decoration deco(DecorationKind kind, const char* resource, const char* extras = nullptr, bool locked = false,
                DecorationTransform transform = DecorationTransform(2.0)) {
    Decoration d;
    d.id = QStringLiteral("d");
    d.kind = kind;
    d.resourceId = QString::fromLatin1(resource);
    d.transform = transform;
    d.locked = locked;
    if (extras) d.extras = json::parseObject(QString::fromUtf8(extras));
    return d;
}

// The visual on its paper, at twice the pixels.
QImage render(const Decoration& d, const QString& paper = QStringLiteral("#FFFFFF")) {
    const DecorationVisual visual = buildDecorationVisualForExport(d, paper);
    const QSizeF size = visual.size();
    QImage out(QSize(int(std::ceil(size.width() * 2)) + 8, int(std::ceil(size.height() * 2)) + 8), QImage::Format_ARGB32);
    out.fill(QColor(paper));
    QPainter p(&out);
    p.scale(2, 2);
    p.translate(2, 2);
    visual.paint(p);
    p.end();
    return out;
}

// Compared with its reference: at most 1 % of the pixels differ by more than 40 levels.
void expectLooksLike(const QImage& image, const QString& name) {
    const QString path = kRefs + name + QStringLiteral(".png");
    if (qEnvironmentVariableIsSet("SKERROW_WRITE_DECORATION_REFERENCES")) {
        QDir().mkpath(kRefs);
        ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
        return;
    }
    QImage reference(path);
    ASSERT_FALSE(reference.isNull()) << "no reference " << path.toStdString();
    ASSERT_EQ(reference.size(), image.size()) << name.toStdString();
    EXPECT_LE(test::differingShare(image, reference, 40), 0.01) << name.toStdString();
}

// Pictures of user stickers for the painters: a 40 x 20 image, red on the left, blue on the right.
QImage twoTone() {
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(QColor(0xE0, 0x20, 0x20));
    QPainter p(&image);
    p.fillRect(20, 0, 20, 20, QColor(0x20, 0x40, 0xE0));
    return image;
}

class DecorationVisuals : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = decorationResources().userSticker;
        DecorationResources r;
        r.userSticker = [](const QString& id, const QString& sha, const QString&) {
            if (id == QLatin1String("user-photo")) return UserStickerPicture{UserStickerLoadState::loaded, twoTone()};
            return UserStickerPicture{sha.isEmpty() ? UserStickerLoadState::permanentlyMissing : UserStickerLoadState::waitingForSync,
                                      {}};
        };
        installDecorationResources(r);
        rememberPolaroidAspect(QStringLiteral("user-photo"), 2.0);
    }
    void TearDown() override {
        DecorationResources r;
        r.userSticker = saved_ ? saved_ : [](const QString&, const QString&, const QString&) { return UserStickerPicture{}; };
        installDecorationResources(r);
    }

private:
    std::function<UserStickerPicture(const QString&, const QString&, const QString&)> saved_;
};

TEST_F(DecorationVisuals, EveryBuiltInLookMatchesItsReference) {
    struct Case {
        const char* name;
        Decoration d;
        const char* paper;
    };
    const Case cases[] = {
        {"stamp_circle", deco(DecorationKind::sticker, "stamp-info", R"({"render":"stamp","tint_color":"#1565C0","stamp_shape":"circle"})"), "#FFFFFF"},
        {"stamp_circle_arc", deco(DecorationKind::sticker, "stamp-info", R"({"render":"stamp","tint_color":"#1565C0","text":"approved"})", false, DecorationTransform(2.5)), "#FFFFFF"},
        {"stamp_oval", deco(DecorationKind::sticker, "stamp-paid", R"({"render":"stamp","tint_color":"#388E3C","stamp_shape":"oval"})"), "#FFFFFF"},
        {"stamp_rounded_rect", deco(DecorationKind::sticker, "stamp-done", R"({"render":"stamp","tint_color":"#2E7D32","stamp_shape":"rounded_rect"})"), "#FFFFFF"},
        {"stamp_hexagon", deco(DecorationKind::sticker, "stamp-warning", R"({"render":"stamp","tint_color":"#EF6C00","stamp_shape":"hexagon","stamp_font":"serif"})"), "#FFFFFF"},
        {"stamp_shield", deco(DecorationKind::sticker, "stamp-verified", R"({"render":"stamp","tint_color":"#0277BD","stamp_shape":"shield","stamp_font":"mono"})"), "#FFFFFF"},
        {"stamp_starburst", deco(DecorationKind::sticker, "stamp-urgent", R"({"render":"stamp","tint_color":"#C62828","stamp_shape":"starburst"})"), "#FFFFFF"},
        {"stamp_none_icon", deco(DecorationKind::sticker, "stamp-locked", R"({"render":"stamp","stamp_shape":"none","text":"  "})"), "#FFFFFF"},
        {"stamp_dark_paper", deco(DecorationKind::sticker, "stamp-new", R"({"render":"stamp","stamp_shape":"starburst"})", true), "#1E1E1E"},
        {"tape_solid", deco(DecorationKind::sticker, "tape-pink-solid", R"({"render":"tape","tape_color":"#F8BBD0","tape_pattern":"solid"})"), "#FFFFFF"},
        {"tape_stripe_locked", deco(DecorationKind::sticker, "tape-blue-stripe", R"({"render":"tape","tape_color":"#90CAF9","tape_pattern":"stripe"})", true), "#FFFFFF"},
        {"sticky_note", deco(DecorationKind::stickyNote, "sticky-note-green", R"({"bg_color":"#C5E1A5","text_color":"#212121","text":"Buy milk and bread on the way home"})", false, DecorationTransform(1.0)), "#FFFFFF"},
        {"sticky_note_empty_locked", deco(DecorationKind::stickyNote, "sticky-note-yellow", nullptr, true, DecorationTransform(1.0)), "#1E1E1E"},
        {"icon_heart", deco(DecorationKind::sticker, "sticker-heart", R"({"tint_color":"#E53935"})"), "#FFFFFF"},
        {"icon_legacy_star_locked", deco(DecorationKind::sticker, "star", nullptr, true), "#FFFFFF"},
        {"icon_dark_paper", deco(DecorationKind::sticker, "sticker-check"), "#1E1E1E"},
        {"unmatched_square", deco(DecorationKind::tape, "pack-gone"), "#FFFFFF"},
        {"user_sticker_tinted", deco(DecorationKind::sticker, "user-photo", R"({"tint_color":"#00C000"})"), "#FFFFFF"},
        {"user_sticker_waiting", deco(DecorationKind::sticker, "user-other", R"({"sha256":"ab"})"), "#FFFFFF"},
        {"user_sticker_missing_locked", deco(DecorationKind::sticker, "user-other", nullptr, true), "#FFFFFF"},
        {"polaroid_caption", deco(DecorationKind::sticker, "user-photo", R"({"render":"polaroid","text":" Summer at the lake "})", false, DecorationTransform(1.5)), "#FFFFFF"},
        {"polaroid_locked_dark", deco(DecorationKind::sticker, "user-photo", R"({"render":"polaroid","polaroid_filter":"sepia"})", true, DecorationTransform(1.5)), "#1E1E1E"},
    };
    for (const Case& c : cases) expectLooksLike(render(c.d, QString::fromLatin1(c.paper)), QString::fromLatin1(c.name));
}

TEST_F(DecorationVisuals, APolaroidPerFilterMatchesItsReference) {
    for (const char* filter : {"none", "mono", "sepia", "fade", "cool", "warm", "vivid", "punch", "invert"}) {
        const QString extras = QStringLiteral(R"({"render":"polaroid","photo_filter":"%1"})").arg(QLatin1String(filter));
        expectLooksLike(render(deco(DecorationKind::sticker, "user-photo", extras.toUtf8().constData())),
                        QStringLiteral("polaroid_filter_") + QLatin1String(filter));
    }
}

TEST_F(DecorationVisuals, StampTextureIsStableAndFollowsTheLabel) {
    const Decoration a = deco(DecorationKind::sticker, "stamp-done", R"({"render":"stamp","text":"DONE","stamp_shape":"none"})");
    EXPECT_EQ(render(a), render(a)) << "the same stamp twice is the same picture";
    const StampPainter done(StampInputs{Qt::red, QStringLiteral("DONE"), std::nullopt, QStringLiteral("none"), {}, {}});
    const StampPainter paid(StampInputs{Qt::red, QStringLiteral("PAID"), std::nullopt, QStringLiteral("none"), {}, {}});
    const StampPainter shaped(StampInputs{Qt::red, std::nullopt, std::nullopt, QStringLiteral("oval"), {}, {}});
    const StampPainter bare(StampInputs{Qt::red, std::nullopt, std::nullopt, std::nullopt, {}, {}});
    // A hash of the text: fixed across runs and machines (FNV-1a of "DONE").
    EXPECT_EQ(done.textureSeed(), 0x100E2FB1u);
    EXPECT_NE(done.textureSeed(), paid.textureSeed());
    EXPECT_NE(shaped.textureSeed(), bare.textureSeed());
    EXPECT_EQ(bare.textureSeed(), 7u);
    EXPECT_TRUE(done.shouldRepaint(paid));
    EXPECT_FALSE(done.shouldRepaint(done));
}

TEST_F(DecorationVisuals, FiltersAreTheirMatricesPerPixel) {
    QImage px(1, 1, QImage::Format_ARGB32);
    px.setPixel(0, 0, qRgba(200, 100, 50, 255));
    struct Case {
        const char* name;
        QRgb expected;
    };
    const Case cases[] = {
        {"mono", qRgba(118, 118, 118, 255)},
        {"sepia", qRgba(165, 147, 114, 255)},
        {"fade", qRgba(186, 106, 61, 255)},
        {"cool", qRgba(190, 100, 64, 255)},
        {"warm", qRgba(232, 104, 45, 255)},
        {"vivid", qRgba(241, 91, 16, 255)},
        {"punch", qRgba(225, 90, 23, 255)},
        {"invert", qRgba(55, 155, 205, 255)},
    };
    for (const Case& c : cases) {
        const QImage out = maybePolaroidFilter(QString::fromLatin1(c.name), px);
        const QRgb got = out.pixel(0, 0);
        const auto row = *polaroidColorFilter(QString::fromLatin1(c.name));
        const auto ch = [&](int r) {
            return int(std::clamp(std::lround(row[r * 5] * 200 + row[r * 5 + 1] * 100 + row[r * 5 + 2] * 50 + row[r * 5 + 4]), 0L, 255L));
        };
        EXPECT_EQ(got, qRgba(ch(0), ch(1), ch(2), 255)) << c.name;
        EXPECT_NEAR(qRed(got), qRed(c.expected), 1) << c.name;
        EXPECT_NEAR(qGreen(got), qGreen(c.expected), 1) << c.name;
        EXPECT_NEAR(qBlue(got), qBlue(c.expected), 1) << c.name;
    }
    for (const char* none : {"none", "sparkle"}) EXPECT_FALSE(polaroidColorFilter(QString::fromLatin1(none))) << none;
    EXPECT_FALSE(polaroidColorFilter(std::nullopt));
    EXPECT_EQ(maybePolaroidFilter(QStringLiteral("none"), px).pixel(0, 0), px.pixel(0, 0));
    // A hue rotation of 120 degrees turns red parts green; 0 leaves them.
    QImage red(1, 1, QImage::Format_ARGB32);
    red.setPixel(0, 0, qRgba(255, 0, 0, 255));
    const QRgb turned = applyColorMatrix(red, hueRotateMatrix(120)).pixel(0, 0);
    EXPECT_GT(qGreen(turned), qRed(turned));
    EXPECT_EQ(applyColorMatrix(red, hueRotateMatrix(0)).pixel(0, 0), red.pixel(0, 0));
}

TEST_F(DecorationVisuals, TapeStripesRiseEightUnitsApartWhateverTheScale) {
    for (double scale : {1.0, 3.0}) {
        QImage out(int(93.6 * scale), int(19.8 * scale), QImage::Format_ARGB32);
        out.fill(Qt::black);
        QPainter p(&out);
        TapeRibbonPainter(QColor(0x90, 0xCA, 0xF9), QStringLiteral("stripe")).paint(p, out.size());
        p.end();
        // Along the middle row, light stripe pixels recur every 8 units.
        const int y = out.height() / 2;
        QList<int> starts;
        bool inStripe = false;
        for (int x = 0; x < out.width(); ++x) {
            const bool light = qRed(out.pixel(x, y)) > 0xB0;
            if (light && !inStripe) starts << x;
            inStripe = light;
        }
        ASSERT_GE(starts.size(), 3) << scale;
        for (int i = 1; i < starts.size(); ++i) EXPECT_NEAR(starts[i] - starts[i - 1], 8, 1) << scale;
    }
    QImage solid(40, 10, QImage::Format_ARGB32);
    QPainter p(&solid);
    TapeRibbonPainter(QColor(0x90, 0xCA, 0xF9), QStringLiteral("solid")).paint(p, solid.size());
    p.end();
    EXPECT_EQ(solid.pixel(3, 5), solid.pixel(20, 5));
}

TEST_F(DecorationVisuals, SizesBranchesAndTheExportTransform) {
    // A locked visual is 4 scale-units larger; a sticky note keeps its size.
    EXPECT_EQ(buildDecorationVisualForExport(deco(DecorationKind::sticker, "sticker-heart", nullptr, true), "#FFFFFF").size(),
              QSizeF(80, 80));
    EXPECT_EQ(buildDecorationVisualForExport(deco(DecorationKind::stickyNote, "sticky-note-pink", nullptr, true), "#FFFFFF").size(),
              QSizeF(240, 240));
    // Polaroid sizes follow the measured aspect, clamped to 0.5..2.
    rememberPolaroidAspect(QStringLiteral("user-wide"), 2.0);
    rememberPolaroidAspect(QStringLiteral("user-tall"), 0.1);
    EXPECT_NEAR(polaroidCardSize(QStringLiteral("user-wide")).height(), 4.32 + 87.36 / 2 + 21.12, 1e-9);
    EXPECT_NEAR(polaroidCardSize(QStringLiteral("user-tall")).height(), 200.16, 1e-9);
    EXPECT_NEAR(polaroidCardSize(QStringLiteral("user-unmeasured")).height(), 112.8, 1e-9);
    // Render "polaroid" on anything but a user sticker falls through to the next branches.
    EXPECT_EQ(decorationBaseSizeForExport(deco(DecorationKind::sticker, "sticker-star", R"({"render":"polaroid"})")), QSizeF(36, 36));
    // A tape colour with alpha is drawn half transparent; a malformed one falls back to #FFE082.
    const QImage half = render(deco(DecorationKind::sticker, "tape-x", R"({"render":"tape","tape_color":"#80FF0000"})", false,
                                    DecorationTransform(1.0)));
    const QColor mid = half.pixelColor(half.width() / 2, half.height() / 2);
    EXPECT_GT(mid.red(), 240);
    EXPECT_NEAR(mid.green(), 128, 12) << "red at half alpha over white";
    const QImage fallback = render(deco(DecorationKind::sticker, "tape-x", R"({"render":"tape","tape_color":"#GG0000"})", false,
                                        DecorationTransform(1.0)));
    EXPECT_EQ(fallback.pixelColor(fallback.width() / 2, fallback.height() / 2), QColor(0xFF, 0xE0, 0x82));
    // Faded and turned as a whole: at opacity 0.5 the sheet is half over the paper.
    const QImage faded = render(deco(DecorationKind::stickyNote, "sticky-note-blue", R"({"bg_color":"#000000"})", false,
                                     DecorationTransform(1.0, 0, 0, 0.5)));
    EXPECT_NEAR(faded.pixelColor(faded.width() / 2, faded.height() - 30).red(), 128, 10);
    const QImage turned = render(deco(DecorationKind::stickyNote, "sticky-note-blue", R"({"bg_color":"#000000"})", false,
                                      DecorationTransform(1.0, 0.3, 0, 1.0)));
    EXPECT_GT(turned.pixelColor(10, 6).red(), 200) << "the top-left corner leaves the turned sheet";
    EXPECT_LT(faded.pixelColor(10, 6).red(), 160) << "the upright one covers it";
    // A user sticker with a filter shows the filtered picture without the tint.
    const QImage sepia = render(deco(DecorationKind::sticker, "user-photo", R"({"tint_color":"#00C000","photo_filter":"sepia"})"));
    const QImage mono = render(deco(DecorationKind::sticker, "user-photo", R"({"photo_filter":"mono","polaroid_filter":"sepia"})"));
    const QColor s = sepia.pixelColor(sepia.width() / 4, sepia.height() / 2), m = mono.pixelColor(mono.width() / 4, mono.height() / 2);
    EXPECT_GT(s.red(), s.blue()) << "sepia, not green";
    EXPECT_EQ(m.red(), m.blue()) << "photo_filter wins over polaroid_filter";
}

// The inkiest pixel near each of the four points where a circle
// frame of a 72-unit stamp meets its box's edges, drawn at two pixels a unit from `origin`.
QList<QColor> ringPoints(const QImage& image, QPointF origin, bool dark) {
    QList<QColor> out;
    const QPointF units[] = {{36, 1.5}, {36, 70.5}, {1.5, 36}, {70.5, 36}};
    for (const QPointF& u : units) {
        const QPoint at = ((origin + u) * 2).toPoint();
        // The most ink: opaque (the export has a clear background) and far from the paper.
        const auto ink = [dark](const QColor& c) { return c.alpha() * (dark ? qGray(c.rgb()) : 255 - qGray(c.rgb())); };
        QColor pick = image.pixelColor(at);
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const QColor c = image.pixelColor(at.x() + dx, at.y() + dy);
                if (ink(c) > ink(pick)) pick = c;
            }
        out << pick;
    }
    return out;
}

QImage exported(const Decoration& d, const QString& paper) {
    PdfDecorationImageCache cache;
    cache.preRender({d}, paper);
    const DecorationImageEntry* e = cache.entry(d.id);
    return e ? QImage::fromData(e->png, "PNG").convertToFormat(QImage::Format_ARGB32) : QImage();
}

// A stamp stored without "render" (an older note, the agent, an import) is a stamp all the same:
// the frame of the painter's defaults, the resource's label, in the page's ink; on the note and
// in exports alike.
TEST_F(DecorationVisuals, AStampWithoutRenderIsDrawnAsAStampOnTheNoteAndInExports) {
    struct Case {
        const char* what;
        Decoration bare;  // kind stamp as stored
        Decoration made;  // the same look through "render" "stamp"
        const char* paper;
    };
    const Case cases[] = {
        {"no extras at all", deco(DecorationKind::stamp, "stamp-done"),
         deco(DecorationKind::sticker, "stamp-done", R"({"render":"stamp"})"), "#FFFFFF"},
        {"on dark paper", deco(DecorationKind::stamp, "stamp-paid"), deco(DecorationKind::sticker, "stamp-paid", R"({"render":"stamp"})"),
         "#1E1E1E"},
        {"the agent's text and tint", deco(DecorationKind::stamp, "stamp-info", R"({"text":"SEEN","tint_color":"#C62828"})"),
         deco(DecorationKind::sticker, "stamp-info", R"({"render":"stamp","text":"SEEN","tint_color":"#C62828"})"), "#FFFFFF"},
        {"an id with no label or icon", deco(DecorationKind::stamp, "pack-gone"),
         deco(DecorationKind::sticker, "pack-gone", R"({"render":"stamp"})"), "#FFFFFF"},
        {"stored extras as before", deco(DecorationKind::stamp, "stamp-done", R"({"render":"stamp","text":"OK","stamp_shape":"oval"})"),
         deco(DecorationKind::sticker, "stamp-done", R"({"render":"stamp","text":"OK","stamp_shape":"oval"})"), "#FFFFFF"},
    };
    for (const Case& c : cases) {
        const QString paper = QString::fromLatin1(c.paper);
        const bool dark = paper != QLatin1String("#FFFFFF");
        EXPECT_EQ(buildDecorationVisualForExport(c.bare, paper).size(), QSizeF(72, 72)) << c.what;
        const QImage screen = render(c.bare, paper), exportedBare = exported(c.bare, paper);
        EXPECT_EQ(screen, render(c.made, paper)) << c.what;
        ASSERT_FALSE(exportedBare.isNull()) << c.what;
        EXPECT_EQ(exportedBare, exported(c.made, paper)) << c.what;
        const bool circle = QString::fromLatin1(c.what) != QLatin1String("stored extras as before");
        if (!circle) continue;
        const QColor tint = QString::fromLatin1(c.what).contains(QLatin1String("tint")) ? QColor(0xC6, 0x28, 0x28) : QColor();
        // The circle frame's ink at the top, bottom, left and right, on screen and in the export.
        for (const QImage* image : {&screen, &exportedBare}) {
            const QPointF origin = image == &screen ? QPointF(2, 2) : QPointF(0, 0);
            for (const QColor& px : ringPoints(*image, origin, dark)) {
                ASSERT_TRUE(px.isValid()) << c.what;
                EXPECT_GT(px.alpha(), 150) << c.what;
                if (tint.isValid()) {
                    EXPECT_GT(px.red(), 150) << c.what;
                    EXPECT_LT(px.green(), 90) << c.what;
                } else if (dark) {
                    EXPECT_GT(qGray(px.rgb()), 180) << c.what;
                } else {
                    EXPECT_LT(qGray(px.rgb()), 90) << c.what;
                }
            }
        }
    }
    // "render" still chooses: a stamp stored as tape is a tape strip.
    EXPECT_EQ(buildDecorationVisualForExport(deco(DecorationKind::stamp, "stamp-done", R"({"render":"tape"})"), "#FFFFFF").size(),
              QSizeF(93.6 * 2, 19.8 * 2));
}

}  // namespace

TEST(DecorationCanvasHint, ADashedOrangeOutlineInsetTwoUnitsAndNothingOnATinyBox) {
    QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        visuals::paintLegacyCanvasHint(p, QSizeF(60, 40));
    }
    const auto orange = [](QColor c) { return c.alpha() > 100 && c.red() > 200 && c.green() > 90 && c.green() < 150 && c.blue() < 60; };
    // The top edge runs along y = 2: dashes of 6 with gaps of 4 leave both ink and gaps on it.
    int inked = 0, gaps = 0;
    for (int x = 8; x < 52; ++x) (orange(image.pixelColor(x, 2)) ? inked : gaps)++;
    EXPECT_GT(inked, 15);
    EXPECT_GT(gaps, 4) << "dashed, not solid (round caps shorten each gap)";
    EXPECT_EQ(image.pixelColor(30, 20).alpha(), 0) << "the inside stays clear";
    EXPECT_EQ(image.pixelColor(0, 20).alpha(), 0) << "inset from the box";

    QImage tiny(4, 30, QImage::Format_ARGB32_Premultiplied);
    tiny.fill(Qt::transparent);
    {
        QPainter p(&tiny);
        visuals::paintLegacyCanvasHint(p, QSizeF(4, 30));
    }
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 4; ++x) ASSERT_EQ(tiny.pixelColor(x, y).alpha(), 0);
}

// On a dark page a stamp's print reads at 4.5:1 or more (its darkest green "DONE" stood at about
// 2:1 on #1F1F1F), keeping its hue; on a light page it keeps its stored colour.
TEST_F(DecorationVisuals, AStampReadsOnADarkPage) {
    const auto best = [](const QImage& image, const QColor& paper) {
        double most = 1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) most = std::max(most, contrastRatio(image.pixelColor(x, y), paper));
        return most;
    };
    for (const char* tint : {"#2E7D32", "#1565C0", "#C62828", "#1A1A1A"}) {
        const Decoration d = deco(DecorationKind::sticker, "stamp-done",
                                  (std::string(R"({"render":"stamp","stamp_shape":"rounded_rect","tint_color":")") + tint + "\"}").c_str());
        EXPECT_GE(best(render(d, QStringLiteral("#1F1F1F")), QColor(0x1F, 0x1F, 0x1F)), 4.5) << tint;
    }
    const Decoration green = deco(DecorationKind::sticker, "stamp-done", R"({"render":"stamp","tint_color":"#2E7D32"})");
    EXPECT_LT(best(render(green, QStringLiteral("#FFFFFF")), Qt::white), 6.0);  // as stored: #2E7D32 is 5.1:1 on white
    EXPECT_EQ(readableOn(QColor(0x2E, 0x7D, 0x32), Qt::white), QColor(0x2E, 0x7D, 0x32));
    const QColor lifted = readableOn(QColor(0x2E, 0x7D, 0x32), QColor(0x1F, 0x1F, 0x1F));
    EXPECT_GE(contrastRatio(lifted, QColor(0x1F, 0x1F, 0x1F)), 4.5);
    EXPECT_NEAR(QVcolorToHSL(lifted).hue, QVcolorToHSL(QColor(0x2E, 0x7D, 0x32)).hue, 3.0);
}

}  // namespace skerrow
