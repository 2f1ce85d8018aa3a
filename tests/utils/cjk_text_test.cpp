#include "utils/cjk_text.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

struct CjkCase {
    const char* name;
    const char* text;  // UTF-8
    bool dominant;
};

const CjkCase kCases[] = {
    {"empty", "", false},
    {"digits only", "2024 12 31", false},
    {"two ideographic full stops", "\u3002\u3002", true},
    {"plain English", "Meeting notes", false},
    {"Chinese words", "会议记录", true},
    {"tie is not dominant", "ab中文", false},
    {"one more ideograph wins", "ab中文字", true},
    {"extension A ideograph", "\u3400", true},
    {"punctuation block counts", "a\u3001\u3002", true},
    // Kana, Hangul and full-width Latin count for neither side.
    {"kana only", "ひらがなカタカナ", false},
    {"hangul only", "한국어", false},
    {"full-width latin only", "ＡＢＣ", false},
    {"accented letters are not ascii", "éèê中", true},
    {"digits do not help latin", "中 12345", true},
    {"mixed, latin ahead", "Use Qt 的 API", false},
    {"mixed, chinese ahead", "使用 Qt 框架开发", true},
    // A character outside the BMP is two surrogate units, neither in a counted block.
    {"supplementary ideograph counts for neither", "\U00020000a", false},
};

}  // namespace

TEST(CjkDominance, TableOfTexts) {
    for (const CjkCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isCjkDominant(QString::fromUtf8(c.text)), c.dominant);
    }
}
