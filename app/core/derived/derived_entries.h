#pragma once

// The entries of the derived index. Each records the note it was derived from
// ("note_id") and that note's update time ("updated_at", ms since the epoch).
// toJson writes the keys in their fixed order and leaves out absent optional
// values; fromJson takes defaults for absent or null keys and refuses a value
// of another type (TypeError).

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
// most writing (an index holds every note's text); a folded text that folding left
// unchanged shares the text's bytes.
class SearchIndexEntry {
public:
    SearchIndexEntry() = default;
    SearchIndexEntry(QString noteId, qint64 updatedAt, QString title, QString plainText, QStringList headings = {});

    const QString& noteId() const { return noteId_; }
    qint64 updatedAt() const { return updatedAt_; }
    const QString& title() const { return title_; }
    QString plainText() const { return QString::fromUtf8(plainText_); }
    // Heading texts in document order; empty when the note has none.
    QStringList headings() const;
    QString foldedTitle() const;
    // Whether the folded title holds the folded query, and whether it is the query.
    bool titleHolds(QStringView foldedQuery) const;
    bool titleIs(QStringView foldedQuery) const;
    // The text as UTF-8, as held.
    const QByteArray& plainTextUtf8() const { return plainText_; }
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
               a.plainText_ == b.plainText_ && a.headings_ == b.headings_;
    }

private:
    QString noteId_;
    qint64 updatedAt_ = 0;
    QString title_;
    QByteArray plainText_;
    // One block for all headings, few of them read (a list of strings was some 230 bytes a
    // note): each is a varint of its UTF-8 length plus one, then its bytes; 0 for the title.
    QByteArray headings_;
    // How the title and the text fold. Most change only in A to Z (or not at all): they are
    // searched as they are, ignoring ASCII case, and no folded copy is kept.
    enum class Folding : quint8 { unchanged, asciiOnly, copied };
    static Folding foldingOf(const QString& text, const QString& folded);
    Folding titleFolding_ = Folding::unchanged;
    QString foldedTitle_;  // copied only
    Folding folding_ = Folding::unchanged;
    QByteArray foldedText_;  // copied only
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
