#include "widgets/rich_doc_editor/word_count.h"

namespace skerrow::rich {

namespace {

bool isCjk(char32_t c) {
    return (c >= 0x3040 && c <= 0x30FF) ||    // kana
           (c >= 0x3400 && c <= 0x4DBF) ||    // CJK extension A
           (c >= 0x4E00 && c <= 0x9FFF) ||    // CJK unified ideographs
           (c >= 0xAC00 && c <= 0xD7AF) ||    // Hangul syllables
           (c >= 0xF900 && c <= 0xFAFF) ||    // compatibility ideographs
           (c >= 0x20000 && c <= 0x3134F);    // extensions B to G
}

bool isMark(char32_t c) { return c == 0x200B || c == 0xFFFC || c == 0xFEFF || (c >= 0x2066 && c <= 0x2069); }

}  // namespace

int countWords(const QString& text) {
    int words = 0;
    bool inWord = false;
    for (const uint c : text.toUcs4()) {
        if (isMark(c)) continue;
        if (isCjk(c)) {
            ++words;
            inWord = false;
        } else if (QChar::isSpace(c) || QChar::isPunct(c)) {
            inWord = false;
        } else if (!inWord) {
            ++words;
            inWord = true;
        }
    }
    return words;
}

int DocumentWordCounter::count(const std::vector<kit::NodePtr>& nodes) {
    QHash<QString, std::pair<kit::NodePtr, int>> next;
    next.reserve(qsizetype(nodes.size()));
    int words = 0;
    for (const kit::NodePtr& n : nodes) {
        if (!n->hasText()) continue;
        const auto it = cache_.constFind(n->id());
        const int c = it != cache_.constEnd() && it->first == n ? it->second : countWords(n->text()->text());
        next.insert(n->id(), {n, c});
        words += c;
    }
    cache_ = std::move(next);
    return words;
}

}  // namespace skerrow::rich
