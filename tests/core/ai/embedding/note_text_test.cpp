#include "core/ai/embedding/note_text.h"

#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::emb;

namespace {

// A stored note document around the given "doc" JSON text.
json::Object note(const QString& docJson) {
    return json::parseObject(QStringLiteral(R"({"format":"qvnote","schema_version":1,"note_id":"n1","meta":{},"doc":)") +
                             docJson + QStringLiteral("}"));
}

}  // namespace

TEST(EmbeddingNoteText, EachBlockKindGivesTheWordsAReaderSees) {
    const struct {
        const char* name;
        const char* doc;
        std::optional<QString> text;
    } cases[] = {
        {"paragraph: spans and zero-width marks dropped",
         R"J({"root":["p"],"blocks":{"p":{"id":"p","type":"paragraph","content":{"text":"Hello\u200B world","spans":[{"kind":"bold","start":0,"end":5}]}}}})J",
         QStringLiteral("Hello world\n")},
        {"root order, not the map's",
         R"J({"root":["a","b"],"blocks":{"b":{"id":"b","type":"paragraph","content":{"text":"second"}},"a":{"id":"a","type":"heading","attrs":{"level":2},"content":{"text":"first"}}}})J",
         QStringLiteral("first\nsecond\n")},
        {"list, task and quote",
         R"J({"root":["l","t","q"],"blocks":{"l":{"id":"l","type":"list_item","attrs":{"listType":"bullet","level":0},"content":{"text":"milk"}},"t":{"id":"t","type":"todo_item","attrs":{"checked":true},"content":{"text":"buy eggs"}},"q":{"id":"q","type":"blockquote","content":{"text":"to be"}}}})J",
         QStringLiteral("milk\nbuy eggs\nto be\n")},
        {"code and formula blocks",
         R"J({"root":["c","m"],"blocks":{"c":{"id":"c","type":"code_block","attrs":{"language":"py"},"content":{"text":"print(1)"}},"m":{"id":"m","type":"math_block","attrs":{},"content":{"text":"a^2+b^2"}}}})J",
         QStringLiteral("print(1)\na^2+b^2\n")},
        {"inline formula as its LaTeX",
         R"J({"root":["p"],"blocks":{"p":{"id":"p","type":"paragraph","content":{"text":"E = \uFFFC","spans":[{"kind":"math_inline_new","start":4,"end":4,"data":{"latex":"mc^2"}}]}}}})J",
         QStringLiteral("E = mc^2\n")},
        {"picture, rule and board give no words",
         R"J({"root":["i","h","p"],"blocks":{"i":{"id":"i","type":"image","attrs":{"src":"res://a.png"},"content":{"alt":"a cat"}},"h":{"id":"h","type":"hr","content":{}},"p":{"id":"p","type":"paragraph","content":{"text":"after"}}}})J",
         QStringLiteral("after\n")},
        {"raw Markdown read as its blocks",
         R"J({"root":["r"],"blocks":{"r":{"id":"r","type":"raw","content":{"raw_kind":"markdown","raw":"# Plan\n\nShip **it**\n\n```\nmake\n```"}}}})J",
         QStringLiteral("Plan\nShip it\nmake\n")},
        {"no doc map", nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        const json::Object doc = c.doc ? note(QString::fromUtf8(c.doc)) : json::parseObject(QStringLiteral(R"({"meta":{}})"));
        EXPECT_EQ(embeddingTextOfDocument(doc), c.text) << c.name;
    }
}
