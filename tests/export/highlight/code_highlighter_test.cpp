// The code highlighter of the exporters: language names, class colours, tokens by class for
// the languages it knows, and detection when no language is named.

#include "export/highlight/code_highlighter.h"

#include <gtest/gtest.h>

#include "qstring_printer.h"

using namespace skerrow::highlight;

namespace {

// The class of the first token whose text is `text`, or "?" when there is none.
QString classOf(const std::vector<HighlightToken>& tokens, const QString& text) {
    for (const HighlightToken& t : tokens)
        if (t.text == text) return t.className;
    return QStringLiteral("?");
}

// Whether a plain token (plain neighbours merge into one) holds `word`.
bool plainHolds(const std::vector<HighlightToken>& tokens, const QString& word) {
    for (const HighlightToken& t : tokens)
        if (t.className.isEmpty() && t.text.contains(word)) return true;
    return false;
}

QString joined(const std::vector<HighlightToken>& tokens) {
    QString out;
    for (const HighlightToken& t : tokens) out += t.text;
    return out;
}

}  // namespace

TEST(CodeHighlighter, LanguageNamesAreNormalised) {
    const struct {
        const char* given;
        const char* normal;
    } cases[] = {{"  JS ", "javascript"}, {"c++", "cpp"},         {"Mermaid", "mermaid"}, {"sh", "bash"},
                 {"zsh", "bash"},         {"objective-c", "objectivec"}, {"C#", "csharp"}, {"yml", "yaml"},
                 {"Python", "python"},    {"   ", ""},           {"cobol", "cobol"}};
    for (const auto& c : cases)
        EXPECT_EQ(normalizeLanguage(QString::fromLatin1(c.given)), QString::fromLatin1(c.normal)) << c.given;
}

TEST(CodeHighlighter, ClassesTakeTheirColoursByTheirFirstWord) {
    const struct {
        const char* cls;
        const char* colour;  // nullptr: the surrounding colour
    } cases[] = {{"keyword", "#0000FF"},         {"selector-tag", "#0000FF"}, {"type", "#267F99"},
                 {"built_in", "#267F99"},        {"number", "#098658"},       {"string", "#A31515"},
                 {"title.class_", "#795E26"},    {"title extra", "#795E26"},  {"comment", "#008000"},
                 {"meta-keyword", "#AF00DB"},    {"attr", "#FF0000"},         {"variable", "#001080"},
                 {"bullet", "#0451A5"},          {"selector-id", "#800000"},  {"subst", "#000000"},
                 {"deletion", "#A31515"},        {"operator", nullptr},       {"punctuation", nullptr},
                 {"string title", "#A31515"},    {"", nullptr},               {"made-up", nullptr}};
    for (const auto& c : cases) {
        const auto got = highlightColor(QString::fromLatin1(c.cls));
        if (c.colour)
            EXPECT_EQ(got, std::optional<QString>(QString::fromLatin1(c.colour))) << c.cls;
        else
            EXPECT_FALSE(got) << c.cls;
    }
}

TEST(CodeHighlighter, TokensGiveTheCodeBackUnchanged) {
    const struct {
        const char* language;
        const char* code;
    } cases[] = {
        {"cpp", "#include <vector>\nint main() {\n\t// hi\n  return 0x1F + 2.5e-3; /* c\n */\n}\n"},
        {"python", "def f(x):\n    \"\"\"doc\n    more\"\"\"\n    return x  # done\n"},
        {"javascript", "const s = `a\n${b}\nc`; // t\nlet n = .5;"},
        {"bash", "echo \"$HOME\" ${PATH} # x\nexit $?"},
        {"sql", "SELECT a FROM t -- c\nWHERE b = 'x''y';"},
        {"xml", "<a href=\"x\">t<!-- c --><b/></a>"},
        {"css", "#id .c { color: #fff; margin: 2px; } /* e */"},
        {"json", "{\"k\": [1, true, null], \"s\": \"v\\\"\"}"},
        {"yaml", "key: value\n# c\nlist:\n  - 1\n"},
        {"rust", "fn main() { let s: &str = \"x\"; }"},
        {"go", "func main() { fmt.Println(`raw\nline`) }"},
        {"cpp", "unterminated \"string\n/* open comment"},
    };
    for (const auto& c : cases) {
        const QString code = QString::fromLatin1(c.code);
        const auto tokens = highlight(code, QString::fromLatin1(c.language));
        ASSERT_TRUE(tokens) << c.language;
        EXPECT_EQ(joined(*tokens), code) << c.language;
    }
}

TEST(CodeHighlighter, PythonTokensByClass) {
    const QString code = QStringLiteral(
        "@cached\ndef load(path):\n    \"\"\"Read it\n    all of it\n    now\"\"\"\n    if path is None:\n"
        "        return 42  # nothing\n    print(len(path))\nclass Store:\n    pass\n");
    const auto tokens = highlight(code, QStringLiteral("python"));
    ASSERT_TRUE(tokens);
    EXPECT_EQ(classOf(*tokens, QStringLiteral("@cached")), QStringLiteral("meta"));
    EXPECT_EQ(classOf(*tokens, QStringLiteral("def")), QStringLiteral("keyword"));
    EXPECT_EQ(classOf(*tokens, QStringLiteral("load")), QStringLiteral("title.function_"));
    // A string over three lines is one string token, so all three lines take its colour.
    EXPECT_EQ(classOf(*tokens, QStringLiteral("\"\"\"Read it\n    all of it\n    now\"\"\"")),
              QStringLiteral("string"));
    EXPECT_EQ(classOf(*tokens, QStringLiteral("None")), QStringLiteral("literal"));
    EXPECT_EQ(classOf(*tokens, QStringLiteral("42")), QStringLiteral("number"));
    EXPECT_EQ(classOf(*tokens, QStringLiteral("# nothing")), QStringLiteral("comment"));
    EXPECT_EQ(classOf(*tokens, QStringLiteral("len")), QStringLiteral("type"));
    EXPECT_EQ(classOf(*tokens, QStringLiteral("Store")), QStringLiteral("title.class_"));
    EXPECT_TRUE(plainHolds(*tokens, QStringLiteral("path")));
}

TEST(CodeHighlighter, CFamilyTokensByClass) {
    const QString code = QStringLiteral(
        "#include <map>\nclass Cache : public Base {\n  int size() const { return n_ * 2; }\n  // later\n"
        "  const char* s = \"a // not a comment\";\n  bool ok = nullptr == 0;\n};\n");
    const auto tokens = highlight(code, normalizeLanguage(QStringLiteral("C++")));
    ASSERT_TRUE(tokens);
    EXPECT_EQ(classOf(*tokens, QStringLiteral("#include <map>")), QStringLiteral("meta"));
    EXPECT_EQ(classOf(*tokens, QStringLiteral("class")), QStringLiteral("keyword"));
    EXPECT_EQ(classOf(*tokens, QStringLiteral("Cache")), QStringLiteral("title.class_"));
    EXPECT_EQ(classOf(*tokens, QStringLiteral("int")), QStringLiteral("type"));
    EXPECT_EQ(classOf(*tokens, QStringLiteral("size")), QStringLiteral("title.function_"));
    EXPECT_EQ(classOf(*tokens, QStringLiteral("// later")), QStringLiteral("comment"));
    EXPECT_EQ(classOf(*tokens, QStringLiteral("\"a // not a comment\"")), QStringLiteral("string"));
    EXPECT_EQ(classOf(*tokens, QStringLiteral("nullptr")), QStringLiteral("literal"));
    EXPECT_TRUE(plainHolds(*tokens, QStringLiteral("n_")));
}

TEST(CodeHighlighter, MarkupDataAndShellTokensByClass) {
    const auto xml = highlight(QStringLiteral("<div class=\"x\"><!-- c --></div>"), QStringLiteral("html"));
    ASSERT_TRUE(xml);
    EXPECT_EQ(classOf(*xml, QStringLiteral("div")), QStringLiteral("name"));
    EXPECT_EQ(classOf(*xml, QStringLiteral("class")), QStringLiteral("attr"));
    EXPECT_EQ(classOf(*xml, QStringLiteral("\"x\"")), QStringLiteral("string"));
    EXPECT_EQ(classOf(*xml, QStringLiteral("<!-- c -->")), QStringLiteral("comment"));
    const auto json = highlight(QStringLiteral("{\"name\": \"v\", \"n\": 3, \"ok\": false}"), QStringLiteral("json"));
    ASSERT_TRUE(json);
    EXPECT_EQ(classOf(*json, QStringLiteral("\"name\"")), QStringLiteral("attr"));
    EXPECT_EQ(classOf(*json, QStringLiteral("\"v\"")), QStringLiteral("string"));
    EXPECT_EQ(classOf(*json, QStringLiteral("false")), QStringLiteral("literal"));
    const auto sh = highlight(QStringLiteral("for f in $FILES; do echo \"$f\"; done"), QStringLiteral("bash"));
    ASSERT_TRUE(sh);
    EXPECT_EQ(classOf(*sh, QStringLiteral("$FILES")), QStringLiteral("variable"));
    EXPECT_EQ(classOf(*sh, QStringLiteral("done")), QStringLiteral("keyword"));
    const auto sql = highlight(QStringLiteral("select Count(*) from t"), QStringLiteral("sql"));
    ASSERT_TRUE(sql);
    EXPECT_EQ(classOf(*sql, QStringLiteral("select")), QStringLiteral("keyword"));  // any case
}

TEST(CodeHighlighter, AnUnknownLanguageGivesNothing) {
    EXPECT_FALSE(highlight(QStringLiteral("x = 1"), QStringLiteral("cobol")));
    EXPECT_FALSE(highlight(QStringLiteral("graph TD; A-->B"), QStringLiteral("mermaid")));
    for (const QString& known : knownLanguages())
        EXPECT_TRUE(highlight(QStringLiteral("x"), known)) << known.toStdString();
}

TEST(CodeHighlighter, NoLanguageDetectsOneFromTheCode) {
    const struct {
        const char* code;
        const char* language;
    } cases[] = {
        {"def main():\n    for x in range(3):\n        print(x)\n    return None\n", "python"},
        {"#include <iostream>\nint main() { std::cout << 1; return 0; }", "cpp"},
        {"SELECT name FROM users WHERE id = 1 ORDER BY name", "sql"},
        {"<html><body><p>Hi</p></body></html>", "xml"},
        {"{\"a\": 1, \"b\": [true, false]}", "json"},
        {"Just a sentence of prose.", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detectLanguage(QString::fromLatin1(c.code)), QString::fromLatin1(c.language)) << c.code;
    // Prose comes back as one plain token.
    const auto plain = highlight(QStringLiteral("Just words."), QString());
    ASSERT_TRUE(plain);
    ASSERT_EQ(plain->size(), 1u);
    EXPECT_TRUE(plain->front().className.isEmpty());
}
