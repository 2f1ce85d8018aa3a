// The notes' Markdown dialect: reading, writing, inline forms, load-path probes and
// round trips over real documents.

#include "core/editor/blocks/block_kind.h"
#include "core/editor/blocks/draft_reader.h"
#include "markdown/inline_markdown.h"
#include "markdown/markdown_load_path.h"
#include "markdown/markdown_reader.h"
#include "models/document/draft_document.h"
#include "platform/libcmark.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "utils/clock.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace skerrow;
using doc::FormatSpan;
using doc::FormatText;

namespace {

const QString kZw = QString(QChar(0x200B));

std::vector<json::Object> read(const QString& md) {
    doc::NodeIdSource ids;
    return markdown::readMarkdown(md, ids).objects();
}

QStringList types(const std::vector<json::Object>& blocks) {
    QStringList out;
    for (const auto& b : blocks) out << doc::blockType(b);
    return out;
}

FormatText textOf(const json::Object& b) { return doc::textFromJson(doc::objectMember(b, "content")); }
json::Object attrsOf(const json::Object& b) {
    const json::Object* a = doc::objectMember(b, "attrs");
    return a ? *a : json::Object();
}

QString roundTrip(const QString& md) {
    doc::NodeIdSource ids;
    const doc::DraftResult draft = doc::buildDraft(markdown::readMarkdown(md, ids).objects(), 1);
    auto blocks = rich::readDraftBlocks(json::parseObject(draft.text), ids);
    EXPECT_TRUE(blocks.has_value());
    return rich::blocks::writeMarkdown(*blocks);
}

QString fixture(const QString& name) {
    return QString::fromUtf8(test::readFile(QStringLiteral(SKERROW_TEST_SOURCE_DIR "/markdown/fixtures/") + name));
}

bool hasSpan(const FormatText& t, const QString& kind, int start, int end) {
    for (const FormatSpan& s : t.spans)
        if (s.kind == kind && s.start == start && s.end == end) return true;
    return false;
}

}  // namespace

TEST(MarkdownReader, BlankLinesAndEmptyParagraphMarkers) {
    struct Case {
        QString md;
        QStringList texts;
    } cases[] = {
        {"", {kZw}},
        {"\n\n\n", {kZw}},
        {"a\n\n\nb", {"a", kZw, "b"}},
        {"\n\na\r\n\r\nb", {"a", "b"}},
        {kZw + "\n" + kZw + "\nx", {kZw, kZw, "x"}},
    };
    for (const Case& c : cases) {
        const auto blocks = read(c.md);
        QStringList texts;
        for (const auto& b : blocks) texts << textOf(b).text;
        EXPECT_EQ(texts, c.texts) << c.md.toStdString();
    }
}

TEST(MarkdownReader, LineKindsTable) {
    struct Case {
        QString line;
        QString type;
        QString text;
    } cases[] = {
        {"### Title", "heading", "Title"},
        {"####### seven", "paragraph", "####### seven"},
        {"    # four spaces", "paragraph", "    # four spaces"},
        {"- item", "list_item", "item"},
        {"7. seventh", "list_item", "seventh"},
        {"1) one", "paragraph", "1) one"},
        {"\u2022 bullet", "list_item", "bullet"},
        {"\u2611 done", "todo_item", "done"},
        {"- [ ] open", "todo_item", "open"},
        {"---", "hr", ""},
        {"***", "hr", ""},
        {"- - -", "list_item", "- -"},
        {"| a |", "paragraph", "| a |"},
        {"> quoted", "blockquote", "quoted"},
        {"![[Plan]]", "embed", ""},
        {"[[Plan]]", "paragraph", "Plan"},
        {"[[Plan#^b1]]", "ref_block", "Plan"},
        {"[file.pdf](att://r1)", "asset", "file.pdf"},
    };
    for (const Case& c : cases) {
        const auto blocks = read(c.line);
        ASSERT_EQ(blocks.size(), 1u) << c.line.toStdString();
        EXPECT_EQ(doc::blockType(blocks[0]), c.type) << c.line.toStdString();
        EXPECT_EQ(textOf(blocks[0]).text, c.text) << c.line.toStdString();
    }
}

TEST(MarkdownReader, IndentsStartNumbersAndReminders) {
    const auto blocks = read("- a\n  - b\n    - c\n\t- d\n\n5. five\n6. six\n- [x] t <!-- due:2025-03-01T09:30:00.000 remind:15 -->");
    ASSERT_EQ(types(blocks), (QStringList{"list_item", "list_item", "list_item", "list_item", "list_item", "list_item", "todo_item"}));
    EXPECT_EQ(json::getInt(attrsOf(blocks[1]), "indent"), 1);
    EXPECT_EQ(json::getInt(attrsOf(blocks[2]), "indent"), 2);
    EXPECT_EQ(json::getInt(attrsOf(blocks[3]), "indent"), 0);  // a tab counts one
    EXPECT_EQ(json::getInt(attrsOf(blocks[4]), "start_number"), 5);
    EXPECT_FALSE(attrsOf(blocks[5]).contains("start_number"));  // continues the run
    const json::Object task = attrsOf(blocks[6]);
    EXPECT_TRUE(json::getBool(task, "checked"));
    EXPECT_EQ(textOf(blocks[6]).text, "t");
    EXPECT_EQ(json::getInt(task, "dueDateMs"), QDateTime::fromString("2025-03-01T09:30:00.000", Qt::ISODateWithMs).toMSecsSinceEpoch());
    EXPECT_EQ(json::getInt(task, "reminderMinutesBefore"), 15);
}

TEST(MarkdownReader, FencesFormulasAndDetails) {
    auto blocks = read("```mermaid\ngraph TD\n```\n```js\nx\n```\n```\n```\n$$\na^2\n$$\n<details open>\n<summary>T</summary>\n\nbody\n\n</details>");
    ASSERT_EQ(types(blocks), (QStringList{"diagram", "code_block", "code_block", "math_block", "collapsible"}));
    EXPECT_EQ(doc::textMember(attrsOf(blocks[1]), "language"), "js");
    EXPECT_FALSE(attrsOf(blocks[2]).contains("language"));
    EXPECT_EQ(textOf(blocks[2]).text, "");
    EXPECT_EQ(textOf(blocks[3]).text, "a^2");
    const json::Object* content = doc::objectMember(blocks[4], "content");
    EXPECT_EQ(doc::textFromJson(doc::objectMember(*content, "title")).text, "T");
    EXPECT_EQ(doc::textFromJson(doc::objectMember(*content, "body")).text, "body");
    EXPECT_TRUE(json::getBool(attrsOf(blocks[4]), "expanded"));

    // A rule, a "<details" or "$$" line inside a fence is code; an open fence keeps its lines.
    blocks = read("```\n---\n<details>\n$$\n```\n```py\nlast");
    ASSERT_EQ(types(blocks), (QStringList{"code_block", "code_block"}));
    EXPECT_EQ(textOf(blocks[0]).text, "---\n<details>\n$$");
    EXPECT_EQ(textOf(blocks[1]).text, "last");

    // A longer fence holds a run of three backticks; a closing line with text closes nothing.
    blocks = read("````md\n```js\nx\n```\n````\n```\na\n```not\n```");
    ASSERT_EQ(types(blocks), (QStringList{"code_block", "code_block"}));
    EXPECT_EQ(textOf(blocks[0]).text, "```js\nx\n```");
    EXPECT_EQ(textOf(blocks[1]).text, "a\n```not");
}

TEST(MarkdownReader, Tables) {
    auto blocks = read("| a | b |\n| --- | :---: |\n| 1 | x\\|y | surplus |\n| 2 |\n\nafter");
    ASSERT_EQ(types(blocks), (QStringList{"table", "paragraph"}));
    const json::Object* content = doc::objectMember(blocks[0], "content");
    EXPECT_EQ(json::getInt(*content, "rows"), 3);
    // A row wider than the header widens the table, so its surplus cell keeps its text.
    EXPECT_EQ(json::getInt(*content, "cols"), 3);
    const auto& cells = content->at("cells").get_array();
    EXPECT_EQ(doc::textFromJson(&cells[1].get_array()[1].get_object()).text, "x|y");
    EXPECT_EQ(doc::textFromJson(&cells[1].get_array()[2].get_object()).text, "surplus");
    // The header is stored whole; a short row stores only the cells it writes, and the
    // table's size claims the rest, which the editor reads as empty.
    ASSERT_EQ(cells[0].get_array().size(), 3u);
    EXPECT_EQ(doc::textFromJson(&cells[0].get_array()[2].get_object()).text, "");
    ASSERT_EQ(cells[2].get_array().size(), 1u);
    EXPECT_EQ(doc::textFromJson(&cells[2].get_array()[0].get_object()).text, "2");
    doc::NodeIdSource ids;
    const auto canonical = rich::readDraftBlocks(json::parseObject(doc::buildDraft(blocks, 1).text), ids);
    ASSERT_TRUE(canonical);
    const auto& grid = doc::objectMember((*canonical)[0], "content")->at("cells").get_array();
    ASSERT_EQ(grid.size(), 3u);
    ASSERT_EQ(grid[2].get_array().size(), 3u);
    EXPECT_EQ(doc::textFromJson(&grid[2].get_array()[2].get_object()).text, "");
    // One column, or two dashes, is no table.
    EXPECT_EQ(types(read("| a |\n| --- |")), (QStringList{"paragraph", "paragraph"}));
    EXPECT_EQ(types(read("| a | b |\n| -- | -- |")), (QStringList{"paragraph", "paragraph"}));
    EXPECT_EQ(markdown::splitTableRowCells("a | b ||"), (QStringList{"a", "b", ""}));
}

TEST(MarkdownReader, ShortRowsOfAWideTableClaimBoundedCells) {
    // A header of 5000 columns followed by rows of one cell: each row claims 4999 empty cells.
    QString md = "|";
    for (int c = 0; c < 5000; ++c) md += QStringLiteral("h%1|").arg(c);
    md += "\n|";
    for (int c = 0; c < 5000; ++c) md += "---|";
    for (int r = 0; r < 60; ++r) md += QStringLiteral("\n|r%1|").arg(r);
    const auto blocks = read(md);
    ASSERT_EQ(doc::blockType(blocks[0]), "table");
    const json::Object* content = doc::objectMember(blocks[0], "content");
    const std::int64_t rows = json::getInt(*content, "rows");
    EXPECT_LE((rows - 1) * 4999, doc::kMaxTableCells);
    // The rows past the limit stay, as paragraphs of their own text.
    ASSERT_EQ(std::int64_t(blocks.size()), 1 + 60 - (rows - 1));
    EXPECT_EQ(textOf(blocks.back()).text, "|r59|");
    // The table reads back from its draft: what the reader makes, the draft reader takes.
    doc::NodeIdSource ids;
    EXPECT_TRUE(rich::readDraftBlocks(json::parseObject(doc::buildDraft(blocks, 1).text), ids));
}

// A draft's raw Markdown reads into canonical blocks: its table's short rows become the full
// grid, so that the draft written from them reads back the same blocks.
TEST(MarkdownReader, RawMarkdownOfADraftReadsIntoTheFullGrid) {
    json::Object raw;
    raw["id"] = "r";
    raw["type"] = "raw";
    raw["content"] = json::parseObject(QStringLiteral(R"({"raw_kind":"markdown","raw":"para\n\n| a | b | c |\n| --- | --- | --- |\n| x |"})"));
    doc::NodeIdSource ids;
    const auto first = rich::readDraftBlocks(json::parseObject(doc::buildDraft({raw}, 1).text), ids);
    ASSERT_TRUE(first);
    ASSERT_EQ(types(*first), (QStringList{"paragraph", "table"}));
    const auto& grid = doc::objectMember((*first)[1], "content")->at("cells").get_array();
    ASSERT_EQ(grid.size(), 2u);
    EXPECT_EQ(grid[1].get_array().size(), 3u);
    const auto second = rich::readDraftBlocks(json::parseObject(doc::buildDraft(*first, 2).text), ids);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->size(), first->size());
    for (std::size_t i = 0; i < first->size(); ++i) EXPECT_EQ(json::write((*second)[i]), json::write((*first)[i]));
}

// A table cut at the cell limit says so: how many tables, and how many of their rows were
// read as text instead. Short rows under a wide header store only their own cells.
TEST(MarkdownReader, TablesCutAtTheCellLimitAreTold) {
    struct Case {
        int cols, rows;  // a header of cols columns over rows rows of one cell
        int tables;      // the same table this many times, apart
        int cutTables;
        qsizetype rowsAsText;
    } cases[] = {
        {1000, 2000, 1, 1, 2000 - 249},  // 250 rows of 1000 columns fill the limit
        {1000, 249, 1, 0, 0},            // exactly at the limit
        {500, 600, 1, 1, 600 - 499},
        // The empty cells of the document's short rows count together: the second table
        // has only what the first left of the limit.
        {1000, 150, 2, 1, 150 - 100},
        {3, 10, 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cols << " x " << c.rows << " x" << c.tables);
        QString table = QStringLiteral("|") + QStringLiteral("h|").repeated(c.cols) + QStringLiteral("\n|") +
                        QStringLiteral("---|").repeated(c.cols) + QStringLiteral("\n") + QStringLiteral("|x|\n").repeated(c.rows);
        QStringList parts;
        for (int t = 0; t < c.tables; ++t) parts << table;
        doc::NodeIdSource ids;
        markdown::TableCuts cuts;
        const markdown::PackedBlocks blocks = markdown::readMarkdown(parts.join(QStringLiteral("\n")), ids, cuts);
        EXPECT_EQ(cuts.tables, c.cutTables);
        EXPECT_EQ(cuts.rowsAsText, c.rowsAsText);
        EXPECT_EQ(bool(cuts), c.cutTables > 0);
        std::int64_t storedCells = 0, claimedCells = 0;
        for (const json::Object& b : blocks.objects()) {
            if (doc::blockType(b) != QLatin1String("table")) continue;
            const json::Object* content = doc::objectMember(b, "content");
            claimedCells += json::getInt(*content, "rows") * json::getInt(*content, "cols");
            for (const json::Value& row : content->at("cells").get_array()) storedCells += std::int64_t(row.get_array().size());
        }
        EXPECT_LE(claimedCells - storedCells, doc::kMaxTableCells);
        // The header whole and one cell a row.
        EXPECT_LE(storedCells, std::int64_t(c.tables) * (c.cols + c.rows));
    }
    // The words told: English unless a Chinese localisation is loaded.
    EXPECT_EQ(markdown::tableCutNotice({1, 1751}), "A table was cut at 250,000 cells: its other 1,751 rows follow it as text");
    EXPECT_EQ(markdown::tableCutTexts({2, 40}).second, "2 个表格超过 250,000 个单元格，已截断：其余 40 行作为文本放在表格之后");
    EXPECT_TRUE(markdown::tableCutNotice({}).isEmpty());
}

TEST(MarkdownReader, ImagesAndCaptions) {
    // An italic line after blank lines captions an image without its own caption text...
    auto blocks = read("![;300;align=center](att://x%2Fy)\n\n*Figure 1*\nnext");
    ASSERT_EQ(types(blocks), (QStringList{"image", "image_caption", "paragraph"}));
    const json::Object* c = doc::objectMember(blocks[0], "content");
    EXPECT_EQ(doc::textMember(*c, "resource_id"), "x/y");
    EXPECT_EQ(json::getDouble(attrsOf(blocks[0]), "width"), 300.0);
    EXPECT_EQ(doc::textMember(attrsOf(blocks[0]), "align"), "center");
    EXPECT_EQ(textOf(blocks[1]).text, "Figure 1");
    EXPECT_EQ(doc::textMember(attrsOf(blocks[1]), "for_node_id"), doc::blockId(blocks[0]));

    // ...and stays a paragraph of its own next to one that has it: no text is dropped.
    blocks = read("![a](att://i)\n*Figure 2*");
    ASSERT_EQ(types(blocks), (QStringList{"image", "image_caption", "paragraph"}));
    EXPECT_EQ(textOf(blocks[1]).text, "a");
    EXPECT_EQ(textOf(blocks[2]).text, "Figure 2");

    // Options are read only for vault addresses; the exported "qv://asset/" form counts.
    blocks = read("![a;300;align=center](/pics/a.png)");
    EXPECT_EQ(textOf(blocks[1]).text, "a;300;align=center");
    blocks = read("![;240;align=right](qv://asset/r%201)");
    EXPECT_EQ(doc::textMember(*doc::objectMember(blocks[0], "content"), "url"), "att://r%201");
    EXPECT_EQ(doc::textMember(*doc::objectMember(blocks[0], "content"), "resource_id"), "r 1");
    EXPECT_EQ(doc::textMember(attrsOf(blocks[0]), "align"), "right");

    blocks = read("<div align='center'>![cap|240](att://i)</div>");
    ASSERT_EQ(types(blocks), (QStringList{"image", "image_caption"}));
    EXPECT_EQ(json::getDouble(attrsOf(blocks[0]), "width"), 240.0);
    EXPECT_EQ(textOf(blocks[1]).text, "cap");

    // A width that is no finite number stays caption text, and the note can be saved.
    const struct {
        QString md;
        QString caption;
    } notWidths[] = {
        {"![a;inf](att://i)", "a;inf"},
        {"![a;-inf;align=right](att://i)", "a;-inf"},
        {"![;nan](att://i)", "nan"},
        {"<div align=center>![a|inf](att://i)</div>", "a|inf"},
        {"<div align=center>![a|NaN](att://i)</div>", "a|NaN"},
    };
    for (const auto& c : notWidths) {
        blocks = read(c.md);
        ASSERT_EQ(types(blocks), (QStringList{"image", "image_caption"})) << c.md.toStdString();
        EXPECT_FALSE(attrsOf(blocks[0]).contains("width")) << c.md.toStdString();
        EXPECT_EQ(textOf(blocks[1]).text, c.caption) << c.md.toStdString();
        EXPECT_NO_THROW(doc::buildDraft(blocks, 1)) << c.md.toStdString();
    }
}

TEST(MarkdownReader, TextOfRealFilesIsKept) {
    // A line that starts with code and ". " is a paragraph whose code stays code.
    auto blocks = read("`100`. It can\n**1.** bold\n1) item");
    ASSERT_EQ(types(blocks), (QStringList{"paragraph", "paragraph", "paragraph"}));
    EXPECT_EQ(textOf(blocks[0]).text, "100. It can");
    EXPECT_TRUE(hasSpan(textOf(blocks[0]), "code", 0, 2));
    EXPECT_EQ(textOf(blocks[1]).text, "1. bold");
    EXPECT_EQ(textOf(blocks[2]).text, "1) item");

    // A details block opened and summarised on one line keeps its summary, also when the
    // same line holds its body and its end.
    blocks = read("<details><summary>Title X</summary>\nbody\n</details>\n<details><summary>Y</summary>inline body</details>\nafter");
    ASSERT_EQ(types(blocks), (QStringList{"collapsible", "collapsible", "paragraph"}));
    for (const auto& [block, title, body] : {std::tuple{blocks[0], "Title X", "body"}, std::tuple{blocks[1], "Y", "inline body"}}) {
        const json::Object* content = doc::objectMember(block, "content");
        EXPECT_EQ(doc::textFromJson(doc::objectMember(*content, "title")).text, title);
        EXPECT_EQ(doc::textFromJson(doc::objectMember(*content, "body")).text, body);
        EXPECT_FALSE(json::isTrue(attrsOf(block), "expanded"));  // "open" in the summary opens nothing
    }
    blocks = read("<details>\n<summary>S</summary> beside\ntext</details>");
    ASSERT_EQ(types(blocks), (QStringList{"collapsible"}));
    EXPECT_EQ(doc::textFromJson(doc::objectMember(*doc::objectMember(blocks[0], "content"), "body")).text, "beside\ntext");

    // Front matter is one code block, never two rules around paragraphs.
    blocks = read("\n---\ntitle: a\ntags: [x]\n---\n\nBody\n\n---\n");
    ASSERT_EQ(types(blocks), (QStringList{"code_block", "paragraph", "hr"}));
    EXPECT_EQ(textOf(blocks[0]).text, "title: a\ntags: [x]");
    EXPECT_EQ(doc::textMember(attrsOf(blocks[0]), "language"), "front-matter");

    // An image's title is no part of its address.
    blocks = read("![a](b.png \"The title\")\n![](c d.png 'it''s')");
    ASSERT_EQ(types(blocks), (QStringList{"image", "image_caption", "image"}));
    EXPECT_EQ(doc::textMember(*doc::objectMember(blocks[0], "content"), "url"), "b.png");
    EXPECT_EQ(doc::textMember(*doc::objectMember(blocks[0], "content"), "title"), "The title");
    EXPECT_EQ(doc::textMember(*doc::objectMember(blocks[2], "content"), "url"), "c d.png");
    EXPECT_EQ(doc::textMember(*doc::objectMember(blocks[2], "content"), "title"), "it''s");

    // Each comes back as it was read, and a second trip changes nothing.
    struct Case {
        QString md, firstTrip;
    } cases[] = {
        {"Type ```` four and ``` three", "Type ```` four and ``` three\n"},
        {"`100`. It can", "`100`. It can\n"},
        {"<details><summary>X</summary>\nbody\n</details>", "<details>\n<summary>X</summary>\n\nbody\n\n</details>\n"},
        {"---\ntitle: a\n---\nBody", "---\ntitle: a\n---\n\nBody\n"},
        {"---\n---\n", "---\n---\n\n"},
        {"![a](b.png \"t\")", "![](b.png \"t\")\n*a*\n"},
        {"![](b.png 'say \"hi\"')", "![](b.png 'say \"hi\"')\n"},
        {"**``a`b``** and ``` `", "**``a`b``** and ``` `\n"},
    };
    for (const Case& c : cases) {
        const QString first = roundTrip(c.md);
        EXPECT_EQ(first, c.firstTrip) << c.md.toStdString();
        EXPECT_EQ(roundTrip(first), first) << c.md.toStdString();
    }
    // A front-matter block that is not the first block is written as a fence.
    EXPECT_EQ(roundTrip("a\n```front-matter\nx\n```"), "a\n```front-matter\nx\n```\n\n");
}

TEST(MarkdownReader, ReferencesAttachmentsAndQuotes) {
    auto blocks = read("![[Note?preview=full]]\n[](att://folder/report.pdf)\n>\n>> two\n[x](qv://asset/id%20one)");
    ASSERT_EQ(types(blocks), (QStringList{"ref_block", "asset", "blockquote", "asset"}));
    EXPECT_EQ(doc::textMember(attrsOf(blocks[0]), "ref_mode"), "embed");
    EXPECT_EQ(doc::textMember(attrsOf(blocks[0]), "ref_preview"), "full");
    EXPECT_EQ(textOf(blocks[1]).text, "report.pdf");
    EXPECT_EQ(doc::textMember(attrsOf(blocks[1]), "mime"), "application/pdf");
    EXPECT_EQ(textOf(blocks[2]).text, "\ntwo");
    EXPECT_EQ(doc::textMember(attrsOf(blocks[3]), "resource_id"), "id one");
}

// Each block is built in a small arena that is emptied for the next; a block that outgrows it
// must not make the next one ask for twice as much (sixty of them once asked for petabytes).
TEST(MarkdownReader, ManyLongBlocksReadInMemoryOfOne) {
    QStringList parts;
    for (int i = 0; i < 60; ++i) {
        const QString words = QStringLiteral("**bold** ~~gone~~ [link](https://example.org/%1) ").arg(i).repeated(40);
        parts << (i % 2 ? QStringLiteral("> ") + words : words + QString::number(i));
    }
    const auto blocks = read(parts.join(QStringLiteral("\n\n")));
    ASSERT_EQ(blocks.size(), 60u);
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(doc::blockType(blocks[std::size_t(i)]), i % 2 ? "blockquote" : "paragraph") << i;
        const FormatText t = textOf(blocks[std::size_t(i)]);
        EXPECT_EQ(t.spans.size(), 120u) << i;
        EXPECT_TRUE(t.text.startsWith(QStringLiteral("bold gone link "))) << i;
    }
    EXPECT_TRUE(textOf(blocks[58]).text.endsWith(QStringLiteral("58")));
}

// The blocks of a text that holds every block form, legacy prefixes, list runs and open blocks
// at its end, recorded as the reader made them when it kept each block as a Boost.JSON object:
// packing them changes nothing of what it yields (ids written as their sequence number).
TEST(MarkdownReader, VariedTextReadsToTheRecordedBlocks) {
    doc::NodeIdSource ids;
    const markdown::PackedBlocks blocks = markdown::readMarkdown(fixture("every_block.md"), ids);
    QString draft = doc::buildDraft(blocks.objects(), 1).text;
    static const QRegularExpression id(QStringLiteral(R"re("n_\d+_(\d+)")re"));
    draft.replace(id, QStringLiteral("\"n_\\1\""));
    const QString recorded = fixture("every_block.draft.json").trimmed();
    ASSERT_FALSE(recorded.isEmpty());
    EXPECT_EQ(draft, recorded);
    // Walking the blocks one at a time gives the same as unpacking them all.
    std::size_t i = 0;
    const std::vector<json::Object> all = blocks.objects();
    for (const json::Object& b : blocks) EXPECT_EQ(json::write(b), json::write(all[i++]));
    EXPECT_EQ(i, blocks.size());
}

// A link's title is never part of its address; the inline form writes it back as a title.
TEST(InlineMarkdown, LinkTitlesStayOutOfTheAddress) {
    const struct {
        const char* markdown;
        const char* url;
        const char* title;
    } cases[] = {
        {"[a](https://x.example/p?q=1 \"The title\")", "https://x.example/p?q=1", "The title"},
        {"[a](https://x.example/ 'Say \"hi\"')", "https://x.example/", "Say \"hi\""},
        {"[a](https://x.example/p)", "https://x.example/p", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markdown);
        const FormatText t = markdown::parseInlineMarkdown(QString::fromUtf8(c.markdown));
        ASSERT_EQ(t.spans.size(), 1u);
        EXPECT_EQ(t.spans[0].dataText("url"), QString::fromUtf8(c.url));
        EXPECT_EQ(t.spans[0].dataText("title"), QString::fromUtf8(c.title));
        const FormatText again = markdown::parseInlineMarkdown(markdown::encodeInlineMarkdown(t));
        ASSERT_EQ(again.spans.size(), 1u);
        EXPECT_EQ(again.spans[0].dataText("url"), QString::fromUtf8(c.url));
        EXPECT_EQ(again.spans[0].dataText("title"), QString::fromUtf8(c.title));
    }
}

namespace {

// A paragraph as the reference CommonMark reader reads it: its text and its links' addresses.
struct CommonMarkRead {
    QString text;
    QStringList urls;
};

CommonMarkRead commonMarkRead(const QByteArray& md) {
    const LibCmark& c = libcmark();
    cmark_parser* parser = c.cmark_parser_new(CMARK_OPT_DEFAULT);
    c.cmark_parser_feed(parser, md.constData(), size_t(md.size()));
    cmark_node* doc = c.cmark_parser_finish(parser);
    c.cmark_parser_free(parser);
    CommonMarkRead out;
    cmark_iter* it = c.cmark_iter_new(doc);
    for (cmark_event_type e; (e = c.cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
        if (e != CMARK_EVENT_ENTER) continue;
        cmark_node* node = c.cmark_iter_get_node(it);
        const cmark_node_type type = c.cmark_node_get_type(node);
        if (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE) out.text += QString::fromUtf8(c.cmark_node_get_literal(node));
        if (type == CMARK_NODE_LINK) out.urls << QString::fromUtf8(c.cmark_node_get_url(node));
    }
    c.cmark_iter_free(it);
    c.cmark_node_free(doc);
    return out;
}

}  // namespace

// Addresses with parentheses and in angle brackets, each read as the reference reader reads
// it: the same shown text and the same addresses. A link that cannot be one leaves its whole
// text, never a half-read link.
TEST(InlineMarkdown, LinkDestinationsReadAsCommonMarkReadsThem) {
    const char* cases[] = {
        "[Foo](https://en.wikipedia.org/wiki/Foo_(bar))",
        "[Foo](https://en.wikipedia.org/wiki/Foo_(bar)) after (aside)",
        "[a](https://x.org/a(b)c(d)) and [b](https://y.org/)",
        "[a](https://x.org/((two))deep)",
        "[a](https://x.org/(open",
        "[a](https://x.org/close)) tail",
        "[a](https://x.org/\\(escaped)",
        "[a](<https://x.org/with space>)",
        "[a](<https://x.org/(half>)",
        "[a](<https://x.org/x> \"title\")",
        "[a](https://x.org/p(q) \"a (title)\")",
        "[a](https://x.org/p 'single') and more",
        "[a](https://x.org/p (paren title))",
        "[a](<no end)",
        "[a](https://x.org/ \"unclosed)",
        "[a](with space)",
        "[docs](./a_(b).md) then [c](d)",
        "[a]((((((((((((((((((((((((((((((((((x)))))))))))))))))))))))))))))))))",
        "[a](((((((((((((((((((((((((((((((((x))))))))))))))))))))))))))))))))",
    };
    for (const char* md : cases) {
        SCOPED_TRACE(md);
        const CommonMarkRead want = commonMarkRead(md);
        const FormatText t = markdown::parseInlineMarkdown(QString::fromUtf8(md));
        EXPECT_EQ(t.text, want.text);
        QStringList urls;
        for (const FormatSpan& s : t.spans)
            if (s.kind == "link") urls << s.dataText("url");
        EXPECT_EQ(urls, want.urls);
        // Written back, each address reads the same again.
        const FormatText again = markdown::parseInlineMarkdown(markdown::encodeInlineMarkdown(t));
        EXPECT_EQ(again.text, t.text);
        QStringList againUrls;
        for (const FormatSpan& s : again.spans)
            if (s.kind == "link") againUrls << s.dataText("url");
        EXPECT_EQ(againUrls, urls);
    }
    // A script address is whole or nothing: no stray ")" after the text.
    const FormatText script = markdown::parseInlineMarkdown(QStringLiteral("[x](javascript:alert(1)) end"));
    EXPECT_EQ(script.text, QStringLiteral("x end"));
}

TEST(InlineMarkdown, StylesLinksAndFormulas) {
    FormatText t = markdown::parseInlineMarkdown("**a** and *b*");
    EXPECT_EQ(t.text, "a and b");
    EXPECT_TRUE(hasSpan(t, "bold", 0, 0));
    EXPECT_TRUE(hasSpan(t, "italic", 6, 6));

    t = markdown::parseInlineMarkdown("See [[Plan|the plan]] and [site](page.html), ![pic](x.png)");
    EXPECT_EQ(t.text, "See the plan and site, ![pic](x.png)");
    ASSERT_TRUE(hasSpan(t, "wiki", 4, 11));
    EXPECT_TRUE(hasSpan(t, "link", 17, 20));

    // Code keeps its characters away from the other patterns; a run of backticks without
    // a partner of its length is text.
    t = markdown::parseInlineMarkdown("`**x** $y$` and ``");
    EXPECT_EQ(t.text, "**x** $y$ and ``");
    EXPECT_TRUE(hasSpan(t, "code", 0, 8));
    EXPECT_EQ(t.spans.size(), 1u);

    // Prices stay text; a formula becomes an object character with its LaTeX.
    t = markdown::parseInlineMarkdown("It costs $5 and $6, but $x^2$ is math");
    EXPECT_TRUE(t.text.startsWith("It costs $5 and $6, but "));
    ASSERT_EQ(t.spans.size(), 1u);
    EXPECT_EQ(t.spans[0].kind, "math_inline_new");
    EXPECT_EQ(t.text[t.spans[0].start], QChar(0xFFFC));
    EXPECT_EQ(t.spans[0].dataText("latex"), "x^2");

    t = markdown::parseInlineMarkdown("<SUP>2</SUP> ~~~~ <mark style=\"background:#FFEB3B\">hi</mark>");
    EXPECT_EQ(t.text, "2 ~~~~ hi");
    EXPECT_TRUE(hasSpan(t, "superscript", 0, 0));
    EXPECT_TRUE(hasSpan(t, "highlight", 7, 8));

    t = markdown::parseInlineMarkdown("go to https://example.com/a.");
    EXPECT_TRUE(hasSpan(t, "link", 6, 26));
}

TEST(InlineMarkdown, LinkTargetsHoldTheTextTheyStandFor) {
    struct Case {
        QString md;
        QString text;
        QString kind;
        QString target;
    } cases[] = {
        {"[[**Plan**|the plan]]", "the plan", "wiki", "**Plan**"},
        {"[a](`u`)", "a", "link", "`u`"},
        {"[a]($x$)", "a", "link", "$x$"},
        {"[a](<U>v</U>~~w~~)", "a", "link", "<u>v</u>~~w~~"},
    };
    for (const Case& c : cases) {
        const FormatText t = markdown::parseInlineMarkdown(c.md);
        EXPECT_EQ(t.text, c.text) << c.md.toStdString();
        const auto link = std::find_if(t.spans.begin(), t.spans.end(), [&](const FormatSpan& s) { return s.kind == c.kind; });
        ASSERT_NE(link, t.spans.end()) << c.md.toStdString();
        EXPECT_EQ(link->dataText(c.kind == "wiki" ? "target" : "url"), c.target) << c.md.toStdString();
    }
    // A wiki target with code is no target: the code could hide the "|" that ends it.
    EXPECT_EQ(markdown::parseInlineMarkdown("[[`x`]]").text, "[[x]]");
    // A code run inside an address leaves the code runs after it in their places.
    const FormatText t = markdown::parseInlineMarkdown("[a](`x`) `y` `z`");
    EXPECT_EQ(t.text, "a y z");
    EXPECT_TRUE(hasSpan(t, "code", 2, 2));
    EXPECT_TRUE(hasSpan(t, "code", 4, 4));
}

TEST(InlineMarkdown, BacktickRunsAreCodeOnlyWithAPartnerOfTheirLength) {
    struct Case {
        QString md;
        QString text;
        int codeStart, codeEnd;  // -1: no code
    } cases[] = {
        {"Type ```` four and ``` three", "Type ```` four and ``` three", -1, -1},
        {"``a`b`` c", "a`b c", 0, 2},
        {"`` `x` `` y", "`x` y", 0, 2},
        {"` x ` y", " x  y", 0, 2},  // single backticks keep their spaces
        {"```` ``` x", "```` ``` x", -1, -1},
        {"a ``` b ` c ```", "a b ` c", 2, 6},
    };
    for (const Case& c : cases) {
        const FormatText t = markdown::parseInlineMarkdown(c.md);
        EXPECT_EQ(t.text, c.text) << c.md.toStdString();
        if (c.codeStart < 0)
            EXPECT_TRUE(t.spans.empty()) << c.md.toStdString();
        else
            EXPECT_TRUE(hasSpan(t, "code", c.codeStart, c.codeEnd)) << c.md.toStdString();
    }
    // Code holding backticks is written so that it reads back whole.
    for (const QString& code : {QStringLiteral("a`b"), QStringLiteral("`x"), QStringLiteral(" a``b "), QStringLiteral("x`")}) {
        const QString md = markdown::encodeInlineMarkdown({code, {FormatSpan{"code", 0, int(code.size()) - 1, {}, true}}});
        const FormatText back = markdown::parseInlineMarkdown(md);
        EXPECT_EQ(back.text, code) << md.toStdString();
        EXPECT_TRUE(hasSpan(back, "code", 0, int(code.size()) - 1)) << md.toStdString();
    }
    // A text of growing backtick runs keeps every backtick.
    QString runs;
    for (int n = 1; n <= 300; ++n) runs += QString(n, QLatin1Char('`')) + QLatin1Char(' ');
    const FormatText t = markdown::parseInlineMarkdown(runs);
    EXPECT_EQ(t.text, runs);
    EXPECT_TRUE(t.spans.empty());
}

TEST(InlineMarkdown, NestedStrongKeepsItsEmphasis) {
    const QString deep = QString(100'000, QLatin1Char('*')) + QStringLiteral("x") + QString(100'000, QLatin1Char('*'));
    FormatText t = markdown::parseInlineMarkdown(deep);
    EXPECT_EQ(t.text, "x");
    EXPECT_TRUE(hasSpan(t, "bold", 0, 0));
    t = markdown::parseInlineMarkdown("*****x***** and ****y****");
    EXPECT_EQ(t.text, "x and y");
    EXPECT_TRUE(hasSpan(t, "bold", 0, 0));
    EXPECT_TRUE(hasSpan(t, "italic", 0, 0));
    EXPECT_TRUE(hasSpan(t, "bold", 6, 6));
    // Marks nested around words pair as the dialect pairs them, one after the other.
    QString words;
    for (int i = 0; i < 50'000; ++i) words += QStringLiteral("**w ");
    words += QStringLiteral("x");
    for (int i = 0; i < 50'000; ++i) words += QStringLiteral(" v**");
    t = markdown::parseInlineMarkdown(words);
    EXPECT_FALSE(t.text.contains(QLatin1Char('*')));
    EXPECT_EQ(t.spans.size(), 50'000u);
}

TEST(InlineMarkdown, ManyLinksOnOneLineReadInOnePass) {
    QString line;
    for (int i = 0; i < 5000; ++i) line += QStringLiteral("[[n%1]] ").arg(i);
    line += QString(200'000, QLatin1Char('x')) + QStringLiteral(" [last](https://example.com)");
    const FormatText t = markdown::parseInlineMarkdown(line);
    EXPECT_TRUE(t.text.startsWith("n0 n1 n2 "));
    EXPECT_TRUE(t.text.endsWith("x last"));
    EXPECT_TRUE(hasSpan(t, "link", int(t.text.size()) - 4, int(t.text.size()) - 1));
}

TEST(InlineMarkdown, WriterMarkersAndChecks) {
    auto span = [](const char* kind, int s, int e, json::Object data = {}) { return FormatSpan{kind, s, e, std::move(data), true}; };
    auto obj = [](const char* k, json::Value v) {
        json::Object o;
        o[k] = std::move(v);
        return o;
    };
    struct Case {
        FormatText in;
        QString out;
    } cases[] = {
        {{"abc", {span("bold", 0, 1), span("italic", 1, 1)}}, "**a*b***c"},
        // Nested spans nest their markers, whatever their kinds.
        {{"`~", {span("strike", 0, 1), span("italic", 1, 1)}}, "~~`*~*~~"},
        {{"abc", {span("bold", 0, 0), span("italic", 0, 2)}}, "***a**bc*"},
        {{"Target", {span("wiki", 0, 5, obj("target", "Target"))}}, "[[Target]]"},
        {{"Label", {span("wiki", 0, 4, obj("target", "Target"))}}, "[[Target|Label]]"},
        {{"x", {span("font_size", 0, 0, obj("scale", 1.005))}}, "x"},
        {{"x", {span("font_size", 0, 0, obj("scale", 1.25))}}, "<span style=\"font-size:1.25em\">x</span>"},
        {{"x", {span("font_size", 0, 0, obj("scale", 2.0))}}, "<span style=\"font-size:2.0em\">x</span>"},
        {{"x", {span("text_color", 0, 0, obj("color", "red\" onclick=\"x"))}}, "x"},
        {{"x", {span("highlight", 0, 0, obj("color", "#FFEB3B"))}}, "<mark style=\"background:#FFEB3B\">x</mark>"},
        {{"x", {span("link", 0, 0, obj("url", "a b(c)"))}}, "[x](<a b(c)>)"},
        {{"x", {span("link", 0, 0, obj("url", "a)b(c"))}}, "[x](a\\)b\\(c)"},
        {{"x", {span("link", 0, 0, obj("url", "<a>"))}}, "[x](%3Ca>)"},
        {{"[text](/docs/a)", {span("link", 1, 4, obj("url", "/docs/a/"))}}, "[text](/docs/a)"},
        {{"[[Target|Label]]", {span("wiki", 9, 13, obj("target", "Target"))}}, "[[Target|Label]]"},
        {{"a\u2066x^2\u2066b", {}}, "a$x^2$b"},
        {{kZw + "a\uFFFC", {FormatSpan{"math_inline_new", 2, 2, obj("latex", "y"), false}}}, "a$y$"},
    };
    for (const Case& c : cases) EXPECT_EQ(markdown::encodeInlineMarkdown(c.in), c.out) << c.out.toStdString();
    EXPECT_EQ(markdown::toMarkdownLine("\u2611 done"), "- [x] done");
    EXPECT_EQ(markdown::toMarkdownLine("3) step"), "3) step");
    EXPECT_EQ(markdown::toMarkdownLine("\uFF03\uFF03 title"), "## title");
    EXPECT_EQ(markdown::toMarkdownLine("> note"), "> note");  // text is never dropped
}

TEST(MarkdownWriter, BlockForms) {
    auto blocks = read("## Title\n- [ ] t\n```\ncode with ``` inside\n```\n![;320;align=center](att://i)\n| a\\|b | c |\n| --- | --- |");
    const QString md = rich::blocks::writeMarkdown(blocks);
    EXPECT_TRUE(md.startsWith("## Title\n- [ ] t\n````\ncode with ``` inside\n````\n\n![;320;align=center](qv://asset/i)\n"));
    EXPECT_TRUE(md.contains("| a\\|b | c |\n| --- | --- |\n"));
    // A heading's marks are written before whatever its text starts with.
    json::Object attrs;
    attrs["level"] = 2;
    EXPECT_EQ(rich::blocks::writeMarkdown({doc::textBlock("h", "heading", {"## Title", {}}, attrs, true)}), "## ## Title\n");
    EXPECT_EQ(rich::blocks::writeMarkdown({doc::textBlock("p", "paragraph", {"", {}}, std::nullopt)}), kZw + "\n");
    EXPECT_EQ(rich::blocks::writeMarkdown({}), "");
}

// Only "N." starts an ordered item: a paragraph that reads "2) text" is written as typed and
// reads back as that paragraph, through Markdown and through the stored draft; what the
// writer writes for an ordered item reads back as that item.
TEST(MarkdownWriter, NumberParenthesisLinesStayParagraphs) {
    json::Object ordered;
    ordered["list_type"] = "ordered";
    ordered["number"] = 1;
    ordered["indent"] = 0;
    ordered["start_number"] = 4;
    struct Case {
        const char* name;
        json::Object block;
        QString markdown;  // as written
        QString type;      // as read back
        QString text;
    } cases[] = {
        {"a paragraph 2) text", doc::textBlock("p", "paragraph", {"2) text", {}}, std::nullopt), "2) text\n", "paragraph", "2) text"},
        {"two digits", doc::textBlock("p", "paragraph", {"10) ten", {}}, std::nullopt), "10) ten\n", "paragraph", "10) ten"},
        {"an ordered item", doc::textBlock("o", "list_item", {"four", {}}, ordered, true), "4. four\n", "list_item", "four"},
        {"an item whose text is 2) x", doc::textBlock("o", "list_item", {"2) x", {}}, ordered, true), "4. 2) x\n", "list_item",
         "2) x"},
    };
    for (const Case& c : cases) {
        const QString md = rich::blocks::writeMarkdown({c.block});
        EXPECT_EQ(md, c.markdown) << c.name;
        const auto back = read(md);
        ASSERT_EQ(back.size(), 1u) << c.name;
        EXPECT_EQ(doc::blockType(back[0]), c.type) << c.name;
        EXPECT_EQ(textOf(back[0]).text, c.text) << c.name;
        EXPECT_EQ(roundTrip(md), md) << c.name;
    }
    // Imported files: "1) " lines are paragraphs, "1. " lines list items.
    const auto imported = read("1) first\n2) second\n\n1. one\n2. two");
    EXPECT_EQ(types(imported), (QStringList{"paragraph", "paragraph", "list_item", "list_item"}));
    EXPECT_EQ(textOf(imported[1]).text, "2) second");
}

TEST(MarkdownWriter, HeadingTextKeepsLeadingMarks) {
    // Heading texts that start like a heading line themselves come back whole, at their level.
    struct Case {
        QString text;
        int level;
    } cases[] = {
        {"# C# tips", 1}, {"# C# tips", 2}, {"## Title", 2}, {"###### six", 6}, {"####### seven", 3},
        {"#tag", 1},      {"#", 4},         {"# ", 1},         {"C# and F#", 2},   {"\uFF03 wide", 1},
        {"\u2022 dot", 1}, {"\u2611 done", 2}, {"3) step", 1}, {"---", 1},       {"> not a quote", 2},
    };
    for (const Case& c : cases) {
        json::Object attrs;
        attrs["level"] = c.level;
        const QString md = rich::blocks::writeMarkdown({doc::textBlock("h", "heading", {c.text, {}}, attrs, true)});
        const auto back = read(md);
        ASSERT_EQ(back.size(), 1u) << md.toStdString();
        EXPECT_EQ(doc::blockType(back[0]), "heading") << md.toStdString();
        EXPECT_EQ(textOf(back[0]).text, c.text) << md.toStdString();
        EXPECT_EQ(json::integerValue(attrsOf(back[0]).at("level")), c.level) << md.toStdString();
        EXPECT_EQ(roundTrip(md), md);
    }
}

TEST(LoadPath, ProbesSkipFrontMatterCodeAndFormulas) {
    EXPECT_TRUE(markdown::hasRuleOutsideFrontMatter("---\ntitle: x\n---\ntext\n***"));
    EXPECT_FALSE(markdown::hasRuleOutsideFrontMatter("---\ntitle: x\n---\ntext"));
    QString unclosed = "---\n";
    for (int i = 0; i < 210; ++i) unclosed += "line\n";
    unclosed += "---\n";
    EXPECT_TRUE(markdown::hasRuleOutsideFrontMatter(unclosed));
    EXPECT_FALSE(markdown::hasRuleOutsideFrontMatter("```\n---\n```\n$$\n***\n$$\n~~~\n___\n~~~"));
    EXPECT_TRUE(markdown::hasDetailsOutsideFrontMatter("text\n   <details>"));
    EXPECT_FALSE(markdown::hasDetailsOutsideFrontMatter("---\n<details>\n---\n```\n<details>\n```"));

    // The saved blocks win unless the Markdown holds a rule or details block they lost.
    const auto blocks = read("para\n```\n---\n<details>\n```");
    EXPECT_TRUE(markdown::savedBlocksWin(blocks, "para\n```\n---\n<details>\n```"));
    EXPECT_FALSE(markdown::savedBlocksWin(read("para"), "para\n\n---\n"));
    EXPECT_FALSE(markdown::savedBlocksWin({}, "para"));
}

TEST(LoadPath, FullWidthSpacesAndEchoGuard) {
    EXPECT_EQ(markdown::stripLeadingFullWidthSpaces("\u3000\u3000\u3000a\n\u3000# h\n```\n\u3000\u3000c\n```\n  \u3000x"),
              "\u3000a\n\u3000# h\n```\n\u3000\u3000c\n```\n  \u3000x");
    EXPECT_EQ(markdown::normalizeForEchoGuard("a\r\n\r\n"), markdown::normalizeForEchoGuard("a\n"));
    EXPECT_EQ(markdown::normalizeForEchoGuard("| a |  \n```\nx  \n```"), "| a |\n```\nx  \n```\n");
    EXPECT_EQ(markdown::normalizeForEchoGuard(kZw + "\nb"), "\nb\n");
    const QSet<QString> titles = markdown::lowerCaseTitles({"Weekly Plan", "WP"});
    EXPECT_TRUE(markdown::isKnownWikiTarget(titles, "weekly plan#Goals"));
    EXPECT_TRUE(markdown::isKnownWikiTarget(titles, "wp"));
    EXPECT_FALSE(markdown::isKnownWikiTarget(titles, "Other"));
}

TEST(MarkdownRoundTrip, SecondTripChangesNothingAndKeepsText) {
    for (const QString& name : {QStringLiteral("notes_zh.md"), QStringLiteral("notes_en.md")}) {
        const QString original = fixture(name);
        ASSERT_FALSE(original.isEmpty()) << name.toStdString();
        const QString first = roundTrip(original);
        EXPECT_EQ(roundTrip(first), first) << name.toStdString();
        // Every word survives.
        static const QRegularExpression word(QStringLiteral("[\\p{L}]+"));
        QStringList missing;
        for (auto it = word.globalMatch(original); it.hasNext();) {
            const QString w = it.next().captured();
            if (!first.contains(w)) missing << w;
        }
        EXPECT_TRUE(missing.isEmpty()) << missing.join(' ').toStdString();
    }
}

TEST(MarkdownRoundTrip, UnusualTextsSettleAfterOneTrip) {
    struct Case {
        QString md;
        QString firstTrip;
    } cases[] = {
        // A code block keeps the empty lines that end it.
        {"```\nx\n\n\n```", "```\nx\n\n\n```\n\n"},
        // A carriage return that ends a line is part of the line end, the last line's too.
        {"a\r\nb\r", "a\nb\n"},
        {"- [ ] t\r\r\n", "- [ ] t\n"},
        // A paragraph that reads as a table separator stays apart from a line with a pipe.
        {":|t\n\n---|---", ":|t\n\n---|---\n"},
        {"- a | b\n\n| --- | --- |", "- a | b\n\n| --- | --- |\n"},
        // A caption holding stars is written between underscores, and reads back as a caption.
        {"![a*b](h.png)", "![](h.png)\n_a*b_\n"},
        {"![*\uFFFC](h)", "![](h)\n_*\uFFFC_\n"},
        // A paragraph written as nothing but blanks is an empty paragraph.
        {"a\n \u2061\nb", "a\n\u200B\nb\n"},
        {"<details>\nx * \u2061\n</details>", "<details>\n<summary>\u70B9\u51FB\u5C55\u5F00</summary>\n\nx *\n\n</details>\n"},
        // A style mark of an older text left unpaired is never written, so it is not read either.
        {"see `c` https://example.\u2061com/a", "see `c` https://example.com/a\n"},
        {"[f](x \u2061y)", "[f](x y)\n"},  // no link: an address holds no space
        // An attachment id that looks like an address is written encoded, and stays an attachment.
        {"[](att://://)", "[att://://](qv://asset/%3A%2F%2F)\n\n"},
        {"[a](qv://asset/ )", "[a](qv://asset/)\n"},
        {"[[```]]", "[[```]]\n"},
        // A style mark of an older text makes no formula: written inside it, it would pair
        // with a mark outside on the next read.
        {"\u2061$\u2061$", "**$**$\n"},
        // Nor does a formula hold the middle of a link.
        {"[[$]( $]])", "[[$]($]])\n"},
        // A wiki link without a label shows its target as written, marks and all.
        {"[[**Plan** $x$]]", "[[**Plan** $x$]]\n"},
        // A link with an empty target or label keeps its text: the target is not lost, and
        // the brackets around it do not become a new link on the next read.
        {"a [[Plan|]] b", "a [[Plan|]] b\n"},
        {"a [[ |x]] b", "a [[ |x]] b\n"},
        {"a [[|]] b", "a [[|]] b\n"},
        {"[y[[|]]](z)", "[y[[|]]](z)\n"},
        {"[x]( ) y", "[x]( ) y\n"},
        // A table cell keeps a backslash before a bar.
        {"| a | b |\n| --- | --- |\n| x\\\\\\| |", "| a | b |\n| --- | --- |\n| x\\\\\\| |  |\n\n"},
        // A style run that crosses a link's edge keeps the line as text, stars and all.
        {"[x*](*)*", "[x*](*)*\n"},
        {"[[a*|b*]]", "[[a*|b*]]\n"},
        // A reminder comment whose date does not read stays in the task's text.
        {"- [ ] t <!-- due:2025-03-01T0?9:30:00.000 remind:15 -->", "- [ ] t <!-- due:2025-03-01T0?9:30:00.000 remind:15 -->\n"},
        // A bare address stays bare: brackets around it would make the line an image.
        {"![Architecture diagram(https://example.com/arch.png)", "![Architecture diagram(https://example.com/arch.png)\n"},
        // A block after a quote stays apart from it: neither a table nor a paragraph reads as
        // more of the quote (a lazy continuation line); adjacent quote lines are one quote.
        {"> a\n\n> b", "> a\n> b\n"},
        {"> q\n| a | b |\n| --- | --- |\n| 1 | 2 |", "> q\n\n| a | b |\n| --- | --- |\n| 1 | 2 |\n\n"},
        {"> [!note] T\n> body\nplain", "> [!note] T\n> body\n\nplain\n"},
        {"> q\n\n\nplain", "> q\n\n\u200B\nplain\n"},
        {"see https://example.com/a_(b)). and [x](https://example.com/x)",
         "see https://example.com/a_(b)). and [x](https://example.com/x)\n"},
        // Only a collapsible's first summary is its title: a later one is a line of its body.
        {"<details><summary>One</summary><summary>X</summary></details>",
         "<details>\n<summary>One</summary>\n\n<summary>X</summary>\n\n</details>\n"},
        {"<details>\n<summary>One</summary>\na\n<summary>X</summary> b\n</details>",
         "<details>\n<summary>One</summary>\n\na\n<summary>X</summary> b\n\n</details>\n"},
        // A "$" that ends a link's address makes no formula with one after the link, whose
        // closing parenthesis it would take; the one after may open a formula of its own.
        {"[x]($\r)$\rz)", "[x]($)$\rz)\n"},
        {"[x]($)$y$ and [a](u \"$\")$z$", "[x]($)$y$ and [a](u)$z$\n"},
        {"[x](a$b$c) $d$", "[x](a$b$c) $d$\n"},
        // A style mark of an older text in a link's address is written encoded: as it is, the
        // next read would drop it when it is unpaired.
        {"[x](a`\u2061`) \u2061", "[x](a`%E2%81%A1`) \n"},
    };
    for (const Case& c : cases) {
        const QString first = roundTrip(c.md);
        EXPECT_EQ(first, c.firstTrip) << c.md.toStdString();
        EXPECT_EQ(roundTrip(first), first) << c.md.toStdString();
    }
}

TEST(LegacyLinks, ALinkThatCannotBeOneKeepsItsText) {
    struct Case {
        QString text;
        QString native;
        int spans;
    };
    const Case cases[] = {
        {"See [[Plan|the plan]] and [site](page.html)", "See the plan and site", 2},
        {"a [[Plan|]] b", "a [[Plan|]] b", 0},
        {"a [[ |x]] b", "a [[ |x]] b", 0},
        {"[x]( ) y", "[x]( ) y", 0},
    };
    for (const Case& c : cases) {
        const doc::FormatText native = markdown::legacyLinksToNative(c.text);
        EXPECT_EQ(native.text, c.native) << c.text.toStdString();
        EXPECT_EQ(int(native.spans.size()), c.spans) << c.text.toStdString();
    }
}

TEST(MarkdownRoundTrip, StyleCharactersThatPairIntoMarkupSettleOnTheNextTrip) {
    // Literal stars written next to a bold marker stay text: the parenthesis they stand
    // before never closes, so no link with stars in its address forms on the next read.
    const QString first = roundTrip("**[x](****()\u2061 \u2061");
    EXPECT_EQ(first, "**[x](****()** **\n");
    EXPECT_EQ(roundTrip(first), first);

    // Stars around a wiki link pair anew, but the link keeps the target it was written with.
    const QString stars = roundTrip(roundTrip("***\uFFFD***********[[*****]]"));
    EXPECT_TRUE(stars.endsWith("[[*****]]\n")) << stars.toStdString();
    EXPECT_EQ(roundTrip(stars), stars);
}

TEST(MarkdownRoundTrip, LargeDocumentReadsInOnePass) {
    QString md;
    for (int i = 0; i < 2000; ++i) md += QStringLiteral("## H%1\nSome **bold** text with [a link](https://x/%1).\n- item\n\n").arg(i);
    const auto blocks = read(md);
    EXPECT_EQ(blocks.size(), 6000u);
    EXPECT_EQ(roundTrip(roundTrip(md)), roundTrip(md));
}
