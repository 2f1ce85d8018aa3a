#include "services/process/signal_service.h"

#include "settle.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

class SignalServiceTest : public ::testing::Test {
protected:
    void SetUp() override { s.resetForTesting(); }
    void TearDown() override { s.resetForTesting(); }
    SignalType now() const { return s.current().type; }
    ScopedManualClock clock;
    SignalService& s = SignalService::instance();
};

}  // namespace

TEST_F(SignalServiceTest, PrecedenceAndAutomaticReturn) {
    s.emitSignal(SignalType::saving);
    clock->advance(300);
    s.emitSignal(SignalType::saved);  // passes over saving
    EXPECT_EQ(now(), SignalType::saved);
    clock->advance(500);  // the saving timer finds another signal and does nothing
    EXPECT_EQ(now(), SignalType::saved);
    clock->advance(1500);  // 2 s after saved
    EXPECT_EQ(now(), SignalType::idle);

    s.emitSignal(SignalType::error, QStringLiteral("Save failed"));
    clock->advance(1000);
    s.emitSignal(SignalType::saved);  // dropped while the error shows
    s.emitSignal(SignalType::saving);
    EXPECT_EQ(now(), SignalType::error);
    clock->advance(2500);  // 3.5 s after the error
    EXPECT_EQ(now(), SignalType::idle);

    s.emitSignal(SignalType::warning);
    s.emitSignal(SignalType::error);
    EXPECT_EQ(now(), SignalType::error);
    s.emitSignal(SignalType::idle);  // idle always passes
    EXPECT_EQ(now(), SignalType::idle);

    s.emitSignal(SignalType::refactoring);
    s.emitSignal(SignalType::saving);
    EXPECT_EQ(now(), SignalType::refactoring);
    s.emitSignal(SignalType::info);
    EXPECT_EQ(now(), SignalType::info);
}

TEST_F(SignalServiceTest, ListenersHearAfterTheCallReturns) {
    test::drain(20);  // deliveries still queued from earlier signals
    std::vector<SignalType> heard;
    const int id = s.addListener([&](const SignalState& st) { heard.push_back(st.type); });
    s.emitSignal(SignalType::info, QStringLiteral("hello"));
    EXPECT_TRUE(heard.empty());
    test::drain(20);
    EXPECT_EQ(heard, std::vector<SignalType>{SignalType::info});
    s.removeListener(id);
}

TEST_F(SignalServiceTest, LogsEachChangeAndEachDroppedSignal) {
    log::Capture capture;
    s.emitSignal(SignalType::error, QStringLiteral("disk full"));
    s.emitSignal(SignalType::saved);
    s.emitSignal(SignalType::idle);
    EXPECT_TRUE(capture.contains(QStringLiteral("🚦 [Signal State] Changed to SignalType.error: disk full")));
    EXPECT_TRUE(capture.contains(QStringLiteral("🚫 [Signal Ignored] SignalType.saved blocked by SignalType.error")));
    EXPECT_TRUE(capture.contains(QStringLiteral("🚦 [Signal State] Changed to SignalType.idle: null")));
}
