#include "core/history/canonical_serialization.h"

#include "utils/encoding.h"
#include "utils/json_quote.h"

#include <QByteArrayView>
#include <QCryptographicHash>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace skerrow {

namespace {

// ECMAScript's Number::toString over the shortest digits that read back to the same double,
// with ".0" added to integral values so that 2.0 stays apart from the integer 2.
void writeNumberText(std::string& out, double d) {
    if (d == 0) {
        out += "0.0";  // -0 too, as ECMAScript writes it
        return;
    }
    if (d < 0) {
        out += '-';
        d = -d;
    }
    std::array<char, 64> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), d, std::chars_format::scientific);
    const std::string_view sci(buf.data(), std::size_t(res.ptr - buf.data()));
    const std::size_t ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, ePos))
        if (c != '.') digits += c;
    const int exponent = std::atoi(std::string(sci.substr(ePos + 1)).c_str());
    const int k = int(digits.size());
    const int n = exponent + 1;  // position of the decimal point after the first digit
    if (k <= n && n <= 21) {
        out += digits;
        out.append(std::size_t(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, std::size_t(n));
        out += '.';
        out += digits.substr(std::size_t(n));
    } else if (-6 < n && n <= 0) {
        out += "0.";
        out.append(std::size_t(-n), '0');
        out += digits;
    } else {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += n - 1 >= 0 ? '+' : '-';
        out += std::to_string(std::abs(n - 1));
    }
}

// Where the canonical text goes: whole into a string, or through a hash in slices.
class TextOut {
public:
    void push_back(char c) { text.push_back(c); }
    void append(const char* first, const char* last) { text.append(first, last); }
    void append(const char* s) { text.append(s); }
    void append(const std::string& s) { text.append(s); }
    std::string text;
};

// Hashes the text as it is written, a slice at a time, so that a long note's text is never held
// whole. A slice ends before a character's first byte, so that each slice is UTF-8 exactly when
// the whole text is; `valid` tells whether it was.
class HashOut {
public:
    void push_back(char c) {
        buffer_.push_back(c);
        if (buffer_.size() >= kSlice) spill(false);
    }
    void append(const char* first, const char* last) {
        while (first != last) {
            const std::size_t room = buffer_.size() < kSlice ? kSlice - buffer_.size() : 1;
            const std::size_t n = std::min(std::size_t(last - first), room);
            buffer_.append(first, n);
            first += n;
            if (buffer_.size() >= kSlice) spill(false);
        }
    }
    void append(const char* s) { append(s, s + std::strlen(s)); }
    void append(const std::string& s) { append(s.data(), s.data() + s.size()); }
    // The hash, once the whole text is in; nothing when the text was not UTF-8.
    std::optional<QByteArray> finish() {
        spill(true);
        if (!valid_) return std::nullopt;
        return hash_.result();
    }

private:
    static constexpr std::size_t kSlice = 1 << 16;
    void spill(bool all) {
        std::size_t cut = buffer_.size();
        if (!all) {
            // Back over continuation bytes to the start of the last character (if it may be cut).
            std::size_t i = cut;
            while (i > 0 && cut - i < 4 && (static_cast<unsigned char>(buffer_[i - 1]) & 0xC0) == 0x80) --i;
            if (i > 0 && static_cast<unsigned char>(buffer_[i - 1]) >= 0xC0) cut = i - 1;
        }
        const QByteArrayView slice(buffer_.data(), qsizetype(cut));
        if (valid_ && !slice.isValidUtf8()) valid_ = false;
        if (valid_) hash_.addData(slice);
        buffer_.erase(0, cut);
    }
    std::string buffer_;
    QCryptographicHash hash_{QCryptographicHash::Sha256};
    bool valid_ = true;
};

template <typename Out>
void writeNumber(Out& out, double d) {
    std::string text;
    writeNumberText(text, d);
    out.append(text);
}

template <typename Out>
void writeValue(Out& out, const json::Value& v) {
    switch (v.kind()) {
    case boost::json::kind::null: out.append("null"); break;
    case boost::json::kind::bool_: out.append(v.get_bool() ? "true" : "false"); break;
    case boost::json::kind::int64: out.append(std::to_string(v.get_int64())); break;
    case boost::json::kind::uint64: out.append(std::to_string(v.get_uint64())); break;
    case boost::json::kind::double_: writeNumber(out, v.get_double()); break;
    case boost::json::kind::string: json::appendQuotedTo(out, std::string_view(v.get_string().data(), v.get_string().size())); break;
    case boost::json::kind::array: {
        out.push_back('[');
        bool first = true;
        for (const auto& item : v.get_array()) {
            if (!first) out.push_back(',');
            first = false;
            writeValue(out, item);
        }
        out.push_back(']');
        break;
    }
    case boost::json::kind::object: {
        out.push_back('{');
        bool first = true;
        for (const auto& member : v.get_object()) {
            if (!first) out.push_back(',');
            first = false;
            json::appendQuotedTo(out, std::string_view(member.key().data(), member.key().size()));
            out.push_back(':');
            writeValue(out, member.value());
        }
        out.push_back('}');
        break;
    }
    }
}

}  // namespace

QString CanonicalSerializer::computeHash(const json::Object& content) {
    HashOut hashed;
    writeCanonical(hashed, content);
    if (const std::optional<QByteArray> digest = hashed.finish())
        return QStringLiteral("sha256:") + QString::fromLatin1(digest->toHex());
    // A text holding bytes that are not UTF-8 is hashed as its text reads them.
    return QStringLiteral("sha256:") + sha256HexOfText(canonicalText(content));
}

QString CanonicalSerializer::canonicalText(const json::Object& content) {
    TextOut out;
    writeCanonical(out, content);
    return QString::fromStdString(out.text);
}

// The canonical form is written from the document as it stands: a copy of it would hold every
// long text of the note once more.
template <typename Out>
void CanonicalSerializer::writeCanonical(Out& out, const json::Object& object) {
    // Keys in the order of their UTF-16 code units.
    std::vector<std::pair<QString, const boost::json::key_value_pair*>> entries;
    entries.reserve(object.size());
    for (const auto& member : object) entries.emplace_back(json::toQString(member.key()), &member);
    std::sort(entries.begin(), entries.end(), [](const auto& l, const auto& r) { return l.first < r.first; });

    out.push_back('{');
    bool first = true;
    for (const auto& [name, member] : entries) {
        const std::string_view key = member->key();
        const json::Value& value = member->value();
        if (isTimestampField(key) || isSchemaMetadataField(key) || isDefaultValue(value)) continue;
        if (!first) out.push_back(',');
        first = false;
        json::appendQuotedTo(out, key);
        out.push_back(':');
        writeCanonicalValue(out, value);
    }
    out.push_back('}');
}

template <typename Out>
void CanonicalSerializer::writeCanonicalValue(Out& out, const json::Value& value) {
    if (value.is_object()) {
        writeCanonical(out, value.get_object());
    } else if (value.is_array()) {
        out.push_back('[');
        bool first = true;
        for (const json::Value& item : value.get_array()) {
            if (!first) out.push_back(',');
            first = false;
            writeCanonicalValue(out, item);
        }
        out.push_back(']');
    } else if (value.is_double()) {
        writeNumber(out, normalizeDouble(value.get_double()));
    } else {
        writeValue(out, value);
    }
}

double CanonicalSerializer::normalizeDouble(double value) {
    // Six digits after the point and read back: rounds away differences past the sixth decimal.
    // (to_chars and from_chars do not depend on the C locale, as printf does.)
    std::vector<char> buf(400);
    const auto written = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, 6);
    if (written.ec != std::errc()) return value;
    double back = value;
    std::from_chars(buf.data(), written.ptr, back);
    return back;
}

bool CanonicalSerializer::isDefaultValue(const json::Value& value) {
    return value.is_null() || (value.is_string() && value.get_string().empty()) ||
           (value.is_array() && value.get_array().empty()) || (value.is_object() && value.get_object().empty());
}

bool CanonicalSerializer::isTimestampField(std::string_view key) {
    static constexpr std::string_view kKeys[] = {"modified", "created",   "lastSync",  "lastModified", "timestamp",
                                                 "updatedAt", "updated_at", "createdAt", "created_at"};
    return std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys);
}

bool CanonicalSerializer::isSchemaMetadataField(std::string_view key) {
    return key == "version" || key == "schemaVersion" || key == "formatVersion";
}

}  // namespace skerrow
