#include "platform/window_host.h"

#include "settle.h"
#include "test_support.h"
#include "utils/clock.h"
#include "utils/errors.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

// A native side that records what the host asked of it.
struct FakeWindow : WindowHost::Window {
    explicit FakeWindow(QStringList* log) : log(log) {}
    ~FakeWindow() override { *log << QStringLiteral("destroyed"); }
    void setFrame(const QRect& f) override {
        frameRect = f;
        *log << QStringLiteral("frame");
    }
    QRect frame() const override { return frameRect; }
    void setTitle(const QString& t) override { *log << QStringLiteral("title ") + t; }
    void show() override { *log << QStringLiteral("show"); }
    void hide() override { *log << QStringLiteral("hide"); }
    void close() override { *log << QStringLiteral("close"); }
    QWindow* nativeWindow() const override { return nullptr; }
    QStringList* log;
    QRect frameRect;
};

class WindowHostTest : public ::testing::Test {
protected:
    void TearDown() override { host().resetForTesting(); }
    static WindowHost& host() { return WindowHost::instance(); }
};

}  // namespace

TEST_F(WindowHostTest, CallsAreQueuedAnsweredAndTimedOut) {
    ScopedManualClock clock;
    bool ranInsideCall = true;
    bool calling = false;
    host().registerWindow(3, [&](QString method, json::Value args, WindowHost::WindowId caller) -> QCoro::Task<json::Value> {
        ranInsideCall = calling;
        json::Object answer;
        answer["method"] = json::str(method);
        answer["args"] = args;
        answer["caller"] = caller;
        co_return answer;
    });
    host().registerWindow(4, [](QString, json::Value, WindowHost::WindowId) -> QCoro::Task<json::Value> {
        co_await sleepFor(10'000);
        co_return json::Value();
    });
    EXPECT_EQ(host().subWindowIds(), (QList<WindowHost::WindowId>{3, 4}));

    calling = true;
    auto call = host().invokeMethod(3, QStringLiteral("ping"), json::Value(7), 2);
    calling = false;
    const json::Value answer = test::run(std::move(call));
    EXPECT_FALSE(ranInsideCall);
    EXPECT_EQ(json::write(answer), R"({"method":"ping","args":7,"caller":2})");

    bool timedOut = false;
    auto slow = [&]() -> QCoro::Task<void> {
        try {
            co_await host().invokeMethod(4, QStringLiteral("flush_primary_json"), {}, 0, 2000);
        } catch (const WindowCallTimeout&) {
            timedOut = true;
        }
    };
    const qint64 start = clock->nowMs();
    auto task = slow();
    ASSERT_TRUE(test::advanceUntil(*clock, [&] { return timedOut; }, 100));
    EXPECT_EQ(clock->nowMs() - start, 2000);
    EXPECT_THROW(test::run(host().invokeMethod(99, QStringLiteral("x"))), StateError);
    clock->advance(10'000);
}

TEST_F(WindowHostTest, HandlerErrorsReachTheCallerUnchanged) {
    host().registerWindow(0, [](QString method, json::Value, WindowHost::WindowId) -> QCoro::Task<json::Value> {
        throw StateError(QStringLiteral("Unknown method: ") + method);
        co_return json::Value();
    });
    try {
        test::run(host().invokeMethod(0, QStringLiteral("nope"), {}, 5));
        FAIL() << "no error";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), "Unknown method: nope");
        EXPECT_EQ(dynamic_cast<const WindowCallTimeout*>(&e), nullptr);
    }
}

TEST_F(WindowHostTest, SubWindowsAreCreatedArrangedAndClosedById) {
    QStringList log;
    QStringList arguments;
    host().setWindowFactory([&](WindowHost::WindowId id, const QString& argument) -> std::unique_ptr<WindowHost::Window> {
        if (argument == QLatin1String("refused")) return nullptr;
        arguments << QStringLiteral("%1 %2").arg(id).arg(argument);
        return std::make_unique<FakeWindow>(&log);
    });
    const auto a = host().createWindow(QStringLiteral(R"({"type":"user_guide"})"));
    const auto b = host().createWindow(QStringLiteral("second"));
    EXPECT_GT(a, 0);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(arguments, (QStringList{QStringLiteral("%1 {\"type\":\"user_guide\"}").arg(a), QStringLiteral("%1 second").arg(b)}));
    EXPECT_THROW(host().createWindow(QStringLiteral("refused")), ArgumentError);

    host().setFrame(a, QRect(10, 20, 300, 200));
    host().setTitle(a, QStringLiteral("Note"));
    host().show(a);
    host().hide(a);
    EXPECT_EQ(host().frame(a), QRect(10, 20, 300, 200));
    EXPECT_EQ(log, (QStringList{"frame", "title Note", "show", "hide"}));
    EXPECT_EQ(host().subWindowIds(), (QList<WindowHost::WindowId>{a, b}));

    // A window without a handler cannot be called; closing takes it off the list at once
    // and destroys its native side after the current step.
    EXPECT_THROW(test::run(host().invokeMethod(a, QStringLiteral("ping"))), StateError);
    host().close(a);
    EXPECT_EQ(host().subWindowIds(), QList<WindowHost::WindowId>{b});
    EXPECT_EQ(log.last(), "close");
    ASSERT_TRUE(test::settle([&] { return log.last() == QLatin1String("destroyed"); }));
    EXPECT_THROW(host().show(a), StateError);
    EXPECT_EQ(host().frame(a), std::nullopt);

    // Ids are never reused.
    EXPECT_GT(host().createWindow(QStringLiteral("third")), b);
    host().resetForTesting();
    ASSERT_TRUE(test::settle([&] { return log.count(QStringLiteral("destroyed")) == 3; }));
}

TEST_F(WindowHostTest, ACallQueuedToAWindowThatClosesMeanwhileFails) {
    int ran = 0;
    host().registerWindow(6, [&](QString, json::Value, WindowHost::WindowId) -> QCoro::Task<json::Value> {
        ++ran;
        co_return json::Value(1);
    });
    auto call = host().invokeMethod(6, QStringLiteral("ping"));
    host().unregisterWindow(6);  // before the queued call runs
    EXPECT_THROW(test::run(std::move(call)), StateError);
    EXPECT_EQ(ran, 0);
}
