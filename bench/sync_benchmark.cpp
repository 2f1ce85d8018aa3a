// The sync engine's local scan and index codec. Figures to hold: the scan of 5,000 unchanged
// 4 KB note files within 200 ms with no file hashed (its "hashed" counter must read 0); the block
// merge of two 10,000-block notes with 500 blocks changed on each side within 150 ms. The
// WebDAV store on a loopback Apache (started through scripts/webdav_server.py): 200 uploads of
// 4 KB notes into nested folders at no more than 4 requests per upload ("requests_per_upload",
// counted in the server's log), and a 100 MB download with flat resident memory
// ("rss_growth_mb", the peak over the start).
//
// Round cases (--rounds): whole sync rounds of a vault made by `vault_bench --make-notes` against
// the loopback Apache, one table of figures: the first upload of every note, 50 notes changed,
// an unchanged round, then a second device (its own empty folder and device id) pulling the
// vault and reading its notes back; each with its time, requests, files hashed and the
// resident memory's peak. Bounds (exit 1 when one is missed): first upload and first pull
// 15 s each, 50 changed 0.6 s with exactly 50 files hashed and at most 2 requests per changed
// file plus 6, unchanged 0.5 s listing no folder but the attachments probe's and, like a second
// unchanged round, at most 0.2 MB down (the server's log counts the answers' bytes), resident memory
// 200 MB throughout. The vault: `vault_bench --make-notes SPEC --vault DIR --password-file FILE`
// with a SPEC of 5,000 notes of about 1,500 characters of Markdown each (about 4.5 KB sealed);
// the benchmark works on a copy of it.
//   sync_benchmark --rounds --vault DIR --password-file FILE [--changed N]
// Enable Sync (--configure): the vault's sync switch saved on and the controller's configure on a
// copy of such a vault (500 notes), timed to the end of its first round against the loopback
// Apache; it stores the account's password in the keyring, so it runs under one (the test
// runner's). Compare (--compare): two sealed 2,000-block versions of a conflicted note loaded
// and diffed as the Compare dialog does. Each prints one line; exit 1 when its checks fail.
//   sync_benchmark --configure --vault DIR --password-file FILE
//   sync_benchmark --compare
// --help lists these and Google Benchmark's options; bad input exits 2 with one line.

#include "bench_password.h"
#include "config/s.h"
#include "core/sync/block_merge.h"
#include "core/sync/conflict_store.h"
#include "core/sync/sync_controller.h"
#include "core/sync/sync_keychain.h"
#include "core/sync/sync_status_service.h"
#include "core/sync/vault_identity.h"
#include "core/sync/vault_sync_config.h"
#include "core/sync/encrypted_index_codec.h"
#include "core/sync/merge_decision.h"
#include "core/sync/sync_index.h"
#include "core/sync/sync_round_outcome.h"
#include "core/sync/sync_scanner.h"
#include "core/sync/vault_sync_service.h"
#include "core/sync/webdav_client.h"
#include "core/sync/webdav_sync_adapter.h"
#include "resident_memory.h"
#include "services/session/note_catalogue.h"
#include "services/session/session_sync_hooks.h"
#include "services/session/vault_session.h"
#include "services/store/crypto_core.h"
#include "services/store/enc_store.h"
#include "services/store/sync_crypto.h"
#include "ui/sync/conflict_versions.h"
#include "utils/errors.h"
#include "utils/wait_for.h"
#include "utils/owned_coroutine.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstring>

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
                               ownedCoroutine([key]() -> QCoro::Task<SyncKeyPtr> { co_return key; }));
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

// A loopback Apache for the store cases, started on first use and stopped at exit.
struct LoopbackDav {
    QTemporaryDir dir;
    QString url;
    QString accessLog;
    QString problem;
    const QString user = QStringLiteral("bench");
    const QString password = QStringLiteral("bench dav pw");

    LoopbackDav() {
        QFile pw(dir.filePath(QStringLiteral("pw")));
        if (!pw.open(QIODevice::WriteOnly) || pw.write(password.toUtf8()) < 0) qFatal("cannot write the password file");
        pw.close();
        QProcess p;
        p.start(QStringLiteral("python3"),
                {script(), QStringLiteral("start"), QStringLiteral("--kind"), QStringLiteral("apache"),
                 QStringLiteral("--root"), dir.filePath(QStringLiteral("root")), QStringLiteral("--user"), user,
                 QStringLiteral("--password-file"), pw.fileName(), QStringLiteral("--state"),
                 dir.filePath(QStringLiteral("state"))});
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            problem =
                QStringLiteral("the loopback Apache did not start: ") + QString::fromUtf8(p.readAllStandardError());
            return;
        }
        url = QJsonDocument::fromJson(p.readAllStandardOutput()).object().value(QStringLiteral("url")).toString();
        accessLog = dir.filePath(QStringLiteral("state/logs/access.log"));
    }
    ~LoopbackDav() {
        if (!url.isEmpty())
            QProcess::execute(QStringLiteral("python3"), {script(), QStringLiteral("stop"), QStringLiteral("--state"),
                                                          dir.filePath(QStringLiteral("state"))});
    }
    static QString script() { return QStringLiteral(SKERROW_SOURCE_DIR "/scripts/webdav_server.py"); }
    std::shared_ptr<WebDavClient> client() const { return std::make_shared<WebDavClient>(url, user, password); }

    // Request lines the server logged under the folder; waits until one holds lastLine (the log
    // line follows the answer), one minute at most.
    // The answers' body bytes the server logged, and how many lines: the log as a whole.
    std::pair<qint64, qint64> answered() const {
        qint64 bytes = 0, lines = 0;
        QFile f(accessLog);
        if (!f.open(QIODevice::ReadOnly)) return {0, 0};
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.isEmpty()) continue;
            ++lines;
            bytes += line.mid(line.lastIndexOf(' ') + 1).toLongLong();  // "%b": "-" reads as 0
        }
        return {bytes, lines};
    }

    QStringList logged(const QString& folder, const QString& lastLine) const {
        QStringList lines;
        for (int tries = 0; tries < 600; ++tries) {
            lines.clear();
            QFile f(accessLog);
            if (f.open(QIODevice::ReadOnly))
                for (const QByteArray& line : f.readAll().split('\n')) {
                    const QList<QByteArray> parts = line.mid(line.indexOf('"') + 1).split(' ');
                    if (parts.size() > 1 && parts[1].startsWith("/dav/" + folder.toUtf8() + '/'))
                        lines << QString::fromUtf8(parts[0] + ' ' + parts[1]);
                }
            if (lines.contains(lastLine)) break;
            QThread::msleep(100);
        }
        return lines;
    }
};

LoopbackDav& loopbackDav() {
    static LoopbackDav dav;
    return dav;
}

void BM_WebDavUploads(benchmark::State& state) {
    const LoopbackDav& dav = loopbackDav();
    if (!dav.problem.isEmpty()) {
        state.SkipWithError(dav.problem.toStdString().c_str());
        return;
    }
    QTemporaryDir local;
    const QString note = local.filePath(QStringLiteral("note"));
    {
        QFile f(note);
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(4096, 'n')) != 4096) qFatal("cannot write the note");
    }
    const int uploads = int(state.range(0));
    static int round = 0;
    qint64 requests = 0, total = 0;
    for (auto _ : state) {
        const QString vault = QStringLiteral("up-%1").arg(++round);
        WebDavSyncAdapter store(dav.client());  // one round: folders made once
        QString last;
        for (int i = 0; i < uploads; ++i) {
            last = QStringLiteral("notes/n%1/s%2/%3.json.enc").arg(i / 50).arg(i % 5).arg(i);
            waitForTask(store.uploadFile(vault, last, note));
        }
        state.PauseTiming();
        requests += dav.logged(vault, QStringLiteral("MOVE /dav/%1/%2.~sync.tmp").arg(vault, last)).size();
        total += uploads;
        state.ResumeTiming();
    }
    const double perUpload = total ? double(requests) / double(total) : 0;
    state.counters["requests_per_upload"] = perUpload;
    if (perUpload > 4) state.SkipWithError("more than 4 requests per upload");
}
BENCHMARK(BM_WebDavUploads)->Arg(200)->Unit(benchmark::kMillisecond);

// Runs the task, sampling this process's resident memory; the peak growth in KB.
template <typename Task>
qint64 peakGrowthKb(Task&& task) {
    const QString self = QString::number(QCoreApplication::applicationPid());
    const qint64 start = bench::rssKbOf(self);
    qint64 peak = start;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, bench::rssKbOf(self)); });
    sampler.start(20);
    waitForTask(std::forward<Task>(task));
    peak = std::max(peak, bench::rssKbOf(self));
    return peak - start;
}

void BM_WebDavDownload100MB(benchmark::State& state) {
    const LoopbackDav& dav = loopbackDav();
    if (!dav.problem.isEmpty()) {
        state.SkipWithError(dav.problem.toStdString().c_str());
        return;
    }
    constexpr qint64 kBytes = 100LL * 1024 * 1024;
    QTemporaryDir local;
    const QString source = local.filePath(QStringLiteral("big.bin"));
    {
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write the big file");
        QByteArray chunk(1024 * 1024, 'b');
        for (qint64 i = 0; i < kBytes / chunk.size(); ++i)
            if (f.write(chunk) != chunk.size()) qFatal("cannot write the big file");
    }
    auto client = dav.client();
    waitForTask(client->ensureDir(QStringLiteral("big")));
    const qint64 uploadGrowth = peakGrowthKb(client->uploadFile(QStringLiteral("big/big.bin"), source));
    qint64 growth = 0;
    for (auto _ : state) {
        const QString target = local.filePath(QStringLiteral("down/big.bin"));
        growth = std::max(growth, peakGrowthKb(client->downloadFile(QStringLiteral("big/big.bin"), target)));
        state.PauseTiming();
        if (QFileInfo(target).size() != kBytes) state.SkipWithError("the download is not whole");
        QFile::remove(target);
        state.ResumeTiming();
    }
    state.counters["rss_growth_mb"] = double(growth) / 1024.0;
    state.counters["upload_rss_growth_mb"] = double(uploadGrowth) / 1024.0;
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_WebDavDownload100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- Round cases -------------------------------------------------------------------------

struct BadInput {
    QString message;
};

// The peak of VmRSS, sampled while the event loop turns, and VmHWM read at the end.
struct MemoryWatch {
    qint64 peakKb = 0;
    QTimer timer;
    MemoryWatch() {
        QObject::connect(&timer, &QTimer::timeout, [this] { sample(); });
        timer.start(20);
    }
    void sample() { peakKb = std::max(peakKb, bench::rssKbOf(QString::number(QCoreApplication::applicationPid()))); }
    static qint64 highWaterKb() {
        QFile f(QStringLiteral("/proc/self/status"));
        if (!f.open(QIODevice::ReadOnly)) return 0;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        return 0;
    }
};

QString sha256OfFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
}

void copyTree(const QString& source, const QString& to) {
    const QString from = QDir(source).absolutePath();
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + u'/' + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).path());
        if (!QFile::copy(file, target)) throw IoError(QStringLiteral("cannot copy ") + file);
    }
}

std::shared_ptr<VaultSession> openSession(const QString& vault, const QString& pw) {
    VaultSession::Options open;
    open.vaultPath = vault;
    open.passwordPrompt = [pw](QString text) { return bench::answerWith(pw, text); };
    open.derivedIndex = VaultSession::DerivedIndexStart::off;
    return waitForTask(VaultSession::open(std::move(open)));
}

// The WebDAV store, noting the folders a round lists (a sound index leaves only the
// attachments probe to list, and that one only while the index names no attachment).
class ListingStore : public WebDavSyncAdapter {
public:
    using WebDavSyncAdapter::WebDavSyncAdapter;
    QStringList listed;
    QCoro::Task<QStringList> listRemoteFiles(QString vaultId, QString folder) override {
        listed << folder;
        co_return co_await WebDavSyncAdapter::listRemoteFiles(vaultId, folder);
    }
};

// SYNC_BENCH_LOG=1: the rounds' lines on stderr, each with the milliseconds since the first.
void traceLine(const QString& line) {
    static QElapsedTimer since;
    if (!since.isValid()) since.start();
    if (qEnvironmentVariableIsSet("SYNC_BENCH_LOG"))
        std::fprintf(stderr, "%lld ms %s\n", (long long)since.elapsed(), line.toUtf8().constData());
}

// One device: its folder, its session over the vault, its engine over the loopback server.
struct Device {
    QString vault;
    QString password;
    std::shared_ptr<WebDavClient> dav;
    std::shared_ptr<ListingStore> store;
    std::shared_ptr<VaultSession> session;
    std::shared_ptr<SessionSyncHooks> hooks;
    std::unique_ptr<VaultSyncService> engine;
    QStringList errors;
    int progressCalls = 0;
    int lastUpDone = 0, lastDownDone = 0, lastUpTotal = 0, lastDownTotal = 0;
    bool progressWentBack = false;

    // The engine is made before the session opens, as a joining folder must see that it holds
    // no index yet (opening makes one).
    Device(const LoopbackDav& server, QString folder, QString pw, const QString& deviceId, const QString& vaultId)
        : vault(std::move(folder)),
          password(std::move(pw)),
          dav(server.client()),
          store(std::make_shared<ListingStore>(dav)) {
        hooks = std::make_shared<SessionSyncHooks>([this] { return session; });
        VaultSyncInputs in;
        in.client = store;
        in.codec = std::make_shared<EncryptedIndexCodec>(std::shared_ptr<const SyncCrypto>(hooks, &hooks->crypto()),
                                                         ownedCoroutine([h = hooks]() -> QCoro::Task<SyncKeyPtr> {
                                                             SyncKeyPtr key = h->masterKey();
                                                             if (!key) throw StateError(QStringLiteral("locked"));
                                                             co_return key;
                                                         }));
        in.deviceId = deviceId;
        in.exportIndexItems = [h = hooks] { return h->exportIndexItems(); };
        in.isEncrypted = true;
        const QString mk = vault + QStringLiteral("/mk.json");
        in.mkFingerprint = ownedCoroutine([mk]() -> QCoro::Task<QString> { co_return sha256OfFile(mk); });
        in.onMkJsonChanged = ownedCoroutine([this](QString) -> QCoro::Task<bool> {
            errors << QStringLiteral("the store's mk.json differs");
            co_return false;
        });
        in.mergeIndex = [h = hooks](json::Array items) { return h->mergeIndexBack(std::move(items)); };
        in.preSyncFlush = ownedCoroutine([h = hooks]() -> QCoro::Task<void> {
            QElapsedTimer t;
            t.start();
            co_await h->preSyncFlush();
            traceLine(QStringLiteral("flush before the round: %1 ms").arg(t.elapsed()));
        });
        in.onError = [this](QString line) { errors << line; };
        in.onLog = [](QString line) { traceLine(QStringLiteral("log: ") + line); };
        in.onProgress = [this](int upTotal, int downTotal, int upDone, int downDone) {
            ++progressCalls;
            if (upTotal == lastUpTotal && downTotal == lastDownTotal &&
                (upDone < lastUpDone || downDone < lastDownDone))
                progressWentBack = true;
            lastUpTotal = upTotal, lastDownTotal = downTotal, lastUpDone = upDone, lastDownDone = downDone;
        };
        in.vaultId = vaultId;
        in.vaultDir = vault;
        engine = std::make_unique<VaultSyncService>(std::move(in));
        session = openSession(vault, password);
        SyncRoundHooks roundHooks;
        roundHooks.blockMerge = [h = hooks](QString p, QString local, QString remote, std::optional<QString> base) {
            return h->blockMerge(std::move(p), std::move(local), std::move(remote), std::move(base));
        };
        engine->setRoundHooks(std::move(roundHooks));
    }
    ~Device() {
        engine.reset();
        if (session) waitForTask(session->close());
    }

    qint64 requests(const QString& method = {}) const {
        qint64 n = 0;
        for (auto it = dav->requestsSent().cbegin(); it != dav->requestsSent().cend(); ++it)
            if (method.isEmpty() || it.key() == method) n += it.value();
        return n;
    }
};

struct RoundFigures {
    QString name;
    double seconds = 0;
    qint64 requests = 0, hashed = 0, uploads = 0, downloads = 0;
    qint64 bytesDown = 0;  // the answers' bodies, from the server's log
    QStringList listed;  // the folders listed
    qint64 peakRssKb = 0;
    QStringList byMethod;  // "PUT 100", "PROPFIND 1 1", ...
    QString problem;       // the first failed check, empty when every one held
};

// Apache marks a file's tag weak for the second after it changed, and a guarded index write
// waits for a strong one. In the program rounds are further apart than that (the push comes 8 s
// after the last edit), so each round here starts a little over a second after the last write.
void pauseAfterLastWrite() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1100) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

RoundFigures timedRound(const QString& name, Device& device, MemoryWatch& memory) {
    pauseAfterLastWrite();
    const auto [bytesBefore, linesBefore] = loopbackDav().answered();
    RoundFigures f;
    f.name = name;
    device.errors.clear();
    device.lastUpDone = device.lastDownDone = device.lastUpTotal = device.lastDownTotal = 0;
    device.progressWentBack = false;
    const QMap<QString, qint64> sentBefore = device.dav->requestsSent();
    const qint64 requestsBefore = device.requests();
    device.store->listed.clear();
    const qint64 hashedBefore = filesHashedSoFar();
    memory.peakKb = 0;
    memory.sample();
    traceLine(QStringLiteral("round: ") + name);
    QElapsedTimer clock;
    clock.start();
    std::optional<SyncRoundOutcome> outcome;
    try {
        outcome = waitForTask(device.engine->runRound());
    } catch (const std::exception& e) {
        f.problem = QStringLiteral("the round failed: ") + errorText(e);
    }
    f.seconds = double(clock.nsecsElapsed()) / 1e9;
    memory.sample();
    f.peakRssKb = memory.peakKb;
    f.requests = device.requests() - requestsBefore;
    // A request's line follows its answer: the round's are all in once as many as it sent are.
    for (int tries = 0; tries < 100 && loopbackDav().answered().second < linesBefore + f.requests; ++tries)
        QThread::msleep(20);
    f.bytesDown = loopbackDav().answered().first - bytesBefore;
    f.listed = device.store->listed;
    f.hashed = filesHashedSoFar() - hashedBefore;
    for (auto it = device.dav->requestsSent().cbegin(); it != device.dav->requestsSent().cend(); ++it)
        if (const qint64 n = it.value() - sentBefore.value(it.key()))
            f.byMethod << QStringLiteral("%1 %2").arg(it.key()).arg(n);
    f.uploads = device.lastUpDone;
    f.downloads = device.lastDownDone;
    if (f.problem.isEmpty() && outcome && !outcome->isCompleted())
        f.problem = QStringLiteral("the round did not complete: ") + syncRoundOutcomeName(*outcome);
    if (f.problem.isEmpty() && !device.errors.isEmpty())
        f.problem = QStringLiteral("error line: ") + device.errors.first();
    if (f.problem.isEmpty() && device.progressWentBack) f.problem = QStringLiteral("progress went back");
    if (f.problem.isEmpty() && (device.lastUpDone != device.lastUpTotal || device.lastDownDone != device.lastDownTotal))
        f.problem = QStringLiteral("progress ended at %1/%2 up, %3/%4 down")
                        .arg(device.lastUpDone)
                        .arg(device.lastUpTotal)
                        .arg(device.lastDownDone)
                        .arg(device.lastDownTotal);
    return f;
}

void check(RoundFigures& f, bool holds, const QString& what) {
    if (!holds && f.problem.isEmpty()) f.problem = what;
}

// The note files of a vault, by note id.
QStringList noteIds(const QString& vault) {
    QStringList ids;
    for (const QString& name :
         QDir(vault + QStringLiteral("/notes")).entryList({QStringLiteral("*.json.enc")}, QDir::Files))
        ids << name.chopped(int(std::strlen(".json.enc")));
    ids.sort();
    return ids;
}

json::Object* objectAt(json::Object& o, std::string_view key) {
    json::Value* v = o.if_contains(key);
    return v && v->is_object() ? &v->get_object() : nullptr;
}

// Sets the text of each note's first root block through the note catalogue, as an edit saved
// in the program would.
void editNotes(VaultSession& session, const QStringList& ids) {
    for (const QString& id : ids) {
        std::optional<json::Object> document = waitForTask(session.notes().read(notes::ReadRequest{id, std::nullopt}));
        json::Object* body = document ? objectAt(*document, "doc") : nullptr;
        json::Value* rootValue = body ? body->if_contains("root") : nullptr;
        json::Value* blocks = body ? body->if_contains("blocks") : nullptr;
        if (!rootValue || !rootValue->is_array() || rootValue->get_array().empty() || !blocks || !blocks->is_object())
            throw IoError(QStringLiteral("note %1 has no block document").arg(id));
        const json::Value& first = rootValue->get_array().front();
        json::Value* block = first.is_string() ? blocks->get_object().if_contains(first.get_string()) : nullptr;
        json::Object* content = block && block->is_object() ? objectAt(block->get_object(), "content") : nullptr;
        if (!content) throw IoError(QStringLiteral("note %1's first block holds no text").arg(id));
        (*content)["text"] = json::str(QStringLiteral("Edited for the round benchmark"));
        (*content)["spans"] = json::Array();
        if (!waitForTask(session.notes().writeDocument(notes::WriteDocumentRequest{id, std::move(*document)})))
            throw IoError(QStringLiteral("note %1 was not written").arg(id));
    }
}

QString documentText(VaultSession& session, const QString& id) {
    const std::optional<json::Object> doc = waitForTask(session.notes().read(notes::ReadRequest{id, std::nullopt}));
    return doc ? QString::fromUtf8(json::writeUtf8(*doc)) : QString();
}

void printTable(const std::vector<RoundFigures>& rows, qint64 hwmKb) {
    std::printf("%-22s %9s %9s %9s %9s %7s %8s %10s %9s  %s\n", "round", "seconds", "requests", "down_mb", "listed",
                "hashed", "uploads", "downloads", "peak_mb", "result");
    for (const RoundFigures& r : rows)
        std::printf("%-22s %9.3f %9lld %9.3f %9lld %7lld %8lld %10lld %9.1f  %s\n", r.name.toUtf8().constData(), r.seconds,
                    (long long)r.requests, double(r.bytesDown) / 1e6, (long long)r.listed.size(), (long long)r.hashed,
                    (long long)r.uploads, (long long)r.downloads, double(r.peakRssKb) / 1024.0,
                    r.problem.isEmpty() ? "ok" : r.problem.toUtf8().constData());
    for (const RoundFigures& r : rows)
        std::printf("%s: requests %s; folders listed: %s\n", r.name.toUtf8().constData(),
                    r.byMethod.join(QStringLiteral(", ")).toUtf8().constData(),
                    r.listed.isEmpty() ? "none" : r.listed.join(QStringLiteral(", ")).toUtf8().constData());
    std::printf("resident memory high-water mark (VmHWM): %.1f MB\n", double(hwmKb) / 1024.0);
}

int runRounds(const QStringList& args) {
    QString vaultArg, passwordFile;
    int changed = 50;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const auto value = [&]() -> QString {
            if (i + 1 >= args.size()) throw BadInput{a + QStringLiteral(" needs a value")};
            return args[++i];
        };
        if (a == u"--rounds")
            continue;
        else if (a == u"--vault")
            vaultArg = value();
        else if (a == u"--password-file")
            passwordFile = value();
        else if (a == u"--changed") {
            bool ok = false;
            changed = value().toInt(&ok);
            if (!ok || changed < 1) throw BadInput{QStringLiteral("--changed needs a whole number above 0")};
        } else
            throw BadInput{QStringLiteral("unknown argument ") + a};
    }
    if (vaultArg.isEmpty()) throw BadInput{QStringLiteral("--vault is required")};
    if (passwordFile.isEmpty()) throw BadInput{QStringLiteral("--password-file is required")};
    if (!QFileInfo::exists(vaultArg + QStringLiteral("/mk.json")))
        throw BadInput{QStringLiteral("not a vault (no mk.json): ") + vaultArg};
    QString problem;
    const std::optional<QString> password = bench::readPasswordFile(passwordFile, problem);
    if (!password) throw BadInput{problem};
    const QStringList ids = noteIds(vaultArg);
    if (ids.size() < changed) throw BadInput{QStringLiteral("the vault has fewer than %1 notes").arg(changed)};

    const LoopbackDav& server = loopbackDav();
    if (!server.problem.isEmpty()) throw IoError(server.problem);
    QTemporaryDir work;
    if (qEnvironmentVariableIsSet("SYNC_BENCH_KEEP")) {
        work.setAutoRemove(false);
        std::fprintf(stderr, "work folder: %s\n", work.path().toUtf8().constData());
    }
    const QString folderA = work.filePath(QStringLiteral("device-a"));
    const QString folderB = work.filePath(QStringLiteral("device-b"));
    copyTree(vaultArg, folderA);  // the given vault stays as it is
    QDir().mkpath(folderB);
    const QString vaultId = QStringLiteral("bench-rounds");

    MemoryWatch memory;
    qint64 peakKb = 0;
    std::vector<RoundFigures> rows;
    QStringList expected;  // documents of some notes as device A reads them
    const QStringList sample = {ids.first(), ids[ids.size() / 2], ids.last()};
    {
        Device a(server, folderA, *password, QStringLiteral("bench-device-a"), vaultId);
        // What registration does when sync is set up: the vault's key file on the store.
        waitForTask(a.store->uploadFile(vaultId, QStringLiteral("mk.json"), folderA + QStringLiteral("/mk.json")));
        RoundFigures first = timedRound(QStringLiteral("first upload"), a, memory);
        check(first, first.uploads == ids.size(),
              QStringLiteral("%1 of %2 notes uploaded").arg(first.uploads).arg(ids.size()));
        check(first, first.seconds <= 15, QStringLiteral("slower than 15 s"));
        rows.push_back(first);

        editNotes(*a.session, ids.mid(0, changed));
        RoundFigures edited = timedRound(QStringLiteral("%1 changed").arg(changed), a, memory);
        check(edited, edited.uploads == changed, QStringLiteral("%1 uploads, not %2").arg(edited.uploads).arg(changed));
        check(edited, edited.hashed == changed,
              QStringLiteral("%1 files hashed, not %2").arg(edited.hashed).arg(changed));
        check(edited, edited.requests <= 2 * changed + 6,
              QStringLiteral("%1 requests, more than %2").arg(edited.requests).arg(2 * changed + 6));
        if (changed == 50) check(edited, edited.seconds <= 0.6, QStringLiteral("slower than 0.6 s"));
        rows.push_back(edited);

        RoundFigures still = timedRound(QStringLiteral("unchanged"), a, memory);
        check(still, still.uploads == 0 && still.downloads == 0, QStringLiteral("files moved"));
        check(still, still.hashed == 0, QStringLiteral("%1 files hashed").arg(still.hashed));
        // The remote index reads: no folder of the vault is listed but the attachments probe.
        const bool onlyProbe = std::all_of(still.listed.cbegin(), still.listed.cend(),
                                           [](const QString& f) { return f == u"notes/attachments"; });
        check(still, still.listed.size() <= 1 && onlyProbe,
              QStringLiteral("folders listed: ") + still.listed.join(u' '));
        check(still, still.seconds <= 0.5, QStringLiteral("slower than 0.5 s"));
        // The sending round's own writes are known by their tags: neither is downloaded again.
        check(still, still.bytesDown <= 200 * 1000, QStringLiteral("more than 0.2 MB down"));
        rows.push_back(still);
        // The round after it: the index and vault metadata it read are still the server's, so
        // neither is downloaded again.
        RoundFigures again = timedRound(QStringLiteral("unchanged again"), a, memory);
        check(again, again.uploads == 0 && again.downloads == 0, QStringLiteral("files moved"));
        check(again, again.bytesDown <= 200 * 1000, QStringLiteral("more than 0.2 MB down"));
        check(again, again.seconds <= 0.5, QStringLiteral("slower than 0.5 s"));
        rows.push_back(again);

        for (const QString& id : sample) expected << documentText(*a.session, id);
        peakKb = std::max(peakKb, memory.peakKb);
    }
    {
        // The joining device fetches the key file first, as the wizard does.
        auto store = std::make_shared<WebDavSyncAdapter>(server.client());
        waitForTask(store->downloadFile(vaultId, QStringLiteral("mk.json"), folderB + QStringLiteral("/mk.json")));
        Device b(server, folderB, *password, QStringLiteral("bench-device-b"), vaultId);
        RoundFigures pull = timedRound(QStringLiteral("first pull (device B)"), b, memory);
        check(pull, b.engine->bootstrap() == false, QStringLiteral("still joining after the round"));
        check(pull, noteIds(folderB).size() == ids.size(),
              QStringLiteral("%1 of %2 notes arrived").arg(noteIds(folderB).size()).arg(ids.size()));
        check(pull, pull.seconds <= 15, QStringLiteral("slower than 15 s"));
        // The vault opened again from its folder lists the notes and reads them as device A did.
        b.engine.reset();
        waitForTask(b.session->close());
        b.session = openSession(folderB, *password);
        int listedNotes = 0;
        for (const IndexRecord& r : b.session->storeShared()->records()) listedNotes += r.trashed ? 0 : 1;
        check(pull, listedNotes == ids.size(),
              QStringLiteral("%1 of %2 notes listed").arg(listedNotes).arg(ids.size()));
        for (qsizetype i = 0; i < sample.size(); ++i) {
            const QString text = documentText(*b.session, sample[i]);
            check(pull, !text.isEmpty() && text == expected.value(i),
                  QStringLiteral("note %1 does not read as on device A").arg(sample[i]));
        }
        rows.push_back(pull);
        peakKb = std::max(peakKb, memory.peakKb);
    }
    const qint64 hwm = MemoryWatch::highWaterKb();
    bool ok = true;
    for (RoundFigures& r : rows) {
        check(r, r.peakRssKb <= 200 * 1024, QStringLiteral("resident memory above 200 MB"));
        ok = ok && r.problem.isEmpty();
    }
    printTable(rows, hwm);
    if (hwm > 200 * 1024) {
        std::printf("resident memory high-water mark above 200 MB\n");
        ok = false;
    }
    return ok ? 0 : 1;
}

// ---- Enable Sync and the conflict compare --------------------------------------------------

struct VaultArgs {
    QString vault;
    QString password;
};

// "--vault DIR --password-file FILE" (and the case's own flag); bad input throws BadInput.
VaultArgs vaultArgs(const QStringList& args, const QString& flag) {
    QString vault, passwordFile;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const auto value = [&]() -> QString {
            if (i + 1 >= args.size()) throw BadInput{a + QStringLiteral(" needs a value")};
            return args[++i];
        };
        if (a == flag)
            continue;
        else if (a == u"--vault")
            vault = value();
        else if (a == u"--password-file")
            passwordFile = value();
        else
            throw BadInput{QStringLiteral("unknown argument ") + a};
    }
    if (vault.isEmpty()) throw BadInput{QStringLiteral("--vault is required")};
    if (passwordFile.isEmpty()) throw BadInput{QStringLiteral("--password-file is required")};
    if (!QFileInfo::exists(vault + QStringLiteral("/mk.json")))
        throw BadInput{QStringLiteral("not a vault (no mk.json): ") + vault};
    QString problem;
    const std::optional<QString> password = bench::readPasswordFile(passwordFile, problem);
    if (!password) throw BadInput{problem};
    return {vault, *password};
}

// "Enable Sync for This Vault" on a copy of the vault: the account stored as Settings -> Sync
// stores it (address and user in the settings, the password in the keyring), the vault's sync
// switch saved on, then the controller's configure, timed to the end of its first round
// (registration included). Run it with a keyring (the test runner's private one).
int runConfigure(const QStringList& args) {
    const VaultArgs in = vaultArgs(args, QStringLiteral("--configure"));
    const int notes = int(noteIds(in.vault).size());
    if (notes == 0) throw BadInput{QStringLiteral("the vault has no notes: ") + in.vault};
    const LoopbackDav& server = loopbackDav();
    if (!server.problem.isEmpty()) throw IoError(server.problem);
    QTemporaryDir work;
    const QString vault = work.filePath(QStringLiteral("vault"));
    copyTree(in.vault, vault);
    std::shared_ptr<VaultSession> session = openSession(vault, in.password);
    waitForTask(SyncKeychain::instance().savePassword(SyncKeychain::accountKey(server.url, server.user), server.password));
    AppSettings settings;
    settings.syncProvider = QStringLiteral("webdav");
    settings.webdavUrl = server.url;
    settings.webdavUser = server.user;

    auto hooks = std::make_shared<SessionSyncHooks>([&session] { return session; });
    QStringList errors;
    SyncControllerConfig c;
    c.getSettings = [settings] { return settings; };
    c.getRootDir = [vault]() -> std::optional<QString> { return vault; };
    c.fingerprintOf = [](QString folder) -> QCoro::Task<QString> { co_return vaultFingerprint(folder); };
    c.isMounted = [] { return true; };
    c.getMasterKey = [hooks] { return hooks->masterKeyBytes(); };
    c.handleBlockLevelMerge = [hooks](QString p, QString l, QString r, std::optional<QString> b) {
        return hooks->blockMerge(std::move(p), std::move(l), std::move(r), std::move(b));
    };
    c.onLog = [](QString line) { traceLine(QStringLiteral("log: ") + line); };
    c.onError = [&errors](QString line) { errors << line; };
    c.exportIndexItems = [hooks] { return hooks->exportIndexItems(); };
    c.mergeIndexBack = [hooks](json::Array items) { return hooks->mergeIndexBack(std::move(items)); };
    c.preSyncFlush = [hooks] { return hooks->preSyncFlush(); };
    c.crypto = std::make_shared<const StoreSyncCrypto>();
    c.currentKey = [hooks] { return hooks->masterKey(); };
    VaultSyncController::Options options;
    options.deviceId = [] { return QStringLiteral("bench-configure-device"); };
    auto controller = std::make_unique<VaultSyncController>(std::move(c), std::move(options));

    MemoryWatch memory;
    QElapsedTimer timer;
    timer.start();
    waitForTask(VaultSyncConfig(true, 900, std::nullopt, QStringLiteral("keep_both"), false).save(vault));
    waitForTask(controller->configureSyncForCurrentVault());
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const SyncStatusState status = SyncStatusService::instance().state(vault);
    const std::optional<QString> vaultId = controller->currentVaultId();
    QStringList problems;
    if (status.status != SyncStatus::synced) problems << QStringLiteral("the status reads ") + status.toString();
    if (!errors.isEmpty()) problems << QStringLiteral("errors: ") + errors.join(QStringLiteral("; "));
    int uploaded = 0;
    if (vaultId) {
        const QString remote = server.dir.filePath(QStringLiteral("root/FernVaults/") + *vaultId);
        uploaded = int(noteIds(remote).size());
        if (uploaded != notes) problems << QStringLiteral("%1 of %2 notes on the server").arg(uploaded).arg(notes);
        if (!QFileInfo::exists(server.dir.filePath(QStringLiteral("root/FernVaults/.skerrow/registry.json"))))
            problems << QStringLiteral("no registry on the server");
    } else {
        problems << QStringLiteral("no vault id");
    }
    std::printf("configure (Enable Sync to the end of the first round, %d notes): %.2f s, %d notes uploaded, "
                "peak resident memory %.1f MB%s%s\n",
                notes, seconds, uploaded, double(memory.peakKb) / 1024.0, problems.isEmpty() ? "" : "; ",
                problems.join(QStringLiteral("; ")).toUtf8().constData());
    waitForTask(controller->dispose());
    controller.reset();
    waitForTask(SyncKeychain::instance().deletePassword(SyncKeychain::accountKey(server.url, server.user)));
    waitForTask(session->close());
    return problems.isEmpty() ? 0 : 1;
}

// The stored document of a note of n paragraphs, those from `from` on for `changed` marked.
json::Object paragraphsNote(json::Object stored, int n, int from, int changed, const char* mark) {
    json::Object blocks;
    json::Array root;
    for (int i = 0; i < n; ++i) {
        char id[24];
        std::snprintf(id, sizeof id, "p%d", i);
        const QString text = QStringLiteral("Paragraph %1 of a long note, with enough words to be typical.%2")
                                 .arg(i)
                                 .arg(i >= from && i < from + changed ? QString::fromLatin1(mark) : QString());
        blocks[id] = json::Object{{"id", id}, {"type", "paragraph"}, {"content", json::Object{{"text", text.toStdString()}}}};
        root.emplace_back(id);
    }
    stored["doc"] = json::Object{{"root", std::move(root)}, {"blocks", std::move(blocks)}};
    return stored;
}

// Two versions of one 2,000-block note as a sync conflict leaves them (the cloud one at the
// note's path, the local one as the conflict copy), both sealed by the vault's store, loaded
// and diffed as the Compare dialog does; 200 blocks differ.
int runCompare(const QStringList& args) {
    for (const QString& a : args)
        if (a != u"--compare") throw BadInput{QStringLiteral("unknown argument ") + a};
    constexpr int kBlocks = 2000, kChanged = 200, kRuns = 5;
    QTemporaryDir work;
    const QString vault = work.filePath(QStringLiteral("vault"));
    QDir().mkpath(vault);
    std::shared_ptr<VaultSession> session = openSession(vault, QStringLiteral("bench compare pw"));
    notes::CreateRequest create;
    create.title = QStringLiteral("Long note");
    const QString id = waitForTask(session->notes().create(std::move(create))).noteId;
    const QString relative = QStringLiteral("notes/") + id + QStringLiteral(".json.enc");
    const QString file = vault + u'/' + relative;
    EncryptedRepo& store = session->store();
    const std::optional<json::Object> stored = waitForTask(store.readPrimaryJson(id));
    if (!stored) throw IoError(QStringLiteral("the new note does not read"));
    waitForTask(store.writePrimaryJson(id, paragraphsNote(*stored, kBlocks, 0, 0, "")));
    const qint64 at = QDateTime::currentMSecsSinceEpoch();
    const QString copy = vault + QStringLiteral("/conflicts/") + conflictCopyName(relative, at);
    QDir().mkpath(QFileInfo(copy).path());
    if (!QFile::copy(file, copy)) throw IoError(QStringLiteral("cannot copy the local version"));
    waitForTask(store.writePrimaryJson(id, paragraphsNote(*stored, kBlocks, 900, kChanged, " (cloud)")));
    const ConflictRecord record{relative, copy, at, false};

    std::vector<double> ms;
    ConflictVersionsData data;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        data = waitForTask(ConflictVersions::load(session, record, vault));
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    QStringList problems;
    if (data.rawFallback || !data.localDoc || !data.cloudDoc) problems << QStringLiteral("a version did not decrypt");
    if (data.stats.added != kChanged || data.stats.removed != kChanged)
        problems << QStringLiteral("diff +%1 -%2, not +%3 -%3").arg(data.stats.added).arg(data.stats.removed).arg(kChanged);
    std::printf("compare (two %d-block versions, %d blocks differ, load and diff): median %.1f ms, fastest %.1f ms, "
                "slowest %.1f ms over %d runs; %zu diff lines%s%s\n",
                kBlocks, kChanged, ms[ms.size() / 2], ms.front(), ms.back(), kRuns, data.diff.size(),
                problems.isEmpty() ? "" : "; ", problems.join(QStringLiteral("; ")).toUtf8().constData());
    waitForTask(session->close());
    return problems.isEmpty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "sync_benchmark: %s\n", message.toUtf8().constData());
    });
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.contains(QStringLiteral("--help"))) {
        std::printf(
            "usage: sync_benchmark --rounds --vault DIR --password-file FILE [--changed N]\n"
            "         whole sync rounds against a loopback Apache (the vault from vault_bench --make-notes)\n"
            "       sync_benchmark --configure --vault DIR --password-file FILE\n"
            "         Enable Sync to the end of the first round against a loopback Apache (needs a keyring)\n"
            "       sync_benchmark --compare\n"
            "         loading and diffing two 2,000-block versions of a conflicted note\n"
            "       sync_benchmark [Google Benchmark options]\n");
    }
    const bool configure = args.contains(QStringLiteral("--configure"));
    const bool compare = args.contains(QStringLiteral("--compare"));
    if (args.contains(QStringLiteral("--rounds")) || configure || compare) {
        ScopedLocalization english(QStringLiteral("en"));
        try {
            if (configure) return runConfigure(args);
            if (compare) return runCompare(args);
            return runRounds(args);
        } catch (const BadInput& e) {
            std::fprintf(stderr, "sync_benchmark: %s\n", e.message.toUtf8().constData());
            return 2;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "sync_benchmark: %s\n", errorText(e).simplified().toUtf8().constData());
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
