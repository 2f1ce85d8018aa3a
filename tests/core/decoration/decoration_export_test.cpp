#include "core/decoration/export/decoration_export.h"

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
        {"tape kind without a render", make("b", DecorationKind::tape), {36, 36}},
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

TEST(DecorationExportTest, CacheRendersUprightAtTwiceTheSizeOnce) {
    PdfDecorationImageCache cache;
    const QList<Decoration> list{
        make("note", DecorationKind::stickyNote, {{"bg_color", "#FF0000"}, {"text", "Buy milk"}}, "",
             DecorationTransform(0.5, 1.0, 3, 0.6)),
        make("star", DecorationKind::sticker, {{"tint_color", "#0000FF"}}, "sticker-star"),
        make("unknown", DecorationKind::sticker, {}, "pack-missing"),
        make("stamp", DecorationKind::sticker, {{"render", "stamp"}, {"text", "OK"}}, "stamp-done"),
    };
    cache.preRender(list, QStringLiteral("#FFFFFF"), 2.0);
    EXPECT_EQ(cache.size(), 4) << "an id that matches nothing still draws its placeholder square";

    const DecorationImageEntry* note = cache.entry("note");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->size, QSizeF(120, 120));  // 120 x 0.5 x 2
    EXPECT_EQ(note->baseSize, QSizeF(120, 120));
    EXPECT_EQ(note->rotation, 1.0);
    EXPECT_DOUBLE_EQ(note->opacity, 0.6);
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(note->png, "PNG"));
    EXPECT_EQ(picture.size(), QSize(240, 240));
    // Upright (the rotation is the placer's): the red sheet at the note's opacity, taken once.
    const QColor inside = picture.pixelColor(120, 200);
    EXPECT_GT(inside.red(), 200);
    EXPECT_LT(inside.green(), 40);
    EXPECT_NEAR(inside.alphaF(), 0.6, 0.03);

    // The blue star: its outline in blue ink, clear corners.
    ASSERT_TRUE(picture.loadFromData(cache.entry("star")->png, "PNG"));
    EXPECT_EQ(picture.size(), QSize(144, 144));
    int blue = 0;
    for (int y = 0; y < 144; ++y)
        for (int x = 0; x < 144; ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.alpha() > 200 && c.blue() > 150 && c.red() < 90) ++blue;
        }
    EXPECT_GT(blue, 300);
    EXPECT_EQ(picture.pixelColor(2, 2).alpha(), 0);

    // A second run renders only what is missing.
    const QByteArray before = cache.entry("stamp")->png;
    cache.preRender(list, QStringLiteral("#000000"));
    EXPECT_EQ(cache.entry("stamp")->png, before);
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
