#include "models/ink_canvas/ink_entity_codec.h"

#include "utils/log.h"
#include "utils/seeded_random.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>

namespace skerrow {
namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "").replace('|', "")); }

StrokeEntity penStroke() {
    return StrokeEntity{1, 0, 0xFF111111u, InkTool::pen, 2.5, InkPointList{{10, 20}, {30, 40}}, false};
}

QString decodeError(const QByteArray& blob) {
    try {
        decodeEntityBlob(blob);
    } catch (const InkBlobFormatException& e) {
        return e.reason();
    }
    return QStringLiteral("<no error>");
}

TEST(InkEntityCodec, EmptyDrawingIsSixteenBytes) {
    EXPECT_EQ(encodeEntityBlob({}), hex("5156494E4B000000 0200 0000 00000000"));
    EXPECT_TRUE(decodeEntityBlob(encodeEntityBlob({})).isEmpty());
}

TEST(InkEntityCodec, OnePenStrokeByteForByte) {
    const QByteArray expected = hex(
        "5156494E4B000000 02000000 01000000"
        "00 | 0100000000000000 | 0000 | 111111FF | 00 | 00002040 | 02000000 | 00 |"
        "00002041 0000A041 | 0000F041 00002042");
    const QByteArray blob = encodeEntityBlob({penStroke()});
    ASSERT_EQ(blob.size(), 57);
    EXPECT_EQ(blob.toHex(' '), expected.toHex(' '));
    const QList<InkEntity> back = decodeEntityBlob(blob);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0], InkEntity(penStroke()));
}

TEST(InkEntityCodec, PencilStrokeIsTexturedWithToolFour) {
    StrokeEntity s = penStroke();
    s.tool = InkTool::pencil;
    s.textured = true;
    const QByteArray blob = encodeEntityBlob({s});
    EXPECT_EQ(quint8(blob[16 + 15]), 4);  // tool code
    EXPECT_EQ(quint8(blob[16 + 24]), 8);  // flags
    EXPECT_EQ(decodeEntityBlob(blob)[0], InkEntity(s));
}

TEST(InkEntityCodec, FlagsFollowTheFirstPointAndMissingValuesBecomeZero) {
    InkPoint first{1, 2, 0.5, 0.25, 1.5, 1000};
    InkPoint second{3, 4, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    StrokeEntity s{7, 3, 0x80FF0000u, InkTool::marker, 6, InkPointList{first, second}, false};
    const QByteArray blob = encodeEntityBlob({s});
    EXPECT_EQ(quint8(blob[16 + 24]), 1 | 2 | 4);
    EXPECT_EQ(blob.size(), 16 + 25 + 2 * 24);
    const QList<InkEntity> decoded = decodeEntityBlob(blob);
    const auto* back = decoded[0].as<StrokeEntity>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->points[0], first);
    EXPECT_EQ(back->points[1], (InkPoint{3, 4, 0.0, 0.0, 0.0, 0}));

    // A tilt without an orientation (every captured stroke) stores no tilt pair.
    StrokeEntity captured{8, 0, 0xFF000000u, InkTool::pen, 2, InkPointList{{1, 1, 0.4, 0.3, std::nullopt, 5}}, false};
    EXPECT_EQ(quint8(encodeEntityBlob({captured})[16 + 24]), 1 | 4);
}

TEST(InkEntityCodec, TextBoxClampsWeightAndAlignAndDropsAnEmptyFamily) {
    TextBoxEntity t;
    t.id = 9;
    t.layerId = 2;
    t.color = 0xFF223344u;
    t.fontSize = 18;
    t.rotation = 0.5;
    t.bbox = InkRect{10, 20, 110, 70};
    t.text = QStringLiteral("墨迹 ink");
    t.fontFamily = QString();
    t.fontWeight = 950;
    t.italic = true;
    t.textAlign = 5;
    const QByteArray blob = encodeEntityBlob({t});
    EXPECT_EQ(blob.size(), 16 + 47 + QStringLiteral("墨迹 ink").toUtf8().size());
    const QList<InkEntity> decoded = decodeEntityBlob(blob);
    const auto* back = decoded[0].as<TextBoxEntity>();
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->fontFamily.has_value());
    EXPECT_EQ(back->fontWeight, 900);
    EXPECT_EQ(back->textAlign, 2);
    EXPECT_TRUE(back->italic);
    EXPECT_EQ(back->text, t.text);
    EXPECT_EQ(back->bbox, t.bbox);

    t.fontFamily = QString(256, QLatin1Char('a'));
    try {
        encodeEntityBlob({t});
        FAIL() << "an overlong family was encoded";
    } catch (const InkEntityCodecException& e) {
        EXPECT_EQ(e.reason(), QStringLiteral("font_family utf-8 length exceeds 255 bytes (codec limit)"));
    }
}

TEST(InkEntityCodec, UiToolStrokeIsRefusedBeforeAnythingIsWritten) {
    StrokeEntity s = penStroke();
    s.tool = InkTool::fill;
    EXPECT_THROW(encodeEntityBlob({penStroke(), s}), StateError);
}

TEST(InkEntityCodec, ValuesReadBackAsSinglePrecision) {
    StrokeEntity s{1, 0, 0xFF000000u, InkTool::pen, 2.5, InkPointList{{0.1, 0.2}}, false};
    const QList<InkEntity> decoded = decodeEntityBlob(encodeEntityBlob({s}));
    const auto* back = decoded[0].as<StrokeEntity>();
    EXPECT_EQ(back->width, 2.5);
    EXPECT_EQ(back->points[0].x, 0.10000000149011612);
}

TEST(InkEntityCodec, MixedDrawingRoundTripsAndStrokeBlobKeepsOnlyStrokes) {
    ShapeFillEntity fill{2, 1, 0x80FFCC00u, {{0, 0}, {10, 0}, {10, 10}}};
    TextBoxEntity text;
    text.id = 3;
    text.text = QStringLiteral("hello");
    text.fontFamily = QStringLiteral("Noto Sans CJK SC");
    text.bbox = InkRect{0, 0, 100, 40};
    const QList<InkEntity> all = {fill, penStroke(), text};
    EXPECT_EQ(decodeEntityBlob(encodeEntityBlob(all)), all);
    const QList<InkStroke> strokes = decodeStrokeBlob(encodeEntityBlob(all));
    ASSERT_EQ(strokes.size(), 1);
    EXPECT_EQ(strokes[0], penStroke().toStroke());
}

QByteArray withU16(QByteArray blob, int at, quint16 v) {
    qToLittleEndian(v, blob.data() + at);
    return blob;
}
QByteArray withU32(QByteArray blob, int at, quint32 v) {
    qToLittleEndian(v, blob.data() + at);
    return blob;
}
QByteArray withByte(QByteArray blob, int at, quint8 v) {
    blob[at] = char(v);
    return blob;
}

TEST(InkEntityCodec, DamagedBlobsGiveTheirReasons) {
    const QByteArray one = encodeEntityBlob({penStroke()});
    ShapeFillEntity fill{2, 0, 1, {{0, 0}, {1, 1}}};
    const QByteArray fillBlob = encodeEntityBlob({fill});
    TextBoxEntity box;
    box.text = QStringLiteral("abc");
    box.fontFamily = QStringLiteral("Serif");
    const QByteArray boxBlob = encodeEntityBlob({box});

    struct Case {
        const char* name;
        QByteArray blob;
        QString reason;
    };
    const std::vector<Case> cases = {
        {"short", one.left(15), QStringLiteral("blob shorter than header")},
        {"magic", withByte(one, 5, 1), QStringLiteral("bad magic")},
        {"v1", withU16(one, 8, 1), QStringLiteral("v1 blobs unsupported; ink canvas 0.9.9 uses v2 (clean break).")},
        {"v3", withU16(one, 8, 3), QStringLiteral("unsupported version 3")},
        {"count beyond records", withU32(one, 12, 2), QStringLiteral("truncated entity: missing kind tag")},
        {"reserved kind", withByte(one, 16, 2),
         QStringLiteral("no reader registered for InkEntityKind.shapeRect (enum value exists but dispatch table is "
                        "missing an entry — fix `_readers`)")},
        {"unknown kind", withByte(one, 16, 9), QStringLiteral("unknown entity kind code=9 at offset=16")},
        {"common header", one.left(16 + 10), QStringLiteral("truncated entity header")},
        {"stroke head", one.left(16 + 20), QStringLiteral("truncated stroke header")},
        {"stroke points", one.left(56), QStringLiteral("truncated stroke points array")},
        {"huge point count", withU32(one, 16 + 20, 0xFFFFFFFFu), QStringLiteral("truncated stroke points array")},
        {"unknown tool", withByte(one, 16 + 15, 6), QStringLiteral("Unknown InkTool code: 6")},
        {"fill head", fillBlob.left(16 + 17), QStringLiteral("truncated shape_fill header")},
        {"fill vertices", withU32(fillBlob, 16 + 15, 0x20000000u), QStringLiteral("truncated shape_fill vertex array")},
        {"text head", boxBlob.left(16 + 40), QStringLiteral("truncated text_box header")},
        {"text family", boxBlob.left(16 + 47 + 2), QStringLiteral("truncated text_box font_family or text_len")},
        {"text payload", withU32(boxBlob, 16 + 43 + 5, 0xFFFFFFF0u), QStringLiteral("truncated text_box utf-8 payload")},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeError(c.blob), c.reason) << c.name;
}

TEST(InkEntityCodec, UnknownKindIsLoggedWithItsOffset) {
    log::Capture capture;
    const QByteArray blob = withByte(encodeEntityBlob({penStroke()}), 16, 9);
    EXPECT_EQ(decodeError(blob), QStringLiteral("unknown entity kind code=9 at offset=16"));
    EXPECT_TRUE(capture.contains(QStringLiteral("ink_entity_codec: unknown kind=9 at offset=16")));
}

TEST(InkEntityCodec, ReservedFieldAndTrailingBytesAreIgnored) {
    QByteArray blob = withU16(encodeEntityBlob({penStroke()}), 10, 7);
    blob.append("trailing");
    EXPECT_EQ(decodeEntityBlob(blob), QList<InkEntity>{penStroke()});
}

TEST(InkEntityCodec, MalformedUtf8DoesNotMisplaceTheNextRecord) {
    TextBoxEntity box;
    box.id = 4;
    box.text = QStringLiteral("abcd");
    QByteArray blob = encodeEntityBlob({box, penStroke()});
    blob[16 + 47] = char(0xFF);  // first text byte: invalid UTF-8, read back as a replacement character
    const QList<InkEntity> back = decodeEntityBlob(blob);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[1], InkEntity(penStroke()));
}

TEST(InkEntityCodec, MalformedFamilyIsCutSoTheDrawingSavesAgain) {
    TextBoxEntity box;
    box.id = 4;
    box.fontFamily = QString(200, QLatin1Char('a'));
    QByteArray blob = encodeEntityBlob({box, penStroke()});
    for (int i = 0; i < 200; ++i) blob[16 + 15 + 28 + i] = char(0x93);  // each byte reads as U+FFFD, three bytes written
    const QList<InkEntity> back = decodeEntityBlob(blob);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[1], InkEntity(penStroke()));
    const QString family = back[0].as<TextBoxEntity>()->fontFamily.value_or(QString());
    EXPECT_EQ(family, QString(85, QChar(0xFFFD)));
    const QByteArray saved = encodeEntityBlob(back);
    EXPECT_EQ(decodeEntityBlob(saved), back);
}

// Mutated blobs must fail with the format's error or decode; never crash or allocate without bound.
TEST(InkEntityCodec, SeededMutationsNeverCrash) {
    TextBoxEntity box;
    box.id = 5;
    box.text = QStringLiteral("text box");
    box.fontFamily = QStringLiteral("Sans");
    StrokeEntity rich{6, 1, 0xFF0000FFu, InkTool::highlighter, 14, InkPointList{{1, 2, 0.5, 0.1, 0.2, 10}, {3, 4, 0.6, 0.1, 0.2, 20}},
                      false};
    const QByteArray seed = encodeEntityBlob({penStroke(), ShapeFillEntity{2, 0, 1, {{0, 0}, {5, 5}, {9, 1}}}, box, rich});
    SeededRandom rng(0x1Cull);
    int decoded = 0;
    int refused = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray blob = seed;
        const int edits = 1 + int(rng.nextBelow(4));
        for (int e = 0; e < edits; ++e) {
            switch (rng.nextBelow(4)) {
                case 0: blob[qsizetype(rng.nextBelow(quint64(blob.size())))] = char(rng.nextU64()); break;
                case 1: blob.truncate(qsizetype(rng.nextBelow(quint64(blob.size()) + 1))); break;
                case 2: {  // a large little-endian count at a random place
                    if (blob.size() < 4) break;
                    const auto at = qsizetype(rng.nextBelow(quint64(blob.size() - 3)));
                    qToLittleEndian(quint32(rng.nextU64() | 0x80000000u), blob.data() + at);
                    break;
                }
                default: blob.insert(qsizetype(rng.nextBelow(quint64(blob.size()) + 1)), char(rng.nextU64())); break;
            }
            if (blob.isEmpty()) break;
        }
        try {
            const QList<InkEntity> entities = decodeEntityBlob(blob);
            ++decoded;
            EXPECT_LE(entities.size(), blob.size() / 15);
        } catch (const InkBlobFormatException&) {
            ++refused;
        }
    }
    EXPECT_EQ(decoded + refused, 20000);
    EXPECT_GT(refused, 0);
    EXPECT_GT(decoded, 0);
}

}  // namespace
}  // namespace skerrow
