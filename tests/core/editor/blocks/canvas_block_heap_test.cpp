// A board block is written out of the editor with one copy of its board, however long its
// cards: the blocks at least as large as the long card's text that the heap hands out while
// the block is written, seen by this program's own allocator hook. Every save and draft of the
// note writes the block this way (a card of 50 MB of text made each spare copy 50 MB more).

#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/canvas_kind.h"
#include "core/editor/model/nodes.h"
#include "models/canvas_data.h"

#include "heap_watch.h"
#include "long_text.h"

#include <gtest/gtest.h>
#include <QString>

namespace skerrow::rich {
namespace {

using test::heap::large;

TEST(CanvasBlockHeap, ABoardIsWrittenWithOneCopyOfItsLongCard) {
    const int length = test::kLongCardLength;
    const QString text = test::longCardText();
    json::Array nodes;
    nodes.push_back(test::longTextCard(text));
    CanvasMeta meta;
    meta.data.emplace();
    (*meta.data)["nodes"] = std::move(nodes);
    const kit::NodePtr node = kit::ParagraphNode::create("b", kit::AttributedText(QStringLiteral("\u200B")), meta.metadata());

    test::heap::watch(size_t(length));
    const std::optional<json::Object> block = serializeNodeToBlock(*node, DocumentSideTables());
    test::heap::stop();

    ASSERT_TRUE(block);
    const json::Object* data = CanvasMeta::dataOf(*block);
    ASSERT_TRUE(data);
    EXPECT_EQ(json::toQString(data->at("nodes").as_array().at(0).as_object().at("text").as_string()), text)
        << "the card's text is written whole";
    EXPECT_EQ(large.load(), 1) << "blocks of the card's length handed out while the block was written";
}

// The board a node holds is read where it stands, for the block's view and its placeholder
// (its metadata was copied whole first, as a value and again as an object): one block of the
// card's length, the board's own copy of the card as stored.
TEST(CanvasBlockHeap, ANodesBoardIsReadWithoutACopyOfItsMetadata) {
    const int length = test::kLongCardLength;
    CanvasMeta meta;
    meta.data.emplace();
    (*meta.data)["nodes"] = json::Array{test::longTextCard()};
    const kit::NodePtr node = kit::ParagraphNode::create("b", kit::AttributedText(QStringLiteral("\u200B")), meta.metadata());

    test::heap::watch(size_t(length));
    const std::optional<CanvasData> board = CanvasMeta::readBoard(*node);
    test::heap::stop();

    ASSERT_TRUE(board);
    ASSERT_EQ(board->nodes.size(), 1);
    EXPECT_EQ(board->nodes[0].cutText->stored.size(), length);
    EXPECT_EQ(large.load(), 1) << "blocks of the card's length handed out while the board was read";
}

}  // namespace
}  // namespace skerrow::rich
