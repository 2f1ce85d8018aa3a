// What a worker makes reaches its caller without a copy: the blocks at least as large as a long
// text that the heap hands out while one worker's document comes back, seen by this program's
// own allocator hook. A note's stored document is read on a worker this way (awaiting the
// worker's future handed back a copy of its result: 50 MB more for a board card of 50 MB).

#include "heap_watch.h"
#include "test_support.h"
#include "utils/json.h"
#include "utils/worker.h"

#include <gtest/gtest.h>

namespace skerrow {
namespace {

using test::heap::large;

TEST(WorkerHeap, AWorkersDocumentReachesItsCallerWithoutACopy) {
    const std::size_t length = 8 * 1024 * 1024;
    test::heap::watch(length);
    const json::Object doc = test::run(runInWorker([length] {
        json::Object made;
        made["text"] = json::String(length, 'h');
        return made;
    }));
    test::heap::stop();
    ASSERT_EQ(doc.at("text").as_string().size(), length);
    EXPECT_EQ(large.load(), 1) << "blocks of the text's length handed out while the document came back";
}

}  // namespace
}  // namespace skerrow
