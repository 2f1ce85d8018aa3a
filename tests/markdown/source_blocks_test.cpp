// A note's blocks read back from its edited Markdown source: what the edit did not touch is
// the old block whole (its id, and what Markdown does not carry), an edited block keeps its
// id, a new one gets an id of its own.

#include "core/editor/blocks/block_kind.h"
#include "markdown/markdown_reader.h"
#include "markdown/source_blocks.h"
#include "models/document/draft_document.h"
#include "qstring_printer.h"

#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::markdown;

namespace {

// "para one", "para two", an ink drawing (its strokes elsewhere, an empty line in Markdown),
// "para three", each block named by its text ("ink" for the drawing).
std::vector<json::Object> baseBlocks() {
    doc::NodeIdSource ids;
    std::vector<json::Object> blocks = readMarkdown(QStringLiteral("para one\npara two\npara three\n"), ids).objects();
    json::Object attrs;
    attrs["stroke_blob_id"] = "blob-1";
    attrs["height"] = 320;
    json::Object ink;
    ink["id"] = "ink";
    ink["type"] = "ink_canvas";
    ink["content"] = json::Object();
    ink["attrs"] = std::move(attrs);
    blocks.insert(blocks.begin() + 2, std::move(ink));
    return blocks;
}

QString textOf(const json::Object& block) {
    const json::Object* content = doc::objectMember(block, "content");
    return content ? doc::textMember(*content, "text") : QString();
}

TEST(SourceBlocksTest, UntouchedBlocksStayWholeAndEditedOnesKeepTheirIds) {
    const std::vector<json::Object> base = baseBlocks();
    const SourceBase sourceBase = sourceBaseOf(base, rich::blocks::writeMarkdown);
    const QString shown = rich::blocks::writeMarkdown(base);
    ASSERT_EQ(shown, QStringLiteral("para one\npara two\n\u200B\npara three\n"));
    const QString one = doc::blockId(base[0]), two = doc::blockId(base[1]), three = doc::blockId(base[3]);
    struct Case {
        const char* name;
        QString text;
        // Block ids in order, "new" for one the base did not have; and the texts of paragraphs.
        QStringList ids;
        QStringList texts;
    };
    const Case cases[] = {
        {"unchanged", shown, {one, two, "ink", three}, {"para one", "para two", "", "para three"}},
        {"one paragraph edited",
         QStringLiteral("para one\npara two, edited\n\u200B\npara three\n"),
         {one, two, "ink", three},
         {"para one", "para two, edited", "", "para three"}},
        {"a line added",
         QStringLiteral("para one\nnew words\npara two\n\u200B\npara three\n"),
         {one, "new", two, "ink", three},
         {"para one", "new words", "para two", "", "para three"}},
        {"a line removed", QStringLiteral("para one\n\u200B\npara three\n"), {one, "ink", three}, {"para one", "", "para three"}},
        {"two paragraphs swapped",
         QStringLiteral("para two\npara one\n\u200B\npara three\n"),
         {two, one, "ink", three},
         {"para two", "para one", "", "para three"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc::NodeIdSource ids;
        const std::vector<json::Object> out = blocksFromSource(c.text, sourceBase, ids);
        ASSERT_EQ(out.size(), std::size_t(c.ids.size()));
        QSet<QString> seen;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const QString id = doc::blockId(out[i]);
            EXPECT_FALSE(id.isEmpty());
            EXPECT_FALSE(seen.contains(id)) << "repeated id " << id.toStdString();
            seen.insert(id);
            if (c.ids[int(i)] == QLatin1String("new")) {
                for (const json::Object& b : base) EXPECT_NE(id, doc::blockId(b));
            } else {
                EXPECT_EQ(id, c.ids[int(i)]);
            }
            EXPECT_EQ(textOf(out[i]), c.texts[int(i)]);
        }
        // The drawing is the stored block itself, its strokes' reference and size included.
        for (const json::Object& b : out) {
            if (doc::blockId(b) == QLatin1String("ink")) {
                EXPECT_EQ(b, base[2]);
            }
        }
    }
}

TEST(SourceBlocksTest, AnEmptiedTextIsOneEmptyParagraph) {
    const SourceBase sourceBase = sourceBaseOf(baseBlocks(), rich::blocks::writeMarkdown);
    doc::NodeIdSource ids;
    const std::vector<json::Object> out = blocksFromSource(QString(), sourceBase, ids);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(doc::blockType(out[0]), doc::block::paragraph);
    EXPECT_TRUE(textOf(out[0]).isEmpty() || textOf(out[0]) == QString(doc::kZeroWidthSpace));
}

// An empty note's base holds no blocks and no writer: every block of the text is new.
TEST(SourceBlocksTest, AnEmptyBaseMakesEveryBlockNew) {
    doc::NodeIdSource ids;
    const std::vector<json::Object> out = blocksFromSource(QStringLiteral("first\nsecond\n"), SourceBase{}, ids);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(textOf(out[0]), "first");
    EXPECT_EQ(textOf(out[1]), "second");
    EXPECT_FALSE(doc::blockId(out[0]).isEmpty());
    EXPECT_NE(doc::blockId(out[0]), doc::blockId(out[1]));
}

}  // namespace
