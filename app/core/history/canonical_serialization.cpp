#include "core/history/canonical_serialization.h"

#include "utils/encoding.h"
#include "utils/json_quote.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace skerrow {

namespace {

// ECMAScript's Number::toString over the shortest digits that read back to the same double,
// with ".0" added to integral values so that 2.0 stays apart from the integer 2.
void writeNumber(std::string& out, double d) {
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

void writeValue(std::string& out, const json::Value& v) {
    switch (v.kind()) {
    case boost::json::kind::null: out += "null"; break;
    case boost::json::kind::bool_: out += v.get_bool() ? "true" : "false"; break;
    case boost::json::kind::int64: out += std::to_string(v.get_int64()); break;
    case boost::json::kind::uint64: out += std::to_string(v.get_uint64()); break;
    case boost::json::kind::double_: writeNumber(out, v.get_double()); break;
    case boost::json::kind::string: json::appendQuoted(out, std::string_view(v.get_string().data(), v.get_string().size())); break;
    case boost::json::kind::array: {
        out += '[';
        bool first = true;
        for (const auto& item : v.get_array()) {
            if (!first) out += ',';
            first = false;
            writeValue(out, item);
        }
        out += ']';
        break;
    }
    case boost::json::kind::object: {
        out += '{';
        bool first = true;
        for (const auto& member : v.get_object()) {
            if (!first) out += ',';
            first = false;
            json::appendQuoted(out, std::string_view(member.key().data(), member.key().size()));
            out += ':';
            writeValue(out, member.value());
        }
        out += '}';
        break;
    }
    }
}

}  // namespace

QString CanonicalSerializer::computeHash(const json::Object& content) {
    return QStringLiteral("sha256:") + sha256HexOfText(canonicalText(content));
}

QString CanonicalSerializer::canonicalText(const json::Object& content) {
    std::string out;
    writeValue(out, canonicalize(content));
    return QString::fromStdString(out);
}

json::Object CanonicalSerializer::canonicalize(const json::Object& object) {
    // Keys in the order of their UTF-16 code units.
    std::vector<std::pair<QString, const boost::json::key_value_pair*>> entries;
    entries.reserve(object.size());
    for (const auto& member : object) entries.emplace_back(json::toQString(member.key()), &member);
    std::sort(entries.begin(), entries.end(), [](const auto& l, const auto& r) { return l.first < r.first; });

    json::Object out;
    out.reserve(entries.size());
    for (const auto& [name, member] : entries) {
        const std::string_view key = member->key();
        const json::Value& value = member->value();
        if (isTimestampField(key) || isSchemaMetadataField(key) || isDefaultValue(value)) continue;
        if (value.is_object()) out[key] = canonicalize(value.get_object());
        else if (value.is_array()) out[key] = canonicalizeList(value.get_array());
        else if (value.is_double()) out[key] = normalizeDouble(value.get_double());
        else out[key] = value;
    }
    return out;
}

json::Array CanonicalSerializer::canonicalizeList(const json::Array& list) {
    json::Array out;
    out.reserve(list.size());
    for (const json::Value& item : list) {
        if (item.is_object()) out.emplace_back(canonicalize(item.get_object()));
        else if (item.is_array()) out.emplace_back(canonicalizeList(item.get_array()));
        else if (item.is_double()) out.emplace_back(normalizeDouble(item.get_double()));
        else out.emplace_back(item);
    }
    return out;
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
