#include "markdown/md_actions.h"
#include "markdown/note_outline.h"
#include "utils/text_stats.h"

#include <gtest/gtest.h>

#include <functional>

using namespace skerrow;
using namespace skerrow::markdown;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// "|" is a caret; "{" and "}" are a selection's base and extent (either order).
MdValue parse(const char* marked) {
    QString s = QString::fromUtf8(marked);
    MdValue v;
    int caret = -1, open = -1, close = -1;
    QString text;
    for (const QChar c : s) {
        if (c == QLatin1Char('|')) caret = int(text.size());
        else if (c == QLatin1Char('{')) open = int(text.size());
        else if (c == QLatin1Char('}')) close = int(text.size());
        else text += c;
    }
    v.text = text;
    if (caret >= 0) v.base = v.extent = caret;
    else {
        v.base = open;
        v.extent = close;
    }
    return v;
}

QString show(const MdValue& v) {
    if (!v.valid()) return v.text + QStringLiteral(" (no selection)");
    QString out = v.text;
    if (v.collapsed()) return out.insert(v.base, QLatin1Char('|'));
    // Insert the later marker first so the earlier offset stays right.
    const bool baseFirst = v.base < v.extent;
    out.insert(std::max(v.base, v.extent), baseFirst ? QLatin1Char('}') : QLatin1Char('{'));
    out.insert(std::min(v.base, v.extent), baseFirst ? QLatin1Char('{') : QLatin1Char('}'));
    return out;
}

struct Case {
    const char* name;
    std::function<MdValue(const MdValue&)> action;
    const char* in;
    const char* out;
};

MdValue fold(const MdValue& v) { return MdActions::toggleFold(v, MdUiLanguage::english); }
MdValue heading(int level, const MdValue& v) { return MdActions::setHeading(v, level); }

}  // namespace

TEST(MdActions, EachActionOnItsCases) {
    using A = MdActions;
    using namespace std::placeholders;
    const Case cases[] = {
        // Wraps: the word around a caret, spaces shrunk, markers only just outside the range.
        {"bold word", A::toggleBold, "say hel|lo", "say **{hello}**"},
        {"bold unwraps", A::toggleBold, "say **{hello}**", "say {hello}"},
        {"bold caret in word unwraps", A::toggleBold, "say **hel|lo**", "say {hello}"},
        {"bold between spaces", A::toggleBold, "a | b", "a **|** b"},
        {"bold empty pair removed", A::toggleBold, "a **|** b", "a | b"},
        {"italic shrinks spaces", A::toggleItalic, "x{ word }y", "x *{word}* y"},
        {"bold around markers", A::toggleBold, "{**bold**}", "**{**bold**}**"},
        {"italic inside bold", A::toggleItalic, "**{bold}**", "*{bold}*"},
        {"strike", A::toggleStrike, "{a}", "~~{a}~~"},
        {"underline", A::toggleUnderline, "{a}", "<u>{a}</u>"},
        {"code", A::toggleCodeInline, "{a b}", "`{a b}`"},
        {"sup", A::toggleSuperscript, "x{2}", "x<sup>{2}</sup>"},
        {"sub", A::toggleSubscript, "H{2}O", "H<sub>{2}</sub>O"},
        {"bold at text start", A::toggleBold, "|", "**|**"},
        // A wrap that begins the text is seen, so the toggle takes it off.
        {"bold unwraps at text start", A::toggleBold, "**{x}**", "{x}"},
        {"bold caret unwraps at text start", A::toggleBold, "**x|**", "{x}"},
        {"bold unwraps the first word", A::toggleBold, "**he|llo** world", "{hello} world"},
        {"italic unwraps at text start", A::toggleItalic, "*{a}* b", "{a} b"},
        {"wrap CJK word", A::toggleBold, "说你|好 x", "**{说你好}** x"},
        // Line prefixes.
        {"bullet on task", A::toggleBullet, "{- [ ] a}", "{[ ] a}"},
        {"bullet on number", A::toggleBullet, "{1. a}", "{- a}"},
        {"bullet keeps indent", A::toggleBullet, "  |x", "{  - x}"},
        {"bullet from task unprefixed", A::toggleBullet, "{a\n- [x] b}", "{- a\n- b}"},
        {"quote removes", A::toggleQuote, "{> a\n\n> b}", "{a\n\nb}"},
        // Indented markers come off too; the indentation stays.
        {"bullet off indented", A::toggleBullet, "  - it|em", "{  item}"},
        {"bullet off tab indented", A::toggleBullet, "\t* |x", "{\tx}"},
        {"bullet off mixed indents", A::toggleBullet, "{- a\n  * b\n    + c}", "{a\n  b\n    c}"},
        {"quote off indented", A::toggleQuote, "  > quo|te", "{  quote}"},
        {"quote off mixed indents", A::toggleQuote, "{> a\n\n   > b}", "{a\n\n   b}"},
        {"quote skips blanks", A::toggleQuote, "{a\n\nb}", "{> a\n\n> b}"},
        {"quote selection ending after a line feed", A::toggleQuote, "{a\n}b\nc", "{> a\n> b}\nc"},
        {"quote blank block", A::toggleQuote, "{ \n}", "{ \n}"},
        // Numbering.
        // Both ends move by the block's growth (a caret stays on its character).
        {"ordered unmarked indent", A::toggleOrdered, "  f|oo", "  1.   f|oo"},
        {"ordered removes", A::toggleOrdered, "{1. a\n2) b}", "{a\nb}"},
        {"ordered caret at 0", A::toggleOrdered, "|a\nb", "1. |a\nb"},
        {"ordered from bullet", A::toggleOrdered, "- a|", "1. a|"},
        // A range keeps its place in its lines: a start at a line's start stays there.
        {"ordered whole lines", A::toggleOrdered, "{a\nb\nc}", "{1. a\n2. b\n3. c}"},
        {"ordered lines part selected", A::toggleOrdered, "a{a\nb}b", "1. a{a\n2. b}b"},
        {"ordered off whole lines", A::toggleOrdered, "{1. a\n2. b}", "{a\nb}"},
        // Tasks.
        {"task unchecks", A::toggleTaskSmart, "- [x] do|ne", "- [ ] do|ne"},
        {"task checks", A::toggleTaskSmart, "  * [ ] a|", "  * [x] a|"},
        {"task from number", A::toggleTaskSmart, "3. ite|m", "- [ ] ite|m"},
        {"task above empty line", A::toggleTaskSmart, "- [ ] a\n|", "- [x] a\n|"},
        {"task on plain", A::toggleTaskSmart, "|x", "- [ ] |x"},
        // Headings.
        {"h2 on indented h1", std::bind(heading, 2, _1), "  # Ti|tle", "{## Title}"},
        {"h2 again", std::bind(heading, 2, _1), "## Ti|tle", "{Title}"},
        {"h0", std::bind(heading, 0, _1), "### |Title", "{Title}"},
        {"h1 over two lines", std::bind(heading, 1, _1), "{# a\nb}", "{# a\n# b}"},
        {"h3 on h4", std::bind(heading, 3, _1), "#### x|", "{### x}"},
        // Fences.
        {"fence in word", A::insertFence, "ab|cd", "ab\n```\n|\n```\ncd"},
        {"fence at start", A::insertFence, "|", "```\n|\n```"},
        {"fence selection", A::insertFence, "x\n{code}\ny", "x\n```\ncode\n```|\ny"},
        // Folds.
        {"fold caret", fold, "|", "<details>\n<summary>Click to expand</summary>\n\n{Enter content here...}\n</details>"},
        {"fold wraps", fold, "{body}", "<details>\n<summary>Click to expand</summary>\n\n{body}\n</details>"},
        {"fold opens", fold, "{<details>\n<summary>S</summary>\n\nbody\n</details>}",
         "<details open>\n<summary>S</summary>{\n\nbody\n}</details>"},
        {"fold closes", fold, "{<DETAILS open>\n<summary>S</summary>\n\nbody\n</details>}",
         "<details>\n<summary>S</summary>{\n\nbody\n}</details>"},
        {"fold tag without summary", fold, "{<details>x}", "{<details open>x}"},
        // Indentation.
        {"indent caret at line start", A::indent, "|a", "{  }a"},
        {"indent caret inside", A::indent, "a|b", "  a|b"},
        {"indent blank lines too", A::indent, "{a\n\nb}", "{  a\n  \n  b}"},
        {"outdent tab", A::outdent, "\t|foo", "|foo"},
        {"outdent three spaces", A::outdent, "   |foo", " |foo"},
        {"outdent inner tab", A::outdent, "a\t|b", "a\t|b"},
        {"outdent caret before f", A::outdent, "  |foo", "|foo"},
        {"outdent caret at line start", A::outdent, "|  foo", "|foo"},
        {"outdent whole lines", A::outdent, "{  a\n  b}", "{a\nb}"},
        {"outdent second line only", A::outdent, "x\n  {a}", "x\n{a}"},
    };
    for (const Case& c : cases) {
        const MdValue out = c.action(parse(c.in));
        EXPECT_EQ(show(out), QString::fromUtf8(c.out)) << c.name;
        EXPECT_EQ(out.composeStart, -1) << c.name;
    }
}

TEST(MdActions, NumbersCountPerIndentWidth) {
    // A line without a marker keeps its indentation in the rest as well.
    const MdValue in(QStringLiteral("a\n  b\n  c\nd\n  e"), 0, 15);
    const MdValue out = MdActions::toggleOrdered(in);
    EXPECT_EQ(out.text, QStringLiteral("1. a\n  1.   b\n  2.   c\n2. d\n  3.   e"));
    // The selection still covers the whole lines, so the same command takes the numbers off.
    EXPECT_EQ(out.base, 0);
    EXPECT_EQ(out.extent, 36);
    EXPECT_EQ(MdActions::toggleOrdered(out).text, QStringLiteral("a\n  b\n  c\nd\n  e"));
    // Marked lines lose their marker with its indentation and are numbered per width.
    EXPECT_EQ(MdActions::toggleOrdered(MdValue(QStringLiteral("- a\n  - b\n  - c\n- d"), 0, 19)).text,
              QStringLiteral("1. a\n  1. b\n  2. c\n2. d"));
}

TEST(MdActions, AnInvalidSelectionChangesNothing) {
    MdValue v(QStringLiteral("abc"), -1, -1);
    v.composeStart = 0;
    v.composeEnd = 1;
    for (const char* word : {"bold", "italic", "strike", "underline", "code", "sup", "sub", "quote", "bullet", "ordered",
                             "task", "fence", "fold"}) {
        MdValue out;
        ASSERT_TRUE(MdActions::byCommandWord(QString::fromLatin1(word), v, &out, MdUiLanguage::english)) << word;
        EXPECT_EQ(out, v) << word;
    }
    MdValue out;
    EXPECT_FALSE(MdActions::byCommandWord(QStringLiteral("link"), v, &out, MdUiLanguage::english));
    EXPECT_EQ(MdActions::indent(v), v);
    EXPECT_EQ(MdActions::outdent(v), v);
    EXPECT_EQ(MdActions::setHeading(v, 2), v);
    // Offsets past the text (a stale selection) are clamped, never read beyond it.
    EXPECT_EQ(show(MdActions::toggleBold(MdValue(QStringLiteral("ab"), 9, 9))), QStringLiteral("ab**|**"));
    EXPECT_EQ(show(MdActions::insertText(MdValue(QStringLiteral("ab"), -1, -1), QStringLiteral("x"))), QStringLiteral("abx|"));
}

TEST(MdActions, FoldSpeaksTheInterfaceLanguage) {
    const MdValue out = MdActions::toggleFold(MdValue(QString(), 0), MdUiLanguage::chinese);
    EXPECT_TRUE(out.text.contains(QStringLiteral("<summary>点击展开详情</summary>")));
    EXPECT_EQ(out.text.mid(out.start(), out.end() - out.start()), QStringLiteral("在此处输入内容..."));
}

TEST(TextStats, CountWords) {
    const std::pair<const char*, int> cases[] = {
        {"hello world", 2},        {"你好世界", 4},   {"hello你好", 3}, {"你好，世界", 5}, {"   ", 0},
        {"", 0},                   {"\u200b", 0},     {"𠀀x", 2},       // a character outside the basic plane counts once
        {"カタカナ 한국", 6},      {"a\tb\nc", 3},
    };
    for (const auto& [text, words] : cases) EXPECT_EQ(countWords(QString::fromUtf8(text)), words) << text;
}

TEST(NoteOutline, TitleOfTheFirstLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"\n\n   # My note \nbody", "My note"},
        {"## Two", nullptr},
        {"#Tight", nullptr},
        {"#   ", nullptr},
        {"text\n# Later", nullptr},
        {"#\tTab title", "Tab title"},
    };
    for (const auto& [text, title] : cases) {
        const std::optional<QString> got = titleOfSource(QString::fromUtf8(text));
        if (title)
            EXPECT_EQ(got.value_or(QStringLiteral("<none>")), QString::fromUtf8(title)) << text;
        else
            EXPECT_FALSE(got) << text;
    }
}

TEST(NoteOutline, HeadingsOfASourceText) {
    const QString text = QStringLiteral("# Intro\ntext\n## Details \n####### seven\n```\n# in code\n```\n#\nnext");
    const std::vector<OutlineItem> items = outlineOfSource(text);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], (OutlineItem{1, QStringLiteral("Intro"), 0}));
    EXPECT_EQ(items[1], (OutlineItem{2, QStringLiteral("Details"), 13}));
    // Fenced lines are not told apart; a bare "#" does not reach into the next line.
    EXPECT_EQ(items[2].text, QStringLiteral("in code"));
}

TEST(NoteOutline, HeadingsAndTasksOfADraft) {
    const json::Object draft = json::parseObject(QStringLiteral(R"({
        "payload_kind": "blocks_v1_sub",
        "doc": {"root": ["a", "b", "c", "d", "e", "z", "f", 7, "missing", "g"],
                "blocks": {
                  "a": {"type": "heading", "attrs": {"level": 1}, "content": {"text": " Intro "}},
                  "b": {"type": "heading", "attrs": {"level": 2}, "content": {"text": "Details"}},
                  "c": {"type": "heading", "attrs": {"level": 9}, "content": {"text": "Deep"}},
                  "d": {"type": "heading", "attrs": "x", "content": {"text": "Plain"}},
                  "e": {"type": "heading", "attrs": {"level": 2}, "content": {"text": "  "}},
                  "z": {"type": "heading", "attrs": {"level": 2}, "content": {"text": "\u200b"}},
                  "f": {"type": "todo_item", "attrs": {"checked": true, "indent": 2}, "content": {"text": "Buy"}},
                  "g": {"type": "todo_item", "content": {"text": 5}}
                }}})"));
    const DraftOutline o = outlineOfDraft(draft);
    ASSERT_EQ(o.headings.size(), 4u);
    EXPECT_EQ(o.headings[0], (OutlineItem{1, QStringLiteral("Intro"), 0}));
    EXPECT_EQ(o.headings[1], (OutlineItem{2, QStringLiteral("Details"), 8}));
    EXPECT_EQ(o.headings[2].level, 6);
    EXPECT_EQ(o.headings[3].level, 1);
    ASSERT_EQ(o.tasks.size(), 1u);
    EXPECT_EQ(o.tasks[0], (OutlineTaskItem{QStringLiteral("Buy"), true, 2}));
    json::Object other = draft;
    other["payload_kind"] = "blocks_v1";
    EXPECT_TRUE(outlineOfDraft(other).headings.empty());
    EXPECT_TRUE(outlineOfDraft(json::parseObject(QStringLiteral(R"({"payload_kind":"blocks_v1_sub","doc":{"root":{}}})"))).headings.empty());
}

// A block the root names twice is one block of the note, as the editor opens it: its heading
// is listed once and the next heading's offset counts it once; a block outside the root is not
// the note's.
TEST(NoteOutline, ABlockNamedTwiceInTheRootIsListedOnce) {
    const json::Object draft = json::parseObject(QStringLiteral(R"({
        "payload_kind": "blocks_v1_sub",
        "doc": {"root": ["a", "t", "a", "t", "b"],
                "blocks": {
                  "a": {"type": "heading", "attrs": {"level": 1}, "content": {"text": "Intro"}},
                  "t": {"type": "todo_item", "content": {"text": "Buy"}},
                  "b": {"type": "heading", "attrs": {"level": 2}, "content": {"text": "Next"}},
                  "o": {"type": "heading", "attrs": {"level": 1}, "content": {"text": "Left over"}}
                }}})"));
    const DraftOutline o = outlineOfDraft(draft);
    ASSERT_EQ(o.headings.size(), 2u);
    EXPECT_EQ(o.headings[0], (OutlineItem{1, QStringLiteral("Intro"), 0}));
    EXPECT_EQ(o.headings[1], (OutlineItem{2, QStringLiteral("Next"), 8}));
    ASSERT_EQ(o.tasks.size(), 1u);
}
