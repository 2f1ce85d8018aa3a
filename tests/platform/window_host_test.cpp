#include "platform/window_host.h"

#include "settle.h"
#include "test_support.h"
#include "utils/clock.h"
#include "utils/errors.h"

#include <gtest/gtest.h>

using namespace skerrow;

TEST(WindowHost, CallsAreQueuedAnsweredAndTimedOut) {
    ScopedManualClock clock;
    WindowHost& host = WindowHost::instance();
    bool ranInsideCall = true;
    bool calling = false;
    host.registerWindow(3, [&](QString method, json::Value args, WindowHost::WindowId caller) -> QCoro::Task<json::Value> {
        ranInsideCall = calling;
        json::Object answer;
        answer["method"] = json::str(method);
        answer["args"] = args;
        answer["caller"] = caller;
        co_return answer;
    });
    host.registerWindow(4, [](QString, json::Value, WindowHost::WindowId) -> QCoro::Task<json::Value> {
        co_await sleepFor(10'000);
        co_return json::Value();
    });
    EXPECT_EQ(host.subWindowIds(), (QList<WindowHost::WindowId>{3, 4}));

    calling = true;
    auto call = host.invokeMethod(3, QStringLiteral("ping"), json::Value(7), 0);
    calling = false;
    const json::Value answer = test::run(std::move(call));
    EXPECT_FALSE(ranInsideCall);
    EXPECT_EQ(json::write(answer), R"({"method":"ping","args":7,"caller":0})");

    std::optional<QString> error;
    auto slow = [&]() -> QCoro::Task<void> {
        try {
            co_await host.invokeMethod(4, QStringLiteral("flush_primary_json"), {}, 0, 2000);
        } catch (const StateError& e) {
            error = e.message();
        }
    };
    auto task = slow();
    ASSERT_TRUE(test::advanceUntil(*clock, [&] { return error.has_value(); }, 100));
    EXPECT_TRUE(error->contains("timed out"));
    EXPECT_THROW(test::run(host.invokeMethod(99, QStringLiteral("x"))), StateError);
    host.unregisterWindow(3);
    host.unregisterWindow(4);
    clock->advance(10'000);
}
