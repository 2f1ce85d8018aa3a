#include "markdown/packed_blocks.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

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

const std::unordered_map<std::string_view, std::uint64_t>& wordIndex() {
    static const auto index = [] {
        std::unordered_map<std::string_view, std::uint64_t> m;
        for (std::uint64_t i = 0; i < kWordCount; ++i) m.emplace(kWords[i], i);
        return m;
    }();
    return index;
}

void putVarint(std::string& out, std::uint64_t v) {
    while (v >= 0x80) {
        out.push_back(char(v | 0x80));
        v >>= 7;
    }
    out.push_back(char(v));
}

void putText(std::string& out, std::string_view text) {
    const auto& index = wordIndex();
    if (const auto it = index.find(text); it != index.end()) {
        putVarint(out, it->second);
        return;
    }
    putVarint(out, kWordCount + text.size());
    out.append(text);
}

void pack(std::string& out, const json::Value& v);

void packObject(std::string& out, const json::Object& o) {
    out.push_back(char(kObject));
    putVarint(out, o.size());
    for (const auto& m : o) {
        putText(out, std::string_view(m.key().data(), m.key().size()));
        pack(out, m.value());
    }
}

void pack(std::string& out, const json::Value& v) {
    switch (v.kind()) {
    case boost::json::kind::null: out.push_back(char(kNull)); break;
    case boost::json::kind::bool_: out.push_back(char(v.get_bool() ? kTrue : kFalse)); break;
    case boost::json::kind::int64: {
        out.push_back(char(kInt));
        const std::int64_t i = v.get_int64();
        putVarint(out, (std::uint64_t(i) << 1) ^ std::uint64_t(i >> 63));
        break;
    }
    case boost::json::kind::uint64:
        out.push_back(char(kUint));
        putVarint(out, v.get_uint64());
        break;
    case boost::json::kind::double_: {
        out.push_back(char(kDouble));
        const double d = v.get_double();
        char bytes[sizeof d];
        std::memcpy(bytes, &d, sizeof d);
        out.append(bytes, sizeof d);
        break;
    }
    case boost::json::kind::string: {
        const json::String& s = v.get_string();
        out.push_back(char(kString));
        putText(out, std::string_view(s.data(), s.size()));
        break;
    }
    case boost::json::kind::array:
        out.push_back(char(kArray));
        putVarint(out, v.get_array().size());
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

json::Value unpack(const char*& p, const boost::json::storage_ptr& storage) {
    switch (static_cast<unsigned char>(*p++)) {
    case kFalse: return json::Value(false, storage);
    case kTrue: return json::Value(true, storage);
    case kInt: {
        const std::uint64_t z = takeVarint(p);
        return json::Value(std::int64_t((z >> 1) ^ (~(z & 1) + 1)), storage);
    }
    case kUint: return json::Value(takeVarint(p), storage);
    case kDouble: {
        double d = 0;
        std::memcpy(&d, p, sizeof d);
        p += sizeof d;
        return json::Value(d, storage);
    }
    case kString: {
        const std::string_view text = takeText(p);
        return json::String(boost::json::string_view(text.data(), text.size()), storage);
    }
    case kArray: {
        json::Array a(storage);
        const std::uint64_t n = takeVarint(p);
        a.reserve(std::size_t(n));
        for (std::uint64_t k = 0; k < n; ++k) a.push_back(unpack(p, storage));
        return a;
    }
    case kObject: {
        json::Object o(storage);
        const std::uint64_t n = takeVarint(p);
        o.reserve(std::size_t(n));
        for (std::uint64_t k = 0; k < n; ++k) {
            const std::string_view key = takeText(p);
            o.emplace(boost::json::string_view(key.data(), key.size()), unpack(p, storage));
        }
        return o;
    }
    default: return json::Value(nullptr, storage);
    }
}

constexpr std::size_t kChunkBytes = std::size_t(1) << 20;
// A scratch buffer grown by a large block is not kept for the small ones after it.
constexpr std::size_t kScratchKept = std::size_t(64) << 10;

}  // namespace

void PackedBlocks::push_back(const json::Object& block) {
    scratch_.clear();
    packObject(scratch_, block);
    const std::size_t n = scratch_.size();
    if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < n) {
        chunks_.emplace_back();
        chunks_.back().reserve(std::max(kChunkBytes, n));
    }
    std::string& chunk = chunks_.back();
    offsets_.push_back({std::uint32_t(chunks_.size() - 1), std::uint32_t(chunk.size())});
    chunk.append(scratch_);
    if (scratch_.capacity() > kScratchKept) std::string().swap(scratch_);
}

json::Object PackedBlocks::at(std::size_t i, const boost::json::storage_ptr& storage) const {
    const Offset o = offsets_[i];
    const char* p = chunks_[o.chunk].data() + o.at;
    json::Value v = unpack(p, storage);
    return std::move(v.get_object());
}

std::vector<json::Object> PackedBlocks::objects() const {
    std::vector<json::Object> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) out.push_back(at(i));
    return out;
}

std::size_t PackedBlocks::packedBytes() const {
    std::size_t bytes = offsets_.capacity() * sizeof(Offset);
    for (const std::string& c : chunks_) bytes += c.capacity();
    return bytes;
}

}  // namespace skerrow::markdown
