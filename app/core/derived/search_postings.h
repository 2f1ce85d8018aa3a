#pragma once

// Which notes of the search index hold each run of three bytes of their folded text's UTF-8, so
// a search finds its hits without inflating every text. A note's runs are taken at every byte
// (the last two padded with zero bytes), so a query of one to three bytes is answered exactly
// (a CJK character is three bytes: one run) and a longer one gives the notes holding all its
// runs, to be confirmed in their texts. Each run's notes are kept as gaps between their places,
// Rice-coded at the width their density asks for (a run in every note costs a bit or two a note,
// a rare one a few bytes), in one block for the whole index.

#include <QByteArrayView>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace skerrow {

class SearchPostings {
public:
    // The notes' places run from 0 to count - 1; textOf(i) gives the folded text of the note at
    // place i as UTF-8 (with A to Z as a to z) and is asked twice for each.
    static std::shared_ptr<const SearchPostings> build(std::uint32_t count,
                                                       const std::function<QByteArray(std::uint32_t)>& textOf);

    // The notes that may hold the folded query: a bit per place.
    struct Found {
        std::vector<std::uint64_t> bits;
        bool exact = false;  // each note found holds the query (nothing to confirm)
        bool holds(std::uint32_t place) const {
            return (place >> 6) < bits.size() && (bits[place >> 6] >> (place & 63) & 1);
        }
    };
    Found find(QByteArrayView foldedQuery) const;

    std::uint32_t count() const { return count_; }
    // Runs listed and the bytes held for them: what the index's memory is told by.
    std::size_t runs() const { return keys_.size(); }
    std::size_t heldBytes() const;

private:
    SearchPostings() = default;
    // ORs (or, when into is empty, sets) the places of the run at index i into bits.
    void addPlaces(std::size_t i, std::vector<std::uint64_t>& bits) const;
    // The index of the run in keys_, or -1.
    std::ptrdiff_t indexOf(std::uint32_t key) const;

    std::uint32_t count_ = 0;
    std::vector<std::uint32_t> keys_;     // the runs, ascending, as b0 << 16 | b1 << 8 | b2
    std::vector<std::uint32_t> offsets_;  // where each run's list starts in data_; one more at the end
    std::vector<std::uint8_t> data_;      // per run: its note count (varint), the width, the gaps
};

}  // namespace skerrow
