// A callback built with ownedCoroutine is freed while its calls wait on a gate the test opens
// after: each call still reads its captures and its arguments, and gives back its result or
// its failure. Under the sanitizer a coroutine lambda held directly fails here with a
// heap-use-after-free.

#include "test_support.h"
#include "utils/completion.h"
#include "utils/owned_coroutine.h"

#include <QString>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace skerrow;
using test::run;

namespace {

using Callback = std::function<QCoro::Task<QString>(const QString&)>;

TEST(OwnedCoroutineTest, CallsOutliveTheirHolderAndEachKeepsItsOwnArguments) {
    Completion<void> gate;
    auto token = std::make_shared<int>(7);
    auto holder = std::make_unique<Callback>(
        ownedCoroutine([gate, token, prefix = QStringLiteral("note ")](const QString& id) -> QCoro::Task<QString> {
            co_await gate;
            co_return prefix + id + QLatin1Char('#') + QString::number(*token);
        }));
    QCoro::Task<QString> first = (*holder)(QStringLiteral("a") + QString::number(1));
    QCoro::Task<QString> second = (*holder)(QStringLiteral("b") + QString::number(2));
    holder.reset();
    EXPECT_GT(token.use_count(), 1);  // the waiting calls hold their copies
    gate.complete();
    EXPECT_EQ(run(std::move(first)), QStringLiteral("note a1#7"));
    EXPECT_EQ(run(std::move(second)), QStringLiteral("note b2#7"));
    EXPECT_EQ(token.use_count(), 1);  // and let them go once done
}

TEST(OwnedCoroutineTest, AVoidCallsFailureReachesItsCaller) {
    Completion<void> gate;
    auto seen = std::make_shared<QStringList>();
    auto holder = std::make_unique<std::function<QCoro::Task<void>(QString)>>(
        ownedCoroutine([gate, seen](QString id) -> QCoro::Task<void> {
            co_await gate;
            *seen << id;
            throw std::runtime_error("write failed");
        }));
    QCoro::Task<void> call = (*holder)(QStringLiteral("n1"));
    holder.reset();
    gate.complete();
    EXPECT_THROW(run(std::move(call)), std::runtime_error);
    EXPECT_EQ(*seen, QStringList{QStringLiteral("n1")});
    EXPECT_EQ(seen.use_count(), 1);
}

// Arguments are the frame's own and are moved on: a move-only one reaches the call whole.
TEST(OwnedCoroutineTest, AMoveOnlyArgumentIsMovedIntoTheCall) {
    Completion<void> gate;
    auto holder = std::make_unique<std::function<QCoro::Task<int>(std::unique_ptr<int>)>>(
        ownedCoroutine([gate](std::unique_ptr<int> n) -> QCoro::Task<int> {
            co_await gate;
            co_return *n * 2;
        }));
    QCoro::Task<int> call = (*holder)(std::make_unique<int>(21));
    holder.reset();
    gate.complete();
    EXPECT_EQ(run(std::move(call)), 42);
}

}  // namespace
