#include "core/derived/search_postings.h"

#include <QByteArray>

#include <algorithm>
#include <bit>
#include <cstring>

namespace skerrow {

namespace {

// Bytes past the last list, so a reader may load eight bytes at any place in it.
constexpr std::size_t kTail = 8;
// In a list's width byte: the list holds the places of the notes without the run (kept for a run
// in more than half the notes, where those are the fewer).
constexpr std::uint8_t kComplement = 0x80;

// Calls f with the run at each byte of the text (a run met again in the same text too).
template <typename F>
void forEachRun(const QByteArray& text, F f) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.constData());
    const qsizetype n = text.size();
    if (n == 0) return;
    std::uint32_t key = std::uint32_t(p[0]) << 8 | (n > 1 ? p[1] : 0);
    for (qsizetype i = 0; i < n; ++i) {
        key = (key << 8 | (i + 2 < n ? p[i + 2] : 0)) & 0xFFFFFF;
        f(key);
    }
}

// The Rice width for a list of df places among count: about the logarithm of the mean gap.
int widthFor(std::uint32_t df, std::uint32_t count) {
    const std::uint64_t m = std::uint64_t(count) * 69 / (100 * std::uint64_t(std::max<std::uint32_t>(df, 1)));
    return m ? std::min(int(std::bit_width(m)) - 1, 24) : 0;
}

// Open addressing from a run to a number (its note count, later its index) and the last note
// that met it, so a run met again in one text counts once without sorting the text's runs.
class RunTable {
public:
    struct Slot {
        std::uint32_t key = 0;  // the run plus one; 0 for none
        std::uint32_t value = 0;
        std::uint32_t stamp = 0;
    };
    Slot& operator[](std::uint32_t key) {
        if ((used_ + 1) * 2 > slots_.size()) grow();
        Slot& s = slotOf(key);
        if (s.key == 0) {
            s.key = key + 1;
            ++used_;
        }
        return s;
    }
    Slot& at(std::uint32_t key) { return slotOf(key); }
    template <typename F>
    void forEach(F f) const {
        for (const Slot& s : slots_)
            if (s.key) f(s.key - 1, s);
    }
    std::size_t size() const { return used_; }

private:
    Slot& slotOf(std::uint32_t key) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = (std::uint64_t(key) * 0x9E3779B97F4A7C15ull) >> 40 & mask;
        while (slots_[i].key != 0 && slots_[i].key != key + 1) i = (i + 1) & mask;
        return slots_[i];
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(1024, old.size() * 2), Slot{});
        for (const Slot& s : old)
            if (s.key) slotOf(s.key - 1) = s;
    }
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

void putVarint(std::uint8_t*& p, std::uint32_t v) {
    while (v >= 0x80) {
        *p++ = std::uint8_t((v & 0x7F) | 0x80);
        v >>= 7;
    }
    *p++ = std::uint8_t(v);
}

std::uint32_t getVarint(const std::uint8_t*& p) {
    std::uint32_t v = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        const std::uint8_t b = *p++;
        v |= std::uint32_t(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
    }
    return v;
}

// Bits written into zeroed bytes, lowest first.
void putBits(std::uint8_t* base, std::uint64_t& pos, std::uint32_t value, int n) {
    std::uint64_t w;
    std::memcpy(&w, base + (pos >> 3), 8);
    w |= std::uint64_t(value) << (pos & 7);
    std::memcpy(base + (pos >> 3), &w, 8);
    pos += std::uint64_t(n);
}

struct BitReader {
    const std::uint8_t* base;
    std::uint64_t pos = 0;
    std::uint64_t peek(int& valid) const {
        std::uint64_t w;
        std::memcpy(&w, base + (pos >> 3), 8);
        valid = 64 - int(pos & 7);
        return w >> (pos & 7);
    }
    std::uint32_t unary() {
        std::uint32_t q = 0;
        for (;;) {
            int valid = 0;
            const std::uint64_t w = peek(valid);
            const int ones = std::countr_one(w);
            if (ones < valid) {
                pos += std::uint64_t(ones) + 1;
                return q + std::uint32_t(ones);
            }
            q += std::uint32_t(valid);
            pos += std::uint64_t(valid);
        }
    }
    std::uint32_t bits(int n) {
        if (n == 0) return 0;
        int valid = 0;
        const std::uint64_t w = peek(valid);
        pos += std::uint64_t(n);
        return std::uint32_t(w & ((std::uint64_t(1) << n) - 1));
    }
};

}  // namespace

std::shared_ptr<const SearchPostings> SearchPostings::build(std::uint32_t count,
                                                            const std::function<QByteArray(std::uint32_t)>& textOf) {
    std::shared_ptr<SearchPostings> out(new SearchPostings());
    out->count_ = count;
    // First the notes of each run are counted, then each list is given room for its bound and
    // written in order of the places, and the lists are moved together.
    RunTable table;
    for (std::uint32_t i = 0; i < count; ++i)
        forEachRun(textOf(i), [&](std::uint32_t key) {
            RunTable::Slot& s = table[key];
            if (s.stamp == i + 1) return;
            s.stamp = i + 1;
            ++s.value;
        });
    std::vector<std::pair<std::uint32_t, std::uint32_t>> counted;
    counted.reserve(table.size());
    table.forEach([&](std::uint32_t key, const RunTable::Slot& s) { counted.emplace_back(key, s.value); });
    std::sort(counted.begin(), counted.end());
    const std::size_t lists = counted.size();
    out->keys_.resize(lists);
    std::vector<std::uint64_t> roomAt(lists + 1, 0);  // bytes
    std::vector<std::uint8_t> width(lists);
    std::vector<bool> isDense(lists, false);
    auto denseList = [&](std::uint32_t i) { return bool(isDense[i]); };
    std::vector<std::uint32_t> dense;  // the lists of the notes without their run
    for (std::size_t i = 0; i < lists; ++i) {
        const auto [key, df] = counted[i];
        out->keys_[i] = key;
        table.at(key).value = std::uint32_t(i);
        const bool complement = df > count / 2;
        const std::uint32_t listed = complement ? count - df : df;
        if (complement) {
            dense.push_back(std::uint32_t(i));
            isDense[i] = true;
        }
        width[i] = std::uint8_t(widthFor(listed, count));
        const std::uint64_t bits = std::uint64_t(listed) * (width[i] + 1u) + (count >> width[i]);
        roomAt[i + 1] = roomAt[i] + 6 + (bits + 7) / 8;
    }
    std::vector<std::uint8_t> data(std::size_t(roomAt[lists] + kTail), std::uint8_t(0));
    std::vector<std::uint64_t> bitAt(lists);  // where each list's next gap goes
    std::vector<std::uint32_t> last(lists, 0);  // its last place plus one
    for (std::size_t i = 0; i < lists; ++i) {
        std::uint8_t* p = data.data() + roomAt[i];
        putVarint(p, counted[i].second);
        *p++ = std::uint8_t(width[i] | (counted[i].second > count / 2 ? kComplement : 0));
        bitAt[i] = std::uint64_t(p - data.data()) * 8;
    }
    // The stamp each dense list's run had when a note last met it.
    std::vector<const std::uint32_t*> denseStamp;
    for (std::uint32_t i : dense) denseStamp.push_back(&table.at(out->keys_[i]).stamp);
    counted = {};
    auto put = [&](std::uint32_t i, std::uint32_t place) {
        const std::uint32_t gap = place + 1 - last[i] - 1;
        last[i] = place + 1;
        const int k = width[i];
        std::uint32_t q = gap >> k;
        for (; q >= 32; q -= 32) putBits(data.data(), bitAt[i], 0xFFFFFFFFu, 32);
        putBits(data.data(), bitAt[i], (std::uint32_t(1) << q) - 1, int(q) + 1);
        if (k) putBits(data.data(), bitAt[i], gap & ((std::uint32_t(1) << k) - 1), k);
    };
    for (std::uint32_t place = 0; place < count; ++place) {
        // Stamps past those of the counting, which ended at count.
        const std::uint32_t stamp = count + 1 + place;
        forEachRun(textOf(place), [&](std::uint32_t key) {
            RunTable::Slot& s = table.at(key);
            if (s.stamp == stamp) return;
            s.stamp = stamp;
            if (!denseList(s.value)) put(s.value, place);
        });
        for (std::size_t d = 0; d < dense.size(); ++d)
            if (*denseStamp[d] != stamp) put(dense[d], place);
    }
    // Each list moves down to where the one before it ended (never past its own start).
    out->offsets_.resize(lists + 1);
    std::size_t at = 0;
    for (std::size_t i = 0; i < lists; ++i) {
        const std::size_t size = std::size_t((bitAt[i] + 7) / 8 - roomAt[i]);
        std::memmove(data.data() + at, data.data() + roomAt[i], size);
        out->offsets_[i] = std::uint32_t(at);
        at += size;
    }
    out->offsets_[lists] = std::uint32_t(at);
    std::fill(data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(std::min(data.size(), at + kTail)), 0);
    data.resize(at + kTail);
    out->data_ = std::vector<std::uint8_t>(data.begin(), data.end());
    return out;
}

std::size_t SearchPostings::heldBytes() const {
    return data_.size() + keys_.size() * sizeof(std::uint32_t) + offsets_.size() * sizeof(std::uint32_t);
}

std::ptrdiff_t SearchPostings::indexOf(std::uint32_t key) const {
    const auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
    return it != keys_.end() && *it == key ? it - keys_.begin() : -1;
}

void SearchPostings::addPlaces(std::size_t i, std::vector<std::uint64_t>& bits) const {
    const std::uint8_t* p = data_.data() + offsets_[i];
    const std::uint32_t df = getVarint(p);
    const bool complement = *p & kComplement;
    const int k = *p++ & ~kComplement;
    BitReader r{p};
    std::vector<std::uint64_t> without;
    std::vector<std::uint64_t>& into = complement ? without : bits;
    if (complement) without.assign(bits.size(), 0);
    const std::uint32_t listed = complement ? count_ - std::min(df, count_) : df;
    std::uint32_t next = 0;  // the last place plus one
    for (std::uint32_t n = 0; n < listed; ++n) {
        const std::uint32_t gap = r.unary() << k | r.bits(k);
        const std::uint32_t place = next + gap;
        next = place + 1;
        if (place >= count_) break;  // damaged: never past the notes
        into[place >> 6] |= std::uint64_t(1) << (place & 63);
    }
    if (!complement) return;
    // Every note but those listed, none past the last.
    for (std::size_t w = 0; w < bits.size(); ++w) {
        const std::size_t from = w * 64;
        const std::uint64_t inRange = count_ - from >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << (count_ - from)) - 1;
        bits[w] |= ~without[w] & inRange;
    }
}

SearchPostings::Found SearchPostings::find(QByteArrayView q) const {
    Found found;
    const std::size_t words = (std::size_t(count_) + 63) / 64;
    found.bits.assign(words, 0);
    const auto* b = reinterpret_cast<const std::uint8_t*>(q.data());
    const qsizetype n = q.size();
    // A zero byte in the query could meet the padding: its notes are confirmed in their texts.
    found.exact = n <= 3 && !q.contains('\0');
    if (n == 0) return found;
    if (n < 3) {
        // Every run that starts with the query's bytes.
        const std::uint32_t from = n == 1 ? std::uint32_t(b[0]) << 16 : std::uint32_t(b[0]) << 16 | std::uint32_t(b[1]) << 8;
        const std::uint32_t to = from + (n == 1 ? 0x10000u : 0x100u);
        auto it = std::lower_bound(keys_.begin(), keys_.end(), from);
        for (; it != keys_.end() && *it < to; ++it) addPlaces(std::size_t(it - keys_.begin()), found.bits);
        return found;
    }
    // The query's runs, rarest first; a few of them sort out nearly all the notes, and the
    // texts of those found confirm the query whole.
    std::vector<std::pair<std::uint32_t, std::size_t>> lists;  // note count, index
    for (qsizetype i = 0; i + 3 <= n; ++i) {
        const std::uint32_t key = std::uint32_t(b[i]) << 16 | std::uint32_t(b[i + 1]) << 8 | b[i + 2];
        const std::ptrdiff_t at = indexOf(key);
        if (at < 0) return found;  // a run no note holds
        const std::uint8_t* p = data_.data() + offsets_[std::size_t(at)];
        lists.emplace_back(getVarint(p), std::size_t(at));
    }
    std::sort(lists.begin(), lists.end());
    lists.erase(std::unique(lists.begin(), lists.end()), lists.end());
    constexpr std::size_t kListsUsed = 4;
    addPlaces(lists.front().second, found.bits);
    std::vector<std::uint64_t> more;
    for (std::size_t j = 1; j < std::min(lists.size(), kListsUsed); ++j) {
        more.assign(words, 0);
        addPlaces(lists[j].second, more);
        for (std::size_t w = 0; w < words; ++w) found.bits[w] &= more[w];
    }
    return found;
}

}  // namespace skerrow
