#pragma once

// The entries of the derived index. Each records the note it was derived from
// ("note_id") and that note's update time ("updated_at", ms since the epoch).
// toJson writes the keys in their fixed order and leaves out absent optional
// values; fromJson takes defaults for absent or null keys and refuses a value
// of another type (TypeError).

#include "core/derived/search_text_packing.h"
#include "utils/boxed_optional.h"
#include "utils/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <optional>

namespace skerrow {

class StringPool;

// One note's searchable text. The folded copies (see search_folding.h) are made
// once here, so a search never lower-cases notes; they have the length of the
// texts they come from. The texts are held as UTF-8, half the size of UTF-16 for
// most writing (an index holds every note's text), and a text of more than a few
// dozen bytes deflated (about a third of its size again: at 100,000 notes the words
// were 170 MB of a 400 MB heap), against the index's dictionary when the entry was
// packed with one (search_text_packing.h); a search inflates each text as it looks.
// A folded text that folding left unchanged shares the text's bytes.
class SearchIndexEntry {
public:
    SearchIndexEntry() = default;
    // Packed by the packer (against its dictionary) when one is given, else alone. The note's
    // id is the key it is held under (a copy of it here was 2.4 MB at 100,000 notes).
    SearchIndexEntry(qint64 updatedAt, QString title, QString plainText, QStringList headings = {},
                     SearchTextPacker* packer = nullptr);

    qint64 updatedAt() const { return updatedAt_; }
    const QString& title() const { return title_; }
    QString plainText() const { return QString::fromUtf8(plainTextUtf8()); }
    // Heading texts in document order; empty when the note has none.
    QStringList headings() const;
    QString foldedTitle() const;
    // Whether the folded title holds the folded query, and whether it is the query.
    bool titleHolds(QStringView foldedQuery) const;
    bool titleIs(QStringView foldedQuery) const;
    // The text as UTF-8 (inflated when held deflated).
    QByteArray plainTextUtf8() const { return unpack(held_, packed_, textBytes_); }
    // The bytes held for the text and headings (deflated or not) with any folded copy, and the
    // text's own UTF-8 length: what the index's memory is told by.
    qsizetype heldBytes() const {
        return held_.size() + (folded_ ? folded_->text.size() + 2 * folded_->title.size() : 0);
    }
    qsizetype textBytes() const { return textBytes_; }
    // Whether the text holds "[[" (a legacy note's wiki links), known without inflating it.
    bool textHoldsLinkOpen() const { return holdsLinkOpen_; }
    // Where the folded text's UTF-8 holds the folded query's UTF-8 (byte offset), or -1. The
    // offset is also the query's place in plainTextUtf8() up to the UTF-16 length that folding
    // keeps: the prefix before it has the same number of UTF-16 units in both.
    qsizetype findFoldedUtf8(QByteArrayView foldedQuery) const;
    // The UTF-16 length of the text's part before a byte offset findFoldedUtf8 gave.
    qsizetype textPosOfFoldedByte(qsizetype byte) const;
    // Where the folded query first is in the text, found inflating no more of it than it takes,
    // with the text around it: `after` units either side of the query.
    struct TextFound {
        bool found = false;
        QString around;
        bool cutBefore = false;  // the text goes on before `around`, and after it
        bool cutAfter = false;
    };
    TextFound findInText(QByteArrayView foldedQuery, qsizetype queryUnits, qsizetype around) const;
    // The folded text as UTF-8 with A to Z as a to z: what the index's runs are taken from.
    QByteArray searchedUtf8() const;
    // The entry's place in its dictionary's postings (set when they are built), or none.
    static constexpr quint32 kNoPlace = 0xFFFFFFFFu;
    quint32 place() const { return place_; }
    void setPlace(quint32 place) { place_ = place; }

    // The dictionary the text is packed against; none when packed alone.
    const std::shared_ptr<const SearchTextDictionary>& dictionary() const { return dictionary_; }
    // Packs the texts again against the packer's dictionary (nothing when it is already theirs).
    void repack(SearchTextPacker& packer);

    // The stored form of the entry of that note.
    json::Object toJson(const QString& noteId) const;
    // Its "note_id" is checked for its type and otherwise left to the key it is read under.
    static SearchIndexEntry fromJson(const json::Object& json);
    // The same; the title comes from the pool, and a heading equal to the title is its string.
    static SearchIndexEntry fromJson(const json::Object& json, StringPool& pool, SearchTextPacker* packer = nullptr);

    friend bool operator==(const SearchIndexEntry& a, const SearchIndexEntry& b) {
        return a.updatedAt_ == b.updatedAt_ && a.title_ == b.title_ &&
               a.textBytes_ == b.textBytes_ && a.held() == b.held();
    }

private:
    // How the title and the text fold. Most change only in A to Z (or not at all): they are
    // searched as they are, ignoring ASCII case, and no folded copy is kept.
    enum class Folding : quint8 { unchanged, asciiOnly, copied };
    static Folding foldingOf(const QString& text, const QString& folded);
    // Deflated when that is smaller (packed set), else the bytes themselves.
    static QByteArray pack(const QByteArray& bytes, bool& packed, SearchTextPacker& packer);
    // The first `limit` bytes (all when negative), inflated when packed.
    QByteArray unpack(const QByteArray& held, bool packed, qsizetype limit = -1) const {
        if (!packed) return limit < 0 ? held : held.first(std::min<qsizetype>(limit, held.size()));
        return searchpack::unpack(held, dictionary_.get(), limit);
    }
    // The text's UTF-8 and the packed headings, inflated.
    QByteArray held() const { return unpack(held_, packed_); }
    // The folded text (or the text, when not copied) as UTF-8, inflated.
    QByteArray foldedUtf8() const;

    qint64 updatedAt_ = 0;
    QString title_;
    // The text's UTF-8 (its first textBytes_ bytes once inflated), then the headings in one
    // block (a list of strings was some 230 bytes a note): each a varint of its UTF-8 length
    // plus one, then its bytes; 0 for the title. Headings mostly repeat the text, so they cost
    // little deflated with it.
    QByteArray held_;
    quint32 textBytes_ = 0;
    quint32 place_ = kNoPlace;
    Folding titleFolding_ = Folding::unchanged;
    Folding folding_ = Folding::unchanged;
    bool packed_ = false;
    bool holdsLinkOpen_ = false;
    // The copied foldings, which few notes need (48 bytes inline in every entry).
    struct Folded {
        QString title;      // when the title's folding is copied
        QByteArray text;    // when the text's folding is copied
        bool textPacked = false;
    };
    BoxedOptional<Folded> folded_;
    std::shared_ptr<const SearchTextDictionary> dictionary_;
};

// Filed under its tag's id, which it does not hold again (3.3 MB at 100,000 notes).
struct TagIndexEntry {
    QString noteId;
    qint64 updatedAt = 0;
    bool isStatic = true;  // a static assignment, or a confirmed one
    std::optional<double> confidence;

    // The stored form of the entry filed under that tag.
    json::Object toJson(const QString& tagId) const;
    // Its "tag_id" is checked for its type and otherwise left to the tag it is filed under.
    static TagIndexEntry fromJson(const json::Object& json);
    // The same, its ids from the pool (an index names each note and tag many times).
    static TagIndexEntry fromJson(const json::Object& json, StringPool& pool);
    friend bool operator==(const TagIndexEntry&, const TagIndexEntry&) = default;
};

// A tag entry as a note's build gives it, with the tag to file it under.
struct FiledTagEntry {
    QString tagId;
    TagIndexEntry entry;
    friend bool operator==(const FiledTagEntry&, const FiledTagEntry&) = default;
};

struct ResourceIndexEntry {
    QString noteId;
    qint64 updatedAt = 0;
    QString resourceId;
    QString resourceType = QStringLiteral("unknown");  // "image" or "file"
    std::optional<QString> blockId;                     // none for declared attachments

    json::Object toJson() const;
    static ResourceIndexEntry fromJson(const json::Object& json);
    // The same, its ids from the pool (an index names each note and tag many times).
    static ResourceIndexEntry fromJson(const json::Object& json, StringPool& pool);
    friend bool operator==(const ResourceIndexEntry&, const ResourceIndexEntry&) = default;
};

// A link from the note "note_id" to "target_note_id".
struct BacklinkIndexEntry {
    QString noteId;
    qint64 updatedAt = 0;
    QString targetNoteId;
    std::optional<QString> targetBlockId;
    // The key of its declared reference, or "canvas_" / "canvas_edge_" and a card's or edge's id.
    QString refId;
    std::optional<QString> context;

    json::Object toJson() const;
    static BacklinkIndexEntry fromJson(const json::Object& json);
    // The same, its ids from the pool (an index names each note and tag many times).
    static BacklinkIndexEntry fromJson(const json::Object& json, StringPool& pool);
    friend bool operator==(const BacklinkIndexEntry&, const BacklinkIndexEntry&) = default;
};

}  // namespace skerrow
