// Reading stored drafts into canonical blocks, the draft text, the Markdown
// wrappers and extractors, and resource URLs.

#include "../../core/editor/blocks/stored_block_forms.h"
#include "core/editor/blocks/draft_reader.h"
#include "markdown/markdown_reader.h"
#include "models/document/draft_document.h"
#include "models/document/resource_urls.h"
#include "qstring_printer.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

json::Object draftOf(const QString& blocksJson, const QString& rootJson, const QString& extra = {}) {
    return json::parseObject(QStringLiteral(R"({"format":"qvnote.draft","schema_version":1,"payload_kind":"blocks_v1_sub",)"
                                            R"("updated_at":1,"doc":{"root":%1,"blocks":%2%3}})")
                                 .arg(rootJson, blocksJson, extra));
}

std::optional<std::vector<json::Object>> readBlocks(const json::Object& draft) {
    doc::NodeIdSource ids;
    return rich::readDraftBlocks(draft, ids);
}

doc::FormatText textOf(const json::Object& b) { return doc::textFromJson(doc::objectMember(b, "content")); }
json::Object attrsOf(const json::Object& b) {
    const json::Object* a = doc::objectMember(b, "attrs");
    return a ? *a : json::Object();
}

}  // namespace

TEST(DraftReading, RootOrderDuplicatesAndMissingBlocks) {
    const auto blocks = readBlocks(draftOf(
        R"({"a":{"type":"paragraph","content":{"text":"A","spans":[]}},"b":{"type":"mystery","content":{}},"c":{"type":"paragraph"}})",
        R"(["a","a","missing",3,"b","c"])"));
    ASSERT_TRUE(blocks);
    ASSERT_EQ(blocks->size(), 3u);
    EXPECT_EQ(doc::blockId((*blocks)[0]), "a");
    // A type no kind reads, and a block without its content, are kept as stored (under their
    // ids), not left out.
    EXPECT_EQ(json::write((*blocks)[1]), R"({"type":"mystery","content":{},"id":"b"})");
    EXPECT_EQ(json::write((*blocks)[2]), R"({"type":"paragraph","id":"c"})");
    EXPECT_FALSE(readBlocks(json::parseObject(R"({"payload_kind":"markdown_cache","markdown":"x"})")));
    EXPECT_FALSE(readBlocks(draftOf("{}", "[]")));
}

TEST(DraftReading, LoadingPlaceholderNextToRawMarkdown) {
    const QString raw = R"("_raw_md":{"id":"_raw_md","type":"raw","content":{"raw_kind":"markdown","raw":"# From markdown"}})";
    auto blocks = readBlocks(draftOf(
        QStringLiteral(R"({"p":{"type":"paragraph","content":{"text":"Loading document (12.5 KB)...","spans":[]}},%1})").arg(raw),
        R"(["p","_raw_md"])"));
    ASSERT_TRUE(blocks);
    ASSERT_EQ(blocks->size(), 1u);
    EXPECT_EQ(doc::blockType((*blocks)[0]), "heading");

    blocks = readBlocks(draftOf(QStringLiteral(R"({"p":{"type":"paragraph","content":{"text":"Loading document (12.5 KB)...","spans":[]}},)"
                                               R"("q":{"type":"paragraph","content":{"text":"real","spans":[]}},%1})")
                                    .arg(raw),
                                R"(["p","q","_raw_md"])"));
    ASSERT_TRUE(blocks);
    ASSERT_EQ(blocks->size(), 2u);
    EXPECT_EQ(textOf((*blocks)[1]).text, "real");
}

TEST(DraftReading, LegacyDollarsOnlyInDraftsOfTheOlderForm) {
    const QString blocksJson = R"({"a":{"type":"paragraph","content":{"text":"It costs $5 and $6","spans":[]}},)"
                               R"("b":{"type":"paragraph","content":{"text":"Use $$x$$","spans":[]}},)"
                               R"("c":{"type":"code_block","content":{"text":"echo $A $B","spans":[]}}})";
    auto older = readBlocks(draftOf(blocksJson, R"(["a","b","c"])"));
    ASSERT_TRUE(older);
    const doc::FormatText a = textOf((*older)[0]);
    EXPECT_EQ(a.text, "It costs 5 and 6");
    ASSERT_EQ(a.spans.size(), 1u);
    EXPECT_EQ(a.spans[0].kind, "math_inline");
    EXPECT_EQ(a.spans[0].start, 9);
    EXPECT_EQ(a.spans[0].end, 14);
    EXPECT_EQ(textOf((*older)[1]).text, "Use $$x$$");
    EXPECT_EQ(textOf((*older)[2]).text, "echo $A $B");

    // Our writer marks its drafts: dollars there are text, read after read.
    auto current = readBlocks(draftOf(blocksJson, R"(["a","b","c"])", R"(,"inline_math":"spans")"));
    ASSERT_TRUE(current);
    EXPECT_EQ(textOf((*current)[0]).text, "It costs $5 and $6");
    EXPECT_TRUE(textOf((*current)[0]).spans.empty());
    const doc::DraftResult again = doc::buildDraft(*current, 2);
    EXPECT_EQ(textOf((*readBlocks(json::parseObject(again.text)))[0]).text, "It costs $5 and $6");
}

TEST(DraftReading, HeadingMarksInsideTextOnlyInDraftsOfTheOlderForm) {
    const QString blocksJson = R"({"a":{"type":"heading","attrs":{"level":1},"content":{"text":"### Plan **x**","spans":[{"kind":"bold","start":9,"end":13}]}},)"
                               R"("b":{"type":"heading","attrs":{"level":1},"content":{"text":"C# tips","spans":[]}}})";
    // The older form held the marks in the text, and they set the level.
    auto older = readBlocks(draftOf(blocksJson, R"(["a","b"])"));
    ASSERT_TRUE(older);
    const doc::FormatText a = textOf((*older)[0]);
    EXPECT_EQ(a.text, "Plan **x**");
    ASSERT_EQ(a.spans.size(), 1u);
    EXPECT_EQ(a.spans[0].start, 5);
    EXPECT_EQ(a.spans[0].end, 9);
    EXPECT_EQ(json::integerValue(attrsOf((*older)[0]).at("level")), 3);
    EXPECT_EQ(textOf((*older)[1]).text, "C# tips");

    // In ours they are text.
    auto current = readBlocks(draftOf(blocksJson, R"(["a","b"])", R"(,"inline_math":"spans")"));
    ASSERT_TRUE(current);
    EXPECT_EQ(textOf((*current)[0]).text, "### Plan **x**");
    EXPECT_EQ(json::integerValue(attrsOf((*current)[0]).at("level")), 1);
}

TEST(DraftReading, BlockEdgeCases) {
    const auto blocks = readBlocks(draftOf(
        R"({"h9":{"type":"heading","attrs":{"level":9},"content":{"text":"H","spans":[]}},)"
        R"("hs":{"type":"heading","attrs":{"level":"2"},"content":{"text":"H","spans":[]}},)"
        R"("sp":{"type":"paragraph","content":{"text":"0123456789","spans":[{"kind":"bold","start":-5,"end":1000},{"kind":"italic","start":7,"end":3},{"kind":"link","start":0,"end":1,"data":{}}]}},)"
        R"("t":{"type":"table","content":{"rows":0},"attrs":{"columnWidths":[1,2],"x":null}},)"
        R"("ti":{"type":"table","content":{"rows":1,"cols":1,"cells":[[{"text":"","spans":[],"type":"asset","resource_id":"img"}]]}},)"
        R"("i1":{"type":"image","content":{"resource_id":"a b","alt":"Fig. 1"}},)"
        R"("i2":{"type":"image","content":{"url":"attachment://x%2Fy"}},)"
        R"("i3":{"type":"image","content":{}},)"
        R"("e":{"type":"embed","content":{},"attrs":{"target":"Plan"}},)"
        R"("hr":{"type":"hr","content":{}},)"
        R"("cap":{"type":"image_caption","content":{"text":"orphan","spans":[]},"attrs":{"for_node_id":"zz"}}})",
        R"(["cap","h9","hs","sp","t","ti","i1","i2","i3","e","hr"])"));
    ASSERT_TRUE(blocks);
    QStringList types;
    for (const auto& b : *blocks) types << doc::blockType(b);
    // An image naming no picture ("i3") is kept as stored.
    EXPECT_EQ(types, (QStringList{"paragraph", "heading", "heading", "paragraph", "table", "table", "image", "image_caption", "image",
                                  "image", "embed", "hr"}));
    EXPECT_EQ(json::getInt(attrsOf((*blocks)[1]), "level"), 6);
    EXPECT_EQ(json::getInt(attrsOf((*blocks)[2]), "level"), 1);
    const doc::FormatText sp = textOf((*blocks)[3]);
    ASSERT_EQ(sp.spans.size(), 1u);
    EXPECT_EQ(sp.spans[0].start, 0);
    EXPECT_EQ(sp.spans[0].end, 9);
    const json::Object* table = doc::objectMember((*blocks)[4], "content");
    EXPECT_EQ(json::getInt(*table, "rows"), 2);
    EXPECT_EQ(json::getInt(*table, "cols"), 2);
    EXPECT_TRUE(attrsOf((*blocks)[4]).contains("columnWidths"));
    EXPECT_FALSE(attrsOf((*blocks)[4]).contains("x"));
    const auto& cell = doc::objectMember((*blocks)[5], "content")->at("cells").get_array()[0].get_array()[0].get_object();
    EXPECT_EQ(doc::textMember(cell, "resource_id"), "img");
    EXPECT_EQ(doc::textMember(*doc::objectMember((*blocks)[6], "content"), "url"), "att://a%20b");
    EXPECT_EQ(textOf((*blocks)[7]).text, "Fig. 1");
    EXPECT_EQ(doc::textMember(*doc::objectMember((*blocks)[8], "content"), "resource_id"), "x/y");
    // The address is written in the one form the next read derives from the id.
    EXPECT_EQ(doc::textMember(*doc::objectMember((*blocks)[8], "content"), "url"), "att://x%2Fy");
    EXPECT_EQ(json::write((*blocks)[9]), R"({"type":"image","content":{},"id":"i3"})");
    EXPECT_EQ(doc::textMember(attrsOf((*blocks)[10]), "target"), "Plan");
}

// A malformed value costs the draft no other block: the block is read with its defaults, and a
// table that claims more cells than the limit (alone, or with the tables before it) is kept as
// it was stored, for its reader to cap.
TEST(DraftReading, MalformedValuesCostTheDraftNoOtherBlock) {
    const QString after = R"("p":{"type":"paragraph","content":{"text":"after","spans":[]}})";
    const struct Case {
        const char* name;
        QString block;  // the block "x"
        QString expected;  // its canonical form; "kept": the stored block under its id
    } cases[] = {
        {"diagram language of the wrong type", R"({"type":"diagram","attrs":{"language":3},"content":{"text":"g","spans":[]}})",
         R"({"id":"x","type":"diagram","content":{"text":"g","spans":[]},"attrs":{"language":"mermaid"}})"},
        {"image address that does not decode", R"({"type":"image","content":{"url":"att://%zz"}})",
         R"({"id":"x","type":"image","content":{"resource_id":"%zz","url":"att://%25zz","alt":""},"attrs":{}})"},
        {"table of 1e8 x 1e8", R"({"type":"table","content":{"rows":100000000,"cols":100000000}})", "kept"},
        // A few bytes may not claim a grid of a million cells.
        {"table of 1000 x 1000", R"({"type":"table","content":{"rows":1000,"cols":1000}})", "kept"},
        {"table of 4.6e18 x 4", R"({"type":"table","content":{"rows":4611686018427387904,"cols":4}})", "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto blocks = readBlocks(draftOf(QStringLiteral(R"({"x":%1,%2})").arg(c.block, after), R"(["x","p"])"));
        ASSERT_TRUE(blocks);
        ASSERT_EQ(blocks->size(), 2u);
        json::Object expected = json::parseObject(c.expected == QLatin1String("kept") ? c.block : c.expected);
        if (c.expected == QLatin1String("kept")) expected["id"] = "x";
        EXPECT_EQ(json::write((*blocks)[0]), json::write(expected));
        EXPECT_EQ(textOf((*blocks)[1]).text, "after");
    }
    const auto within = readBlocks(draftOf(R"({"t":{"type":"table","content":{"rows":500,"cols":500}}})", R"(["t"])"));
    ASSERT_TRUE(within);
    EXPECT_EQ(doc::objectMember((*within)[0], "content")->at("cells").as_array().size(), 500u);

    // Nor may many small tables claim together what one may not: the tables past the limit are
    // kept as stored (no cells written out), and the draft reads on.
    QString blocks = "{", root = "[";
    for (int i = 0; i < 40; ++i) {
        blocks += QStringLiteral(R"(%1"t%2":{"type":"table","content":{"rows":100,"cols":100}})").arg(i ? "," : "").arg(i);
        root += QStringLiteral(R"(%1"t%2")").arg(i ? "," : "").arg(i);
    }
    const auto many = readBlocks(draftOf(blocks + "," + after + "}", root + R"(,"p"])"));
    ASSERT_TRUE(many);
    ASSERT_EQ(many->size(), 41u);
    int kept = 0;
    for (std::size_t i = 0; i < 40; ++i) kept += doc::objectMember((*many)[i], "content")->contains("cells") ? 0 : 1;
    EXPECT_EQ(kept, 15);
    EXPECT_EQ(textOf(many->back()).text, "after");
}

// A value under a block's id in no block's form reaches the block readers, which keep it: the
// draft written from what was read holds it in its place, its text as stored.
TEST(DraftReading, ValuesOfNoBlockFormAreKeptInTheirPlace) {
    for (const test::stored_forms::KeptForm& f : test::stored_forms::unformedBlocks()) {
        SCOPED_TRACE(f.name);
        const json::Object draft = test::stored_forms::draftOfDoc(test::stored_forms::docAroundStored(f.block));
        const QString x = json::write(json::parseUtf8(f.block));
        const auto blocks = readBlocks(draft);
        ASSERT_TRUE(blocks);
        ASSERT_EQ(blocks->size(), 3u);
        EXPECT_EQ(textOf((*blocks)[0]).text, "First words stay");
        EXPECT_EQ(doc::blockId((*blocks)[1]), "x");
        EXPECT_EQ(doc::blockJsonText((*blocks)[1]), x);
        EXPECT_EQ(textOf((*blocks)[2]).text, "Last words stay");
        const QString written = doc::buildDraft(*blocks, 2).text;
        EXPECT_TRUE(written.contains(QStringLiteral(R"("root":["p1","x","p2"])"))) << written.toStdString();
        EXPECT_TRUE(written.contains(QStringLiteral(R"(},"x":%1,"p2":{)").arg(x))) << written.toStdString();
        // Read again, the written draft gives the same blocks.
        const auto again = readBlocks(json::parseObject(written));
        ASSERT_TRUE(again);
        ASSERT_EQ(again->size(), 3u);
        EXPECT_EQ(doc::blockJsonText((*again)[1]), x);
    }
    // A raw Markdown block of an empty text holds nothing, and one named "_raw_md" beside
    // structured blocks is the Markdown cache of the blocks: both give no block, as before.
    const auto none = readBlocks(draftOf(
        R"({"e":{"type":"raw","content":{"raw_kind":"markdown","raw":""}},"p":{"type":"paragraph","content":{"text":"p","spans":[]}},)"
        R"("_raw_md":{"type":"raw","content":{"raw_kind":"markdown","raw":"p"}}})",
        R"(["e","p","_raw_md"])"));
    ASSERT_TRUE(none);
    ASSERT_EQ(none->size(), 1u);
    EXPECT_EQ(textOf((*none)[0]).text, "p");
    // A paragraph that holds the carrier's member among its own is read as a paragraph.
    const auto paragraph =
        readBlocks(draftOf(R"({"q":{"type":"paragraph","\u0001stored_value":1,"content":{"text":"q","spans":[]}}})", R"(["q"])"));
    ASSERT_TRUE(paragraph);
    ASSERT_EQ(paragraph->size(), 1u);
    EXPECT_EQ(json::write((*paragraph)[0]), R"({"id":"q","type":"paragraph","content":{"text":"q","spans":[]}})");
}

TEST(DraftDocument, TextFormAndPayloadAgree) {
    doc::NodeIdSource ids;
    const auto blocks = markdown::readMarkdown("# T\npara with **bold**\n- item", ids).objects();
    const doc::DraftResult r = doc::buildDraft(blocks, 1234);
    EXPECT_TRUE(r.text.startsWith(R"({"format":"qvnote.draft","schema_version":1,"payload_kind":"blocks_v1_sub","updated_at":1234,"doc":{"root":[)"));
    EXPECT_EQ(json::parse(r.text), json::Value(r.payload()));
    const doc::DraftResult later = doc::buildDraft(blocks, 99999);
    EXPECT_EQ(QString(later.text).replace("99999", "1234"), r.text);
}

TEST(DraftDocument, MarkdownWrappersAndExtractors) {
    EXPECT_EQ(doc::extractMarkdownFromDraft(json::parseObject(R"({"payload_kind":"markdown_cache","markdown":"m"})")), "m");
    doc::NodeIdSource ids;
    const QString blocksForm = doc::wrapMarkdownAsBlocksDraft("# md", markdown::readMarkdown("# md", ids).objects(), 5);
    const json::Object parsed = json::parseObject(blocksForm);
    EXPECT_EQ(doc::extractMarkdownFromDraft(parsed), "# md");
    const auto& root = parsed.at("doc").at("root").get_array();
    EXPECT_EQ(root.back().get_string(), "_raw_md");
    EXPECT_TRUE(doc::hasStructuredBlocks(blocksForm));
    const QString only = doc::wrapMarkdownOnlyDraft("# md", 5);
    EXPECT_EQ(json::parseObject(only).at("doc").at("root").get_array().size(), 1u);
    EXPECT_TRUE(doc::isBlocksDraft(only));
    EXPECT_FALSE(doc::hasStructuredBlocks(only));
    EXPECT_FALSE(doc::isBlocksDraft("not json"));
    EXPECT_FALSE(doc::extractMarkdownFromDraftJson("[1]"));
    EXPECT_FALSE(doc::extractMarkdownFromDraft(draftOf("{}", "[]")));
}

TEST(ResourceUrls, Forms) {
    EXPECT_EQ(doc::resourceIdFromAttachmentUrl("att://x%2Fy"), "x/y");
    EXPECT_EQ(doc::resourceIdFromAttachmentUrl("attachment://%zz"), "%zz");
    EXPECT_FALSE(doc::resourceIdFromAttachmentUrl("https://x"));
    EXPECT_EQ(doc::coerceToAttachmentUrl("![a](att://x%2Fy) "), "att://x%2Fy");
    EXPECT_EQ(doc::coerceToAttachmentUrl("done: attachment://r1 more"), "attachment://r1");
    EXPECT_FALSE(doc::coerceToAttachmentUrl("  "));
    EXPECT_EQ(doc::localFilePathFromImageUrl("/pics/a%20b.png"), "/pics/a b.png");
    EXPECT_EQ(doc::localFilePathFromImageUrl("file:///tmp/a.png"), "/tmp/a.png");
    EXPECT_FALSE(doc::localFilePathFromImageUrl("https://x/a.png"));
    EXPECT_FALSE(doc::localFilePathFromImageUrl("data:image/png;base64,xx"));
    EXPECT_EQ(doc::attachmentUrl("a b/c"), "att://a%20b%2Fc");
    EXPECT_EQ(doc::guessMimeFromName("Report.PDF"), "application/pdf");
    EXPECT_EQ(doc::guessMimeFromName("photo.HEIF"), "image/heic");
}

TEST(ResourceUrls, RewriteAfterPaste) {
    json::Object d = json::parseObject(
        R"({"blocks":{"i":{"type":"image","content":{"resource_id":"r1","url":"att://r1"}},)"
        R"("u":{"type":"image","content":{"url":"file:///old.png"}},)"
        R"("a":{"type":"asset","attrs":{"resource_id":"r2"}},"b":{"type":"asset","attrs":{"resource_id":"gone"}}}})");
    doc::rewriteResourceUrlsInDraftDoc(d, {{"att://r1", "att://new%2F1"}, {"file:///old.png", "att://n2"}, {"r2", "att://n3"}});
    const json::Object& blocks = d.at("blocks").get_object();
    EXPECT_EQ(blocks.at("i").at("content").at("url").get_string(), "att://new%2F1");
    EXPECT_EQ(blocks.at("i").at("content").at("resource_id").get_string(), "new/1");
    EXPECT_EQ(blocks.at("u").at("content").at("url").get_string(), "att://n2");
    EXPECT_EQ(blocks.at("a").at("attrs").at("resource_id").get_string(), "n3");
    EXPECT_EQ(blocks.at("b").at("attrs").at("resource_id").get_string(), "gone");
}
