// The reader's two dialects side by side: where the editor's line rules and the block
// structure of outside clients' Markdown read the same text alike, and where they part.

#include "markdown/markdown_reader.h"
#include "models/document/draft_document.h"
#include "qstring_printer.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

// One line per block: its type, its text (a zero-width space shown as "~"), its span kinds.
QStringList summary(const markdown::PackedBlocks& blocks) {
    QStringList out;
    for (const json::Object& b : blocks.objects()) {
        QString line = doc::blockType(b);
        const json::Object* content = doc::objectMember(b, "content");
        const QString text = content ? doc::textMember(*content, "text") : QString();
        if (!text.isEmpty()) line += QLatin1Char(' ') + QString(text).replace(QChar(0x200B), QLatin1Char('~'));
        if (const json::Object* c = content) {
            if (const json::Value* spans = c->if_contains("spans"); spans && spans->is_array()) {
                QStringList kinds;
                for (const json::Value& s : spans->get_array())
                    if (s.is_object()) kinds << doc::textMember(s.get_object(), "kind");
                if (!kinds.isEmpty()) line += QStringLiteral(" {") + kinds.join(QLatin1Char(',')) + QLatin1Char('}');
            }
        }
        out << line;
    }
    return out;
}

markdown::MarkdownRead readAs(markdown::Dialect dialect, const QString& md, std::size_t maxBlocks = 0) {
    doc::NodeIdSource ids;
    markdown::ReadOptions options;
    options.dialect = dialect;
    options.maxBlocks = maxBlocks;
    options.resolveWikiLink = [](const QString& title) -> std::optional<QString> {
        if (title == QLatin1String("Plan")) return QStringLiteral("id-plan");
        return std::nullopt;
    };
    return markdown::readMarkdown(md, ids, options);
}

}  // namespace

TEST(MarkdownDialects, TheSameTextReadInEachDialect) {
    struct Case {
        const char* name;
        QString markdown;
        QStringList editor;
        QStringList agent;
    };
    const QStringList common = {"heading Title", "paragraph Some text. {italic}", "blockquote quoted line {bold}",
                                "list_item one", "list_item nested", "todo_item done", "list_item third",
                                "code_block int x;", "diagram graph TD;", "hr", "table"};
    const Case cases[] = {
        {"the kinds both read alike",
         "# Title\n\nSome *text*.\n\n> quoted **line**\n\n- one\n  - nested\n- [x] done\n\n3. third\n\n"
         "```cpp\nint x;\n```\n\n```mermaid\ngraph TD;\n```\n\n---\n\n| a | b |\n|---|---|\n| 1 | 2 |\n",
         common, common},
        {"nothing but blank lines", "  \n\n", {"paragraph ~"}, {"paragraph"}},
        {"lines of one paragraph", "line one\nline two", {"paragraph line one", "paragraph line two"},
         {"paragraph line one\nline two"}},
        {"a run of blank lines", "a\n\n\n\nb", {"paragraph a", "paragraph ~", "paragraph ~", "paragraph b"},
         {"paragraph a", "paragraph b"}},
        {"a setext heading", "Title\n=====", {"paragraph Title", "paragraph ====="}, {"heading Title"}},
        {"indented code", "    code", {"paragraph     code"}, {"code_block code"}},
        {"a formula fence", "$$\nx^2\n$$", {"math_block x^2"}, {"math_block x^2"}},
        {"formulas among text", "Before\n  $$  \na\nb\n$$\nafter\n\n$$ c $$\n\n$$d\\]\n\n\\[\ne\n$$\n\\]",
         {"paragraph Before", "math_block a\nb", "paragraph after", "paragraph $$ c $$", "paragraph $$d\\]", "paragraph \\[",
          "paragraph e", "math_block \\]"},
         {"paragraph Before", "math_block a\nb", "paragraph after", "math_block c", "math_block d", "math_block e\n$$"}},
        {"a formula on one line with dollars inside", "$$a $$ b$$", {"paragraph $$a $$ b$$"}, {"math_block a $$ b"}},
        {"a formula fence never closed", "$$\nx\ny", {"math_block x\ny"}, {"math_block x\ny"}},
        {"an empty formula", "$$\n$$", {"math_block ~"}, {"math_block ~"}},
        {"dollars followed by text open no block", "$$x\ny", {"paragraph $$x", "paragraph y"}, {"paragraph $$x\ny"}},
        {"a formula fence inside code stays code", "```\n$$\nx\n$$\n```", {"code_block $$\nx\n$$"}, {"code_block $$\nx\n$$"}},
        {"a details block", "<details><summary>T</summary>body</details>", {"collapsible"},
         {"paragraph <details><summary>T</summary>body</details>"}},
        {"a block reference", "[[Note#^b1]]", {"ref_block Note"}, {"paragraph Note#^b1 {wiki}"}},
        {"a note embed", "![[Embed]]", {"embed"}, {"paragraph !Embed {wiki}"}},
        {"a vault image with alt text", "![cat](att://cat.png)", {"image", "image_caption cat"}, {"image"}},
        {"a vault file as an image", "![doc](att://report.pdf)", {"image", "image_caption doc"}, {"asset doc"}},
        {"an outside image", "![x](https://example.org/x.png)", {"image", "image_caption x"}, {"paragraph"}},
        {"an img tag", "<img src=\"att://pic.jpg\" alt=\"p\">", {"paragraph <img src=\"att://pic.jpg\" alt=\"p\">"},
         {"image"}},
        {"an HTML table", "<table><tr><td>a</td></tr></table>", {"paragraph <table><tr><td>a</td></tr></table>"},
         {"table"}},
        {"a legacy box", "\u2610 box", {"todo_item box"}, {"paragraph \u2610 box"}},
        {"colour and underline markers", "{qv-tc:red}x{/qv-tc} {qv-u}y{/qv-u}",
         {"paragraph {qv-tc:red}x{/qv-tc} {qv-u}y{/qv-u}"}, {"paragraph x y {text_color,underline}"}},
        {"HTML underline and inline math", "<u>u</u> $x$", {"paragraph u \uFFFC {underline,math_inline_new}"},
         {"paragraph u \uFFFC {underline,math_inline_new}"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(summary(readAs(markdown::Dialect::editor, c.markdown).blocks), c.editor) << c.name << " (editor)";
        EXPECT_EQ(summary(readAs(markdown::Dialect::agent, c.markdown).blocks), c.agent) << c.name << " (agent)";
    }
}

// Both dialects link a wiki link; only the agent dialect names the note it resolves to.
TEST(MarkdownDialects, WikiLinksAreResolvedOnlyInTheAgentDialect) {
    const json::Object agent = readAs(markdown::Dialect::agent, "see [[Plan]]").blocks.front();
    const json::Object& span = agent.at("content").at("spans").at(0).as_object();
    EXPECT_EQ(doc::textMember(span, "kind"), "wiki");
    EXPECT_EQ(doc::textMember(span.at("data").as_object(), "targetNoteId"), "id-plan");
    const QString editor = json::write(readAs(markdown::Dialect::editor, "see [[Plan]]").blocks.front());
    EXPECT_FALSE(editor.contains("id-plan")) << editor.toStdString();
}

TEST(MarkdownDialects, BlockIdsAndTheBlockCap) {
    static const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    const QString md = QStringLiteral("a\n\nb\n\nc\n\nd\n");
    const markdown::MarkdownRead agent = readAs(markdown::Dialect::agent, md, 3);
    ASSERT_EQ(agent.blocks.size(), 3u);
    EXPECT_TRUE(agent.truncated);
    EXPECT_GT(agent.keptFraction, 0.5);
    EXPECT_LT(agent.keptFraction, 1.0);
    for (const json::Object& b : agent.blocks.objects()) EXPECT_TRUE(uuid.match(doc::blockId(b)).hasMatch());
    // The editor's reading keeps every block, with the editor's node ids.
    const markdown::MarkdownRead editor = readAs(markdown::Dialect::editor, md, 3);
    ASSERT_EQ(editor.blocks.size(), 4u);
    EXPECT_FALSE(editor.truncated);
    EXPECT_EQ(editor.keptFraction, 1.0);
    EXPECT_TRUE(doc::blockId(editor.blocks.front()).startsWith("n_"));
}

// Only the agent dialect bounds its tables (outside text may be built to exhaust memory).
TEST(MarkdownDialects, TableBoundsHoldInTheAgentDialect) {
    const QString wide = QStringLiteral("|") + QStringLiteral("a|").repeated(300) + QStringLiteral("\n|") +
                         QStringLiteral("---|").repeated(300) + QLatin1Char('\n');
    EXPECT_THROW(readAs(markdown::Dialect::agent, wide), markdown::MarkdownTooLarge);
    EXPECT_EQ(summary(readAs(markdown::Dialect::editor, wide).blocks), QStringList{"table"});
}

namespace {

// The value with the keys of every object in one order (each dialect writes its own).
json::Value keysSorted(const json::Value& v) {
    if (v.is_array()) {
        json::Array out;
        for (const json::Value& e : v.get_array()) out.push_back(keysSorted(e));
        return out;
    }
    if (!v.is_object()) return v;
    std::vector<std::string> keys;
    for (const auto& m : v.get_object()) keys.emplace_back(m.key());
    std::sort(keys.begin(), keys.end());
    json::Object out;
    for (const std::string& k : keys) out[k] = keysSorted(v.get_object().at(k));
    return out;
}

// A block as both dialects mean it: its id left out (each gives its own), its keys in one order,
// and the forms each dialect stores for the same thing made one: no attributes and empty ones,
// the editor's list "number" 1, the agent's empty code language.
QString sameBlock(const json::Object& b) {
    json::Object attrs;
    if (const json::Object* a = doc::objectMember(b, "attrs")) attrs = *a;
    if (const json::Value* n = attrs.if_contains("number"); n && doc::blockType(b) == doc::block::listItem && json::integerValue(*n) == 1)
        attrs.erase("number");
    if (doc::blockType(b) == doc::block::codeBlock && doc::textMember(attrs, "language").isEmpty()) attrs.erase("language");
    json::Object out;
    out["type"] = b.at("type");
    out["content"] = b.contains("content") ? b.at("content") : json::Value(json::Object());
    out["attrs"] = std::move(attrs);
    return json::write(keysSorted(out));
}

}  // namespace

// Where both dialects read a construct, they make the same block of it: type, text, every span
// with its data, and attributes; and each block has an id of its own.
TEST(MarkdownDialects, TheConstructsBothReadMakeTheSameBlocks) {
    const std::pair<const char*, QString> cases[] = {
        {"a heading with styles", "## A **bold** and *slanted* `code` title"},
        {"a paragraph with every shared style", "Plain **bold** *italic* ~~gone~~ `code` [site](https://example.org/a?b=1) end."},
        {"a quote with a style", "> quoted **line**"},
        {"bullets, nested", "- one\n  - nested **b**\n- two"},
        {"an ordered run", "1. first\n2. second"},
        {"tasks", "- [x] done\n- [ ] open *soon*"},
        {"code with a language", "```cpp\nint x = 1;\n```"},
        {"code without one", "```\nplain\n```"},
        {"a diagram", "```mermaid\ngraph TD;\n```"},
        {"a formula", "$$\nx^2 + y^2\n$$"},
        {"a rule between paragraphs", "above\n\n---\n\nbelow"},
        {"a table with a style", "| a | **b** |\n|---|---|\n| 1 | 2 |"},
    };
    for (const auto& [name, md] : cases) {
        SCOPED_TRACE(name);
        const markdown::MarkdownRead editor = readAs(markdown::Dialect::editor, md);
        const markdown::MarkdownRead agent = readAs(markdown::Dialect::agent, md);
        const std::vector<json::Object> e = editor.blocks.objects();
        const std::vector<json::Object> a = agent.blocks.objects();
        ASSERT_EQ(e.size(), a.size()) << summary(editor.blocks).join(" | ").toStdString() << " vs "
                                      << summary(agent.blocks).join(" | ").toStdString();
        QSet<QString> ids;
        for (std::size_t i = 0; i < e.size(); ++i) {
            EXPECT_EQ(sameBlock(e[i]), sameBlock(a[i])) << "block " << i;
            ids << doc::blockId(e[i]) << doc::blockId(a[i]);
        }
        EXPECT_EQ(ids.size(), qsizetype(2 * e.size())) << "every block has an id of its own";
        EXPECT_FALSE(ids.contains(QString()));
    }
}
