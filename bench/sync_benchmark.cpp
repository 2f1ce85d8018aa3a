// The sync engine's local scan and index codec. Figures to hold: the scan of 5,000 unchanged
// 4 KB note files within 200 ms with no file hashed (its "hashed" counter must read 0); the block
// merge of two 10,000-block notes with 500 blocks changed on each side within 150 ms.
// --help lists Google Benchmark's options; an unknown argument exits 2.

#include "core/sync/block_merge.h"
#include "core/sync/encrypted_index_codec.h"
#include "core/sync/merge_decision.h"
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
#include <cstdio>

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

// A note of n paragraph blocks, blocks [from, from + changed) edited with the given mark.
json::Object blockNote(int n, int from, int changed, const char* mark, qint64 updatedAt) {
    json::Object blocks;
    blocks.reserve(std::size_t(n));
    json::Array root;
    root.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        char id[24];
        std::snprintf(id, sizeof id, "b%d", i);
        json::Object b;
        b["id"] = id;
        b["type"] = "paragraph";
        b["text"] = QStringLiteral("Paragraph %1 of a long note, with enough words to be typical.%2")
                        .arg(i)
                        .arg(i >= from && i < from + changed ? QString::fromLatin1(mark) : QString())
                        .toStdString();
        b["attrs"] = json::Object{{"indent", 0}, {"align", "left"}};
        blocks[id] = std::move(b);
        root.emplace_back(id);
    }
    json::Object doc{{"payload_kind", "blocks_v2_primary"}, {"root", std::move(root)}, {"blocks", std::move(blocks)}};
    return json::Object{{"id", "n1"}, {"updated_at", updatedAt}, {"doc", std::move(doc)}, {"tags", json::Array{"a"}}};
}

void BM_BlockMerge(benchmark::State& state) {
    const int n = int(state.range(0));
    const int changed = int(state.range(1));
    const json::Object base = blockNote(n, 0, 0, "", 1);
    const json::Object local = blockNote(n, 100, changed, " (here)", 2);
    const json::Object remote = blockNote(n, n - 100 - changed, changed, " (there)", 3);
    int autoResolved = 0;
    for (auto _ : state) {
        const BlockMergeResult r = blockLevelMerge(&base, local, remote, 4);
        if (!r.mergedDoc) state.SkipWithError("the merge gave up");
        autoResolved = r.autoResolved;
        benchmark::DoNotOptimize(r.mergedDoc);
    }
    state.counters["blocks"] = n;
    state.counters["auto_resolved"] = autoResolved;
}
BENCHMARK(BM_BlockMerge)->Args({10000, 500})->Unit(benchmark::kMillisecond);

// The same with the JSON text read and the merged document written, as a round does around it.
void BM_BlockMergeWithJsonText(benchmark::State& state) {
    const int n = int(state.range(0));
    const int changed = int(state.range(1));
    const QByteArray base = json::writeUtf8(blockNote(n, 0, 0, "", 1));
    const QByteArray local = json::writeUtf8(blockNote(n, 100, changed, " (here)", 2));
    const QByteArray remote = json::writeUtf8(blockNote(n, n - 100 - changed, changed, " (there)", 3));
    for (auto _ : state) {
        const json::Object b = json::parseUtf8(base).as_object();
        const json::Object l = json::parseUtf8(local).as_object();
        const json::Object r = json::parseUtf8(remote).as_object();
        const BlockMergeResult m = blockLevelMerge(&b, l, r, 4);
        if (!m.mergedDoc) state.SkipWithError("the merge gave up");
        benchmark::DoNotOptimize(json::writeUtf8(*m.mergedDoc).size());
    }
    state.counters["blocks"] = n;
}
BENCHMARK(BM_BlockMergeWithJsonText)->Args({10000, 500})->Unit(benchmark::kMillisecond);

// A root order where the older side inserted many blocks: the insertion stays linear.
void BM_BlockMergeManyExtras(benchmark::State& state) {
    const int n = int(state.range(0));
    json::Object newer = blockNote(n, 0, 0, "", 3);
    json::Object older = blockNote(n, 0, 0, "", 2);
    json::Array& newerRoot = newer["doc"].as_object()["root"].as_array();
    json::Array kept;
    for (std::size_t i = 0; i < newerRoot.size(); i += 2) kept.push_back(newerRoot[i]);
    newerRoot = std::move(kept);  // every other block is an extra of the older side
    for (auto _ : state) {
        const BlockMergeResult r = blockLevelMerge(nullptr, older, newer, 4);
        benchmark::DoNotOptimize(r.mergedDoc);
    }
    state.counters["extras"] = n / 2;
}
BENCHMARK(BM_BlockMergeManyExtras)->Arg(10000)->Unit(benchmark::kMillisecond);

// The decision over n paths: most unchanged, some edited on one side or both, some deleted.
void BM_Decision(benchmark::State& state) {
    const int n = int(state.range(0));
    const qint64 now = 1'800'000'000'000;
    IdxMap base, local, remote;
    base.reserve(n);
    local.reserve(n);
    remote.reserve(n);
    const QString h0(64, u'0'), h1(64, u'1'), h2(64, u'2');
    for (int i = 0; i < n; ++i) {
        const QString path = QStringLiteral("notes/%1.json.enc").arg(i, 8, 10, QLatin1Char('0'));
        const Idx same{now - 1000 + i, 4096, h0, false};
        base.insert(path, same);
        switch (i % 10) {
            case 0:
                local.insert(path, Idx{now, 4100, h1, false});
                remote.insert(path, same);
                break;
            case 1:
                local.insert(path, same);
                remote.insert(path, Idx{now, 4100, h2, false});
                break;
            case 2:
                local.insert(path, Idx{now, 4100, h1, false});
                remote.insert(path, Idx{now, 4100, h2, false});
                break;
            case 3:
                local.insert(path, same);
                remote.insert(path, Idx::tombstone(now - 5));
                break;
            default:
                local.insert(path, same);
                remote.insert(path, same);
                break;
        }
    }
    for (auto _ : state) {
        const MergeResult r = threeWayMerge(base, local, remote, now);
        if (r.size() != n) state.SkipWithError("paths went missing");
        benchmark::DoNotOptimize(r.size());
    }
    state.counters["paths"] = n;
}
BENCHMARK(BM_Decision)->Arg(kFiles)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
