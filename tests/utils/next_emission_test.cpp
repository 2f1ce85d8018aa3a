#include "owned_frame.h"
#include "test_support.h"
#include "utils/next_emission.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <gtest/gtest.h>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <tuple>

using namespace skerrow;

namespace {

class Emitter : public QObject {
    Q_OBJECT
signals:
    void done(int code);
    void pinged();
    void pair(const QString& name, int n);
};

struct Seen {
    int resumes = 0;
    std::optional<int> code;
    bool insideEmit = false;
};

QCoro::Task<void> waitForDone(Emitter* e, Seen& seen, const bool& emitting) {
    const int code = co_await nextEmission(e, &Emitter::done);
    ++seen.resumes;
    seen.code = code;
    seen.insideEmit = emitting;
}

test::OwnedFrame ownedWait(Emitter* e, Seen& seen) {
    seen.code = co_await nextEmission(e, &Emitter::done);
    ++seen.resumes;
}

void drain() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace

TEST(NextEmission, TwoEmissionsInOneTurnResumeOnceWithTheFirstValueAfterTheEmitReturns) {
    Emitter e;
    Seen seen;
    bool emitting = false;
    auto task = waitForDone(&e, seen, emitting);
    emitting = true;
    emit e.done(1);
    emit e.done(2);
    emitting = false;
    EXPECT_EQ(seen.resumes, 0);
    drain();
    EXPECT_EQ(seen.resumes, 1);
    EXPECT_EQ(seen.code, 1);
    EXPECT_FALSE(seen.insideEmit);
    emit e.done(3);
    drain();
    EXPECT_EQ(seen.resumes, 1);
}

TEST(NextEmission, AWaiterWhoseFrameIsDestroyedBeforeOrAfterTheEmissionIsNeverResumed) {
    for (const bool emitFirst : {false, true}) {
        Emitter e;
        Seen seen;
        {
            test::OwnedFrame waiting = ownedWait(&e, seen);
            if (emitFirst) emit e.done(7);
        }
        emit e.done(8);
        drain();
        EXPECT_EQ(seen.resumes, 0) << "emitted first: " << emitFirst;
    }
}

TEST(NextEmission, ASenderDestroyedBeforeTheResumptionRunsLeavesTheWaiterSuspended) {
    Seen seen;
    auto* e = new Emitter;
    test::OwnedFrame waiting = ownedWait(e, seen);  // its frame goes with the test, not leaked
    emit e->done(4);
    delete e;
    drain();
    EXPECT_EQ(seen.resumes, 0);
    EXPECT_FALSE(waiting.handle.done());
}

TEST(NextEmission, OrEndResumesOnceWhenTheSenderGoesWithoutEmitting) {
    int resumes = 0;
    auto* e = new Emitter;
    auto waiting = [](Emitter* s, int& out) -> QCoro::Task<void> {
        const int code = co_await nextEmissionOrEnd(s, &Emitter::done);
        out += 1 + code;
    }(e, resumes);
    delete e;
    EXPECT_EQ(resumes, 0);
    drain();
    EXPECT_EQ(resumes, 1);
}

TEST(NextEmission, ASenderAlreadyGoneGivesADefaultAtOnce) {
    Seen seen;
    bool emitting = false;
    QPointer<Emitter> gone = new Emitter;
    delete gone.data();
    auto task = waitForDone(gone.data(), seen, emitting);
    EXPECT_EQ(seen.resumes, 1);
    EXPECT_EQ(seen.code, 0);
}

TEST(NextEmission, SignalsWithoutOrWithSeveralArguments) {
    Emitter e;
    bool pinged = false;
    std::optional<std::tuple<QString, int>> pair;
    auto ping = [](Emitter* s, bool& out) -> QCoro::Task<void> {
        co_await nextEmission(s, &Emitter::pinged);
        out = true;
    }(&e, pinged);
    auto both = [](Emitter* s, std::optional<std::tuple<QString, int>>& out) -> QCoro::Task<void> {
        out = co_await nextEmission(s, &Emitter::pair);
    }(&e, pair);
    emit e.pinged();
    emit e.pair(QStringLiteral("a"), 2);
    drain();
    EXPECT_TRUE(pinged);
    ASSERT_TRUE(pair.has_value());
    EXPECT_EQ(std::get<0>(*pair), QStringLiteral("a"));
    EXPECT_EQ(std::get<1>(*pair), 2);
}

#include "next_emission_test.moc"
