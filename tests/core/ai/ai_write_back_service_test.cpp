#include "core/ai/ai_write_back_service.h"

#include "core/editor/blocks/draft_reader.h"
#include "models/document/draft_document.h"
#include "qstring_printer.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <gtest/gtest.h>
#include <QRegularExpression>

using namespace skerrow;

namespace {

struct Block {
    QString type;
    QString text;  // the paragraph's text or the raw Markdown
    bool operator==(const Block&) const = default;
};

void PrintTo(const Block& b, std::ostream* os) { *os << b.type.toStdString() << ": \"" << b.text.toStdString() << '"'; }

// The blocks in root order; each block's key is its id.
std::vector<Block> blocksOf(const json::Object& draft, QStringList& ids) {
    std::vector<Block> out;
    const json::Object& doc = draft.at("doc").as_object();
    for (const auto& id : doc.at("root").as_array()) {
        const json::Object& b = doc.at("blocks").as_object().at(id.as_string()).as_object();
        EXPECT_EQ(b.at("id"), id);
        ids << json::toQString(id.as_string());
        const QString type = json::toQString(b.at("type").as_string());
        const json::Object& content = b.at("content").as_object();
        if (type == "raw") {
            EXPECT_EQ(content.at("raw_kind"), "markdown");
            out.push_back({type, json::toQString(content.at("raw").as_string())});
        } else {
            out.push_back({type, json::toQString(content.at("text").as_string())});
        }
    }
    return out;
}

const char* const kEmpty = "";  // the empty draft: one empty paragraph with its own id

}  // namespace

// Each rule of the conversion (announcing line, Markdown tests in their order, paragraphs, line
// ends) as one row; ids come from the editor's id rule and the draft is read by its reader.
TEST(AiWriteBackService, AnswersBecomeDraftBlocks) {
    struct Case {
        const char* name;
        const char* answer;
        std::vector<Block> blocks;  // {} with kEmpty: the empty draft
    };
    const Case cases[] = {
        // Announcing lines.
        {"English preamble and a blank line",
         "Here is the rewritten text:\n\nFirst paragraph.\n\nSecond paragraph.",
         {{"paragraph", "First paragraph."}, {"paragraph", "Second paragraph."}}},
        {"any case, no article, full-width colon", "HERE IS MY VERSION：\nx y", {{"paragraph", "x y"}}},
        {"Chinese preamble on its own line", "以下是翻译后的内容：\n译文。", {{"paragraph", "译文。"}}},
        {"Chinese preamble without colon", "以下是改写的版本\n\n正文", {{"paragraph", "正文"}}},
        {"Chinese preamble on the answer's line stays",
         "以下是翻译后的内容：译文。",
         {{"paragraph", "以下是翻译后的内容：译文。"}}},
        {"English preamble on the answer's line stays",
         "Here is the rewritten text: Better words.",
         {{"paragraph", "Here is the rewritten text: Better words."}}},
        {"an article other than the", "Here is a rewritten text:\nX", {{"paragraph", "Here is a rewritten text: X"}}},
        {"an announcement of another shape stays",
         "Sure! Here's the translation:\nBonjour.",
         {{"paragraph", "Sure! Here's the translation: Bonjour."}}},
        {"only on the first line",
         "Intro.\nHere is the new text:\nBody",
         {{"paragraph", "Intro. Here is the new text: Body"}}},
        {"only a preamble", "  Here is the summarized summary:\n\n  ", {}},
        {"only white space", " \n\t ", {}},
        {"preamble, then Markdown", "Here is the revised summary:\n- one\n- two", {{"raw", "- one\n- two"}}},
        // Markdown, each test once, and look-alikes that are not.
        {"heading", "Intro\n## Part", {{"raw", "Intro\n## Part"}}},
        {"hash without a blank", "#hashtag here", {{"paragraph", "#hashtag here"}}},
        {"seven hashes", "####### x", {{"paragraph", "####### x"}}},
        {"bullet anywhere", "Some text\n  * item", {{"raw", "Some text\n  * item"}}},
        {"hyphen bullet", "Intro.\n- only one item", {{"raw", "Intro.\n- only one item"}}},
        {"numbered item", "1. first", {{"raw", "1. first"}}},
        {"number with a parenthesis", "1) first", {{"paragraph", "1) first"}}},
        {"quote", "> quoted", {{"raw", "> quoted"}}},
        {"quote mark without a blank", ">quoted", {{"paragraph", ">quoted"}}},
        {"code fence", "Run ```ls``` now", {{"raw", "Run ```ls``` now"}}},
        {"display math over lines", "$$\nx^2\n$$", {{"raw", "$$\nx^2\n$$"}}},
        {"inline math", "Then $$x$$ holds", {{"raw", "Then $$x$$ holds"}}},
        {"one bold word", "A **bold** word", {{"raw", "A **bold** word"}}},
        {"bold across lines is not", "**bold\nacross**", {{"paragraph", "**bold across**"}}},
        {"bold with underscores", "Call __init__ first", {{"raw", "Call __init__ first"}}},
        {"three underscores are not", "a ___ b", {{"paragraph", "a ___ b"}}},
        {"link", "See [site](https://example.com)", {{"raw", "See [site](https://example.com)"}}},
        {"rule", "above\n\n***\n\nbelow", {{"raw", "above\n\n***\n\nbelow"}}},
        {"tilde fence is not", "~~~\ncode\n~~~", {{"paragraph", "~~~ code ~~~"}}},
        // Paragraphs.
        {"three paragraphs, a line break inside the second",
         "One.\n\nTwo a\nTwo b\n\n\n\nThree.",
         {{"paragraph", "One."}, {"paragraph", "Two a Two b"}, {"paragraph", "Three."}}},
        {"a line of blanks is no break", "a\n \nb", {{"paragraph", "a   b"}}},
        {"parts trimmed", "  a  \n\n  b  ", {{"paragraph", "a"}, {"paragraph", "b"}}},
        {"Windows line ends",
         "Line one\r\n\r\nLine two\r\nmore\r\n",
         {{"paragraph", "Line one"}, {"paragraph", "Line two more"}}},
        {"old Mac line ends", "Line one\r\rLine two", {{"paragraph", "Line one"}, {"paragraph", "Line two"}}},
    };
    const ScopedManualClock clock;
    const QRegularExpression editorId(QStringLiteral("^n_[0-9]+_[0-9]+$"));
    const QRegularExpression ownId(QStringLiteral("^ai_1700000000000000_[0-9]+$"));
    doc::NodeIdSource editorIds;  // the editor's rule: "n_" + µs + "_" + sequence
    // One row at a time: a failed assertion ends its row only.
    const auto check = [&](const Case& c) {
        int asked = 0;
        const QString draft = AiWriteBackService::textToDraftJson(QString::fromUtf8(c.answer), [&] {
            ++asked;
            return editorIds.next();
        });
        const json::Object o = json::parseObject(draft);
        QStringList ids;
        const std::vector<Block> blocks = blocksOf(o, ids);
        if (c.blocks.empty()) {
            EXPECT_EQ(blocks, (std::vector<Block>{{"paragraph", kEmpty}}));
            EXPECT_EQ(asked, 0);
            ASSERT_EQ(ids.size(), 1);
            EXPECT_TRUE(ownId.match(ids[0]).hasMatch()) << ids[0].toStdString();
        } else {
            EXPECT_EQ(blocks, c.blocks);
            EXPECT_EQ(asked, int(c.blocks.size()));
            for (const QString& id : ids) EXPECT_TRUE(editorId.match(id).hasMatch()) << id.toStdString();
            EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());
        }
        // The editor's draft reader takes it: at least one block, and plain paragraphs as written.
        doc::NodeIdSource readerIds;
        const auto read = rich::readDraftBlocks(o, readerIds);
        ASSERT_TRUE(read.has_value());
        ASSERT_FALSE(read->empty());
        if (!c.blocks.empty() && c.blocks[0].type == "paragraph") {
            ASSERT_EQ(read->size(), c.blocks.size());
            for (std::size_t i = 0; i < read->size(); ++i) {
                const json::Object* content = doc::objectMember((*read)[i], "content");
                ASSERT_TRUE(content);
                EXPECT_EQ(doc::textMember(*content, "text"), c.blocks[i].text);
            }
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

// The envelope and the blocks carry exactly these keys, in this order.
TEST(AiWriteBackService, TheDraftIsWrittenInTheDraftFormat) {
    const ScopedManualClock clock(1'767'225'600'000);
    int n = 0;
    const auto next = [&] { return QStringLiteral("n_%1").arg(n++); };
    EXPECT_EQ(AiWriteBackService::textToDraftJson(QStringLiteral("a\n\n\"b\""), next),
              QStringLiteral(R"({"format":"qvnote.draft","schema_version":1,"payload_kind":"blocks_v1_sub",)"
                             R"("updated_at":1767225600000,"doc":{"root":["n_0","n_1"],"blocks":{)"
                             R"("n_0":{"id":"n_0","type":"paragraph","content":{"text":"a"}},)"
                             R"("n_1":{"id":"n_1","type":"paragraph","content":{"text":"\"b\""}}}}})"));
    EXPECT_EQ(AiWriteBackService::textToDraftJson(QStringLiteral("# T"), next),
              QStringLiteral(R"({"format":"qvnote.draft","schema_version":1,"payload_kind":"blocks_v1_sub",)"
                             R"("updated_at":1767225600000,"doc":{"root":["n_2"],"blocks":{)"
                             R"("n_2":{"id":"n_2","type":"raw","content":{"raw_kind":"markdown","raw":"# T"}}}}})"));
    // Each empty draft's id is new.
    const QString first = AiWriteBackService::textToDraftJson(QString(), next);
    const QString second = AiWriteBackService::textToDraftJson(QString(), next);
    EXPECT_NE(first, second);
    EXPECT_EQ(n, 3);
}
