#include "core/ai/embedding/embedding_store.h"
#include "core/ai/embedding/sealed_vector_file.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/log.h"

#include "qstring_printer.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <QSemaphore>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <cstring>

using namespace skerrow;
using namespace skerrow::emb;
using test::run;

namespace {

const QString kId1 = QStringLiteral("0b6f4d1e-8a2c-4c3e-9f10-1a2b3c4d5e6f");  // 36 bytes
const QString kId2 = QStringLiteral("note-two");

QByteArray u16(quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); }
QByteArray u32(quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); }
QByteArray header(const char* magic, quint16 version, quint16 dims, quint32 count) {
    return QByteArray(magic, 4) + u16(version) + u16(dims) + u32(count);
}
QByteArray entry(const QByteArray& id, std::initializer_list<float> v) {
    QByteArray e = id.left(kIdFieldBytes);
    e.append(QByteArray(kIdFieldBytes - e.size(), '\0'));
    for (float f : v) e.append(reinterpret_cast<const char*>(&f), 4);
    return e;
}

std::vector<float> toVector(std::span<const float> v) { return {v.begin(), v.end()}; }

QByteArray testKey(char fill = 'k') { return QByteArray(32, fill); }

// The meta blob as a file beside the index, as the vault keeps it elsewhere.
EmbeddingStore::Binding bindingFor(const QString& root, QByteArray key = testKey()) {
    const QString metaPath = QDir(root).filePath(QStringLiteral("meta.json"));
    EmbeddingStore::Binding b;
    b.vaultRoot = root;
    b.key = std::move(key);
    b.readMeta = [metaPath]() -> std::optional<QByteArray> {
        if (!QFile::exists(metaPath)) return std::nullopt;
        return test::readFile(metaPath);
    };
    b.writeMeta = [metaPath](QByteArray bytes) -> QCoro::Task<void> { co_await fileio::writeAtomic(metaPath, bytes); };
    return b;
}

QString sealedPath(const QString& root) {
    return QDir(EmbeddingStore::folderOf(root)).filePath(QStringLiteral("vectors.bin.enc"));
}

Snapshot snap(QStringList ids, int dims, std::vector<float> m) {
    Snapshot s;
    s.ids = std::move(ids);
    s.dims = dims;
    s.matrix = std::move(m);
    computeNorms(s);
    return s;
}

}  // namespace

TEST(VectorImage, HeaderAndEntriesAreCheckedBeforeAnythingIsAllocated) {
    const struct {
        const char* name;
        QByteArray bytes;
        const char* error;  // empty: decodes
        int rows;
    } cases[] = {
        {"short", QByteArray("SEVB\x01\x00", 6), "too small", 0},
        {"magic", header("SEVX", 1, 2, 0), "invalid magic \"SEVX\"", 0},
        {"version", header("SEVB", 2, 2, 0), "unsupported version 2", 0},
        {"dims 0 with entries", header("SEVB", 1, 0, 1) + QByteArray(36, 'a'), "dims 0 with 1 entries", 0},
        {"hostile count", header("SEVB", 1, 1536, 0xFFFFFFFFu), "truncated file (12 < 26542897883112)", 0},
        {"short by one byte", (header("SEVB", 1, 2, 1) + entry("a", {1, 2})).chopped(1), "truncated file (55 < 56)", 0},
        {"empty", header("SEVB", 1, 0, 0), "", 0},
        {"surplus bytes", header("SEVB", 1, 2, 1) + entry("a", {1, 2}) + "junk", "", 1},
        {"id of 36 bytes", header("SEVB", 1, 1, 1) + entry(kId1.toUtf8(), {1}), "", 1},
        {"malformed UTF-8 id", header("SEVB", 1, 1, 1) + entry("ab\xC3", {1}), "id is not UTF-8", 0},
        {"id with a slash", header("SEVB", 1, 1, 1) + entry("../x", {1}), "not a note id", 0},
        {"id of dots", header("SEVB", 1, 1, 1) + entry("..", {1}), "not a note id", 0},
        {"empty id", header("SEVB", 1, 1, 1) + entry("", {1}), "not a note id", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.error) {
            try {
                decodeImage(c.bytes);
                ADD_FAILURE() << "decoded";
            } catch (const FormatError& e) {
                EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.error))) << e.message().toStdString();
            }
        } else {
            EXPECT_EQ(decodeImage(c.bytes).rows(), c.rows);
        }
    }
}

TEST(VectorImage, RoundTripKeepsIdsOrderAndFloats) {
    const Snapshot s = snap({kId1, kId2}, 3, {1.5f, -2, 0.25f, 7, 8, 9});
    const QByteArray bytes = encodeImage(s);
    EXPECT_EQ(bytes.size(), 12 + 2 * (36 + 12));
    EXPECT_EQ(bytes.left(4), QByteArray("SEVB"));
    const Snapshot back = decodeImage(bytes);
    EXPECT_EQ(back.ids, s.ids);
    EXPECT_EQ(back.dims, 3);
    EXPECT_EQ(back.matrix, s.matrix);
    EXPECT_EQ(back.sqNorms, s.sqNorms);
}

TEST(VectorImage, AnIdThatDoesNotFitIsNeverCutIntoTheField) {
    // 35 ASCII bytes and a two-byte character: a cut at 36 would split it.
    const QString split = QString(35, QLatin1Char('a')) + QStringLiteral("é");
    const QString longId = QString(200, QLatin1Char('b'));
    for (const QString& id : {split, longId}) {
        EXPECT_FALSE(fitsIdField(id));
        EXPECT_THROW(encodeImage(snap({id}, 1, {1})), ArgumentError);
    }
}

TEST(SealedVectorFile, OpensOnlyWithItsKeyAndEveryByteIntact) {
    const QByteArray plain = encodeImage(snap({kId1}, 2, {1, 2}));
    const QByteArray sealed = sealImage(testKey(), plain);
    ASSERT_EQ(sealed.left(8), QByteArray("SEVE\x01\x00\x00\x00", 8));
    EXPECT_EQ(sealed.size(), 8 + 12 + plain.size() + 16);
    EXPECT_FALSE(sealed.contains(kId1.toUtf8()));
    EXPECT_EQ(openSealed(testKey(), sealed), plain);
    EXPECT_NE(sealImage(testKey(), plain).mid(8, 12), sealed.mid(8, 12)) << "a fresh nonce each time";

    EXPECT_THROW(openSealed(testKey('x'), sealed), AuthenticationError);
    // A flipped bit in the additional data, the nonce, the ciphertext and the tag.
    for (const qsizetype at : {qsizetype(7), qsizetype(10), qsizetype(30), sealed.size() - 1}) {
        QByteArray bad = sealed;
        bad[at] = char(bad[at] ^ 0x01);
        if (at == 7) {
            EXPECT_THROW(openSealed(testKey(), bad), FormatError) << at;
        } else {
            EXPECT_THROW(openSealed(testKey(), bad), AuthenticationError) << at;
        }
    }
    EXPECT_THROW(openSealed(testKey(), sealed.chopped(1)), AuthenticationError);
    EXPECT_THROW(openSealed(testKey(), sealed.left(35)), FormatError);
    EXPECT_THROW(openSealed(testKey(), plain), FormatError);
}

TEST(SealedVectorFile, TheHeaderIsAuthenticated) {
    // A version field rewritten to 1 from another value must not pass: sealed with the
    // header bytes as additional data, so even the reserved field is covered.
    QByteArray sealed = sealImage(testKey(), encodeImage(snap({kId1}, 1, {1})));
    sealed[6] = 1;  // reserved u16 changed
    EXPECT_THROW(openSealed(testKey(), sealed), FormatError);
}

TEST(EmbeddingStore, FlushSealsAndInitReadsBackVectorsModelsAndTimes) {
    test::TempDir dir;
    {
        EmbeddingStore store;
        run(store.init(bindingFor(dir.path())));
        EXPECT_TRUE(store.put(kId1, {1, 0, 0}, QStringLiteral("m1"), 1000));
        EXPECT_TRUE(store.put(kId2, {0, 1, 0}, QStringLiteral("m1"), 2000));
        run(store.dispose());
    }
    const QByteArray onDisk = test::readFile(sealedPath(dir.path()));
    EXPECT_TRUE(onDisk.startsWith("SEVE"));
    EXPECT_FALSE(onDisk.contains("note-two"));
    EXPECT_FALSE(QFile::exists(QDir(EmbeddingStore::folderOf(dir.path())).filePath("vectors.bin")));

    EmbeddingStore store;
    run(store.init(bindingFor(dir.path())));
    ASSERT_EQ(store.ids(), (QStringList{kId1, kId2}));
    EXPECT_EQ(toVector(store.vector(kId2)), (std::vector<float>{0, 1, 0}));
    const struct {
        QString id;
        const char* model;
        qint64 updated;
        bool upToDate;
    } cases[] = {
        {kId1, "m1", 1000, true},  {kId1, "m1", 999, true},  {kId1, "m1", 1001, false},
        {kId1, "M1", 1000, false}, {kId2, "m1", 2000, true}, {QStringLiteral("other"), "m1", 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store.hasUpToDate(c.id, QString::fromUtf8(c.model), c.updated), c.upToDate) << c.model << c.updated;
}

TEST(EmbeddingStore, WrongKeyOrDamagedFileIsSetAsideAndTheIndexStartsEmpty) {
    for (const bool wrongKey : {true, false}) {
        SCOPED_TRACE(wrongKey ? "wrong key" : "damaged");
        test::TempDir dir;
        {
            EmbeddingStore store;
            run(store.init(bindingFor(dir.path())));
            store.put(kId1, {1, 2}, QStringLiteral("m"), 1);
            run(store.dispose());
        }
        const QByteArray before = test::readFile(sealedPath(dir.path()));
        if (!wrongKey) {
            QByteArray bad = before;
            bad[40] = char(bad[40] ^ 0x80);
            test::writeFile(sealedPath(dir.path()), bad);
        }
        log::Capture logs;
        EmbeddingStore store;
        run(store.init(bindingFor(dir.path(), wrongKey ? testKey('w') : testKey())));
        EXPECT_EQ(store.count(), 0);
        const QString bad = sealedPath(dir.path()) + ".bad";
        ASSERT_TRUE(QFile::exists(bad));
        EXPECT_EQ(test::readFile(bad).size(), before.size());
        EXPECT_FALSE(QFile::exists(sealedPath(dir.path())));
        // Built again: a new file, the one set aside untouched.
        store.put(kId2, {3, 4}, QStringLiteral("m"), 1);
        run(store.flush());
        EXPECT_TRUE(QFile::exists(sealedPath(dir.path())));
        EXPECT_TRUE(QFile::exists(bad));
    }
}

TEST(EmbeddingStore, IdsTheFieldCannotHoldStayOutAndTheFileStillReads) {
    test::TempDir dir;
    log::Capture logs;
    EmbeddingStore store;
    run(store.init(bindingFor(dir.path())));
    const QString longId = QString(35, QLatin1Char('a')) + QStringLiteral("é");
    EXPECT_FALSE(store.put(longId, {1}, QStringLiteral("m"), 1));
    EXPECT_FALSE(store.put(longId, {1}, QStringLiteral("m"), 2));
    EXPECT_FALSE(store.put(QString(200, QLatin1Char('b')), {1}, QStringLiteral("m"), 1));
    EXPECT_TRUE(store.put(kId1, {1}, QStringLiteral("m"), 1));
    EXPECT_FALSE(store.put(kId2, {1, 2}, QStringLiteral("m"), 1)) << "another length beside stored vectors";
    run(store.dispose());
    EmbeddingStore again;
    run(again.init(bindingFor(dir.path())));
    EXPECT_EQ(again.ids(), QStringList{kId1});
}

TEST(EmbeddingStore, PlainFilesOfOlderVersionsAreSealedThenDeleted) {
    test::TempDir dir;
    const QString folder = EmbeddingStore::folderOf(dir.path());
    test::writeFile(folder + "/vectors.bin",
                    header("SEVB", 1, 2, 2) + entry(kId1.toUtf8(), {1, 2}) + entry("b", {3, 4}));
    test::writeFile(folder + "/vectors.meta.json", R"({"version":1,"models":{"b":"m"}})");
    test::writeFile(folder + "/c.emb.json", R"({"v":[5,6],"model":"m"})");
    test::writeFile(folder + "/_legacy/old.emb.json", R"({"v":[1]})");

    EmbeddingStore store;
    run(store.init(bindingFor(dir.path())));
    EXPECT_EQ(store.ids(), (QStringList{kId1, QStringLiteral("b")})) << "the per-note files only when no image reads";
    EXPECT_TRUE(store.hasUpToDate("b", "m", 0));
    EXPECT_FALSE(store.hasUpToDate(kId1, "m", 0));
    for (const char* gone : {"vectors.bin", "vectors.meta.json", "c.emb.json", "_legacy"})
        EXPECT_FALSE(QFileInfo::exists(folder + "/" + gone)) << gone;
    EXPECT_TRUE(test::readFile(sealedPath(dir.path())).startsWith("SEVE"));

    // Per-note files when there is no image.
    test::TempDir dir2;
    const QString folder2 = EmbeddingStore::folderOf(dir2.path());
    test::writeFile(folder2 + "/c.emb.json", R"({"v":[5,6],"model":"m"})");
    test::writeFile(folder2 + "/d.emb.json", R"({"v":["x"]})");
    EmbeddingStore store2;
    run(store2.init(bindingFor(dir2.path())));
    EXPECT_EQ(store2.ids(), QStringList{"c"});
    EXPECT_EQ(toVector(store2.vector("c")), (std::vector<float>{5, 6}));
    EXPECT_FALSE(QFile::exists(folder2 + "/c.emb.json"));
    EXPECT_FALSE(QFile::exists(folder2 + "/d.emb.json"));
}

TEST(EmbeddingStore, AnEmptyStoreRemovesTheFileAndWritesEmptyModels) {
    test::TempDir dir;
    EmbeddingStore store;
    run(store.init(bindingFor(dir.path())));
    store.put(kId1, {1}, "m", 1);
    run(store.flush());
    ASSERT_TRUE(QFile::exists(sealedPath(dir.path())));
    store.remove(kId1);
    run(store.flush());
    EXPECT_FALSE(QFile::exists(sealedPath(dir.path())));
    const QJsonObject meta = QJsonDocument::fromJson(test::readFile(dir.file("meta.json"))).object();
    EXPECT_TRUE(meta.value("models").toObject().isEmpty());
    EXPECT_EQ(meta.value("version").toInt(), 1);
}

TEST(EmbeddingStore, TwoFlushesAtOnceBothLandInOrder) {
    test::TempDir dir;
    EmbeddingStore store;
    run(store.init(bindingFor(dir.path())));
    log::Capture logs;
    for (int round = 0; round < 20; ++round) {
        store.put(kId1, {float(round), 1}, "m", round);
        QCoro::Task<void> first = store.flush();
        store.put(kId2, {float(round), 2}, "m", round);
        QCoro::Task<void> second = store.flush();
        run(std::move(second));
        run(std::move(first));
        EXPECT_FALSE(store.isDirty());
    }
    for (const QString& line : logs.lines()) EXPECT_FALSE(line.contains("flush failed")) << line.toStdString();
    EXPECT_FALSE(QFile::exists(sealedPath(dir.path()) + ".tmp"));
    EmbeddingStore again;
    run(again.init(bindingFor(dir.path())));
    ASSERT_EQ(again.count(), 2);
    EXPECT_EQ(toVector(again.vector(kId2)), (std::vector<float>{19, 2}));
}

TEST(EmbeddingStore, AKillBetweenSealAndRenameLeavesTheLastWholeIndex) {
    test::TempDir dir;
    const QString child = QStringLiteral(SKERROW_TEST_BIN_DIR "/embedding_flush_child");
    ASSERT_TRUE(QFile::exists(child));
    QProcess proc;
    proc.start(child, {dir.path()});
    ASSERT_TRUE(proc.waitForStarted());
    QByteArray out;
    while (!out.contains("sealed")) {
        ASSERT_TRUE(proc.waitForReadyRead(60000)) << out.toStdString();
        out += proc.readAllStandardOutput();
    }
    proc.kill();
    proc.waitForFinished();
    EXPECT_TRUE(QFile::exists(sealedPath(dir.path()) + ".tmp")) << "killed with the sealed copy unrenamed";

    EmbeddingStore store;
    run(store.init(bindingFor(dir.path())));
    EXPECT_EQ(store.ids(), QStringList{kId1}) << "the first flush's index";
    EXPECT_FALSE(QFile::exists(sealedPath(dir.path()) + ".bad"));
    store.put(kId2, {2, 2}, "m", 1);
    run(store.flush());
    EXPECT_FALSE(store.isDirty()) << "a stale temporary does not stop the next flush";
}

TEST(EmbeddingStore, SearchKeepsExclusionsMinimumAndTopK) {
    test::TempDir dir;
    EmbeddingStore store;
    run(store.init(bindingFor(dir.path())));
    store.put("a", {1, 0}, "m", 1);
    store.put("b", {1, 1}, "m", 1);
    store.put("c", {0, 1}, "m", 1);
    store.put("z", {0, 0}, "m", 1);
    const std::vector<float> q{1, 0};
    const struct {
        const char* name;
        QSet<QString> exclude;
        int topK;
        double minScore;
        QStringList ids;
    } cases[] = {
        {"all above -1", {}, 10, -1, {"a", "b", "c", "z"}},
        {"top 2", {}, 2, -1, {"a", "b"}},
        {"exclude best", {"a"}, 10, 0.5, {"b"}},
        {"minimum above every score", {}, 10, 1.01, {}},
    };
    for (const auto& c : cases) {
        QStringList got;
        for (const Hit& h : store.search(q, c.exclude, c.topK, c.minScore)) got.append(h.id);
        EXPECT_EQ(got, c.ids) << c.name;
    }
    const QList<Hit> hits = store.search(q, {}, 1, -1);
    EXPECT_DOUBLE_EQ(hits.front().score, 1.0);
    EXPECT_THROW(store.search(std::vector<float>{1}, {}, 5, 0), ArgumentError);
    EXPECT_EQ(store.purgeOtherModels("n"), 4);
    EXPECT_EQ(store.count(), 0);
}

// Large enough that a change is rebuilt on a worker rather than in place.
TEST(EmbeddingStore, ALargeStoreAnswersFromTheOldSnapshotUntilTheNewOneLands) {
    constexpr int kRows = 300;
    constexpr int kDims = 1024;
    test::TempDir dir;
    EmbeddingStore store;
    run(store.init(bindingFor(dir.path())));
    std::vector<std::vector<float>> rows(kRows, std::vector<float>(kDims));
    QStringList ids;
    for (int r = 0; r < kRows; ++r) {
        for (int d = 0; d < kDims; ++d) rows[r][d] = float(((r * 7919 + d * 104729) % 2001) - 1000) / 1000.0f;
        ids << QStringLiteral("n%1").arg(r);
        ASSERT_TRUE(store.put(ids.back(), rows[r], "m", 1));
    }
    const SnapshotPtr first = run(store.currentSnapshot());
    ASSERT_TRUE(first);
    ASSERT_EQ(first->rows(), kRows);

    // The pool's one thread is held, so the rebuild surely has not landed when the store is
    // asked (a quick worker could finish before the rebuild's first wait and land at once).
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->waitForDone();
    pool->setMaxThreadCount(1);
    QSemaphore hold;
    pool->start([&hold] { hold.acquire(); });
    const std::vector<float> query = rows[5];
    store.put("n9", query, "m", 2);  // n9 now scores 1 against the query
    const bool removed = store.remove("n5");
    const SnapshotPtr answering = store.snapshot();
    const QList<Hit> stale = store.search(query, {}, 3, -1);
    hold.release();
    pool->waitForDone();
    pool->setMaxThreadCount(threads);
    ASSERT_TRUE(removed);
    EXPECT_EQ(answering, first) << "the change did not wait for a rebuild";
    ASSERT_FALSE(stale.isEmpty());
    for (const Hit& h : stale) EXPECT_NE(h.id, "n5") << "a removed vector is never found, even in the old snapshot";

    const SnapshotPtr next = run(store.currentSnapshot());
    ASSERT_TRUE(next);
    EXPECT_NE(next, first);
    EXPECT_EQ(next->rows(), kRows - 1);
    const QList<Hit> fresh = store.search(query, {}, 5, -1);
    ASSERT_FALSE(fresh.isEmpty());
    EXPECT_EQ(fresh.front().id, "n9");

    // The worker's snapshot scores the same doubles as one built here from the same rows.
    rows[9] = query;
    std::vector<float> matrix;
    QStringList kept;
    for (int r = 0; r < kRows; ++r) {
        if (r == 5) continue;
        kept << ids[r];
        matrix.insert(matrix.end(), rows[r].begin(), rows[r].end());
    }
    const Snapshot here = snap(kept, kDims, matrix);
    EXPECT_EQ(next->sqNorms, here.sqNorms);
    EXPECT_EQ(fresh, scoreRows(here, query, {}, 5, -1));
}
