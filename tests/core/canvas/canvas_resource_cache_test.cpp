#include "core/canvas/canvas_resource_cache.h"

#include "core/canvas/canvas_context.h"
#include "test_support.h"
#include "utils/clock.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {
// Lets the event loop run until the condition holds (at most five seconds).
bool waitUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 500 && !condition(); ++i) test::run(sleepFor(10));
    return condition();
}
}  // namespace

TEST(CanvasResourceCacheTest, LoadsOnceReportsAndRetriesFailures) {
    int calls = 0, repaints = 0;
    bool failNext = true;
    CanvasResourceCache cache(
        [&](QString id) -> QCoro::Task<std::optional<QByteArray>> {
            ++calls;
            co_await sleepFor(5);
            if (id == "empty") co_return QByteArray();
            if (id == "flaky" && failNext) {
                failNext = false;
                throw std::runtime_error("disk error");
            }
            co_return id.toUtf8();
        },
        [&] { ++repaints; });
    CanvasContext context;
    cache.attach(context);

    EXPECT_FALSE(context.loadResource("pic"));
    EXPECT_TRUE(context.isResourceLoading("pic"));
    context.loadResource("pic");  // a running load is not started again
    ASSERT_TRUE(waitUntil([&] { return repaints == 1; }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(context.loadResource("pic"), QByteArray("pic"));
    EXPECT_EQ(calls, 1);

    cache.request("empty");
    cache.request("flaky");
    ASSERT_TRUE(waitUntil([&] { return repaints == 3; }));
    EXPECT_EQ(cache.state("empty"), CanvasResourceCache::State::failed);
    EXPECT_EQ(cache.state("flaky"), CanvasResourceCache::State::failed);
    cache.request("flaky");  // tried again
    ASSERT_TRUE(waitUntil([&] { return repaints == 4; }));
    EXPECT_EQ(cache.bytes("flaky"), QByteArray("flaky"));
}

TEST(CanvasResourceCacheTest, LoadFinishingAfterTheBoardClosedIsDropped) {
    int repaints = 0;
    {
        CanvasResourceCache cache(
            [](QString) -> QCoro::Task<std::optional<QByteArray>> {
                co_await sleepFor(20);
                co_return QByteArray("x");
            },
            [&] { ++repaints; });
        cache.request("pic");
    }
    test::run(sleepFor(60));
    EXPECT_EQ(repaints, 0);
}
