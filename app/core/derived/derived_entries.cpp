#include "core/derived/derived_entries.h"

#include "utils/string_pool.h"

#include "core/derived/search_folding.h"

#include <algorithm>

namespace skerrow {

namespace {

void putOptional(json::Object& o, std::string_view key, const std::optional<QString>& value) {
    if (value) o[key] = json::str(*value);
}

// Heading items are read as their text form, whatever their JSON type.
QStringList headingsFrom(const json::Object& o) {
    const json::Array* items = json::optArray(o, "headings");
    QStringList out;
    if (!items) return out;
    out.reserve(qsizetype(items->size()));
    for (const json::Value& v : *items) out << (v.is_string() ? json::toQString(v.get_string()) : json::write(v));
    return out;
}

void appendVarint(QByteArray& out, quint32 v) {
    while (v >= 0x80) {
        out.append(char((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

QByteArray packHeadings(const QStringList& headings, const QString& title) {
    QByteArray out;
    for (const QString& h : headings) {
        if (h == title) {
            appendVarint(out, 0);
            continue;
        }
        const QByteArray utf8 = h.toUtf8();
        appendVarint(out, quint32(utf8.size()) + 1);
        out.append(utf8);
    }
    out.squeeze();
    return out;
}

}  // namespace

SearchIndexEntry::SearchIndexEntry(qint64 updatedAt, QString title, QString plainText, QStringList headings,
                                   SearchTextPacker* packer)
    : updatedAt_(updatedAt), title_(std::move(title)) {
    std::optional<SearchTextPacker> alone;
    if (!packer) packer = &alone.emplace();
    dictionary_ = packer->dictionary();
    const QString foldedTitle = foldForSearch(title_);
    titleFolding_ = foldingOf(title_, foldedTitle);
    holdsLinkOpen_ = plainText.contains(QLatin1String("[["));
    QByteArray bytes = plainText.toUtf8();
    textBytes_ = quint32(bytes.size());
    bytes += packHeadings(headings, title_);
    held_ = pack(bytes, packed_, *packer);
    const QString folded = foldForSearch(plainText);
    folding_ = foldingOf(plainText, folded);
    if (titleFolding_ == Folding::copied || folding_ == Folding::copied) {
        Folded f;
        if (titleFolding_ == Folding::copied) f.title = foldedTitle;
        if (folding_ == Folding::copied) f.text = pack(folded.toUtf8(), f.textPacked, *packer);
        folded_ = std::move(f);
    }
}

QByteArray SearchIndexEntry::pack(const QByteArray& bytes, bool& packed, SearchTextPacker& packer) {
    // Below this a deflated text seldom comes out smaller than its framing.
    constexpr qsizetype kPackFrom = 48;
    packed = false;
    if (bytes.size() >= kPackFrom) {
        QByteArray deflated = packer.pack(bytes);
        if (!deflated.isEmpty()) {
            packed = true;
            return packer.hold(std::move(deflated));
        }
    }
    QByteArray out = bytes;
    out.squeeze();  // the conversion leaves room for three bytes a unit
    return out;
}

void SearchIndexEntry::repack(SearchTextPacker& packer) {
    if (dictionary_ == packer.dictionary()) return;
    const QByteArray bytes = held();
    QByteArray folded;
    if (folded_ && folding_ == Folding::copied) folded = unpack(folded_->text, folded_->textPacked);
    dictionary_ = packer.dictionary();
    place_ = kNoPlace;  // its place was in the other dictionary's postings
    held_ = pack(bytes, packed_, packer);
    if (folded_ && folding_ == Folding::copied) folded_->text = pack(folded, folded_->textPacked, packer);
}

QByteArray SearchIndexEntry::foldedUtf8() const {
    if (folding_ == Folding::copied) return unpack(folded_->text, folded_->textPacked);
    return unpack(held_, packed_, textBytes_);  // the headings after it stay packed
}

SearchIndexEntry::Folding SearchIndexEntry::foldingOf(const QString& text, const QString& folded) {
    // Unchanged by folding: the same string comes back.
    if (folded.constData() == text.constData()) return Folding::unchanged;
    const char16_t* a = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* b = reinterpret_cast<const char16_t*>(folded.utf16());
    for (qsizetype i = 0, n = text.size(); i < n; ++i)
        if (a[i] != b[i] && !(a[i] >= u'A' && a[i] <= u'Z' && b[i] == a[i] + 32)) return Folding::copied;
    return Folding::asciiOnly;
}

QStringList SearchIndexEntry::headings() const {
    QStringList out;
    const QByteArray bytes = held();
    const auto* p = reinterpret_cast<const quint8*>(bytes.constData()) + std::min<qsizetype>(textBytes_, bytes.size());
    const auto* end = reinterpret_cast<const quint8*>(bytes.constData()) + bytes.size();
    while (p < end) {
        quint32 v = 0;
        for (int shift = 0; p < end; shift += 7) {
            const quint8 b = *p++;
            v |= quint32(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
        if (v == 0) {
            out << title_;
            continue;
        }
        const qsizetype n = std::min<qsizetype>(qsizetype(v - 1), end - p);
        out << QString::fromUtf8(reinterpret_cast<const char*>(p), n);
        p += n;
    }
    return out;
}

QString SearchIndexEntry::foldedTitle() const {
    return titleFolding_ == Folding::copied ? folded_->title : foldForSearch(title_);
}

bool SearchIndexEntry::titleHolds(QStringView q) const {
    switch (titleFolding_) {
        case Folding::unchanged:
            return findFolded(title_, q) >= 0;
        case Folding::asciiOnly:
            return findIgnoringAsciiCase(QStringView(title_), q) >= 0;
        case Folding::copied:
            break;
    }
    return findFolded(folded_->title, q) >= 0;
}

bool SearchIndexEntry::titleIs(QStringView q) const {
    switch (titleFolding_) {
        case Folding::unchanged:
            return title_ == q;
        case Folding::asciiOnly:
            return equalsIgnoringAsciiCase(title_, q);
        case Folding::copied:
            break;
    }
    return folded_->title == q;
}

qsizetype SearchIndexEntry::findFoldedUtf8(QByteArrayView q) const {
    const QByteArray held = foldedUtf8();
    if (folding_ == Folding::asciiOnly) return findIgnoringAsciiCase(held, q);
    return QByteArrayView(held).indexOf(q);
}

qsizetype SearchIndexEntry::textPosOfFoldedByte(qsizetype byte) const {
    const QByteArray held = foldedUtf8();
    return QString::fromUtf8(QByteArrayView(held).first(std::clamp<qsizetype>(byte, 0, held.size()))).size();
}

QByteArray SearchIndexEntry::searchedUtf8() const {
    QByteArray bytes = foldedUtf8();
    if (folding_ != Folding::asciiOnly) return bytes;
    for (char& c : bytes)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return bytes;
}

SearchIndexEntry::TextFound SearchIndexEntry::findInText(QByteArrayView q, qsizetype queryUnits, qsizetype around) const {
    TextFound out;
    const bool copied = folding_ == Folding::copied;
    qsizetype byte = -1;
    // A UTF-16 unit is one to three bytes of UTF-8 (a pair of them four): this many bytes either
    // side of the query hold the units wanted whole.
    const qsizetype span = 3 * around + 8;
    // Most hits are near the start: the text is inflated a piece at a time, each piece searched
    // with the end of the one before it.
    std::optional<searchpack::PackedReader> reader;
    if (copied) reader.emplace(folded_->text, folded_->textPacked, dictionary_.get());
    else reader.emplace(held_, packed_, dictionary_.get(), textBytes_);
    for (qsizetype searched = 0, want = 512; byte < 0; want *= 4) {
        if (!reader->readTo(want)) return out;
        const QByteArrayView read = reader->bytes();
        const qsizetype from = std::max<qsizetype>(0, searched - q.size() + 1);
        const qsizetype at = folding_ == Folding::asciiOnly ? findIgnoringAsciiCase(read.sliced(from), q)
                                                            : read.sliced(from).indexOf(q);
        if (at >= 0) byte = from + at;
        else if (reader->whole()) return out;
        searched = read.size();
    }
    out.found = true;
    if (copied) {
        // Folding changed the length in bytes: the text is read from its start.
        const qsizetype units = QString::fromUtf8(QByteArrayView(reader->bytes()).first(byte)).size();
        reader.reset();
        searchpack::PackedReader text(held_, packed_, dictionary_.get(), textBytes_);
        if (!text.readTo(3 * (units + queryUnits + around) + 8)) return TextFound{};
        const QString t = QString::fromUtf8(text.bytes());
        const qsizetype start = std::max<qsizetype>(0, units - around);
        const qsizetype end = std::min<qsizetype>(t.size(), units + queryUnits + around);
        out.around = t.mid(start, end - start);
        out.cutBefore = start > 0;
        out.cutAfter = end < t.size() || !text.whole();
        return out;
    }
    if (!reader->readTo(byte + q.size() + span)) return TextFound{};
    const QByteArrayView text = reader->bytes();
    // From a character's first byte, the units count as they do from the text's start.
    qsizetype from = std::max<qsizetype>(0, byte - span);
    while (from > 0 && (uchar(text[from]) & 0xC0) == 0x80) --from;
    const qsizetype to = std::min(byte + q.size() + span, text.size());
    const QString t = QString::fromUtf8(text.sliced(from, to - from));
    const qsizetype at = QString::fromUtf8(text.sliced(from, byte - from)).size();
    const qsizetype start = std::max<qsizetype>(0, at - around);
    const qsizetype end = std::min<qsizetype>(t.size(), at + queryUnits + around);
    out.around = t.mid(start, end - start);
    out.cutBefore = from > 0 || start > 0;
    out.cutAfter = end < t.size() || to < reader->total();
    return out;
}

json::Object SearchIndexEntry::toJson(const QString& noteId) const {
    json::Object o;
    o["note_id"] = json::str(noteId);
    o["updated_at"] = std::int64_t(updatedAt_);
    o["title"] = json::str(title_);
    o["plain_text"] = json::str(plainText());
    if (const QStringList h = headings(); !h.isEmpty()) o["headings"] = json::strArray(h);
    return o;
}

SearchIndexEntry SearchIndexEntry::fromJson(const json::Object& o) {
    StringPool pool;
    return fromJson(o, pool);
}

SearchIndexEntry SearchIndexEntry::fromJson(const json::Object& o, StringPool& pool, SearchTextPacker* packer) {
    json::optString(o, "note_id");  // of the wrong type it is refused
    const QString title = pool.intern(json::stringOr(o, "title", {}));
    return SearchIndexEntry(json::optInt(o, "updated_at").value_or(0), title, json::stringOr(o, "plain_text", {}),
                            headingsFrom(o), packer);
}

json::Object TagIndexEntry::toJson(const QString& tagId) const {
    json::Object o;
    o["note_id"] = json::str(noteId);
    o["updated_at"] = std::int64_t(updatedAt);
    o["tag_id"] = json::str(tagId);
    o["is_static"] = isStatic;
    if (confidence) o["confidence"] = *confidence;
    return o;
}

TagIndexEntry TagIndexEntry::fromJson(const json::Object& o) {
    StringPool pool;
    return fromJson(o, pool);
}

TagIndexEntry TagIndexEntry::fromJson(const json::Object& o, StringPool& pool) {
    TagIndexEntry e;
    e.noteId = pool.intern(json::stringOr(o, "note_id", {}));
    e.updatedAt = json::optInt(o, "updated_at").value_or(0);
    json::optString(o, "tag_id");  // of the wrong type it is refused
    e.isStatic = json::optBool(o, "is_static").value_or(true);
    e.confidence = json::optDouble(o, "confidence");
    return e;
}

json::Object ResourceIndexEntry::toJson() const {
    json::Object o;
    o["note_id"] = json::str(noteId);
    o["updated_at"] = std::int64_t(updatedAt);
    o["resource_id"] = json::str(resourceId);
    o["resource_type"] = json::str(resourceType);
    putOptional(o, "block_id", blockId);
    return o;
}

ResourceIndexEntry ResourceIndexEntry::fromJson(const json::Object& o) {
    StringPool pool;
    return fromJson(o, pool);
}

ResourceIndexEntry ResourceIndexEntry::fromJson(const json::Object& o, StringPool& pool) {
    ResourceIndexEntry e;
    e.noteId = pool.intern(json::stringOr(o, "note_id", {}));
    e.updatedAt = json::optInt(o, "updated_at").value_or(0);
    e.resourceId = pool.intern(json::stringOr(o, "resource_id", {}));
    e.resourceType = pool.intern(json::stringOr(o, "resource_type", QStringLiteral("unknown")));
    e.blockId = json::optString(o, "block_id");
    return e;
}

json::Object BacklinkIndexEntry::toJson() const {
    json::Object o;
    o["note_id"] = json::str(noteId);
    o["updated_at"] = std::int64_t(updatedAt);
    o["target_note_id"] = json::str(targetNoteId);
    putOptional(o, "target_block_id", targetBlockId);
    o["ref_id"] = json::str(refId);
    putOptional(o, "context", context);
    return o;
}

BacklinkIndexEntry BacklinkIndexEntry::fromJson(const json::Object& o) {
    StringPool pool;
    return fromJson(o, pool);
}

BacklinkIndexEntry BacklinkIndexEntry::fromJson(const json::Object& o, StringPool& pool) {
    BacklinkIndexEntry e;
    e.noteId = pool.intern(json::stringOr(o, "note_id", {}));
    e.updatedAt = json::optInt(o, "updated_at").value_or(0);
    e.targetNoteId = pool.intern(json::stringOr(o, "target_note_id", {}));
    e.targetBlockId = json::optString(o, "target_block_id");
    e.refId = json::stringOr(o, "ref_id", {});
    e.context = json::optString(o, "context");
    return e;
}

}  // namespace skerrow
