#include "core/decoration/decoration_export.h"

#include "utils/log.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace skerrow {
namespace {

Decoration make(const char* id, DecorationKind kind, json::Object extras = {}, const char* resource = "pack-cat",
                DecorationTransform transform = DecorationTransform()) {
    Decoration d;
    d.id = QString::fromLatin1(id);
    d.kind = kind;
    d.resourceId = QString::fromLatin1(resource);
    d.transform = transform;
    if (!extras.empty()) d.extras = extras;
    return d;
}

TEST(DecorationExportTest, BaseSizes) {
    struct Case {
        const char* name;
        Decoration decoration;
        QSizeF size;
    };
    const Case cases[] = {
        {"sticky note", make("a", DecorationKind::stickyNote), {120, 120}},
        {"tape", make("b", DecorationKind::tape), {93.6, 19.8}},
        {"sticker rendered as tape", make("c", DecorationKind::sticker, {{"render", "tape"}}), {93.6, 19.8}},
        {"user photo as polaroid", make("d", DecorationKind::sticker, {{"render", "polaroid"}}, "user-7"), {96, 112.8}},
        {"pack sticker as polaroid", make("e", DecorationKind::sticker, {{"render", "polaroid"}}), {36, 36}},
        {"stamp", make("f", DecorationKind::stamp), {36, 36}},
        {"sticker", make("g", DecorationKind::sticker), {36, 36}},
    };
    for (const Case& c : cases) {
        const QSizeF s = decorationBaseSizeForExport(c.decoration);
        EXPECT_NEAR(s.width(), c.size.width(), 1e-9) << c.name;
        EXPECT_NEAR(s.height(), c.size.height(), 1e-9) << c.name;
    }
}

TEST(DecorationExportTest, CacheRendersUprightAtTwiceTheSizeAndSkipsWhatItCannotDraw) {
    QImage cat(8, 8, QImage::Format_ARGB32);
    cat.fill(Qt::blue);
    PdfDecorationImageCache cache([&](const QString& id) { return id == QLatin1String("pack-cat") ? cat : QImage(); });
    const QList<Decoration> list{
        make("note", DecorationKind::stickyNote, {{"bg_color", "#FF0000"}, {"text", "Buy milk"}}, "",
             DecorationTransform(0.5, 1.0, 3, 0.6)),
        make("cat", DecorationKind::sticker),
        make("lost", DecorationKind::sticker, {}, "pack-missing"),
        make("stamp", DecorationKind::stamp, {{"text", "OK"}, {"stamp_shape", "rect"}}),
    };
    log::Capture capture;
    cache.preRender(list, QStringLiteral("#FFFFFF"), 2.0);
    EXPECT_EQ(cache.size(), 3);
    EXPECT_EQ(cache.entry("lost"), nullptr);
    EXPECT_TRUE(capture.contains(QStringLiteral("[PdfDecorationImageCache] render error for lost")));

    const DecorationImageEntry* note = cache.entry("note");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->size, QSizeF(120, 120));  // 120 x 0.5 x 2
    EXPECT_EQ(note->baseSize, QSizeF(120, 120));
    EXPECT_EQ(note->rotation, 1.0);
    EXPECT_DOUBLE_EQ(note->opacity, 0.6);
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(note->png, "PNG"));
    EXPECT_EQ(picture.size(), QSize(240, 240));
    // Upright (the rotation is the placer's): the red sheet reaches every corner region, at the
    // note's opacity taken once over the whole picture; the text is drawn in a contrasting ink.
    const QColor corner = picture.pixelColor(20, 20);
    EXPECT_GT(corner.red(), 200);
    EXPECT_LT(corner.green(), 40);
    EXPECT_NEAR(corner.alphaF(), 0.6, 0.02);
    EXPECT_NEAR(picture.pixelColor(230, 20).alphaF(), 0.6, 0.02);
    bool inked = false;
    for (int x = 20; x < 200 && !inked; ++x)
        for (int y = 20; y < 60 && !inked; ++y) inked = std::abs(picture.pixelColor(x, y).green() - corner.green()) > 100;
    EXPECT_TRUE(inked);

    ASSERT_TRUE(picture.loadFromData(cache.entry("cat")->png, "PNG"));
    EXPECT_EQ(picture.size(), QSize(144, 144));
    EXPECT_EQ(picture.pixelColor(72, 72), QColor(Qt::blue));

    // A second run renders only what is missing.
    const QByteArray before = cache.entry("stamp")->png;
    cache.preRender(list, QStringLiteral("#000000"));
    EXPECT_EQ(cache.entry("stamp")->png, before);
}

// A sticker's tint colours its picture inside its shape; the see-through parts stay clear.
TEST(DecorationExportTest, StickerTintColoursThePictureOnly) {
    QImage dot(8, 8, QImage::Format_ARGB32);
    dot.fill(Qt::transparent);
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 6; ++x) dot.setPixelColor(x, y, Qt::white);
    const DecorationPictureSource pictures = [&](const QString&) { return dot; };
    auto render = [&](const Decoration& d) {
        QImage out(36, 36, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter p(&out);
        EXPECT_EQ(paintDecorationVisualForExport(p, d, QSizeF(36, 36), QStringLiteral("#FFFFFF"), pictures), QString());
        p.end();
        return out;
    };
    const QImage plain = render(make("plain", DecorationKind::sticker));
    const QImage tinted = render(make("tinted", DecorationKind::sticker, {{"tint_color", "#1E88E5"}}));
    EXPECT_EQ(plain.pixelColor(18, 18), QColor(Qt::white));
    const QColor inside = tinted.pixelColor(18, 18);
    EXPECT_GT(inside.blue(), inside.red() + 60) << "the white square turns blue";
    EXPECT_EQ(inside.alpha(), 255);
    EXPECT_EQ(tinted.pixelColor(2, 2).alpha(), 0) << "outside the shape nothing is painted";
    // A colour that does not read leaves the picture as it is.
    EXPECT_EQ(render(make("bad", DecorationKind::sticker, {{"tint_color", "not a colour"}})).pixelColor(18, 18),
              QColor(Qt::white));
}

// A stamp's outline follows its shape ("none" has none) and its label lies in the middle or
// along the upper arc.
TEST(DecorationExportTest, StampShapesAndLabelPlaces) {
    auto render = [](json::Object extras) {
        QImage out(72, 72, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter p(&out);
        paintDecorationVisualForExport(p, make("s", DecorationKind::stamp, std::move(extras)), QSizeF(72, 72),
                                       QStringLiteral("#FFFFFF"));
        p.end();
        return out;
    };
    auto inked = [](const QImage& im, QRect area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) n += im.pixelColor(x, y).alpha() > 60;
        return n;
    };
    const QRect leftEdge(0, 30, 6, 12), centre(20, 30, 32, 12), top(10, 4, 52, 14);
    for (const char* shape : {"circle", "oval", "rounded_rect", "hexagon", "shield", "starburst"})
        EXPECT_GT(inked(render({{"stamp_shape", shape}, {"text", " "}}), leftEdge), 0) << shape << " has an outline";
    EXPECT_EQ(inked(render({{"stamp_shape", "none"}, {"text", " "}}), QRect(0, 0, 72, 72)), 0);
    const QImage arc = render({{"stamp_shape", "none"}, {"text", "APPROVED"}, {"stamp_text_pos", "arc"}});
    const QImage middle = render({{"stamp_shape", "none"}, {"text", "APPROVED"}, {"stamp_text_pos", "center"}});
    EXPECT_GT(inked(arc, top), 0);
    EXPECT_EQ(inked(arc, centre), 0) << "an arc label leaves the middle free";
    EXPECT_GT(inked(middle, centre), 0);
    EXPECT_EQ(inked(middle, top), 0);
}

TEST(DecorationExportTest, RefusesSizesOutOfRange) {
    PdfDecorationImageCache cache;
    log::Capture capture;
    cache.preRender({make("big", DecorationKind::stickyNote, {}, "", DecorationTransform(10))}, "#FFFFFF", 1e6);
    cache.preRender({make("nan", DecorationKind::stickyNote)}, "#FFFFFF", qQNaN());
    EXPECT_EQ(cache.size(), 0);
    EXPECT_TRUE(capture.contains(QStringLiteral("render error for big")));
    EXPECT_TRUE(capture.contains(QStringLiteral("render error for nan")));
}

}  // namespace
}  // namespace skerrow
