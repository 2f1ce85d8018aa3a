#include "services/image_compression_service.h"

#include "qstring_printer.h"
#include "test_support.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

// A photo-like picture (noise over gradients) so that JPEG sizes behave like a camera's.
QImage photo(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < size.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = qRgb((x * 255 / size.width() + int(rng.bounded(40))) % 256, (y * 255 / size.height()) % 256,
                          int(rng.bounded(256)));
    }
    return image;
}

QByteArray encode(const QImage& image, const char* format, int quality = 95) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << format;
    return out;
}

QSize sizeOf(const QByteArray& bytes) {
    QImage image;
    image.loadFromData(bytes);
    return image.size();
}

TEST(ImageCompressionServiceTest, LargePicturesAreScaledToAtMost2048AndReencoded) {
    struct Case {
        QSize in, out;
    };
    for (const Case& c : {Case{{4000, 3000}, {2048, 1536}}, Case{{1000, 3000}, {683, 2048}},
                          Case{{3000, 3000}, {2048, 2048}}, Case{{2048, 2048}, {2048, 2048}}}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.in.width()).arg(c.in.height()).toStdString());
        const QByteArray png = encode(photo(c.in), "png");
        const CompressionResult r = ImageCompressionService::compressNow(png, 80);
        ASSERT_LT(r.size, png.size());
        EXPECT_EQ(r.size, r.bytes.size());
        EXPECT_TRUE(r.bytes.startsWith("\xFF\xD8"));  // a JPEG
        EXPECT_EQ(sizeOf(r.bytes), c.out);
    }
}

TEST(ImageCompressionServiceTest, WhatAJpegWouldSpoilOrNotShrinkComesBackUnchanged) {
    // Transparency in use.
    // Transparency in use, over content a JPEG would shrink.
    QImage clear = photo({800, 600}).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 800; ++x) clear.setPixel(x, y, qRgba(0, 0, 0, 0));
    // Two frames.
    const QByteArray gif = test::readFile(QStringLiteral(SKERROW_TEST_SOURCE_DIR "/fixtures/images/two_frames.gif"));
    // A tiny picture whose JPEG is larger than its PNG.
    QImage tiny(8, 8, QImage::Format_RGB32);
    tiny.fill(Qt::white);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const std::vector<Case> cases = {{"transparent PNG", encode(clear, "png")},
                                     {"animated GIF", gif},
                                     {"tiny PNG", encode(tiny, "png")},
                                     {"not an image", QByteArray("just some text, not a picture")},
                                     {"empty", QByteArray()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.name != std::string("animated GIF") || !c.bytes.isEmpty());
        // The two pictures a JPEG would spoil would shrink: only the rule keeps them.
        if (c.name == std::string("transparent PNG") || c.name == std::string("animated GIF")) {
            QImage first;
            first.loadFromData(c.bytes);
            ASSERT_LT(encode(first.convertToFormat(QImage::Format_RGB32), "jpeg", 80).size(), c.bytes.size());
        }
        const CompressionResult r = ImageCompressionService::compressNow(c.bytes, 80);
        EXPECT_EQ(r.bytes, c.bytes);
        EXPECT_EQ(r.size, c.bytes.size());
    }
}

TEST(ImageCompressionServiceTest, TheExifOrientationIsAppliedBeforeEncoding) {
    // A camera JPEG stored 1200 x 800 whose EXIF says "turn 90°": it shows 800 x 1200.
    const QByteArray rotated = test::readFile(QStringLiteral(SKERROW_TEST_SOURCE_DIR "/fixtures/images/rotated_exif.jpg"));
    ASSERT_FALSE(rotated.isEmpty());
    const CompressionResult r = ImageCompressionService::compressNow(rotated, 30);
    ASSERT_LT(r.size, rotated.size());
    QBuffer buffer;
    buffer.setData(r.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader plain(&buffer);
    plain.setAutoTransform(false);  // the pixels themselves are upright now
    EXPECT_EQ(plain.size(), QSize(800, 1200));
}

TEST(ImageCompressionServiceTest, AHugeDeclaredCanvasIsNeverDecodedWhole) {
    // A PNG header declaring 60000 x 60000 in a file of a few hundred bytes.
    const QByteArray bomb = test::readFile(QStringLiteral(SKERROW_TEST_SOURCE_DIR "/fixtures/images/declared_60000.png"));
    ASSERT_FALSE(bomb.isEmpty());
    ASSERT_LT(bomb.size(), 100000);
    const CompressionResult r = ImageCompressionService::compressNow(bomb, 80);
    EXPECT_EQ(r.bytes, bomb);  // refused or not smaller: the input, and no 14 GB decode
}

TEST(ImageCompressionServiceTest, NamesAloneSayWhatIsAPicture) {
    for (const char* name : {"PHOTO.JPEG", "a.png", "x.tif", "y.WebP"}) EXPECT_TRUE(ImageCompressionService::isImageFile(name)) << name;
    for (const char* name : {"photo.heic", "photo", "a.jpg.txt"}) EXPECT_FALSE(ImageCompressionService::isImageFile(name)) << name;
}

TEST(ImageCompressionServiceTest, CompressRunsOffTheCallerAndGivesTheSameResult) {
    const QByteArray png = encode(photo({1200, 900}), "png");
    const CompressionResult async = test::run(ImageCompressionService::compress(png, 70));
    const CompressionResult sync = ImageCompressionService::compressNow(png, 70);
    EXPECT_EQ(async.bytes, sync.bytes);
}

}  // namespace
