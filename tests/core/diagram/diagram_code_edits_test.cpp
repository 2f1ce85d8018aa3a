// The code fields' own edits on Tab, Shift+Tab and Enter as tables: text with the selection
// marked by [ and ] (a caret by |), and the text and selection they become.

#include "core/diagram/diagram_code_edits.h"

#include <gtest/gtest.h>

namespace skerrow::diagram {
namespace {

// "ab|c" is a caret before c; "a[bc]d" selects bc.
CodeEdit parse(const char* marked) {
    QString t = QString::fromUtf8(marked);
    CodeEdit e;
    if (const qsizetype caret = t.indexOf(QLatin1Char('|')); caret >= 0) {
        t.remove(caret, 1);
        e.selectionStart = e.selectionEnd = int(caret);
    } else {
        const qsizetype s = t.indexOf(QLatin1Char('['));
        t.remove(s, 1);
        const qsizetype end = t.indexOf(QLatin1Char(']'));
        t.remove(end, 1);
        e.selectionStart = int(s);
        e.selectionEnd = int(end);
    }
    e.text = t;
    return e;
}

struct Case {
    const char* before;
    const char* after;  // null: no change
};

TEST(DiagramCodeEdits, Tab) {
    const Case cases[] = {
        {"ab|c", "ab  |c"},
        {"a[bc]d", "a  |d"},
        {"x\n[ab\ncd\nef]\ny", "x\n  [ab\n  cd\n  ef]\ny"},
        {"l[ine1\nline2]", "  l[ine1\n  line2]"},
        {"[a\n]b", "  [a\n  ]b"},
    };
    for (const Case& c : cases) {
        const CodeEdit in = parse(c.before);
        EXPECT_EQ(indentCode(in.text, in.selectionStart, in.selectionEnd), parse(c.after)) << c.before;
    }
}

TEST(DiagramCodeEdits, ShiftTab) {
    const Case cases[] = {
        {"    ab|c", "  ab|c"},
        {"  |abc", "|abc"},
        {" |abc", nullptr},
        {"|    abc", nullptr},
        {"x\nab|", nullptr},
        {"  [a\n b\nc]", "[a\nb\nc]"},
        {"    a[b\n    c]d", "  a[b\n  c]d"},
        {"a[b\nc]", nullptr},
    };
    for (const Case& c : cases) {
        const CodeEdit in = parse(c.before);
        const std::optional<CodeEdit> out = outdentCode(in.text, in.selectionStart, in.selectionEnd);
        if (!c.after) {
            EXPECT_FALSE(out.has_value()) << c.before;
            continue;
        }
        ASSERT_TRUE(out.has_value()) << c.before;
        EXPECT_EQ(*out, parse(c.after)) << c.before;
    }
}

TEST(DiagramCodeEdits, EnterKeepsTheIndentation) {
    const Case cases[] = {
        {"    A --> B|", "    A --> B\n    |"},
        {"graph|", "graph\n|"},
        {"x\n  a[b]c", "x\n  a\n  |c"},
        {"\t  a|", "\t  a\n\t  |"},
        {"  |ab", "  \n  |ab"},
    };
    for (const Case& c : cases) {
        const CodeEdit in = parse(c.before);
        EXPECT_EQ(newlineKeepingIndent(in.text, in.selectionStart, in.selectionEnd), parse(c.after)) << c.before;
    }
}

}  // namespace
}  // namespace skerrow::diagram
