// The Markdown fallback's line reader.

#include "export/converters/markdown_export_document.h"

#include <gtest/gtest.h>

namespace skerrow::exporting {
namespace {

struct Expected {
    ExportBlockType type;
    QString text;
    QVariantMap data;
    int level = 0;
    std::optional<int> number;
};

void expectBlocks(const ExportDocument& d, const std::vector<Expected>& want) {
    ASSERT_EQ(d.blocks.size(), qsizetype(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
        const ExportBlock& b = d.blocks[qsizetype(i)];
        SCOPED_TRACE(i);
        EXPECT_EQ(b.id, QStringLiteral("md-%1").arg(i));
        EXPECT_EQ(b.type, want[i].type);
        EXPECT_EQ(b.content.text, want[i].text);
        EXPECT_TRUE(b.content.spans.isEmpty());
        EXPECT_EQ(b.data, want[i].data);
        EXPECT_EQ(b.level, want[i].level);
        EXPECT_EQ(b.listNumber, want[i].number);
    }
}

const QVariantMap unordered{{QStringLiteral("listType"), QStringLiteral("unordered")}};
const QVariantMap orderedData{{QStringLiteral("listType"), QStringLiteral("ordered")}};

TEST(MarkdownExportDocumentTest, LinesBecomeBlocks) {
    const QString md = QStringLiteral(
        "---\ntitle: x\n---\n\n## Head **b**\n#tag\n####### seven\n- [x] done\n- [ ] open\n- item\n* star\n"
        "12. twelve\n> quote\n***\n- - -\n   \n```js\nlet a = 1;\n\n```\nplain [l](u)\n");
    const ExportDocument d = exportDocumentFromMarkdown(md, QStringLiteral("n1"), std::nullopt);
    expectBlocks(d, {
                        {ExportBlockType::heading, QStringLiteral("Head **b**"), {{QStringLiteral("level"), 2}}, 2},
                        {ExportBlockType::paragraph, QStringLiteral("#tag"), {}},
                        {ExportBlockType::paragraph, QStringLiteral("####### seven"), {}},
                        {ExportBlockType::todoItem, QStringLiteral("done"), {{QStringLiteral("checked"), true}}},
                        {ExportBlockType::todoItem, QStringLiteral("open"), {{QStringLiteral("checked"), false}}},
                        {ExportBlockType::listItem, QStringLiteral("item"), unordered},
                        {ExportBlockType::listItem, QStringLiteral("star"), unordered},
                        {ExportBlockType::listItem, QStringLiteral("twelve"), orderedData, 0, 12},
                        {ExportBlockType::blockquote, QStringLiteral("quote"), {}},
                        {ExportBlockType::hr, QString(), {}},
                        {ExportBlockType::listItem, QStringLiteral("- -"), unordered},
                        {ExportBlockType::paragraph, QStringLiteral("   "), {}},
                        {ExportBlockType::codeBlock,
                         QStringLiteral("let a = 1;\n"),
                         {{QStringLiteral("language"), QStringLiteral("js")}}},
                        {ExportBlockType::paragraph, QStringLiteral("plain [l](u)"), {}},
                    });
    EXPECT_EQ(d.metadata.title, QStringLiteral("Untitled"));
    EXPECT_TRUE(d.resources.isEmpty());
}

TEST(MarkdownExportDocumentTest, AnUnclosedFenceKeepsItsLinesAsACodeBlockAtTheEnd) {
    const ExportDocument d = exportDocumentFromMarkdown(QStringLiteral("intro\n```py\nprint(1)\nprint(2)"),
                                                        QStringLiteral("n1"), std::nullopt);
    expectBlocks(d, {{ExportBlockType::paragraph, QStringLiteral("intro"), {}},
                     {ExportBlockType::codeBlock,
                      QStringLiteral("print(1)\nprint(2)"),
                      {{QStringLiteral("language"), QStringLiteral("py")}}}});
}

TEST(MarkdownExportDocumentTest, CarriageReturnsAndTheRecord) {
    ExportNoteRecord r;
    r.title = QStringLiteral("Kept");
    r.tags = {QStringLiteral("t")};
    r.pinned = true;
    r.createdMs = 1'700'000'000'000;
    r.updatedMs = 1'700'000'100'000;
    const ExportDocument d =
        exportDocumentFromMarkdown(QStringLiteral("# H\r\n- b\r\n1. o\r\n"), QStringLiteral("n2"), r);
    expectBlocks(d, {{ExportBlockType::paragraph, QStringLiteral("# H\r"), {}},
                     {ExportBlockType::listItem, QStringLiteral("b\r"), unordered},
                     {ExportBlockType::paragraph, QStringLiteral("1. o\r"), {}}});
    EXPECT_EQ(d.metadata.title, QStringLiteral("Kept"));
    EXPECT_EQ(d.metadata.tags, QStringList{QStringLiteral("t")});
    EXPECT_TRUE(d.metadata.pinned);
    EXPECT_EQ(d.metadata.created.toMSecsSinceEpoch(), 1'700'000'000'000);
    EXPECT_TRUE(exportDocumentFromMarkdown(QString(), QStringLiteral("n"), std::nullopt).blocks.isEmpty());
}

}  // namespace
}  // namespace skerrow::exporting
