#pragma once

// The entries of the derived index. Each records the note it was derived from
// ("note_id") and that note's update time ("updated_at", ms since the epoch).
// toJson writes the keys in their fixed order and leaves out absent optional
// values; fromJson takes defaults for absent or null keys and refuses a value
// of another type (TypeError).

#include "utils/boxed_optional.h"
#include "utils/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace skerrow {

class StringPool;

// One note's searchable text. The folded copies (see search_folding.h) are made
// once here, so a search never lower-cases notes; they have the length of the
// texts they come from. The texts are held as UTF-8, half the size of UTF-16 for
// most writing (an index holds every note's text), and a text of more than a few
// dozen bytes deflated (about a third of its size again: at 100,000 notes the words
// were 170 MB of a 400 MB heap); a search inflates each text as it looks. A folded
// text that folding left unchanged shares the text's bytes.
class SearchIndexEntry {
public:
    SearchIndexEntry() = default;
    SearchIndexEntry(QString noteId, qint64 updatedAt, QString title, QString plainText, QStringList headings = {});

    const QString& noteId() const { return noteId_; }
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
    QByteArray plainTextUtf8() const { return held().first(textBytes_); }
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

    json::Object toJson() const;
    static SearchIndexEntry fromJson(const json::Object& json);
    // The same; the note id and title come from the pool, and a heading equal to the title is its string.
    static SearchIndexEntry fromJson(const json::Object& json, StringPool& pool);

    friend bool operator==(const SearchIndexEntry& a, const SearchIndexEntry& b) {
        return a.noteId_ == b.noteId_ && a.updatedAt_ == b.updatedAt_ && a.title_ == b.title_ &&
               a.textBytes_ == b.textBytes_ && a.held() == b.held();
    }

private:
    // How the title and the text fold. Most change only in A to Z (or not at all): they are
    // searched as they are, ignoring ASCII case, and no folded copy is kept.
    enum class Folding : quint8 { unchanged, asciiOnly, copied };
    static Folding foldingOf(const QString& text, const QString& folded);
    // Deflated when that is smaller (packed set), else the bytes themselves.
    static QByteArray pack(const QByteArray& bytes, bool& packed);
    static QByteArray unpack(const QByteArray& held, bool packed) { return packed ? qUncompress(held) : held; }
    // The text's UTF-8 and the packed headings, inflated.
    QByteArray held() const { return unpack(held_, packed_); }
    // The folded text (or the text, when not copied) as UTF-8, inflated.
    QByteArray foldedUtf8() const;

    QString noteId_;
    qint64 updatedAt_ = 0;
    QString title_;
    // The text's UTF-8 (its first textBytes_ bytes once inflated), then the headings in one
    // block (a list of strings was some 230 bytes a note): each a varint of its UTF-8 length
    // plus one, then its bytes; 0 for the title. Headings mostly repeat the text, so they cost
    // little deflated with it.
    QByteArray held_;
    quint32 textBytes_ = 0;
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
};

struct TagIndexEntry {
    QString noteId;
    qint64 updatedAt = 0;
    QString tagId;
    bool isStatic = true;  // a static assignment, or a confirmed one
    std::optional<double> confidence;

    json::Object toJson() const;
    static TagIndexEntry fromJson(const json::Object& json);
    // The same, its ids from the pool (an index names each note and tag many times).
    static TagIndexEntry fromJson(const json::Object& json, StringPool& pool);
    friend bool operator==(const TagIndexEntry&, const TagIndexEntry&) = default;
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
