// Resource resolution: sniffing, header sizes on tiny and truncated files, names and the cache.

#include "export/models/resource_resolver.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>

#include "utils/wait_for.h"

namespace skerrow {
namespace {

QByteArray encoded(int w, int h, const char* format) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

QByteArray bytes(std::initializer_list<int> values, int padTo = 0) {
    QByteArray b;
    for (int v : values) b.append(char(v));
    while (b.size() < padTo) b.append('\0');
    return b;
}

void put(QByteArray& b, int at, std::initializer_list<int> values) {
    for (int v : values) b[at++] = char(v);
}

TEST(ResourceResolverTest, SniffsTheContent) {
    struct Case {
        QByteArray data;
        std::optional<QString> mime;
    };
    QByteArray webp = QByteArray("RIFF\0\0\0\0WEBPVP8 ", 16);
    QByteArray wav = QByteArray("RIFF\0\0\0\0WAVEfmt ", 16);
    const Case cases[] = {
        {encoded(3, 2, "PNG"), QStringLiteral("image/png")},
        {encoded(3, 2, "JPG"), QStringLiteral("image/jpeg")},
        {QByteArray("GIF89a\x03\0\x02\0\0\0", 12), QStringLiteral("image/gif")},
        {webp, QStringLiteral("image/webp")},
        {QByteArray("%PDF-1.7\n%abc"), QStringLiteral("application/pdf")},
        {QByteArray("PK\x03\x04 zip data"), QStringLiteral("application/zip")},
        {QByteArray("\0\0\0\x18"
                    "ftypmp42",
                    12),
         QStringLiteral("video/mp4")},
        {QByteArray("ID3\x04 mp3 frames"), QStringLiteral("audio/mpeg")},
        {bytes({0xFF, 0xFB}, 12), QStringLiteral("audio/mpeg")},
        {wav, QStringLiteral("audio/wav")},
        {QByteArray("<?xml?>\n<SVG xmlns='x'/>"), QStringLiteral("image/svg+xml")},
        {QByteArray(1000, ' ') + "<svg/>", std::nullopt},
        {QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11), std::nullopt},  // under 12 bytes
        {QByteArray("plain text here"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResourceResolver::detectMimeFromBytes(c.data), c.mime) << c.data.left(12).toHex().toStdString();
}

TEST(ResourceResolverTest, ReadsPixelSizesFromHeaders) {
    using Size = std::optional<std::pair<int, int>>;
    EXPECT_EQ(ResourceResolver::readPixelSize(encoded(37, 21, "PNG"), QStringLiteral("image/png")), Size({37, 21}));
    EXPECT_EQ(ResourceResolver::readPixelSize(encoded(37, 21, "JPG"), QStringLiteral("image/jpeg")), Size({37, 21}));
    EXPECT_EQ(ResourceResolver::readPixelSize(encoded(37, 21, "PNG").left(23), QStringLiteral("image/png")),
              std::nullopt);
    EXPECT_EQ(ResourceResolver::readPixelSize(QByteArray("GIF89a\x05\x01\x07\0", 10), QStringLiteral("image/gif")),
              Size({261, 7}));
    EXPECT_EQ(ResourceResolver::readPixelSize(QByteArray("GIF89a\x05\x01\x07", 9), QStringLiteral("image/gif")),
              std::nullopt);
    EXPECT_EQ(ResourceResolver::readPixelSize(QByteArray("<svg/>"), QStringLiteral("image/svg+xml")), std::nullopt);

    QByteArray lossy = QByteArray("RIFF\0\0\0\0WEBPVP8 ", 16).leftJustified(30, '\0');
    put(lossy, 26, {0x20, 0xC1, 0x10, 0x00});  // 0xC120 & 0x3FFF = 288, 16
    EXPECT_EQ(ResourceResolver::readPixelSize(lossy, QStringLiteral("image/webp")), Size({288, 16}));
    QByteArray lossless = QByteArray("RIFF\0\0\0\0WEBPVP8L", 16).leftJustified(30, '\0');
    EXPECT_EQ(ResourceResolver::readPixelSize(lossless, QStringLiteral("image/webp")), Size({1, 1}));
    put(lossless, 21, {0x09, 0x40, 0x01, 0x00});  // width 10, height 6
    EXPECT_EQ(ResourceResolver::readPixelSize(lossless, QStringLiteral("image/webp")), Size({10, 6}));
    QByteArray extended = QByteArray("RIFF\0\0\0\0WEBPVP8X", 16).leftJustified(30, '\0');
    put(extended, 24, {0xFF, 0x01, 0x00, 0x09, 0x00, 0x00});
    EXPECT_EQ(ResourceResolver::readPixelSize(extended, QStringLiteral("image/webp")), Size({512, 10}));
    EXPECT_EQ(ResourceResolver::readPixelSize(extended.left(29), QStringLiteral("image/webp")), std::nullopt);
}

TEST(ResourceResolverTest, JpegSkipsSegmentsToTheFrame) {
    // SOI, a 0xC4 table of 4 bytes, then a progressive 0xC2 frame of 40 x 30.
    QByteArray jpeg = bytes(
        {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x04, 0xAA, 0xBB, 0xFF, 0xC2, 0x00, 0x11, 0x08, 0x00, 0x1E, 0x00, 0x28, 0x03},
        40);
    EXPECT_EQ(ResourceResolver::readPixelSize(jpeg, QStringLiteral("image/jpeg")), (std::pair{40, 30}));
    EXPECT_EQ(ResourceResolver::readPixelSize(jpeg.left(14), QStringLiteral("image/jpeg")), std::nullopt);
    // A segment length that points past the end gives no size and no crash.
    EXPECT_EQ(
        ResourceResolver::readPixelSize(bytes({0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xFF}, 20), QStringLiteral("image/jpeg")),
        std::nullopt);
}

TEST(ResourceResolverTest, NamesSizesAndDataUris) {
    EXPECT_EQ(ResolvedResource::make(QStringLiteral("abc"), "x", QStringLiteral("image/png")).suggestedFileName(),
              QStringLiteral("abc.png"));
    EXPECT_EQ(ResolvedResource::make(QStringLiteral("a.bin"), "x", QStringLiteral("image/png")).suggestedFileName(),
              QStringLiteral("a.bin"));
    EXPECT_EQ(ResolvedResource::make(QStringLiteral("abc"), "x", QStringLiteral("application/octet-stream"))
                  .suggestedFileName(),
              QStringLiteral("abc"));
    EXPECT_EQ(ResolvedResource::guessMimeType(QStringLiteral("Photo.JPEG")), QStringLiteral("image/jpeg"));
    EXPECT_EQ(ResolvedResource::guessMimeType(QStringLiteral("page.htm")), QStringLiteral("text/html"));
    EXPECT_EQ(ResolvedResource::guessMimeType(QStringLiteral("noext")), QStringLiteral("application/octet-stream"));
    EXPECT_EQ(ResolvedResource::mimeTypeToExtension(QStringLiteral("IMAGE/PNG")), QString());
    struct Case {
        qsizetype size;
        const char* text;
    };
    for (const Case& c : {Case{0, "0 B"}, Case{1023, "1023 B"}, Case{1024, "1.0 KB"}, Case{1536, "1.5 KB"},
                          Case{1048575, "1024.0 KB"}, Case{1048576, "1.00 MB"}}) {
        const auto r =
            ResolvedResource::make(QStringLiteral("r"), QByteArray(c.size, 'x'), QStringLiteral("text/plain"));
        EXPECT_EQ(r.formattedSize(), QLatin1String(c.text));
    }
    const auto r = ResolvedResource::make(QStringLiteral("t.txt"), "hi!", QStringLiteral("text/plain"));
    EXPECT_EQ(r.dataUri(), QStringLiteral("data:text/plain;base64,aGkh"));
    EXPECT_EQ(r.toString(), QStringLiteral("ResolvedResource(id=t.txt, mime=text/plain, size=3 B)"));
}

struct Store;
QCoro::Task<std::optional<QByteArray>> fetchFrom(Store* store, QString note, QString ref);

struct Store {
    QHash<QString, QByteArray> files;
    QStringList asked;
    ResolveResourceFn fn() {
        return [this](QString note, QString ref) { return fetchFrom(this, std::move(note), std::move(ref)); };
    }
};

QCoro::Task<std::optional<QByteArray>> fetchFrom(Store* store, QString note, QString ref) {
    store->asked.append(note + u':' + ref);
    if (!store->files.contains(ref)) co_return std::nullopt;
    co_return store->files.value(ref);
}

TEST(ResourceResolverTest, ResolvesFallsBackToTheNameAndCachesPerNote) {
    Store store;
    store.files.insert(QStringLiteral("pic"), encoded(5, 4, "PNG"));
    store.files.insert(QStringLiteral("tiny.png"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11));
    store.files.insert(QStringLiteral("empty.png"), QByteArray());
    ResourceResolver r(store.fn());
    const auto pic = waitForTask(r.resolve(QStringLiteral("n1"), QStringLiteral("pic")));
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->mimeType, QStringLiteral("image/png"));
    EXPECT_EQ(pic->width, 5);
    EXPECT_EQ(pic->height, 4);
    EXPECT_EQ(pic->suggestedFileName(), QStringLiteral("pic.png"));
    const auto tiny = waitForTask(r.resolve(QStringLiteral("n1"), QStringLiteral("tiny.png")));
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->mimeType, QStringLiteral("image/png"));  // from the name
    EXPECT_EQ(tiny->width, std::nullopt);
    EXPECT_FALSE(waitForTask(r.resolve(QStringLiteral("n1"), QStringLiteral("empty.png"))));
    EXPECT_FALSE(waitForTask(r.resolve(QStringLiteral("n1"), QStringLiteral("missing"))));
    EXPECT_FALSE(waitForTask(r.resolve(QStringLiteral("n1"), QStringLiteral("missing"))));
    // Hits do not ask again; another note's same id is its own entry.
    waitForTask(r.resolve(QStringLiteral("n1"), QStringLiteral("pic")));
    waitForTask(r.resolve(QStringLiteral("n2"), QStringLiteral("pic")));
    EXPECT_EQ(store.asked,
              (QStringList{QStringLiteral("n1:pic"), QStringLiteral("n1:tiny.png"), QStringLiteral("n1:empty.png"),
                           QStringLiteral("n1:missing"), QStringLiteral("n1:missing"), QStringLiteral("n2:pic")}));
    EXPECT_EQ(r.cachedCount(), 3);
}

TEST(ResourceResolverTest, CacheBoundsAreTwentyFiveAndFiftyMebibytes) {
    Store store;
    store.files.insert(QStringLiteral("huge"), QByteArray(ResourceResolver::kMaxCachedResourceBytes + 1, 'h'));
    store.files.insert(QStringLiteral("a"), QByteArray(20 << 20, 'a'));
    store.files.insert(QStringLiteral("b"), QByteArray(20 << 20, 'b'));
    store.files.insert(QStringLiteral("c"), QByteArray(15 << 20, 'c'));
    ResourceResolver r(store.fn());
    const QString n = QStringLiteral("n");
    ASSERT_TRUE(waitForTask(r.resolve(n, QStringLiteral("huge"))));
    ASSERT_TRUE(waitForTask(r.resolve(n, QStringLiteral("huge"))));
    EXPECT_EQ(store.asked.count(QStringLiteral("n:huge")), 2);
    EXPECT_EQ(r.cachedBytes(), 0);
    for (const char* id : {"a", "b", "c"}) ASSERT_TRUE(waitForTask(r.resolve(n, QLatin1String(id))));
    EXPECT_EQ(r.cachedBytes(), qint64(35) << 20);
    EXPECT_EQ(r.cached(n, QStringLiteral("a")), nullptr);
    EXPECT_NE(r.cached(n, QStringLiteral("b")), nullptr);
    EXPECT_NE(r.cached(n, QStringLiteral("c")), nullptr);
}

}  // namespace
}  // namespace skerrow
