// A whiteboard block told its own board again (each rebuild of the editor's layout does) sees
// that nothing changed without writing either board out: the blocks at least as large as a long
// card's text that the heap hands out meanwhile, seen by this program's own allocator hook (the
// two boards written out and compared held a 50 MB card four times more while a note opened).

#include "heap_watch.h"
#include "long_text.h"
#include "models/canvas_data.h"
#include "utils/json.h"
#include "widgets/canvas/canvas_block.h"

#include <gtest/gtest.h>

namespace skerrow::rich {
namespace {

using test::heap::large;

TEST(CanvasBoardCompareHeap, TheSameBoardBackIsSeenWithoutWritingItOut) {
    const int length = test::kLongCardLength;
    json::Object data;
    data["nodes"] = json::Array{test::longTextCard()};
    const std::optional<CanvasData> board = CanvasData::readable(data);
    ASSERT_TRUE(board);
    ASSERT_TRUE(board->nodes[0].textIsCut());
    CanvasBlock block(QStringLiteral("w"), *board);

    test::heap::watch(size_t(length));
    block.setBoardFromNode(board);
    test::heap::stop();
    EXPECT_EQ(large.load(), 0) << "blocks of the card's length handed out while the same board came back";

    // A board that changed is still taken, the long card kept as stored.
    CanvasData moved = *board;
    moved.nodes[0].x = 40;
    block.setBoardFromNode(moved);
    EXPECT_EQ(block.board().nodes[0].x, 40);
    EXPECT_EQ(block.board().nodes[0].cutText->stored.size(), length);
}

}  // namespace
}  // namespace skerrow::rich
