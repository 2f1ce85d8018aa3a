#include "core/document/doc_conversions.h"

#include "config/s.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "utils/clock.h"
#include "utils/errors.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

json::Object block(const char* type, const char* text, const char* key = "text") {
    json::Object content;
    content[key] = text;
    json::Object b;
    b["type"] = type;
    b["content"] = std::move(content);
    return b;
}

// A document whose blocks are stored in this order.
json::Object documentOf(std::vector<std::pair<const char*, json::Object>> blocks) {
    json::Object map;
    json::Array root;
    for (auto& [id, b] : blocks) {
        root.emplace_back(id);
        map[id] = std::move(b);
    }
    json::Object doc;
    doc["root"] = std::move(root);
    doc["blocks"] = std::move(map);
    json::Object document;
    document["doc"] = std::move(doc);
    return document;
}

}  // namespace

TEST(DocConversions, FrontMatterIsRemovedOnlyWhenItCloses) {
    struct Case {
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        {"---\ntitle: A\n---\n  Body text \n", "Body text"},
        {"---\ntitle: A\nno closing line", "---\ntitle: A\nno closing line"},
        {"Plain text\n---\nafter a rule", "Plain text\n---\nafter a rule"},
        {"---\ntitle: A\n---", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(docconv::removeFrontMatter(QString::fromUtf8(c.text)), QString::fromUtf8(c.want)) << c.text;
}

TEST(DocConversions, PlainTextFollowsStoredOrderFromTheAnchorAndStopsPast600Characters) {
    const json::Object doc = documentOf({
        {"b1", block("paragraph", "Before")},
        {"b2", block("heading", "  intro  ")},
        {"b3", block("code_block", "int x;", "code")},
        {"b4", block("paragraph", "")},
        {"b5", block("paragraph", "After")},
    });
    EXPECT_EQ(docconv::extractTextFromPrimaryJson(doc), QStringLiteral("Before\n  intro  \nint x;\nAfter"));
    EXPECT_EQ(docconv::extractTextFromPrimaryJson(doc, QStringLiteral("Intro")), QStringLiteral("  intro  \nint x;\nAfter"));
    EXPECT_EQ(docconv::extractTextFromPrimaryJson(doc, QStringLiteral("Missing")), QString());
    EXPECT_EQ(docconv::extractTextFromPrimaryJson(json::Object()), QString());

    std::vector<std::pair<const char*, json::Object>> many;
    static const char* const ids[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
    const std::string hundred(100, 'x');
    for (const char* id : ids) many.emplace_back(id, block("paragraph", hundred.c_str()));
    const QString text = docconv::extractTextFromPrimaryJson(documentOf(std::move(many)));
    EXPECT_EQ(text.count(QLatin1Char('\n')), 5);  // six blocks and their line feeds pass 600 characters
}

// The plain text and the declared links are those of the note as it reads: its root order, not
// the order the blocks happen to be stored in, and no block the root leaves out.
TEST(DocConversions, PlainTextAndLinksFollowTheRootOrderAndLeaveOutBlocksOutsideIt) {
    const json::Object doc = json::parseObject(QStringLiteral(
        R"({"doc":{"root":["b2","b1"],"blocks":{)"
        R"("b1":{"type":"paragraph","content":{"text":"First [[One]]","spans":[{"kind":"wiki","data":{"target":"One"}}]}},)"
        R"("left":{"type":"paragraph","content":{"text":"Left over [[Gone]]","spans":[{"kind":"wiki","data":{"target":"Gone"}}]}},)"
        R"("b2":{"type":"paragraph","content":{"text":"Second [[Two]]","spans":[{"kind":"wiki","data":{"target":"Two"}}]}}}}})"));
    EXPECT_EQ(docconv::extractTextFromPrimaryJson(doc), QStringLiteral("Second [[Two]]\nFirst [[One]]"));
    const json::Object index = docconv::primaryJsonToIndexJson(QStringLiteral("n"), doc);
    QStringList declared;
    for (const auto& ref : index.at("refs").at("declared").as_object())
        declared << QString::fromUtf8(ref.key()) + QLatin1Char('=') + json::getString(ref.value().at("target").as_object(), "note_id");
    EXPECT_EQ(declared, (QStringList{"ref_n_0=Two", "ref_n_1=One"}));
    // The older list of blocks is read in its order.
    const json::Object list = json::parseObject(QStringLiteral(
        R"({"doc":{"blocks":[{"type":"paragraph","content":{"text":"A"}},7,{"type":"paragraph","content":{"text":"B"}}]}})"));
    EXPECT_EQ(docconv::extractTextFromPrimaryJson(list), QStringLiteral("A\nB"));
}


namespace {

std::optional<docconv::NoteBlockInfo> summaryOfBlock(const QString& blockJson) {
    json::Object doc = documentOf({{"b", json::parseObject(blockJson)}});
    const std::vector<docconv::NoteBlockInfo> out = docconv::extractBlocksFromPrimaryJson(doc);
    if (out.empty()) return std::nullopt;
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(out.front().id, QStringLiteral("b"));
    return out.front();
}

struct SummaryCase {
    const char* block;
    const char* type;     // nullptr: no summary
    const char* preview;
};

void expectSummaries(const std::vector<SummaryCase>& cases) {
    for (const SummaryCase& c : cases) {
        const std::optional<docconv::NoteBlockInfo> got = summaryOfBlock(QString::fromUtf8(c.block));
        if (!c.type) {
            EXPECT_FALSE(got) << c.block << " gave " << got->preview.toStdString();
            continue;
        }
        ASSERT_TRUE(got) << c.block;
        EXPECT_EQ(got->type, QString::fromUtf8(c.type)) << c.block;
        EXPECT_EQ(got->preview, QString::fromUtf8(c.preview)) << c.block;
    }
}

}  // namespace

// Every stored block type, in the shapes documents hold them: the members the conversion names
// and the ones the editor writes (code in "text", a reference's fields and an attachment's mime
// among the attributes, a table's counts beside its cell grid, a fold's title as a text record).
TEST(DocConversions, BlockSummariesFollowTheStoredType) {
    ScopedLocalization en(QStringLiteral("en"));
    const QString eightyFive = QString(85, QLatin1Char('w'));
    const std::string cut = (QString(80, QLatin1Char('w')) + QStringLiteral("...")).toStdString();
    const std::string para = R"({"type":"paragraph","content":{"text":")" + eightyFive.toStdString() + R"("}})";
    const std::vector<SummaryCase> cases = {
        {R"({"type":"paragraph","content":{"text":"Line one\nline two"}})", "paragraph", "Line one line two"},
        {para.c_str(), "paragraph", cut.c_str()},
        {R"({"type":"paragraph","content":{"text":"   "}})", nullptr, nullptr},
        {"{\"type\":\"paragraph\",\"content\":{\"text\":\"\u200B\"}}", nullptr, nullptr},  // the editor's empty paragraph
        {R"({"type":"paragraph"})", nullptr, nullptr},
        {R"({"type":"heading","content":{"text":"Intro"}})", "heading", "Intro"},
        {R"({"type":"heading","content":{"text":"Deep"},"attrs":{"level":3}})", "heading", "Deep"},
        {R"({"type":"code_block","content":{"code":"","language":""}})", "code", "[Code] "},
        {R"({"type":"code_block","content":{"code":"int x;\nint y;","language":"cpp"}})", "code", "[cpp] int x; int y;"},
        {R"j({"type":"code_block","content":{"text":"print(1)"},"attrs":{"language":"python"}})j", "code", "[python] print(1)"},
        {R"({"type":"list_item","content":{"text":"Milk"},"attrs":{"list_type":"ordered"}})", "list", "1. Milk"},
        {R"({"type":"listItem","content":{"text":"Eggs"}})", "list", "\u2022 Eggs"},
        {R"({"type":"list_item","content":{"text":""}})", nullptr, nullptr},
        {R"({"type":"todo_item","content":{"text":"Call"},"attrs":{"checked":true}})", "task", "\u2611 Call"},
        {R"({"type":"task","content":{"text":"Write","checked":false}})", "task", "\u2610 Write"},
        {R"({"type":"blockquote","content":{"text":"Said"}})", "blockquote", "\u275D Said"},
        {R"({"type":"hr","content":{}})", "hr", "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500 (Divider)"},
        {R"({"type":"math_block","content":{"latex":"e^{i\\pi}"}})", "math", "\u2211 e^{i\\pi}"},
        {R"({"type":"math_block","content":{"text":"x^2"}})", "math", "\u2211 x^2"},
        {R"({"type":"math_block","content":{}})", nullptr, nullptr},
        {R"({"type":"embed","attrs":{"target":"Recipe"},"content":{}})", "embed", "\U0001F4E5 Embed: Recipe"},
        {R"({"type":"embed","content":{"target":"Other"}})", "embed", "\U0001F4E5 Embed: Other"},
        {R"({"type":"embed","content":{}})", nullptr, nullptr},
        {R"({"type":"ref_block","content":{"target_title":"Plan","target":"id1"}})", "ref_block", "\U0001F517 Reference: Plan"},
        {R"({"type":"ref_block","content":{"target":"id1","ref_mode":"embed"}})", "ref_block", "\U0001F4CC Embedded Reference: id1"},
        {R"({"type":"ref_block","content":{"text":"Plan"},"attrs":{"ref_mode":"embed","target_title":"Plan"}})", "ref_block",
         "\U0001F4CC Embedded Reference: Plan"},
        {R"({"type":"ref_block","content":{}})", nullptr, nullptr},
        {R"({"type":"asset","content":{"mime":"image/png","label":""}})", "image", "\U0001F5BC Image"},
        {R"({"type":"asset_block","content":{"mime":"application/pdf","label":"Report.pdf"}})", "attachment", "\U0001F4CE Report.pdf"},
        {R"({"type":"asset","content":{"resource_id":"r1"}})", "attachment", "\U0001F4CE r1"},
        {R"({"type":"asset","content":{"text":"Scan.jpg"},"attrs":{"mime":"image/jpeg","resource_id":"r2"}})", "image",
         "\U0001F5BC Scan.jpg"},
        {R"({"type":"asset","content":{}})", nullptr, nullptr},
        {R"({"type":"image","content":{"alt":"","src":"a.png"}})", "image", "\U0001F5BC a.png"},
        {R"({"type":"image","content":{"alt":"A cat","url":"b.png"}})", "image", "\U0001F5BC A cat"},
        {R"({"type":"image","content":{}})", "image", "\U0001F5BC Image"},
        {R"({"type":"table","content":{"rows":[[1],[2],[3]],"columns":["a","b"]}})", "table", "\U0001F4CA Table (3 rows \u00D7 2 cols)"},
        {R"({"type":"table","content":{"columns":["a","b"]}})", "table", "\U0001F4CA Table (0 rows \u00D7 2 cols)"},
        // As the editor writes a table: counts, a grid with empty cells, merged cells in the attributes.
        {R"({"type":"table","content":{"rows":2,"cols":3,"cells":[[{"text":"a"},{"text":""},{"text":""}],[{},{},{}]]},)"
         R"("attrs":{"mergedCells":[{"row":0,"col":0,"rowSpan":1,"colSpan":3}]}})",
         "table", "\U0001F4CA Table (2 rows \u00D7 3 cols)"},
        {R"({"type":"table","content":{"cells":[[{"text":"a"}],[{"text":"b"},{"text":"c"}]]}})", "table",
         "\U0001F4CA Table (2 rows \u00D7 2 cols)"},
        {R"({"type":"table","content":{}})", "table", "\U0001F4CA Table (0 rows \u00D7 0 cols)"},
        {R"({"type":"collapsible","content":{"summary":"Details"}})", "collapsible", "\u25B6 Details"},
        {R"({"type":"collapsible","content":{"title":{"text":"More","spans":[]},"body":{"text":"x"}}})", "collapsible", "\u25B6 More"},
        {R"({"type":"collapsible","content":{}})", "collapsible", "\u25B6 Collapsed Content"},
        {R"({"type":"raw","content":{"text":"<div>"}})", nullptr, nullptr},
        {R"({"type":"diagram","content":{"text":"graph TD"}})", "diagram", "graph TD"},
        {R"({"content":{"text":"No type"}})", "unknown", "No type"},
        {R"({"type":"canvas","content":{}})", nullptr, nullptr},
        {R"({"type":"paragraph","text":"Old shape"})", "paragraph", "Old shape"},  // no "content": the block itself
    };
    expectSummaries(cases);

    // A cut never splits a character of two UTF-16 units.
    const QString emoji = QString(79, QLatin1Char('a')) + QStringLiteral("\U0001F600 tail");
    json::Object b;
    b["type"] = "paragraph";
    b["content"] = json::Object{{"text", json::str(emoji)}};
    const auto summaries = docconv::extractBlocksFromPrimaryJson(documentOf({{"b", std::move(b)}}));
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].preview, QString(79, QLatin1Char('a')) + QStringLiteral("..."));
}

TEST(DocConversions, BlockSummariesSpeakChinese) {
    ScopedLocalization zh(QStringLiteral("zh"));
    const std::vector<SummaryCase> cases = {
        {R"({"type":"code_block","content":{"code":"x"}})", "code", "[代码] x"},
        {R"({"type":"hr"})", "hr", "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500 (分隔线)"},
        {R"({"type":"table","content":{"rows":[[],[]],"columns":["a"]}})", "table", "\U0001F4CA 表格 (2行 \u00D7 1列)"},
        {R"({"type":"image","content":{}})", "image", "\U0001F5BC 图片"},
        {R"({"type":"collapsible","content":{}})", "collapsible", "\u25B6 折叠内容"},
        {R"({"type":"embed","attrs":{"target":"食谱"}})", "embed", "\U0001F4E5 嵌入: 食谱"},
        {R"({"type":"ref_block","content":{"target":"计划"}})", "ref_block", "\U0001F517 引用: 计划"},
        {R"({"type":"ref_block","content":{"target":"计划","ref_mode":"embed"}})", "ref_block", "\U0001F4CC 嵌入引用: 计划"},
    };
    expectSummaries(cases);
}

// The "root" order, top-level blocks only; ids that name nothing are skipped; a value of an
// unexpected kind ends the walk with what was made before it, never a crash.
TEST(DocConversions, BlockSummariesWalkTheRootAndStopAtAnUnexpectedValue) {
    ScopedLocalization en(QStringLiteral("en"));
    const json::Object doc = json::parseObject(QStringLiteral(R"({"doc":{"root":["h1",7,"gone","p1","h2","bad","p2"],"blocks":{
        "p1":{"type":"paragraph","content":{"text":"First"},"children":[{"type":"paragraph","content":{"text":"nested"}}]},
        "h1":{"type":"heading","content":{"text":"Intro"}},
        "h2":{"type":"heading","content":{"text":"Intro"}},
        "bad":{"type":"paragraph","content":{"text":42}},
        "p2":{"type":"paragraph","content":{"text":"Never reached"}}}}})"));
    const std::vector<docconv::NoteBlockInfo> got = docconv::extractBlocksFromPrimaryJson(doc);
    const std::vector<docconv::NoteBlockInfo> want = {
        {"h1", "Intro", "heading"}, {"p1", "First", "paragraph"}, {"h2", "Intro", "heading"}};
    EXPECT_EQ(got, want);

    const char* const empty[] = {
        R"({})", R"({"doc":null})", R"({"doc":"text"})", R"({"doc":{"root":[],"blocks":{}}})",
        R"({"doc":{"root":["a"]}})", R"({"doc":{"blocks":{"a":{"type":"paragraph","content":{"text":"x"}}}}})",
        R"({"doc":{"root":["a"],"blocks":[{"type":"paragraph"}]}})",
        R"({"doc":{"root":["a"],"blocks":{"a":{"type":"paragraph","content":"flat"}}}})",
        R"({"doc":{"root":["a"],"blocks":{"a":{"type":["paragraph"],"content":{"text":"x"}}}}})",
    };
    for (const char* text : empty)
        EXPECT_TRUE(docconv::extractBlocksFromPrimaryJson(json::parseObject(QString::fromUtf8(text))).empty()) << text;
}

TEST(DocConversions, MarkdownBlocksSplitAtBlankLinesHeadingsAndFences) {
    struct Case {
        const char* markdown;
        std::vector<std::pair<const char*, const char*>> blocks;  // type, preview
    };
    const Case cases[] = {
        {"", {}},
        {"\n\n   \n", {}},
        {"---\ntitle: T\ntags: [a]\n---\n# Title\nFirst line\nsecond line\n\nNext",
         {{"heading", "Title"}, {"paragraph", "First line second line"}, {"paragraph", "Next"}}},
        {"### Deep ###\n#NoSpace", {{"heading", "Deep ###"}, {"heading", "NoSpace"}}},
        {"- one\n  - nested\n* star\n3. three\ncontinued\n\nafter",
         {{"list", "- one   - nested * star 3. three continued"}, {"paragraph", "after"}}},
        {"Intro\n- item", {{"paragraph", "Intro"}, {"list", "- item"}}},
        {"```cpp\nint x;\n\n# not a heading\n```\ntext",
         {{"code", "```cpp int x;  # not a heading ```"}, {"paragraph", "text"}}},
        {"```\nnever closed\n\nstill code", {{"code", "``` never closed  still code"}}},
        {"  # indented is no heading", {{"paragraph", "# indented is no heading"}}},
        {"line\r\nnext\r\n\r\nthird", {{"paragraph", "line next"}, {"paragraph", "third"}}},
        {"---\nno closing\n", {{"paragraph", "--- no closing"}}},
    };
    for (const Case& c : cases) {
        const std::vector<docconv::NoteBlockInfo> got = docconv::parseBlocksFromMarkdown(QString::fromUtf8(c.markdown));
        ASSERT_EQ(got.size(), c.blocks.size()) << c.markdown;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].type, QString::fromUtf8(c.blocks[i].first)) << c.markdown;
            EXPECT_EQ(got[i].preview, QString::fromUtf8(c.blocks[i].second)) << c.markdown;
            EXPECT_TRUE(got[i].id.startsWith(QLatin1String("md")) && got[i].id.size() <= 7 && got[i].id.size() > 2)
                << got[i].id.toStdString();
        }
    }
    // Ids come from the text: the same text gives the same id in another note; a text repeated
    // in one note (two headings alike) still gets an id of its own.
    const auto a = docconv::parseBlocksFromMarkdown(QStringLiteral("# Notes\n\nbody\n\n# Notes"));
    const auto b = docconv::parseBlocksFromMarkdown(QStringLiteral("# Notes"));
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].id, b[0].id);
    EXPECT_NE(a[0].id, a[2].id);
    EXPECT_EQ(a[0].preview, a[2].preview);
    EXPECT_EQ(docconv::parseBlocksFromMarkdown(QString(100, QLatin1Char('z')))[0].preview,
              QString(80, QLatin1Char('z')) + QStringLiteral("..."));
}

// A document whose sections hold values of other kinds is refused with a message (the index
// leaves the note out and logs it); values inside them of other kinds are read as absent.
TEST(DocConversions, AnIndexDocumentOfADamagedDocumentIsAnErrorNotACrash) {
    ScopedManualClock clock(7000);
    const char* const damaged[] = {
        R"({"meta":"Title"})",
        R"({"doc":["b1"]})",
        R"({"doc":{"blocks":12}})",
        R"({"resources":"none"})",
    };
    for (const char* text : damaged) {
        try {
            docconv::primaryJsonToIndexJson(QStringLiteral("n"), json::parseObject(QString::fromUtf8(text)));
            ADD_FAILURE() << "accepted " << text;
        } catch (const FormatError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Damaged note document"))) << e.what();
        }
    }
    const json::Object odd = docconv::primaryJsonToIndexJson(
        QStringLiteral("n"), json::parseObject(QStringLiteral(R"({"meta":{"title":5,"created_at":"soon","tags":"x"},"tags":7,)"
                                                              R"("doc":{"blocks":{"b":"text","c":{"content":{"spans":"s"}}}},"resources":null})")));
    EXPECT_EQ(json::write(odd),
              QStringLiteral(R"({"meta":{"title":"Untitled","created_at":7000,"updated_at":7000},"tags":{"tag_ids":[]},)"
                             R"("doc":{"blocks":{"b":"text","c":{"content":{"spans":"s"}}}},"refs":{"declared":{}},"resources":{}})"));
    // An empty document.
    EXPECT_EQ(json::write(docconv::primaryJsonToIndexJson(QStringLiteral("n"), json::Object())),
              QStringLiteral(R"({"meta":{"title":"Untitled","created_at":7000,"updated_at":7000},"tags":{"tag_ids":[]},)"
                             R"("doc":{"blocks":{}},"refs":{"declared":{}},"resources":{}})"));
}

// A declared reference points at the note the lookup names, else at the id the link carries,
// else at the link's text.
TEST(DocConversions, IndexReferencesPointAtTheNoteTheTitleLookupNames) {
    const json::Object doc = json::parseObject(QStringLiteral(R"({"doc":{"blocks":{"b":{"content":{"text":"[[Plan]] [[Old]] [[Gone]]",)"
                                                              R"("spans":[{"kind":"wiki","data":{"target":"Plan","targetNoteId":"stale"}},)"
                                                              R"({"kind":"wiki","data":{"target":"Old","targetNoteId":"id-old"}},)"
                                                              R"({"kind":"wiki","data":{"target":"Gone"}}]}}}}})"));
    const docconv::NoteTitleLookup lookup = [](const QString& title) -> std::optional<QString> {
        if (title == QLatin1String("Plan")) return QStringLiteral("id-plan");
        return std::nullopt;
    };
    auto targets = [](const json::Object& index) {
        QStringList out;
        for (const auto& ref : index.at("refs").at("declared").as_object())
            out << json::getString(ref.value().at("target").as_object(), "note_id");
        return out;
    };
    EXPECT_EQ(targets(docconv::primaryJsonToIndexJson(QStringLiteral("n"), doc, lookup)),
              (QStringList{"id-plan", "id-old", "Gone"}));
    EXPECT_EQ(targets(docconv::primaryJsonToIndexJson(QStringLiteral("n"), doc)), (QStringList{"stale", "id-old", "Gone"}));
}

TEST(DocConversions, MarkdownFrontMatterFillsTheIndexDocument) {
    ScopedManualClock clock(9000);
    struct Case {
        const char* markdown;
        const char* meta;
        const char* tags;
        const char* body;
    };
    const Case cases[] = {
        {"---\ntitle: 'It''s \"here\"'\ntags: [x]\ntags: [a, 'b', ]\nupdated_ms: 12\ncreated_ms: soon\n---\nBody",
         R"({"title":"Its here","created_at":9000,"updated_at":12})", R"(["a","b"])", "Body"},
        {"---\r\ntitle: Windows\r\ntags: no brackets\r\n---\r\nText", R"({"title":"Windows","created_at":9000,"updated_at":9000})", "[]",
         "Text"},
        {"---\ntitle: Open\nnever closed", R"({"title":"Untitled","created_at":9000,"updated_at":9000})", "[]",
         "---\ntitle: Open\nnever closed"},
        {"", R"({"title":"Untitled","created_at":9000,"updated_at":9000})", "[]", ""},
    };
    for (const Case& c : cases) {
        const json::Object out = docconv::markdownToIndexJson(QString::fromUtf8(c.markdown));
        EXPECT_EQ(json::write(out.at("meta")), QString::fromUtf8(c.meta)) << c.markdown;
        EXPECT_EQ(json::write(out.at("tags").as_object().at("tag_ids")), QString::fromUtf8(c.tags)) << c.markdown;
        const json::Array& blocks = out.at("doc").as_object().at("blocks").as_array();
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(json::getString(blocks[0].as_object().at("content").as_object(), "text"), QString::fromUtf8(c.body)) << c.markdown;
    }
}
