#include "markdown/packed_blocks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace skerrow::markdown {

namespace {

enum Tag : unsigned char { kNull, kFalse, kTrue, kInt, kUint, kDouble, kString, kArray, kObject };

// Keys and words that most blocks carry: each is packed as its index.
constexpr std::string_view kWords[] = {
    "id", "type", "content", "attrs", "text", "spans", "kind", "start", "end", "data",
    "level", "indent", "checked", "list_type", "number", "start_number", "language", "url", "alt", "title",
    "align", "width", "resource_id", "for_node_id", "rows", "cols", "cells", "body", "expanded", "target",
    "mime", "dueDateMs", "reminderMinutesBefore", "ref_id", "ref_mode", "target_note_id", "target_block_id",
    "ref_preview", "target_title", "latex", "color", "scale",
    "paragraph", "heading", "blockquote", "list_item", "todo_item", "code_block", "asset", "math_block",
    "diagram", "ref_block", "image_caption", "hr", "embed", "image", "table", "collapsible",
    "ordered", "unordered", "left", "center", "right", "reference", "snippet", "mermaid",
    "bold", "italic", "underline", "strike", "superscript", "subscript", "code", "math_inline",
    "math_inline_new", "link", "wiki", "highlight", "text_color", "font_size",
};
constexpr std::uint64_t kWordCount = std::size(kWords);

// The words by a hash of their length and end characters, open addressed: a lookup costs a
// few instructions and at most a compare or two (a std::unordered_map hashed every byte).
class WordIndex {
public:
    WordIndex() {
        slots_.fill(0);
        for (std::uint64_t i = 0; i < kWordCount; ++i) {
            std::size_t at = slot(kWords[i]);
            while (slots_[at]) at = (at + 1) % slots_.size();
            slots_[at] = std::uint8_t(i + 1);
        }
    }
    // The word's index, or kWordCount when the text is none of them.
    std::uint64_t find(std::string_view text) const {
        if (text.empty() || text.size() > kLongestWord) return kWordCount;
        for (std::size_t at = slot(text); slots_[at]; at = (at + 1) % slots_.size())
            if (kWords[slots_[at] - 1] == text) return slots_[at] - 1u;
        return kWordCount;
    }

private:
    static constexpr std::size_t kLongestWord = 24;
    static std::size_t slot(std::string_view t) {
        return (t.size() * 131 + std::size_t(static_cast<unsigned char>(t.front())) * 31 +
                std::size_t(static_cast<unsigned char>(t.back()))) %
               kSlots;
    }
    static constexpr std::size_t kSlots = 509;
    std::array<std::uint8_t, kSlots> slots_;
};
static_assert(kWordCount < 255);

const WordIndex& wordIndex() {
    static const WordIndex index;
    return index;
}

// Bytes gathered in a small buffer and appended to the chunk in runs: a string's append for
// every tag and length byte cost more than the packing itself.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer() { flush(); }

    void tag(Tag t) {
        room(1);
        *at_++ = char(t);
    }
    void varint(std::uint64_t v) {
        room(10);
        while (v >= 0x80) {
            *at_++ = char(v | 0x80);
            v >>= 7;
        }
        *at_++ = char(v);
    }
    void bytes(const char* data, std::size_t n) {
        if (n > sizeof buffer_ / 2) {
            flush();
            out_.append(data, n);
            return;
        }
        room(n);
        std::memcpy(at_, data, n);
        at_ += n;
    }

private:
    void room(std::size_t n) {
        if (std::size_t(buffer_ + sizeof buffer_ - at_) < n) flush();
    }
    void flush() {
        out_.append(buffer_, std::size_t(at_ - buffer_));
        at_ = buffer_;
    }

    std::string& out_;
    char buffer_[1024];
    char* at_ = buffer_;
};

void putText(Writer& out, std::string_view text) {
    if (const std::uint64_t word = wordIndex().find(text); word < kWordCount) {
        out.varint(word);
        return;
    }
    out.varint(kWordCount + text.size());
    out.bytes(text.data(), text.size());
}

void pack(Writer& out, const json::Value& v);

void packObject(Writer& out, const json::Object& o) {
    out.tag(kObject);
    out.varint(o.size());
    for (const auto& m : o) {
        putText(out, std::string_view(m.key().data(), m.key().size()));
        pack(out, m.value());
    }
}

void pack(Writer& out, const json::Value& v) {
    switch (v.kind()) {
    case boost::json::kind::null: out.tag(kNull); break;
    case boost::json::kind::bool_: out.tag(v.get_bool() ? kTrue : kFalse); break;
    case boost::json::kind::int64: {
        out.tag(kInt);
        const std::int64_t i = v.get_int64();
        out.varint((std::uint64_t(i) << 1) ^ std::uint64_t(i >> 63));
        break;
    }
    case boost::json::kind::uint64:
        out.tag(kUint);
        out.varint(v.get_uint64());
        break;
    case boost::json::kind::double_: {
        out.tag(kDouble);
        const double d = v.get_double();
        char bytes[sizeof d];
        std::memcpy(bytes, &d, sizeof d);
        out.bytes(bytes, sizeof d);
        break;
    }
    case boost::json::kind::string: {
        const json::String& s = v.get_string();
        out.tag(kString);
        putText(out, std::string_view(s.data(), s.size()));
        break;
    }
    case boost::json::kind::array:
        out.tag(kArray);
        out.varint(v.get_array().size());
        for (const json::Value& e : v.get_array()) pack(out, e);
        break;
    case boost::json::kind::object: packObject(out, v.get_object()); break;
    }
}

std::uint64_t takeVarint(const char*& p) {
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*p++);
        v |= std::uint64_t(byte & 0x7F) << shift;
        if (byte < 0x80) return v;
    }
}

std::string_view takeText(const char*& p) {
    const std::uint64_t v = takeVarint(p);
    if (v < kWordCount) return kWords[v];
    const std::size_t length = std::size_t(v - kWordCount);
    const std::string_view text(p, length);
    p += length;
    return text;
}

// Values are built as the parser builds them: on a stack, each object and array made whole
// once its members are there.
void unpack(const char*& p, boost::json::value_stack& st) {
    switch (static_cast<unsigned char>(*p++)) {
    case kFalse: st.push_bool(false); break;
    case kTrue: st.push_bool(true); break;
    case kInt: {
        const std::uint64_t z = takeVarint(p);
        st.push_int64(std::int64_t((z >> 1) ^ (~(z & 1) + 1)));
        break;
    }
    case kUint: st.push_uint64(takeVarint(p)); break;
    case kDouble: {
        double d = 0;
        std::memcpy(&d, p, sizeof d);
        p += sizeof d;
        st.push_double(d);
        break;
    }
    case kString: {
        const std::string_view text = takeText(p);
        st.push_string(boost::json::string_view(text.data(), text.size()));
        break;
    }
    case kArray: {
        const std::uint64_t n = takeVarint(p);
        for (std::uint64_t k = 0; k < n; ++k) unpack(p, st);
        st.push_array(std::size_t(n));
        break;
    }
    case kObject: {
        const std::uint64_t n = takeVarint(p);
        for (std::uint64_t k = 0; k < n; ++k) {
            const std::string_view key = takeText(p);
            st.push_key(boost::json::string_view(key.data(), key.size()));
            unpack(p, st);
        }
        st.push_object(std::size_t(n));
        break;
    }
    default: st.push_null(); break;
    }
}

constexpr std::size_t kChunkBytes = std::size_t(1) << 20;
// Room a chunk keeps for one more block; a larger block grows its chunk.
constexpr std::size_t kBlockRoom = std::size_t(4) << 10;

}  // namespace

void PackedBlocks::push_back(const json::Object& block) {
    // Blocks start below kChunkBytes into their chunk, so an offset fits 32 bits; a large
    // block grows the chunk it starts in.
    if (chunks_.empty() || chunks_.back().size() >= kChunkBytes || chunks_.back().capacity() - chunks_.back().size() < kBlockRoom) {
        chunks_.emplace_back();
        chunks_.back().reserve(kChunkBytes);
    }
    std::string& chunk = chunks_.back();
    offsets_.push_back({std::uint32_t(chunks_.size() - 1), std::uint32_t(chunk.size())});
    Writer out(chunk);
    packObject(out, block);
}

json::Object PackedBlocks::unpackAt(std::size_t i, boost::json::value_stack& st, const boost::json::storage_ptr& storage) const {
    const Offset o = offsets_[i];
    const char* p = chunks_[o.chunk].data() + o.at;
    st.reset(storage);
    unpack(p, st);
    return std::move(st.release().get_object());
}

json::Object PackedBlocks::at(std::size_t i, const boost::json::storage_ptr& storage) const {
    unsigned char temp[2048];
    boost::json::value_stack st({}, temp, sizeof temp);
    return unpackAt(i, st, storage);
}

std::vector<json::Object> PackedBlocks::objects() const {
    // One arena for all, shared by the objects: no allocation per key and value, and the
    // arena goes with the last object (or copy of one) that holds it.
    const boost::json::storage_ptr arena = boost::json::make_shared_resource<boost::json::monotonic_resource>();
    unsigned char temp[2048];
    boost::json::value_stack st({}, temp, sizeof temp);
    std::vector<json::Object> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) out.push_back(unpackAt(i, st, arena));
    return out;
}

json::Object PackedBlocks::const_iterator::operator*() const {
    // A few dozen blocks fit the first buffer of their arena: an arena seldom grows, and the
    // buffers freed stay small enough not to make the allocator sort its free lists each time.
    constexpr std::size_t kBlocksPerArena = 64;
    constexpr std::size_t kArenaBytes = std::size_t(32) << 10;
    if (served_++ % kBlocksPerArena == 0) arena_ = boost::json::make_shared_resource<boost::json::monotonic_resource>(kArenaBytes);
    return blocks_->at(i_, arena_);
}

std::size_t PackedBlocks::packedBytes() const {
    std::size_t bytes = offsets_.capacity() * sizeof(Offset);
    for (const std::string& c : chunks_) bytes += c.capacity();
    return bytes;
}

}  // namespace skerrow::markdown
