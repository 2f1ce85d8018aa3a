#pragma once

#include <string>
#include <string_view>

namespace skerrow::json {

// Appends UTF-8 text as a quoted JSON string, escaped as json::write escapes it: short forms
// for \b \t \n \f \r, \u00xx for other controls, everything else as it stands. For writers
// that build their own JSON text (canonical forms, streamed records).
void appendQuoted(std::string& out, std::string_view text);

// The same into any buffer with push_back(char), append(first, last) and append(const char*).
template <typename Out>
void appendQuotedTo(Out& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    const char* p = text.data();
    const char* end = p + text.size();
    const char* run = p;  // copy unescaped runs in one go
    for (; p != end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(run, p);
        run = p + 1;
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            out.append("\\u00");
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xf]);
        }
    }
    out.append(run, end);
    out.push_back('"');
}

}  // namespace skerrow::json
