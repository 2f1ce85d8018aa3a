#include "services/process/main_window_ipc.h"

#include "qstring_printer.h"
#include "settle.h"
#include "test_support.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

constexpr WindowHost::WindowId kEditor = 5;

// A main window whose answers the test scripts; it records every call.
class MainWindowIpcTest : public ::testing::Test {
protected:
    void SetUp() override {
        host().registerWindow(WindowHost::kMainWindow,
                              [this](QString method, json::Value args, WindowHost::WindowId caller) -> QCoro::Task<json::Value> {
                                  calls_ << method + QLatin1Char('<') + json::write(args) + QStringLiteral(">@") +
                                                QString::number(caller);
                                  if (method == QLatin1String("ping")) {
                                      ++pings_;
                                      if (pings_ < pongFromPing_) {
                                          co_await sleepFor(1'000'000);  // never in time
                                      }
                                      co_return json::Value(json::str(pingAnswer_));
                                  }
                                  if (handlerDelayMs_) co_await sleepFor(handlerDelayMs_);
                                  if (failWith_) throw StateError(*failWith_);
                                  co_return json::Value(answer_);
                              });
    }
    void TearDown() override {
        host().resetForTesting();
        clock_->advance(2'000'000);  // let every parked handler finish
    }
    static WindowHost& host() { return WindowHost::instance(); }

    // Runs a task on the manual clock until it finishes.
    template <typename T>
    T drive(QCoro::Task<T> task) {
        std::optional<T> out;
        std::exception_ptr error;
        bool done = false;
        auto driver = [&]() -> QCoro::Task<void> {
            try {
                out.emplace(co_await task);
            } catch (...) {
                error = std::current_exception();
            }
            done = true;
        };
        auto running = driver();
        EXPECT_TRUE(advanceUntil(*clock_, [&] { return done; }, 5, 120'000));
        if (error) std::rethrow_exception(error);
        return std::move(*out);
    }
    void driveVoid(QCoro::Task<void> task) {
        auto wrap = [](QCoro::Task<void> t) -> QCoro::Task<bool> {
            co_await t;
            co_return true;
        };
        drive(wrap(std::move(task)));
    }

    ScopedManualClock clock_;
    QStringList calls_;
    int pings_ = 0;
    int pongFromPing_ = 1;
    QString pingAnswer_ = QStringLiteral("pong");
    qint64 handlerDelayMs_ = 0;
    std::optional<QString> failWith_;
    json::Value answer_;
};

}  // namespace

TEST_F(MainWindowIpcTest, WaitsForTheThirdPingThenCallsWithTheGivenArguments) {
    pongFromPing_ = 3;
    answer_ = json::Value("---\ntitle: A\n---\n\n");
    MainWindowIPC ipc(kEditor);
    log::Capture logs;
    const qint64 start = clock_->nowMs();
    EXPECT_EQ(drive(ipc.decryptNote(QStringLiteral("n1"))), "---\ntitle: A\n---\n\n");
    EXPECT_EQ(pings_, 3);
    // Two pings that got no answer in 200 ms, with pauses of 50 and 75 ms between.
    EXPECT_GE(clock_->nowMs() - start, 200 + 50 + 200 + 75);
    EXPECT_LE(clock_->nowMs() - start, 200 + 50 + 200 + 75 + 20);
    EXPECT_TRUE(logs.contains("Main window ready (attempt 3)"));
    EXPECT_EQ(calls_.last(), R"(decrypt_note<{"note_id":"n1","np_password":null}>@5)");
    // The ready flag stays: later calls send no ping.
    drive(ipc.resolveNoteId(QStringLiteral("Title")));
    EXPECT_EQ(pings_, 3);
    EXPECT_EQ(calls_.last(), R"(resolve_note_id<{"title":"Title"}>@5)");
}

TEST_F(MainWindowIpcTest, GivesUpAfterThirtyAttempts) {
    struct Case {
        const char* name;
        int pongFrom;
        QString answer;
        qint64 minMs;
    };
    // Unanswered pings cost 200 ms each; the pauses add up to 5605 ms.
    const std::vector<Case> cases = {{"never answers", 1'000'000, QStringLiteral("pong"), 30 * 200 + 5605},
                                     {"answers something else", 1, QStringLiteral("ready"), 5605}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pings_ = 0;
        pongFromPing_ = c.pongFrom;
        pingAnswer_ = c.answer;
        MainWindowIPC ipc(kEditor);
        const qint64 start = clock_->nowMs();
        try {
            drive(ipc.decryptNote(QStringLiteral("n1")));
            FAIL() << "no error";
        } catch (const IPCException& e) {
            EXPECT_EQ(e.message(), "Main window not responding after 30 attempts");
            EXPECT_FALSE(e.causeText());
        }
        EXPECT_EQ(pings_, 30);
        EXPECT_GE(clock_->nowMs() - start, c.minMs);
        EXPECT_LE(clock_->nowMs() - start, c.minMs + 200);
        EXPECT_FALSE(ipc.isReady());
    }
}

TEST_F(MainWindowIpcTest, ACallThatTakesTooLongTimesOutAfterFifteenSeconds) {
    handlerDelayMs_ = 16'000;
    MainWindowIPC ipc(kEditor);
    const qint64 start = clock_->nowMs();
    try {
        drive(ipc.decryptNote(QStringLiteral("n1")));
        FAIL() << "no error";
    } catch (const IPCException& e) {
        EXPECT_EQ(e.message(), "IPC call \"decrypt_note\" timed out after 15s");
        EXPECT_FALSE(e.cause());
    }
    EXPECT_EQ(clock_->nowMs() - start, 15'000);
}

TEST_F(MainWindowIpcTest, AFailingCallCarriesTheMainWindowsErrorAsItsCause) {
    failWith_ = QStringLiteral("笔记需要二次密码，但主窗口未缓存密码。");
    MainWindowIPC ipc(kEditor);
    try {
        drive(ipc.decryptNote(QStringLiteral("n1")));
        FAIL() << "no error";
    } catch (const IPCException& e) {
        EXPECT_EQ(e.message(), "IPC call \"decrypt_note\" failed");
        EXPECT_EQ(e.causeText(), *failWith_);
        EXPECT_EQ(e.toString(), "IPC call \"decrypt_note\" failed: " + *failWith_);
    }
    // An answer of the wrong type fails the same way.
    failWith_.reset();
    answer_ = json::Value(42);
    try {
        drive(ipc.decryptNote(QStringLiteral("n1")));
        FAIL() << "no error";
    } catch (const IPCException& e) {
        EXPECT_EQ(e.message(), "IPC call \"decrypt_note\" failed");
        EXPECT_TRUE(e.causeText());
    }
}

TEST_F(MainWindowIpcTest, BestEffortCallsNeverFail) {
    failWith_ = QStringLiteral("boom");
    MainWindowIPC ipc(kEditor);
    EXPECT_EQ(drive(ipc.resolveNoteId(QStringLiteral("x"))), std::nullopt);
    driveVoid(ipc.navigateToNote(QStringLiteral("n2")));
    driveVoid(ipc.openLink(QStringLiteral("https://example.org")));
    EXPECT_EQ(calls_.filter("navigate_to_note").first(), R"(navigate_to_note<{"note_id":"n2"}>@5)");
    EXPECT_EQ(calls_.filter("open_link").first(), R"(open_link<{"url":"https://example.org"}>@5)");

    // No main window at all: the readiness wait fails, and still nothing is raised.
    host().unregisterWindow(WindowHost::kMainWindow);
    MainWindowIPC alone(kEditor);
    EXPECT_EQ(drive(alone.resolveNoteId(QStringLiteral("x"))), std::nullopt);
}

TEST_F(MainWindowIpcTest, EncryptNoteSendsTheContent) {
    MainWindowIPC ipc(kEditor);
    driveVoid(ipc.encryptNote(QStringLiteral("n1"), QStringLiteral("body")));
    EXPECT_EQ(calls_.last(), R"(encrypt_note<{"note_id":"n1","content":"body"}>@5)");
}
