#include "services/notes/ink_stroke_store.h"

#include "enc_store_fixture.h"
#include "models/ink_canvas/ink_entity_codec.h"
#include "services/notes/file_service.h"
#include "services/session/vault_session.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "vault_session_support.h"

#include <gtest/gtest.h>

namespace skerrow {
namespace {

using test::run;

// A backend that keeps written blobs in memory; writes can take manual-clock time and fail on demand.
struct Backend {
    struct Write {
        qint64 at;
        QString key;
        QByteArray bytes;
    };
    QList<Write> writes;
    QHash<QString, QByteArray> files;
    int inFlight = 0;
    int maxInFlight = 0;
    int failNext = 0;
    qint64 writeDelayMs = 0;
    bool hasNotePassword = false;
    int reads = 0;
    QList<std::optional<QString>> readPasswords;
};

QCoro::Task<void> backendWrite(std::shared_ptr<Backend> b, QString noteId, QString name, QByteArray bytes) {
    ++b->inFlight;
    b->maxInFlight = std::max(b->maxInFlight, b->inFlight);
    if (b->writeDelayMs > 0) co_await sleepFor(b->writeDelayMs);
    --b->inFlight;
    if (b->failNext > 0) {
        --b->failNext;
        throw IoError(QStringLiteral("disk full"));
    }
    const QString key = InkStrokeStore::keyFor(noteId, name);
    b->writes.append({Clock::current().nowMs(), key, bytes});
    b->files.insert(key, bytes);
}

QCoro::Task<QByteArray> backendRead(std::shared_ptr<Backend> b, QString noteId, QString name,
                                    std::optional<QString> password) {
    ++b->reads;
    b->readPasswords.append(password);
    const QString key = InkStrokeStore::keyFor(noteId, name);
    if (!b->files.contains(key)) throw StateError(QStringLiteral("Attachment not found: ") + name);
    co_return b->files.value(key);
}

QCoro::Task<bool> backendHasNp(std::shared_ptr<Backend> b) { co_return bool(b->hasNotePassword); }

InkStrokeStore::Options optionsFor(const std::shared_ptr<Backend>& b) {
    InkStrokeStore::Options o;
    o.write = [b](QString n, QString a, QByteArray bytes) { return backendWrite(b, n, a, bytes); };
    o.read = [b](QString n, QString a, std::optional<QString> pw) { return backendRead(b, n, a, pw); };
    o.hasNotePassword = [b](QString) { return backendHasNp(b); };
    return o;
}

QList<InkStroke> strokes(int count, int firstId = 1) {
    QList<InkStroke> list;
    for (int i = 0; i < count; ++i)
        list.append(InkStroke{firstId + i, 0, InkTool::pen, 0xFF111111u, 2.5, InkPointList{{double(i), 1}, {2, 3}}, false});
    return list;
}

class InkStrokeStoreTest : public ::testing::Test {
protected:
    ScopedManualClock clock_;
    std::shared_ptr<Backend> backend_ = std::make_shared<Backend>();
    InkStrokeStore store_{optionsFor(backend_)};
    qint64 start_ = clock_->nowMs();
    qint64 elapsed(qint64 at) const { return at - start_; }
};

TEST_F(InkStrokeStoreTest, NewNameAndDebounce) {
    const QString name = store_.schedule(QStringLiteral("n1"), std::nullopt, strokes(1));
    ASSERT_TRUE(name.startsWith(QStringLiteral("res_ink_")));
    EXPECT_EQ(name.size(), 8 + 36);
    EXPECT_EQ(name, name.toLower());
    clock_->advance(500);
    EXPECT_EQ(store_.schedule(QStringLiteral("n1"), name, strokes(2)), name);
    EXPECT_EQ(store_.pendingCount(), 1);
    clock_->advance(799);
    EXPECT_TRUE(backend_->writes.isEmpty());
    clock_->advance(1);
    ASSERT_EQ(backend_->writes.size(), 1);
    EXPECT_EQ(elapsed(backend_->writes[0].at), 1300);
    EXPECT_EQ(decodeStrokeBlob(backend_->writes[0].bytes), strokes(2));
    clock_->advance(5000);
    EXPECT_EQ(backend_->writes.size(), 1);
    EXPECT_EQ(store_.pendingCount(), 0);
}

TEST_F(InkStrokeStoreTest, SteadyStreamIsWrittenOnceTheFirstWaitReachesFiveSeconds) {
    const QString name = QStringLiteral("res_ink_a");
    for (int t = 0; t <= 7000; t += 500) {
        store_.schedule(QStringLiteral("n1"), name, strokes(10));
        clock_->advance(500);
    }
    ASSERT_FALSE(backend_->writes.isEmpty());
    EXPECT_EQ(elapsed(backend_->writes[0].at), 5000);  // the call at 5 s, not 800 ms after the last call
}

TEST_F(InkStrokeStoreTest, LargeDrawingIsWrittenAtOnceOnlyWhenASaveIsWaiting) {
    const QString name = QStringLiteral("res_ink_big");
    store_.schedule(QStringLiteral("n1"), name, strokes(50));
    clock_->advance(100);
    EXPECT_TRUE(backend_->writes.isEmpty());  // the first call waits for the timer
    store_.schedule(QStringLiteral("n1"), name, strokes(51));
    ASSERT_EQ(backend_->writes.size(), 1);
    EXPECT_EQ(elapsed(backend_->writes[0].at), 100);
    EXPECT_EQ(decodeStrokeBlob(backend_->writes[0].bytes).size(), 51);

    store_.schedule(QStringLiteral("n1"), name, strokes(52));  // first change after a write waits again
    EXPECT_EQ(backend_->writes.size(), 1);
    clock_->advance(800);
    EXPECT_EQ(backend_->writes.size(), 2);
}

TEST_F(InkStrokeStoreTest, StrokesPrecedeTheOtherEntities) {
    const ShapeFillEntity fill{10, 0, 0x80FFCC00u, {{0, 0}, {5, 0}, {5, 5}}};
    TextBoxEntity text;
    text.id = 11;
    text.text = QStringLiteral("note");
    store_.schedule(QStringLiteral("n1"), QStringLiteral("res_ink_x"), strokes(2), {fill, text});
    clock_->advance(800);
    ASSERT_EQ(backend_->writes.size(), 1);
    const QList<InkEntity> stored = decodeEntityBlob(backend_->writes[0].bytes);
    ASSERT_EQ(stored.size(), 4);
    EXPECT_EQ(stored[0].kind(), InkEntityKind::stroke);
    EXPECT_EQ(stored[1].kind(), InkEntityKind::stroke);
    EXPECT_EQ(stored[2], InkEntity(fill));
    EXPECT_EQ(stored[3], InkEntity(text));
}

TEST_F(InkStrokeStoreTest, WritesOfOneBlobNeverOverlapAndTheNewestWins) {
    backend_->writeDelayMs = 300;
    const QString name = QStringLiteral("res_ink_s");
    store_.schedule(QStringLiteral("n1"), name, strokes(60));
    clock_->advance(800);  // the write of 60 strokes starts and takes 300 ms
    EXPECT_EQ(backend_->inFlight, 1);
    store_.schedule(QStringLiteral("n1"), name, strokes(61));
    store_.schedule(QStringLiteral("n1"), name, strokes(62));  // both ask for an immediate write
    clock_->advance(100);
    store_.schedule(QStringLiteral("n1"), name, strokes(63));
    clock_->advance(2000);
    EXPECT_EQ(backend_->maxInFlight, 1);
    ASSERT_GE(backend_->writes.size(), 2);
    EXPECT_EQ(decodeStrokeBlob(backend_->files.value(InkStrokeStore::keyFor("n1", name))).size(), 63);
    EXPECT_EQ(decodeStrokeBlob(backend_->writes.back().bytes).size(), 63);
    EXPECT_EQ(store_.pendingCount(), 0);
}

TEST_F(InkStrokeStoreTest, FlushWritesAtOnceAndWaitsForRunningWrites) {
    store_.schedule(QStringLiteral("n1"), QStringLiteral("res_ink_a"), strokes(1));
    store_.schedule(QStringLiteral("n1"), QStringLiteral("res_ink_b"), strokes(2));
    store_.schedule(QStringLiteral("n2"), QStringLiteral("res_ink_c"), strokes(3));

    EXPECT_TRUE(run(store_.flush(QStringLiteral("n1"), QStringLiteral("res_ink_a"))));  // the canvas closes
    EXPECT_EQ(backend_->writes.size(), 1);
    EXPECT_FALSE(store_.hasPending(QStringLiteral("n1"), QStringLiteral("res_ink_a")));

    EXPECT_TRUE(run(store_.flushNote(QStringLiteral("n1"))));  // the note closes
    EXPECT_EQ(backend_->writes.size(), 2);
    EXPECT_TRUE(store_.hasPending(QStringLiteral("n2"), QStringLiteral("res_ink_c")));

    EXPECT_TRUE(run(store_.flushAll()));  // the vault locks or the program quits
    EXPECT_EQ(backend_->writes.size(), 3);
    EXPECT_EQ(store_.pendingCount(), 0);
    for (const auto& w : backend_->writes) EXPECT_EQ(elapsed(w.at), 0);
    clock_->advance(1000);
    EXPECT_EQ(backend_->writes.size(), 3);  // no timer left behind
}

TEST_F(InkStrokeStoreTest, LargeDrawingIsEncodedOffTheUiThreadAndLoadsBack) {
    std::vector<InkPoint> many;
    for (int i = 0; i < 70000; ++i) many.push_back(InkPoint{double(i), 1, 0.5, std::nullopt, std::nullopt, i});
    const QList<InkStroke> drawing = {InkStroke{1, 0, InkTool::pen, 0xFF111111u, 2.5, InkPointList(many), false}};
    const QString name = store_.schedule(QStringLiteral("n1"), std::nullopt, drawing);
    EXPECT_TRUE(run(store_.flush(QStringLiteral("n1"), name)));
    ASSERT_EQ(backend_->writes.size(), 1);
    EXPECT_GT(backend_->writes[0].bytes.size(), 1 << 20);  // large enough to be decoded on a worker too
    const InkLoadResult result = run(store_.load(QStringLiteral("n1"), name));
    ASSERT_TRUE(std::holds_alternative<InkLoadResultLoaded>(result));
    EXPECT_EQ(std::get<InkLoadResultLoaded>(result).strokes, drawing);
}

TEST_F(InkStrokeStoreTest, QuitWritesWhatIsWaitingWithinItsTimeLimit) {
    store_.schedule(QStringLiteral("n1"), QStringLiteral("res_ink_q"), strokes(2));
    EXPECT_TRUE(store_.flushAllBeforeQuit(5000));
    ASSERT_EQ(backend_->writes.size(), 1);

    // A disk that does not answer: the quit goes on after the limit and says so.
    backend_->writeDelayMs = 60000;  // manual-clock time, which does not pass by itself
    store_.schedule(QStringLiteral("n1"), QStringLiteral("res_ink_q"), strokes(3));
    EXPECT_FALSE(store_.flushAllBeforeQuit(50));
    EXPECT_EQ(backend_->writes.size(), 1);
    clock_->advance(60000);  // the write finishes after all
    EXPECT_EQ(backend_->writes.size(), 2);
}

TEST_F(InkStrokeStoreTest, FailedSaveIsKeptRetriedAndReported) {
    QList<InkSaveFailure> reported;
    store_.setFailureListener([&](const InkSaveFailure& f) { reported.append(f); });
    backend_->failNext = 3;
    const QString name = QStringLiteral("res_ink_f");
    store_.schedule(QStringLiteral("n1"), name, strokes(4));
    clock_->advance(800);  // first attempt fails
    EXPECT_TRUE(store_.hasPending(QStringLiteral("n1"), name));
    EXPECT_TRUE(reported.isEmpty());
    clock_->advance(2000);  // second
    clock_->advance(4000);  // third: the user is told
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0].attempts, 3);
    EXPECT_EQ(reported[0].error, QStringLiteral("disk full"));
    EXPECT_TRUE(reported[0].retrying);
    EXPECT_TRUE(backend_->writes.isEmpty());
    clock_->advance(8000);  // fourth succeeds
    ASSERT_EQ(backend_->writes.size(), 1);
    EXPECT_EQ(decodeStrokeBlob(backend_->writes[0].bytes), strokes(4));
    EXPECT_EQ(store_.pendingCount(), 0);
}

TEST_F(InkStrokeStoreTest, FlushReportsAFailureAndKeepsTheSave) {
    backend_->failNext = 1;
    store_.schedule(QStringLiteral("n1"), QStringLiteral("res_ink_f"), strokes(1));
    EXPECT_FALSE(run(store_.flushAll()));
    EXPECT_TRUE(store_.hasPending(QStringLiteral("n1"), QStringLiteral("res_ink_f")));
    EXPECT_TRUE(run(store_.flushAll()));
    EXPECT_EQ(backend_->writes.size(), 1);
}

TEST_F(InkStrokeStoreTest, NewerSnapshotReplacesAFailedOne) {
    backend_->failNext = 1;
    backend_->writeDelayMs = 100;
    const QString name = QStringLiteral("res_ink_r");
    store_.schedule(QStringLiteral("n1"), name, strokes(1));
    clock_->advance(850);  // the write is running
    store_.schedule(QStringLiteral("n1"), name, strokes(2));
    clock_->advance(60);  // it fails; the newer drawing stays waiting, not the failed one
    clock_->advance(5000);
    ASSERT_EQ(backend_->writes.size(), 1);
    EXPECT_EQ(decodeStrokeBlob(backend_->writes[0].bytes), strokes(2));
}

TEST_F(InkStrokeStoreTest, UnencodableDrawingIsReportedAtOnce) {
    QList<InkSaveFailure> reported;
    store_.setFailureListener([&](const InkSaveFailure& f) { reported.append(f); });
    QList<InkStroke> bad = strokes(1);
    bad[0].tool = InkTool::select;
    store_.schedule(QStringLiteral("n1"), QStringLiteral("res_ink_u"), bad);
    clock_->advance(800);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_FALSE(reported[0].retrying);
    EXPECT_TRUE(backend_->writes.isEmpty());
}

TEST_F(InkStrokeStoreTest, LoadSplitsStrokesFromOtherEntities) {
    const ShapeFillEntity fill{1, 0, 5, {{0, 0}, {1, 1}, {2, 0}}};
    TextBoxEntity text;
    text.id = 4;
    const QList<InkEntity> drawing = {fill, StrokeEntity::fromStroke(strokes(1, 2)[0]),
                                      StrokeEntity::fromStroke(strokes(1, 3)[0]), text};
    backend_->files.insert(InkStrokeStore::keyFor("n1", "res_ink_l"), encodeEntityBlob(drawing));
    const InkLoadResult result = run(store_.load(QStringLiteral("n1"), QStringLiteral("res_ink_l")));
    const auto* loaded = std::get_if<InkLoadResultLoaded>(&result);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->strokes, (QList<InkStroke>{strokes(1, 2)[0], strokes(1, 3)[0]}));
    EXPECT_EQ(loaded->entities, (QList<InkEntity>{fill, text}));
}

TEST_F(InkStrokeStoreTest, LoadFailuresBecomeErrors) {
    backend_->files.insert(InkStrokeStore::keyFor("n1", "res_ink_bad"), QByteArray("NOTINK\0\0\2\0\0\0\0\0\0\0", 16));
    const struct {
        const char* name;
        QString expected;
    } cases[] = {{"res_ink_bad", QStringLiteral("InkBlobFormatException: bad magic")},
                 {"res_ink_missing", QStringLiteral("Attachment not found: res_ink_missing")}};
    for (const auto& c : cases) {
        const InkLoadResult result = run(store_.load(QStringLiteral("n1"), QString::fromUtf8(c.name)));
        const auto* error = std::get_if<InkLoadResultError>(&result);
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->error, c.expected);
    }
}

TEST_F(InkStrokeStoreTest, LockedNoteIsNotReadWithoutItsPassword) {
    backend_->hasNotePassword = true;
    backend_->files.insert(InkStrokeStore::keyFor("n1", "res_ink_p"), encodeEntityBlob({}));
    EXPECT_TRUE(std::holds_alternative<InkLoadResultLocked>(run(store_.load(QStringLiteral("n1"), QStringLiteral("res_ink_p")))));
    EXPECT_EQ(backend_->reads, 0);
    store_.setNotePasswordSource([](const QString& id) {
        return id == QLatin1String("n1") ? std::optional<QString>(QStringLiteral("secret")) : std::nullopt;
    });
    EXPECT_TRUE(std::holds_alternative<InkLoadResultLoaded>(run(store_.load(QStringLiteral("n1"), QStringLiteral("res_ink_p")))));
    ASSERT_EQ(backend_->readPasswords.size(), 1);
    EXPECT_EQ(backend_->readPasswords[0], QStringLiteral("secret"));
}

// The open vault session's store: drawings go through the vault's encrypted attachments.
class InkStrokeStoreVaultTest : public test::StoreTest {
protected:
    void SetUp() override {
        session_ = std::make_unique<test::TestVaultSession>(freshVaultCopy(), test::kVaultPassword,
                                                            VaultSession::DerivedIndexStart::off);
        repo_ = (*session_)->storeShared();
        noteId_ = run(repo_->create(QStringLiteral("note"), {}, QStringLiteral("Sketches"))).id;
    }
    void TearDown() override {
        repo_.reset();
        session_.reset();
    }
    std::unique_ptr<test::TestVaultSession> session_;
    std::shared_ptr<EncryptedRepo> repo_;
    QString noteId_;
};

TEST_F(InkStrokeStoreVaultTest, SavedDrawingLoadsBackAndIsEncrypted) {
    InkStrokeStore& store = (*session_)->ink();
    TextBoxEntity text;
    text.id = 9;
    text.text = QStringLiteral("手写 notes");
    const QString name = store.schedule(noteId_, std::nullopt, strokes(3), {text});
    EXPECT_TRUE(run(store.flushNote(noteId_)));

    const InkLoadResult result = run(store.load(noteId_, name));
    const auto* loaded = std::get_if<InkLoadResultLoaded>(&result);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->strokes, strokes(3));
    EXPECT_EQ(loaded->entities, QList<InkEntity>{text});

    const QString file = repo_->attachmentsRoot() + QLatin1Char('/') + noteId_ + QLatin1Char('/') + name + ".enc";
    const QByteArray onDisk = test::readFile(file);
    ASSERT_FALSE(onDisk.isEmpty()) << file.toStdString();
    EXPECT_FALSE(onDisk.contains("QVINK"));
}

TEST_F(InkStrokeStoreVaultTest, NotePasswordLocksTheCanvasUntilThePasswordIsKnown) {
    InkStrokeStore& store = (*session_)->ink();
    const QString name = store.schedule(noteId_, std::nullopt, strokes(1));
    ASSERT_TRUE(run(store.flushAll()));
    run(repo_->setNotePassword(noteId_, QStringLiteral("np-secret"), std::nullopt));

    EXPECT_TRUE(std::holds_alternative<InkLoadResultLocked>(run(store.load(noteId_, name))));
    VaultSession::require().files().cacheNpPassword(noteId_, QStringLiteral("np-secret"));  // entered in this session
    EXPECT_TRUE(std::holds_alternative<InkLoadResultLoaded>(run(store.load(noteId_, name))));
    VaultSession::require().files().clearSessionCache(noteId_);

    store.setNotePasswordSource([](const QString&) { return std::optional<QString>(QStringLiteral("wrong")); });
    const InkLoadResult wrong = run(store.load(noteId_, name));
    ASSERT_TRUE(std::holds_alternative<InkLoadResultError>(wrong));
    EXPECT_EQ(std::get<InkLoadResultError>(wrong).error, QStringLiteral("NP_BAD_PASSWORD"));
    store.setNotePasswordSource([](const QString&) { return std::optional<QString>(QStringLiteral("np-secret")); });
    const InkLoadResult right = run(store.load(noteId_, name));
    ASSERT_TRUE(std::holds_alternative<InkLoadResultLoaded>(right));
    EXPECT_EQ(std::get<InkLoadResultLoaded>(right).strokes, strokes(1));
}

}  // namespace
}  // namespace skerrow
