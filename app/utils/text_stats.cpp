#include "utils/text_stats.h"

#include <QList>

namespace skerrow {

namespace {

bool isCjk(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x2A6DF) || (c >= 0x2A700 && c <= 0x2B73F) || (c >= 0x2B740 && c <= 0x2B81F) ||
           (c >= 0x2B820 && c <= 0x2CEAF) || (c >= 0x3040 && c <= 0x309F) || (c >= 0x30A0 && c <= 0x30FF) ||
           (c >= 0xAC00 && c <= 0xD7AF);
}

bool isMark(char32_t c) { return c == 0x200B || c == 0xFFFC || c == 0xFEFF || (c >= 0x2066 && c <= 0x2069); }

}  // namespace

int countWords(const QString& text) {
    if (text.isEmpty()) return 0;
    int cjk = 0;
    int words = 0;
    bool inWord = false;
    for (const uint c : text.toUcs4()) {
        if (isMark(c)) continue;
        if (isCjk(c)) {
            ++cjk;
            inWord = false;  // replaced by a space
        } else if (QChar::isSpace(c)) {
            inWord = false;
        } else if (!inWord) {
            ++words;
            inWord = true;
        }
    }
    return cjk + words;
}

}  // namespace skerrow
