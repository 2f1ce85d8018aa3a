// Master-key derivation: the worker round trip against a bare PBKDF2 call, and
// how long the UI thread's event loop stalls while a derivation runs.

#include "services/store/crypto_core.h"
#include "utils/wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>

using namespace skerrow;
using namespace skerrow::crypto;

namespace {

const QString kPassword = QStringLiteral("correct horse battery staple 库");

MkKdfParams benchParams() {
    MkKdfParams p;
    p.salt = b64(QByteArray("0123456789abcdef"));
    p.iter = MkKdfParams::kDefaultIterations;
    return p;
}

QByteArray bareDerive(const QString& password, const MkKdfParams& p) {
    const QByteArray pass = password.toUtf8();
    const QByteArray salt = b64d(p.salt);
    QByteArray out(kKeyBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(pass.constData(), int(pass.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), int(p.iter), EVP_sha256(), kKeyBytes,
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        qFatal("PKCS5_PBKDF2_HMAC failed");
    return out;
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_DeriveMkWorker(benchmark::State& state) {
    const MkKdfParams p = benchParams();
    for (auto _ : state) {
        SecretKey key = waitForTask(deriveMk(kPassword, p));
        benchmark::DoNotOptimize(key.bytes().constData());
    }
}
BENCHMARK(BM_DeriveMkWorker)->UseRealTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Pbkdf2Bare(benchmark::State& state) {
    const MkKdfParams p = benchParams();
    for (auto _ : state) {
        QByteArray key = bareDerive(kPassword, p);
        benchmark::DoNotOptimize(key.constData());
    }
}
BENCHMARK(BM_Pbkdf2Bare)->UseRealTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Both in alternation, so that drift of the machine hits them alike.
void BM_DeriveMkOverheadRatio(benchmark::State& state) {
    const MkKdfParams p = benchParams();
    double workerMs = 0;
    double bareMs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        SecretKey viaWorker = waitForTask(deriveMk(kPassword, p));
        workerMs += msSince(t0);
        t0 = std::chrono::steady_clock::now();
        const QByteArray bare = bareDerive(kPassword, p);
        bareMs += msSince(t0);
        if (viaWorker.bytes() != bare) state.SkipWithError("worker and bare derivation disagree");
    }
    const double n = double(state.iterations());
    state.counters["worker_ms"] = workerMs / n;
    state.counters["bare_ms"] = bareMs / n;
    state.counters["ratio"] = workerMs / bareMs;
}
BENCHMARK(BM_DeriveMkOverheadRatio)->UseRealTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A 16 ms timer on the UI thread keeps ticking while the worker derives; the
// longest gap between two ticks is the worst stall a user would see.
void BM_UiStallDuringDerive(benchmark::State& state) {
    const MkKdfParams p = benchParams();
    double worstGapMs = 0;
    double ticks = 0;
    for (auto _ : state) {
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(16);
        QElapsedTimer sinceTick;
        double maxGapMs = 0;
        int count = 0;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            maxGapMs = std::max(maxGapMs, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
            ++count;
        });
        sinceTick.start();
        timer.start();
        SecretKey key = waitForTask(deriveMk(kPassword, p));
        timer.stop();
        benchmark::DoNotOptimize(key.bytes().constData());
        worstGapMs = std::max(worstGapMs, maxGapMs);
        ticks += count;
    }
    state.counters["max_gap_ms"] = worstGapMs;
    state.counters["ticks_per_derive"] = ticks / double(state.iterations());
}
BENCHMARK(BM_UiStallDuringDerive)->UseRealTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

// The worker and the timers need a Qt application object before anything runs.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
