#pragma once

// How the search index holds its note texts: deflated one note at a time, against a dictionary
// of pieces of the index's own texts. A note is a few kilobytes at most, too short for deflate
// to find much to repeat inside it; the words it shares with the other notes are found in the
// dictionary instead (about 30 % smaller than each text deflated alone, and a little faster to
// read, as one inflater per thread serves every note).
// The dictionary lives only in memory, with the entries packed against it.

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <mutex>
#include <vector>

namespace skerrow {

class SearchPostings;

class SearchTextDictionary {
public:
    static constexpr qsizetype kMaxBytes = 8 * 1024;
    static constexpr qsizetype kPieceBytes = 256;

    // Up to kMaxBytes made of the first kPieceBytes of texts spread evenly over the list; none
    // when the texts give too little to be worth it.
    static std::shared_ptr<const SearchTextDictionary> sample(const std::vector<QByteArrayView>& texts);

    const QByteArray& bytes() const { return bytes_; }

    // A copy of the bytes in one of the dictionary's own blocks, as a view that stays valid while
    // the dictionary lives (each entry packed against it holds it). A whole index's texts packed
    // one allocation each were spread over the loading thread's heap among its freed parse:
    // 67 MB resident for 48 MB in use at 100,000 notes. Safe from any thread.
    QByteArray keep(QByteArrayView bytes) const;
    // The bytes kept so far, and the blocks' total size.
    qsizetype keptBytes() const;
    qsizetype blockBytes() const;

    // Which of the entries packed together against it hold which runs of text (by their
    // places), or none. Set once, by what packed them, before the index is shared.
    const std::shared_ptr<const SearchPostings>& postings() const { return postings_; }
    void setPostings(std::shared_ptr<const SearchPostings> postings) const { postings_ = std::move(postings); }

private:
    explicit SearchTextDictionary(QByteArray bytes) : bytes_(std::move(bytes)) {}
    QByteArray bytes_;
    struct Block {
        std::unique_ptr<char[]> data;
        qsizetype size = 0;
    };
    mutable std::mutex blocksMutex_;
    mutable std::vector<Block> blocks_;
    mutable qsizetype blockUsed_ = 0;  // of the last block
    mutable qsizetype kept_ = 0;
    mutable std::shared_ptr<const SearchPostings> postings_;
};

// Deflates many texts against one dictionary (or none), reusing its compressor's state; one per
// thread at a time.
class SearchTextPacker {
public:
    // Whether what it packs is copied into the dictionary's blocks (for packing a whole index;
    // a note changed later packs alone, so the blocks hold no text that was replaced).
    enum class Keep : quint8 { alone, inDictionary };

    explicit SearchTextPacker(std::shared_ptr<const SearchTextDictionary> dictionary = {}, Keep keep = Keep::alone);
    ~SearchTextPacker();
    SearchTextPacker(const SearchTextPacker&) = delete;
    SearchTextPacker& operator=(const SearchTextPacker&) = delete;

    const std::shared_ptr<const SearchTextDictionary>& dictionary() const { return dictionary_; }
    // The bytes' length as a varint, then their raw deflate stream; empty when that is not smaller.
    QByteArray pack(QByteArrayView bytes);
    // What pack gave, as it is to be held: in the dictionary's blocks when the packer keeps there.
    QByteArray hold(QByteArray packed) const {
        return keep_ == Keep::inDictionary && dictionary_ && !packed.isEmpty() ? dictionary_->keep(packed) : packed;
    }

private:
    struct Stream;
    std::shared_ptr<const SearchTextDictionary> dictionary_;
    Keep keep_ = Keep::alone;
    std::unique_ptr<Stream> stream_;
};

namespace searchpack {

// The first `limit` bytes (all of them when negative) of what pack gave for this dictionary;
// empty for bytes that are no such stream.
QByteArray unpack(QByteArrayView packed, const SearchTextDictionary* dictionary, qsizetype limit = -1);

// What pack gave (or, when not packed, the bytes themselves), read from the start as far as is
// asked, so a search inflates a text no further than its hit. It uses the thread's inflater:
// one reader at a time on a thread.
class PackedReader {
public:
    // The first `limit` bytes (all of them when negative) are readable.
    PackedReader(QByteArrayView held, bool packed, const SearchTextDictionary* dictionary, qsizetype limit = -1);
    // Reads on until at least n bytes are read, or all there are; false for a damaged stream.
    bool readTo(qsizetype n);
    const QByteArray& bytes() const { return out_; }
    // Whether every readable byte is read.
    bool whole() const { return out_.size() >= total_; }
    qsizetype total() const { return total_; }

private:
    QByteArrayView in_;
    bool packed_ = false;
    bool failed_ = false;
    QByteArray out_;
    qsizetype total_ = 0;
};

}  // namespace searchpack

}  // namespace skerrow
