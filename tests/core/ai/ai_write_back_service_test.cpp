#include "core/ai/ai_write_back_service.h"

#include "models/document/draft_document.h"
#include "qstring_printer.h"
#include "utils/json.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

struct Block {
    QString type;
    QString text;  // the paragraph's text or the raw Markdown
    bool operator==(const Block&) const = default;
};

std::vector<Block> blocksOf(const QString& draft) {
    const json::Object o = json::parseObject(draft);
    std::vector<Block> out;
    const json::Object& doc = o.at("doc").as_object();
    for (const auto& id : doc.at("root").as_array()) {
        const json::Object& b = doc.at("blocks").as_object().at(id.as_string()).as_object();
        const QString type = json::toQString(b.at("type").as_string());
        const json::Object& content = b.at("content").as_object();
        if (type == "raw") out.push_back({type, json::toQString(content.at("raw").as_string())});
        else out.push_back({type, json::toQString(content.at("text").as_string())});
    }
    return out;
}

}  // namespace

TEST(AiWriteBackService, AnswersBecomeDraftBlocks) {
    struct Case {
        const char* answer;
        std::vector<Block> blocks;
    };
    const Case cases[] = {
        {"", {{"paragraph", ""}}},
        {"  \n ", {{"paragraph", ""}}},
        {"One line.", {{"paragraph", "One line."}}},
        {"First line\nstill first.\n\nSecond.\n \n\nThird", {{"paragraph", "First line still first."}, {"paragraph", "Second."}, {"paragraph", "Third"}}},
        {"Here is the rewritten text:\nBetter words.", {{"paragraph", "Better words."}}},
        {"Sure! Here's the translation: Bonjour.", {{"paragraph", "Bonjour."}}},
        {"以下是改写后的文本：\n更好的句子。", {{"paragraph", "更好的句子。"}}},
        {"翻译如下：Hello", {{"paragraph", "Hello"}}},
        // A colon that opens no announcement stays.
        {"Note: keep this.", {{"paragraph", "Note: keep this."}}},
        {"# Title\n\nBody", {{"raw", "# Title\n\nBody"}}},
        {"- a\n- b", {{"raw", "- a\n- b"}}},
        {"1. first\n2. second", {{"raw", "1. first\n2. second"}}},
        {"> quoted", {{"raw", "> quoted"}}},
        {"```\ncode\n```", {{"raw", "```\ncode\n```"}}},
        {"$$\nx^2\n$$", {{"raw", "$$\nx^2\n$$"}}},
        {"Some **bold** text", {{"raw", "Some **bold** text"}}},
        {"See [site](https://example.com)", {{"raw", "See [site](https://example.com)"}}},
        {"above\n\n---\n\nbelow", {{"raw", "above\n\n---\n\nbelow"}}},
        {"Here is the summary:\n- one\n- two", {{"raw", "- one\n- two"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        int n = 0;
        const QString draft = AiWriteBackService::textToDraftJson(QString::fromUtf8(c.answer), [&] { return QStringLiteral("id%1").arg(n++); });
        EXPECT_TRUE(doc::isBlocksDraft(draft));
        EXPECT_EQ(blocksOf(draft), c.blocks);
        EXPECT_EQ(n, int(c.blocks.size()));
    }
}

TEST(AiWriteBackService, TheDraftCarriesItsFormatAndIds) {
    int n = 0;
    const QString draft = AiWriteBackService::textToDraftJson(QStringLiteral("a\n\nb"), [&] { return QStringLiteral("x%1").arg(n++); });
    const json::Object o = json::parseObject(draft);
    EXPECT_EQ(json::toQString(o.at("format").as_string()), "qvnote.draft");
    EXPECT_EQ(o.at("schema_version").to_number<int>(), 1);
    EXPECT_EQ(json::toQString(o.at("payload_kind").as_string()), "blocks_v1_sub");
    EXPECT_TRUE(o.at("updated_at").is_number());
    const auto& root = o.at("doc").as_object().at("root").as_array();
    ASSERT_EQ(root.size(), 2u);
    EXPECT_EQ(json::toQString(root[0].as_string()), "x0");
    EXPECT_EQ(json::toQString(root[1].as_string()), "x1");
}
