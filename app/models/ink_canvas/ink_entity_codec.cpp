#include "models/ink_canvas/ink_entity_codec.h"

#include "utils/log.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace skerrow {

namespace {

constexpr char kMagic[8] = {'Q', 'V', 'I', 'N', 'K', 0, 0, 0};
constexpr qint64 kCommonHeaderSize = 15;  // kind, id, layer, colour
constexpr qint64 kStrokeHeadSize = 10;    // tool, width, count, flags
constexpr qint64 kFillHeadSize = 4;       // vertex count
constexpr qint64 kTextBoxHeadSize = 32;   // six floats, flags, weight, family length, text length
constexpr qint64 kMinRecordSize = kCommonHeaderSize + kFillHeadSize;

enum StrokeFlag : quint8 { pressureFlag = 1, tiltFlag = 2, timestampFlag = 4, texturedFlag = 8 };

quint8 strokeFlags(const StrokeEntity& s) {
    quint8 flags = 0;
    if (s.hasPressure()) flags |= pressureFlag;
    if (s.hasTilt()) flags |= tiltFlag;
    if (s.hasTimestamp()) flags |= timestampFlag;
    if (s.textured) flags |= texturedFlag;
    return flags;
}

qint64 pointSize(quint8 flags) {
    return 8 + ((flags & pressureFlag) ? 4 : 0) + ((flags & tiltFlag) ? 8 : 0) + ((flags & timestampFlag) ? 4 : 0);
}

QByteArray familyUtf8(const TextBoxEntity& t) {
    return t.fontFamily && !t.fontFamily->isEmpty() ? t.fontFamily->toUtf8() : QByteArray();
}

qint64 recordSize(const InkEntity& entity) {
    if (const auto* s = entity.as<StrokeEntity>())
        return kCommonHeaderSize + kStrokeHeadSize + qint64(s->points.size()) * pointSize(strokeFlags(*s));
    if (const auto* f = entity.as<ShapeFillEntity>()) return kCommonHeaderSize + kFillHeadSize + 8 * qint64(f->polygon.size());
    const auto& t = *entity.as<TextBoxEntity>();
    return kCommonHeaderSize + kTextBoxHeadSize + familyUtf8(t).size() + qint64(t.text.toUtf8().size());
}

// ---- Writing ----

class Writer {
public:
    Writer(std::span<char> view, qsizetype offset) : p_(view.data() + offset), begin_(view.data()) {}
    void u8(quint8 v) { *p_++ = char(v); }
    void u16(quint16 v) { put(qToLittleEndian(v)); }
    void u32(quint32 v) { put(qToLittleEndian(v)); }
    void u64(quint64 v) { put(qToLittleEndian(v)); }
    void f32(double v) {
        const float f = float(v);
        quint32 bits;
        std::memcpy(&bits, &f, 4);
        u32(bits);
    }
    void bytes(const QByteArray& b) {
        std::memcpy(p_, b.constData(), std::size_t(b.size()));
        p_ += b.size();
    }
    qsizetype offset() const { return qsizetype(p_ - begin_); }

private:
    template <typename T>
    void put(T v) {
        std::memcpy(p_, &v, sizeof v);
        p_ += sizeof v;
    }
    char* p_;
    char* begin_;
};

void writeCommonHeader(Writer& w, InkEntityKind kind, qint64 id, int layerId, quint32 color) {
    w.u8(quint8(kind));
    w.u64(quint64(id));
    w.u16(quint16(layerId & 0xFFFF));
    w.u32(color);
}

void writeStroke(Writer& w, const StrokeEntity& s) {
    const quint8 toolCode = InkToolCode::code(s.tool);
    const quint8 flags = strokeFlags(s);
    writeCommonHeader(w, InkEntityKind::stroke, s.id, s.layerId, s.color);
    w.u8(toolCode);
    w.f32(s.width);
    w.u32(quint32(s.points.size()));
    w.u8(flags);
    for (const InkPoint& p : s.points) {
        w.f32(p.x);
        w.f32(p.y);
        if (flags & pressureFlag) w.f32(p.pressure.value_or(0.0));
        if (flags & tiltFlag) {
            w.f32(p.tilt.value_or(0.0));
            w.f32(p.orientation.value_or(0.0));
        }
        if (flags & timestampFlag) w.u32(quint32(quint64(p.timestamp.value_or(0)) & 0xFFFFFFFFu));
    }
}

void writeShapeFill(Writer& w, const ShapeFillEntity& f) {
    writeCommonHeader(w, InkEntityKind::shapeFill, f.id, f.layerId, f.color);
    w.u32(quint32(f.polygon.size()));
    for (const InkVertex& v : f.polygon) {
        w.f32(v.x);
        w.f32(v.y);
    }
}

void writeTextBox(Writer& w, const TextBoxEntity& t) {
    const QByteArray family = familyUtf8(t);
    if (family.size() > 255) throw InkEntityCodecException(QStringLiteral("font_family utf-8 length exceeds 255 bytes (codec limit)"));
    const QByteArray text = t.text.toUtf8();
    writeCommonHeader(w, InkEntityKind::textBox, t.id, t.layerId, t.color);
    w.f32(t.fontSize);
    w.f32(t.rotation);
    w.f32(t.bbox.left);
    w.f32(t.bbox.top);
    w.f32(t.bbox.width());
    w.f32(t.bbox.height());
    w.u8(quint8((t.italic ? 1 : 0) | (std::clamp(t.textAlign, 0, 2) << 1)));
    w.u16(quint16(std::clamp(t.fontWeight, 100, 900)));
    w.u8(quint8(family.size()));
    w.bytes(family);
    w.u32(quint32(text.size()));
    w.bytes(text);
}

// ---- Reading ----

// Reads at absolute offsets of the blob. Every caller has checked the length first.
class Reader {
public:
    explicit Reader(QByteArrayView bytes) : d_(reinterpret_cast<const uchar*>(bytes.data())), len_(bytes.size()) {}
    qint64 length() const { return len_; }
    quint8 u8(qint64 at) const { return d_[at]; }
    quint16 u16(qint64 at) const { return qFromLittleEndian<quint16>(d_ + at); }
    quint32 u32(qint64 at) const { return qFromLittleEndian<quint32>(d_ + at); }
    quint64 u64(qint64 at) const { return qFromLittleEndian<quint64>(d_ + at); }
    double f32(qint64 at) const {
        const quint32 bits = u32(at);
        float f;
        std::memcpy(&f, &bits, 4);
        return double(f);
    }
    QString utf8(qint64 at, qint64 n) const {
        return QString::fromUtf8(reinterpret_cast<const char*>(d_ + at), qsizetype(n));  // malformed sequences replaced
    }
    // Whether n more bytes exist from at on, in 64 bits so that no count can wrap.
    bool has(qint64 at, qint64 n) const { return n >= 0 && at <= len_ && n <= len_ - at; }

private:
    const uchar* d_;
    qint64 len_;
};

struct CommonHeader {
    qint64 id;
    int layerId;
    quint32 color;
};

CommonHeader readCommonHeader(const Reader& r, qint64 record) {
    if (!r.has(record, kCommonHeaderSize)) throw InkEntityCodecException(QStringLiteral("truncated entity header"));
    return {qint64(r.u64(record + 1)), int(r.u16(record + 9)), r.u32(record + 11)};
}

StrokeEntity readStroke(const Reader& r, const CommonHeader& h, qint64 p, qint64& end) {
    if (!r.has(p, kStrokeHeadSize)) throw InkEntityCodecException(QStringLiteral("truncated stroke header"));
    const quint8 toolCode = r.u8(p);
    if (toolCode > 5) throw InkEntityCodecException(QStringLiteral("Unknown InkTool code: %1").arg(toolCode));
    const InkTool tool = InkToolCode::fromCode(toolCode);
    const double width = r.f32(p + 1);
    const qint64 n = r.u32(p + 5);
    const quint8 flags = r.u8(p + 9);
    const qint64 size = pointSize(flags);
    // n < 2^32 and size <= 24, so the product fits comfortably in 64 bits.
    if (!r.has(p + kStrokeHeadSize, n * size)) throw InkEntityCodecException(QStringLiteral("truncated stroke points array"));
    std::vector<InkPoint> points;
    points.reserve(std::size_t(n));  // the bytes for every point are known to exist
    qint64 at = p + kStrokeHeadSize;
    for (qint64 i = 0; i < n; ++i) {
        InkPoint& pt = points.emplace_back();
        pt.x = r.f32(at);
        pt.y = r.f32(at + 4);
        at += 8;
        if (flags & pressureFlag) {
            pt.pressure = r.f32(at);
            at += 4;
        }
        if (flags & tiltFlag) {
            pt.tilt = r.f32(at);
            pt.orientation = r.f32(at + 4);
            at += 8;
        }
        if (flags & timestampFlag) {
            pt.timestamp = qint64(r.u32(at));
            at += 4;
        }
    }
    end = at;
    return StrokeEntity{h.id, h.layerId, h.color, tool, width, InkPointList(std::move(points)), (flags & texturedFlag) != 0};
}

ShapeFillEntity readShapeFill(const Reader& r, const CommonHeader& h, qint64 p, qint64& end) {
    if (!r.has(p, kFillHeadSize)) throw InkEntityCodecException(QStringLiteral("truncated shape_fill header"));
    const qint64 n = r.u32(p);
    if (!r.has(p + kFillHeadSize, 8 * n)) throw InkEntityCodecException(QStringLiteral("truncated shape_fill vertex array"));
    QList<InkVertex> polygon;
    polygon.reserve(qsizetype(n));
    for (qint64 i = 0, at = p + kFillHeadSize; i < n; ++i, at += 8) polygon.append(InkVertex{r.f32(at), r.f32(at + 4)});
    end = p + kFillHeadSize + 8 * n;
    return ShapeFillEntity{h.id, h.layerId, h.color, std::move(polygon)};
}

// Malformed bytes of a stored family read as U+FFFD, three bytes each when written: the
// name is cut at a whole character so that the drawing can be saved again.
QString writableFamily(QString family) {
    while (family.toUtf8().size() > 255) family.chop(family.size() >= 2 && family.back().isLowSurrogate() ? 2 : 1);
    return family;
}

TextBoxEntity readTextBox(const Reader& r, const CommonHeader& h, qint64 p, qint64& end) {
    if (!r.has(p, kTextBoxHeadSize)) throw InkEntityCodecException(QStringLiteral("truncated text_box header"));
    TextBoxEntity t;
    t.id = h.id;
    t.layerId = h.layerId;
    t.color = h.color;
    t.fontSize = r.f32(p);
    t.rotation = r.f32(p + 4);
    const double left = r.f32(p + 8);
    const double top = r.f32(p + 12);
    t.bbox = InkRect{left, top, left + r.f32(p + 16), top + r.f32(p + 20)};
    const quint8 flags = r.u8(p + 24);
    t.italic = (flags & 1) != 0;
    t.textAlign = std::min((flags >> 1) & 3, 2);
    t.fontWeight = r.u16(p + 25);
    const qint64 f = r.u8(p + 27);
    if (!r.has(p + kTextBoxHeadSize, f)) throw InkEntityCodecException(QStringLiteral("truncated text_box font_family or text_len"));
    if (f > 0) t.fontFamily = writableFamily(r.utf8(p + 28, f));
    const qint64 textLength = r.u32(p + 28 + f);
    if (!r.has(p + kTextBoxHeadSize + f, textLength))
        throw InkEntityCodecException(QStringLiteral("truncated text_box utf-8 payload"));
    t.text = r.utf8(p + kTextBoxHeadSize + f, textLength);
    end = p + kTextBoxHeadSize + f + textLength;
    return t;
}

}  // namespace

qint64 encodedEntitiesSize(const QList<InkEntity>& entities) {
    qint64 total = 0;
    for (const InkEntity& e : entities) total += recordSize(e);
    return total;
}

qsizetype encodeEntities(std::span<char> view, qsizetype offset, const QList<InkEntity>& entities) {
    Writer w(view, offset);
    for (const InkEntity& e : entities) {
        if (const auto* s = e.as<StrokeEntity>())
            writeStroke(w, *s);
        else if (const auto* f = e.as<ShapeFillEntity>())
            writeShapeFill(w, *f);
        else
            writeTextBox(w, *e.as<TextBoxEntity>());
    }
    return w.offset();
}

QByteArray encodeEntityBlob(const QList<InkEntity>& entities) {
    // Checks that can fail come before any byte is written, so no partial blob exists.
    for (const InkEntity& e : entities) {
        if (const auto* s = e.as<StrokeEntity>()) InkToolCode::code(s->tool);
        if (const auto* t = e.as<TextBoxEntity>(); t && familyUtf8(*t).size() > 255)
            throw InkEntityCodecException(QStringLiteral("font_family utf-8 length exceeds 255 bytes (codec limit)"));
    }
    const qint64 size = kInkBlobHeaderSize + encodedEntitiesSize(entities);
    QByteArray blob(qsizetype(size), '\0');
    std::span<char> view(blob.data(), std::size_t(blob.size()));
    Writer header(view, 0);
    header.bytes(QByteArray::fromRawData(kMagic, 8));
    header.u16(kInkBlobVersion);
    header.u16(0);
    header.u32(quint32(entities.size()));
    const qsizetype end = encodeEntities(view, kInkBlobHeaderSize, entities);
    Q_ASSERT(end == blob.size());
    return blob;
}

DecodedEntities decodeEntities(QByteArrayView bytes, quint32 count, qsizetype offset) {
    const Reader r(bytes);
    DecodedEntities out;
    // Never more than the remaining bytes could hold, whatever the count says.
    out.entities.reserve(qsizetype(std::min<qint64>(count, std::max<qint64>(0, r.length() - offset) / kMinRecordSize)));
    qint64 cursor = offset;
    for (quint32 i = 0; i < count; ++i) {
        if (!r.has(cursor, 1)) throw InkEntityCodecException(QStringLiteral("truncated entity: missing kind tag"));
        const quint8 code = r.u8(cursor);
        if (code >= kInkEntityKindCount) {
            log::error(QStringLiteral("ink_canvas"),
                       QStringLiteral("ink_entity_codec: unknown kind=%1 at offset=%2; aborting decode (cannot safely "
                                      "skip without size prefix).")
                           .arg(code)
                           .arg(cursor));
            throw InkEntityCodecException(QStringLiteral("unknown entity kind code=%1 at offset=%2").arg(code).arg(cursor));
        }
        const auto kind = InkEntityKind(code);
        if (kind != InkEntityKind::stroke && kind != InkEntityKind::shapeFill && kind != InkEntityKind::textBox)
            throw InkEntityCodecException(QStringLiteral("no reader registered for %1 (enum value exists but dispatch "
                                                         "table is missing an entry — fix `_readers`)")
                                              .arg(inkEntityKindName(kind)));
        const CommonHeader h = readCommonHeader(r, cursor);
        const qint64 p = cursor + kCommonHeaderSize;
        // The cursor moves by the bytes actually read: a text with malformed UTF-8 reads back
        // longer than it was stored, so a size recomputed from the entity would misplace the next record.
        qint64 end = p;
        if (kind == InkEntityKind::stroke)
            out.entities.append(readStroke(r, h, p, end));
        else if (kind == InkEntityKind::shapeFill)
            out.entities.append(readShapeFill(r, h, p, end));
        else
            out.entities.append(readTextBox(r, h, p, end));
        cursor = end;
    }
    out.end = qsizetype(cursor);
    return out;
}

QList<InkEntity> decodeEntityBlob(QByteArrayView bytes) {
    if (bytes.size() < kInkBlobHeaderSize) throw InkBlobFormatException(QStringLiteral("blob shorter than header"));
    if (std::memcmp(bytes.data(), kMagic, 8) != 0) throw InkBlobFormatException(QStringLiteral("bad magic"));
    const Reader r(bytes);
    const quint16 version = r.u16(8);
    if (version == 1)
        throw InkBlobFormatException(QStringLiteral("v1 blobs unsupported; ink canvas 0.9.9 uses v2 (clean break)."));
    if (version != kInkBlobVersion) throw InkBlobFormatException(QStringLiteral("unsupported version %1").arg(version));
    try {
        return decodeEntities(bytes, r.u32(12), kInkBlobHeaderSize).entities;
    } catch (const InkEntityCodecException& e) {
        throw InkBlobFormatException(e.reason());
    }
}

QList<InkStroke> decodeStrokeBlob(QByteArrayView bytes) {
    QList<InkStroke> strokes;
    for (const InkEntity& e : decodeEntityBlob(bytes))
        if (const auto* s = e.as<StrokeEntity>()) strokes.append(s->toStroke());
    return strokes;
}

}  // namespace skerrow
