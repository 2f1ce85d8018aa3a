// The sync engine's local scan and index codec. Figures to hold: the scan of 5,000 unchanged
// 4 KB note files within 200 ms with no file hashed (its "hashed" counter must read 0).
// --help lists Google Benchmark's options; an unknown argument exits 2.

#include "core/sync/encrypted_index_codec.h"
#include "core/sync/sync_index.h"
#include "core/sync/sync_scanner.h"
#include "services/store/crypto_core.h"
#include "services/store/sync_crypto.h"
#include "utils/wait_for.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace skerrow;

namespace {

constexpr int kFiles = 5000;

// A vault folder of kFiles 4 KB note files (and a few skipped ones), made once.
QString scanVault() {
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        QDir().mkpath(dir.path() + QStringLiteral("/notes/history"));
        QByteArray bytes(4096, 'x');
        for (int i = 0; i < kFiles; ++i) {
            bytes.replace(0, 8, QByteArray::number(i).rightJustified(8, '0'));
            QFile f(dir.path() + QStringLiteral("/notes/%1.json.enc").arg(i, 8, 10, QLatin1Char('0')));
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write the scan vault");
        }
        for (const char* skipped : {"/notes/history/old.json.enc", "/notes/a.tmp", "/mk.json"}) {
            QFile f(dir.path() + QLatin1String(skipped));
            if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write the scan vault");
        }
        made = true;
    }
    return dir.path();
}

void BM_LocalScanUnchanged(benchmark::State& state) {
    const QString root = scanVault();
    const IdxMap base = scanLocalIndexSync({root, {}, {}}).files;
    qint64 hashed = 0;
    for (auto _ : state) {
        const LocalScan scan = waitForTask(scanLocalIndex(LocalScanInput{root, {}, base}));
        hashed += scan.hashed.size();
        if (scan.files.size() != kFiles) state.SkipWithError("the scan did not find every file");
        benchmark::DoNotOptimize(scan.files.size());
    }
    state.counters["files"] = kFiles;
    state.counters["hashed"] = double(hashed);
}
BENCHMARK(BM_LocalScanUnchanged)->Unit(benchmark::kMillisecond);

// For scale: the first scan, every file read and hashed.
void BM_LocalScanFirst(benchmark::State& state) {
    const QString root = scanVault();
    for (auto _ : state) {
        const LocalScan scan = waitForTask(scanLocalIndex(LocalScanInput{root, {}, {}}));
        benchmark::DoNotOptimize(scan.hashed.size());
    }
    state.counters["files"] = kFiles;
}
BENCHMARK(BM_LocalScanFirst)->Unit(benchmark::kMillisecond);

IdxMap indexOf(int n) {
    IdxMap files;
    files.reserve(n);
    const QString hash(64, u'c');
    for (int i = 0; i < n; ++i)
        files.insert(QStringLiteral("notes/%1.json.enc").arg(i, 8, 10, QLatin1Char('0')),
                     i % 50 ? Idx{1'700'000'000'000 + i, 4096 + i, hash, false} : Idx::tombstone(1'700'000'000'000));
    return files;
}

EncryptedIndexCodec benchCodec() {
    SyncKeyPtr key = StoreSyncCrypto::wrap(crypto::SecretKey(crypto::randBytes(crypto::kKeyBytes)));
    return EncryptedIndexCodec(std::make_shared<const StoreSyncCrypto>(),
                               [key]() -> QCoro::Task<SyncKeyPtr> { co_return key; });
}

// The remote index written at the end of a round: document, JSON text, encryption.
void BM_CodecEncodeIndex(benchmark::State& state) {
    const IdxMap files = indexOf(int(state.range(0)));
    auto codec = benchCodec();
    qint64 bytes = 0;
    for (auto _ : state) {
        const QString sealed = waitForTask(codec.encodeAsync(buildIndexDocument(files, IndexKind::remote)));
        bytes = sealed.size();
    }
    state.counters["entries"] = double(files.size());
    state.counters["sealed_bytes"] = double(bytes);
}
BENCHMARK(BM_CodecEncodeIndex)->Arg(kFiles)->Unit(benchmark::kMillisecond);

// The remote index read at the start of a round: decryption, parsing and the entries' map.
void BM_CodecDecodeIndex(benchmark::State& state) {
    const IdxMap files = indexOf(int(state.range(0)));
    auto codec = benchCodec();
    const QString sealed = waitForTask(codec.encodeAsync(buildIndexDocument(files, IndexKind::remote)));
    for (auto _ : state) {
        const FilesRead read = readIndexFiles(waitForTask(codec.decodeAsync(sealed)));
        if (read.files.size() != files.size()) state.SkipWithError("the index lost entries");
        benchmark::DoNotOptimize(read.files.size());
    }
    state.counters["entries"] = double(files.size());
}
BENCHMARK(BM_CodecDecodeIndex)->Arg(kFiles)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
