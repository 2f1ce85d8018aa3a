// The Markdown importer: the front matter it strips and what it leaves, and the block map.

#include "import/markdown_importer.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow;

TEST(MarkdownImporterTest, OnlyAClosedFrontMatterOnTheFirstLineGoes) {
    struct Case {
        const char* what;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"closed by dots, blank lines after it go", "  ---  \ntitle: x\n...\n\n\nHello", "Hello"},
        {"closed by dashes", "---\ntags: [a]\n---\nBody", "Body"},
        {"carriage returns count as blank", "---\r\na: 1\r\n---\r\n\r\nBody\r", "Body\r"},
        {"never closed: kept whole", "---\ntitle: x\nHello", "---\ntitle: x\nHello"},
        {"not on the first line: kept", "\n---\ntitle: x\n---\nHello", "\n---\ntitle: x\n---\nHello"},
        {"at the very end: empty", "---\ntitle: x\n---", ""},
        {"inner blank lines and trailing white space stay", "---\na: 1\n---\n\nOne\n\n\nTwo  \n", "One\n\n\nTwo  \n"},
        {"no front matter", "# Title\n\n---\nrule above", "# Title\n\n---\nrule above"},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarkdownImporter::stripYamlFrontMatter(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.what;
}

TEST(MarkdownImporterTest, TheMapIsOneRawMarkdownBlockInKeyOrder) {
    const json::Object map = MarkdownImporter::markdownToBlocks(QStringLiteral("---\nt: 1\n---\n**hi**"));
    EXPECT_EQ(json::write(map),
              QStringLiteral(R"({"root":["_raw_md"],"blocks":{"_raw_md":{"id":"_raw_md","type":"raw",)"
                             R"("content":{"raw_kind":"markdown","raw":"**hi**"},"attrs":{}}}})"));
    EXPECT_EQ(json::write(MarkdownImporter::markdownToBlocks(QString())),
              QStringLiteral(R"({"root":["_raw_md"],"blocks":{"_raw_md":{"id":"_raw_md","type":"raw",)"
                             R"("content":{"raw_kind":"markdown","raw":""},"attrs":{}}}})"));
}
