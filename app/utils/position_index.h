#pragma once

// The positions of a sequence's elements by a key each holds (an id), for sequences of many
// elements looked up by key: an open-addressed table of 32-bit positions, probed by the key's
// hash, that reads the keys from the sequence itself. It takes 8 to 16 bytes an element, where a
// QHash of copied keys to positions took about 50. The sequence must not change under it: build
// it again after a change.

#include <QHashFunctions>
#include <QtGlobal>
#include <cstdint>
#include <vector>

namespace skerrow {

class PositionIndex {
public:
    void clear() { slots_ = {}; }
    bool empty() const { return slots_.empty(); }

    enum class Ties { first, last };
    // keyAt(i) gives a pointer to the key of position i, or null to leave the position out. Of
    // positions with equal keys the first is found (as a walk from the front finds it), or the last.
    template <class KeyAt>
    void build(qsizetype count, KeyAt keyAt, Ties ties = Ties::first) {
        slots_ = {};
        qsizetype keys = 0;
        for (qsizetype i = 0; i < count; ++i)
            if (keyAt(i)) ++keys;
        if (!keys) return;
        std::size_t size = 16;
        while (size < std::size_t(2 * keys)) size <<= 1;
        slots_.assign(size, kFree);
        const std::size_t mask = size - 1;
        for (qsizetype i = 0; i < count; ++i) {
            const auto* key = keyAt(i);
            if (!key) continue;
            std::size_t s = qHash(*key) & mask;
            while (slots_[s] != kFree && !(*keyAt(slots_[s]) == *key)) s = (s + 1) & mask;
            if (slots_[s] == kFree || ties == Ties::last) slots_[s] = std::int32_t(i);
        }
    }

    // The position of the key, -1 when none; keyAt as given to build.
    template <class Key, class KeyAt>
    qsizetype find(const Key& key, KeyAt keyAt) const {
        if (slots_.empty()) return -1;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t s = qHash(key) & mask; slots_[s] != kFree; s = (s + 1) & mask)
            if (*keyAt(slots_[s]) == key) return slots_[s];
        return -1;
    }

private:
    static constexpr std::int32_t kFree = -1;
    std::vector<std::int32_t> slots_;
};

}  // namespace skerrow
