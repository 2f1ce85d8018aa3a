#pragma once

// Positions into a sequence by a key each element holds, for sequences that grow by appending:
// an open-addressed table of 32-bit positions, each with a 32-bit digest of its key, so that a
// probe reads a key from the sequence only on a matching digest. 8 bytes a slot, at most half
// the slots used (a QHash of copied keys to positions took some 45 bytes a key). The caller
// tells how a position's key compares (`same(pos)`); erasing shifts the rest of the run back.

#include <QHashFunctions>
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <vector>

namespace skerrow {

class DigestTable {
public:
    static quint32 digest(const QString& key) {
        const quint64 h = quint64(qHash(key, size_t(0)));
        return quint32(h ^ (h >> 32));
    }

    void clear() { slots_ = {}, count_ = 0; }
    std::size_t size() const { return count_; }
    // Room for count keys without growing.
    void reserve(std::size_t count) {
        std::size_t size = 16;
        while (size < 2 * count) size <<= 1;
        if (size <= slots_.size()) return;
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(size, Slot{});
        const std::size_t mask = size - 1;
        for (const Slot& o : old) {
            if (o.pos == kFree) continue;
            std::size_t s = o.digest & mask;
            while (slots_[s].pos != kFree) s = (s + 1) & mask;
            slots_[s] = o;
        }
    }
    // The position whose key matches (same(pos) true), or -1.
    template <class Same>
    std::int32_t find(quint32 digest, Same same) const {
        if (slots_.empty()) return -1;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t s = digest & mask; slots_[s].pos != kFree; s = (s + 1) & mask)
            if (slots_[s].digest == digest && same(slots_[s].pos)) return slots_[s].pos;
        return -1;
    }
    // Points the matching key at pos, or adds it.
    template <class Same>
    void assign(quint32 digest, Same same, std::int32_t pos) {
        if (2 * (count_ + 1) > slots_.size()) reserve(count_ + 1 > 8 ? 2 * count_ : 8);
        const std::size_t mask = slots_.size() - 1;
        std::size_t s = digest & mask;
        for (; slots_[s].pos != kFree; s = (s + 1) & mask) {
            if (slots_[s].digest == digest && same(slots_[s].pos)) {
                slots_[s].pos = pos;
                return;
            }
        }
        slots_[s] = {pos, digest};
        ++count_;
    }
    // Removes the key held at pos, when the table holds one there.
    void erase(quint32 digest, std::int32_t pos) {
        if (slots_.empty()) return;
        const std::size_t mask = slots_.size() - 1;
        std::size_t s = digest & mask;
        for (; slots_[s].pos != kFree; s = (s + 1) & mask)
            if (slots_[s].pos == pos && slots_[s].digest == digest) break;
        if (slots_[s].pos == kFree) return;
        // A later slot of the run moves into the hole unless its home lies cyclically within
        // (hole, slot].
        std::size_t hole = s;
        for (std::size_t next = (hole + 1) & mask; slots_[next].pos != kFree; next = (next + 1) & mask) {
            const std::size_t home = slots_[next].digest & mask;
            const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (stays) continue;
            slots_[hole] = slots_[next];
            hole = next;
        }
        slots_[hole] = Slot{};
        --count_;
    }

private:
    static constexpr std::int32_t kFree = -1;
    struct Slot {
        std::int32_t pos = kFree;
        quint32 digest = 0;
    };
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

}  // namespace skerrow
