#pragma once

// The blocks the Markdown reader yields, kept packed: each block's JSON tree in a compact
// byte form (tags, lengths as varints, the common keys and words as one byte each,
// numbers bit for bit), a few dozen bytes for a one-line paragraph where a Boost.JSON
// object costs some 260. A block is unpacked into an object only when a caller asks for
// it, exactly as it was packed: the same members in the same order, the same kinds of
// numbers, the same values (infinities and NaN included).

#include "utils/json.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace skerrow::markdown {

class PackedBlocks {
public:
    void push_back(const json::Object& block);

    std::size_t size() const { return offsets_.size(); }
    bool empty() const { return offsets_.empty(); }
    // The block at i as an object made in the given storage.
    json::Object at(std::size_t i, const boost::json::storage_ptr& storage = {}) const;
    json::Object operator[](std::size_t i) const { return at(i); }
    json::Object front() const { return at(0); }
    json::Object back() const { return at(size() - 1); }
    // Every block as an object, for callers that work on Boost.JSON; the objects share one
    // arena, freed when the last of them goes.
    std::vector<json::Object> objects() const;

    // Walks the blocks, unpacking each as it is reached into an arena shared by the next
    // few dozen: an arena goes when the last object made in it (or a copy) goes.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = json::Object;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = json::Object;

        const_iterator(const PackedBlocks* blocks, std::size_t i) : blocks_(blocks), i_(i) {}
        json::Object operator*() const;
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return i_ == other.i_; }

    private:
        const PackedBlocks* blocks_;
        std::size_t i_;
        mutable boost::json::storage_ptr arena_;
        mutable std::size_t served_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // Bytes held for the blocks (their packed form and the index).
    std::size_t packedBytes() const;

private:
    json::Object unpackAt(std::size_t i, boost::json::value_stack& st, const boost::json::storage_ptr& storage) const;

    struct Offset {
        std::uint32_t chunk;
        std::uint32_t at;
    };
    // Blocks are packed straight into chunks of about 1 MB: no large buffer is copied while
    // the blocks come in (only a chunk that a large block outgrows).
    std::vector<std::string> chunks_;
    std::vector<Offset> offsets_;
};

}  // namespace skerrow::markdown
