// The open vault's sync hooks on a real vault: a note changed in different blocks on both sides
// merges into one sealed note, the local document kept in history first (also when blocks changed on both),
// and a note with a note password or a copy that does not open gives nothing (never a note half
// merged); the index records go out and back and the master key opens the vault's own text;
// a merged tag file is read back into the open vault's tags.

#include "services/session/session_sync_hooks.h"

#include "core/history/note_history_service.h"
#include "core/tags/tag_service_v2.h"
#include "fake_sync_client.h"
#include "qstring_printer.h"
#include "services/store/crypto_core.h"
#include "services/store/enc_store.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/json.h"
#include "utils/wait_for.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

// A primary document with blocks a, b, c holding these texts, updated at ms.
json::Object doc(const QString& id, const QString& a, const QString& b, const QString& c, qint64 ms) {
    return json::parseObject(
        QStringLiteral(R"({"id":"%1","updated_at":%2,"doc":{"payload_kind":"blocks_v2_primary","root":["a","b","c"],)"
                       R"("blocks":{"a":{"t":"%3"},"b":{"t":"%4"},"c":{"t":"%5"}}}})")
            .arg(id)
            .arg(ms)
            .arg(a, b, c));
}

QString blockText(const json::Object& d, const char* block) {
    return json::toQString(d.at("doc").at("blocks").at(block).at("t").as_string());
}

class SessionSyncHooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        id = vault.add({.title = QStringLiteral("Shared"), .body = QStringLiteral("text")});
        hooks = std::make_unique<SessionSyncHooks>([this] { return vault.sessionShared(); });
    }
    // The document sealed for the note, as the sync would hold it in a file of its own.
    QString sealedFile(const QString& name, const json::Object& d, const QString& noteId) {
        const std::optional<QString> sealed = vault.store().encryptPrimaryJsonContent(noteId, d);
        EXPECT_TRUE(sealed);
        const QString path = tmp.file(name);
        test::writeFile(path, sealed.value_or(QString()).toUtf8());
        return path;
    }
    std::optional<json::Object> opened(const QByteArray& bytes, const QString& noteId) {
        const QString path = tmp.file(QStringLiteral("merged-%1").arg(++merged));
        test::writeFile(path, bytes);
        return vault.store().decryptPrimaryJsonFile(noteId, path);
    }
    BlockMergeAnswer merge(const QString& noteId, const QString& local, const QString& remote, std::optional<QString> base) {
        return waitForTask(hooks->blockMerge(QStringLiteral("notes/%1.json.enc").arg(noteId), local, remote, base));
    }
    QList<SnapshotMeta> history(const QString& noteId) {
        return waitForTask(vault.session().history().getHistory(vault.path(), noteId)).snapshots;
    }

    test::TestVault vault;
    test::TempDir tmp;
    QString id;
    int merged = 0;
    std::unique_ptr<SessionSyncHooks> hooks;
};

TEST_F(SessionSyncHooksTest, ChangesInDifferentBlocksMergeIntoOneSealedNoteAndKeepTheLocalDocumentInHistory) {
    const QString base = sealedFile(QStringLiteral("base"), doc(id, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), 100), id);
    const QString local = sealedFile(QStringLiteral("local"), doc(id, QStringLiteral("A-here"), QStringLiteral("B"), QStringLiteral("C"), 200), id);
    const QString remote = sealedFile(QStringLiteral("remote"), doc(id, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C-there"), 300), id);
    const int snapshotsBefore = int(history(id).size());

    const BlockMergeAnswer answer = merge(id, local, remote, base);
    ASSERT_TRUE(answer.bytes);
    EXPECT_EQ(answer.lwwResolved, 0);
    EXPECT_FALSE(answer.bytes->contains("A-here")) << "the merged note left the vault unsealed";
    const std::optional<json::Object> d = opened(*answer.bytes, id);
    ASSERT_TRUE(d) << "the merged bytes do not open with the note's key";
    EXPECT_EQ(blockText(*d, "a"), QStringLiteral("A-here"));
    EXPECT_EQ(blockText(*d, "b"), QStringLiteral("B"));
    EXPECT_EQ(blockText(*d, "c"), QStringLiteral("C-there"));
    const QList<SnapshotMeta> snapshots = history(id);
    ASSERT_EQ(int(snapshots.size()), snapshotsBefore + 1) << "the document the merge replaced is not in history";
    EXPECT_EQ(snapshots.front().trigger, QStringLiteral("sync_merge"));
    const json::Object kept = waitForTask(vault.session().history().loadSnapshot(snapshots.front().filename, id, vault.path()));
    EXPECT_EQ(blockText(kept, "a"), QStringLiteral("A-here"));
    EXPECT_EQ(blockText(kept, "c"), QStringLiteral("C"));
    EXPECT_EQ(hooks->takeAutoMergedCount(), 2);
    EXPECT_EQ(hooks->takeAutoMergedCount(), 0);
}

TEST_F(SessionSyncHooksTest, ABlockChangedOnBothSidesTakesTheNewerAndKeepsTheLocalDocumentInHistory) {
    // The user edited a moment ago: a snapshot taken then must not hold this one back.
    ASSERT_TRUE(waitForTask(vault.session().history().saveHistorySnapshot(doc(id, QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"), 1), id,
                                                                           QStringLiteral("periodic"), vault.path())));
    const QString base = sealedFile(QStringLiteral("base"), doc(id, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), 100), id);
    const QString local = sealedFile(QStringLiteral("local"), doc(id, QStringLiteral("A"), QStringLiteral("B-mine"), QStringLiteral("C"), 200), id);
    const QString remote = sealedFile(QStringLiteral("remote"), doc(id, QStringLiteral("A"), QStringLiteral("B-theirs"), QStringLiteral("C"), 300), id);

    const BlockMergeAnswer answer = merge(id, local, remote, base);
    ASSERT_TRUE(answer.bytes);
    EXPECT_EQ(answer.lwwResolved, 1);
    const std::optional<json::Object> d = opened(*answer.bytes, id);
    ASSERT_TRUE(d);
    EXPECT_EQ(blockText(*d, "b"), QStringLiteral("B-theirs"));

    const QList<SnapshotMeta> snapshots = history(id);
    ASSERT_FALSE(snapshots.isEmpty());
    EXPECT_EQ(snapshots.front().trigger, QStringLiteral("sync_merge"));
    const json::Object kept =
        waitForTask(vault.session().history().loadSnapshot(snapshots.front().filename, id, vault.path()));
    EXPECT_EQ(blockText(kept, "b"), QStringLiteral("B-mine")) << "the snapshot is not the replaced local document";
}

TEST_F(SessionSyncHooksTest, NothingMergesForANotePasswordDamagedCopiesOrAnotherPath) {
    const QString locked =
        vault.add({.title = QStringLiteral("Locked"), .body = QStringLiteral("secret"), .notePassword = QStringLiteral("pin 1234")});
    const QString good = sealedFile(QStringLiteral("good"), doc(id, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), 200), id);
    const QString other = sealedFile(QStringLiteral("other"), doc(id, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C2"), 300), id);
    const QString torn = tmp.file(QStringLiteral("torn"));
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        test::writeFile(torn, f.readAll().left(40));
    }
    const QString garbage = tmp.file(QStringLiteral("garbage"));
    test::writeFile(garbage, "{\"not\":\"sealed\"}");
    // Sealed with another note's key: opens for no one here.
    const QString foreign = sealedFile(QStringLiteral("foreign"), doc(id, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C3"), 300), locked);
    const QString missing = tmp.file(QStringLiteral("missing"));
    // Copies the note's data key opens: only its note password keeps them apart.
    const QString lockedLocal = sealedFile(QStringLiteral("locked-local"), doc(locked, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), 200), locked);
    const QString lockedRemote = sealedFile(QStringLiteral("locked-remote"), doc(locked, QStringLiteral("A2"), QStringLiteral("B"), QStringLiteral("C"), 300), locked);
    const int snapshotsBefore = int(history(id).size());

    struct Case {
        const char* name;
        QString path;
        QString local, remote;
    };
    const Case cases[] = {
        {"note password", QStringLiteral("notes/%1.json.enc").arg(locked), lockedLocal, lockedRemote},
        {"local torn", QStringLiteral("notes/%1.json.enc").arg(id), torn, other},
        {"remote not sealed", QStringLiteral("notes/%1.json.enc").arg(id), good, garbage},
        {"remote under another key", QStringLiteral("notes/%1.json.enc").arg(id), good, foreign},
        {"remote missing", QStringLiteral("notes/%1.json.enc").arg(id), good, missing},
        {"an attachment", QStringLiteral("notes/attachments/%1/a.png.enc").arg(id), good, other},
        {"no id", QStringLiteral("notes/.json.enc"), good, other},
        {"unknown note", QStringLiteral("notes/nosuchnote.json.enc"), good, other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BlockMergeAnswer answer = waitForTask(hooks->blockMerge(c.path, c.local, c.remote, std::nullopt));
        EXPECT_FALSE(answer.bytes);
    }
    EXPECT_EQ(int(history(id).size()), snapshotsBefore);
    EXPECT_EQ(hooks->takeAutoMergedCount(), 0);

    // A damaged base is no base: the merge still runs, both sides' blocks settled by the newer.
    const BlockMergeAnswer answer = merge(id, good, other, torn);
    ASSERT_TRUE(answer.bytes);
    const std::optional<json::Object> d = opened(*answer.bytes, id);
    ASSERT_TRUE(d);
    EXPECT_EQ(blockText(*d, "c"), QStringLiteral("C2"));
}

TEST_F(SessionSyncHooksTest, IndexRecordsGoOutAndTheMasterKeyOpensTheVaultsOwnText) {
    const json::Array items = hooks->exportIndexItems();
    bool found = false;
    for (const json::Value& v : items) found = found || json::toQString(v.at("id").as_string()) == id;
    EXPECT_TRUE(found) << "the note's record is not exported";

    const SyncKeyPtr key = hooks->masterKey();
    ASSERT_TRUE(key);
    const QString sealed = vault.store().encryptWithMk(QStringLiteral("vault text"));
    EXPECT_EQ(hooks->crypto().decryptText(*key, sealed), QStringLiteral("vault text"));
    EXPECT_EQ(hooks->masterKeyBytes(), vault.store().masterKey()->bytes());

    vault.close();
    EXPECT_FALSE(hooks->masterKey());
    EXPECT_THROW(hooks->exportIndexItems(), StateError);
    EXPECT_THROW(waitForTask(hooks->mergeIndexBack(items)), StateError);
    waitForTask(hooks->preSyncFlush());  // nothing to flush, and no failure
}

}  // namespace

// A tag file changed on both sides merges, and the open vault reads its tags again: without
// that, the tag service's next save wrote its own older graph over the merge and the other
// device's tag was gone for good.
TEST_F(SessionSyncHooksTest, AMergedTagFileIsReadAgainSoTheNextTagSaveKeepsTheOtherSidesTag) {
    TagServiceV2& tags = vault.session().tags();
    tags.ensureTagSync(QStringLiteral("made here"));
    waitForTask(tags.flushWrites());
    const QString local = vault.path() + QStringLiteral("/tag_graph_v2.json");
    json::Object remote = json::parseObject(QString::fromUtf8(test::readFile(local)));
    json::Object there;
    there["name"] = "made there";
    there["created_at"] = std::int64_t(1700000000000);
    remote["tags"].as_object()["tag-there"] = there;
    test::FakeSyncClient client;
    client.files[QStringLiteral("tag_graph_v2.json")] = json::writeUtf8(remote);
    QStringList lines;
    TagFileMergeContext context{vault.path(), QStringLiteral("v"), &client,
                                [&lines](const QString& l) { lines << l; }, [&lines](const QString& l) { lines << l; }};

    ASSERT_TRUE(waitForTask(hooks->tagFileMerge(context, QStringLiteral("tag_graph_v2.json"), local))) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(client.files.value(QStringLiteral("tag_graph_v2.json")).contains("made here")) << "the merge was not uploaded";
    tags.ensureTagSync(QStringLiteral("made later"));
    waitForTask(tags.flushWrites());

    const QByteArray stored = test::readFile(local);
    EXPECT_TRUE(stored.contains("made here")) << stored.constData();
    EXPECT_TRUE(stored.contains("made there")) << "the tag service wrote its older graph over the merge: " << stored.constData();
    EXPECT_TRUE(stored.contains("made later")) << stored.constData();
}

TEST_F(SessionSyncHooksTest, ADownloadedNoteOpensWithTheVaultsKeysOrSaysWhyNot) {
    const std::shared_ptr<SyncNoteDoor> door = hooks->noteDoor();
    const QString good = sealedFile(QStringLiteral("good"), doc(id, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), 200), id);
    QByteArray flipped = test::readFile(good);
    flipped[flipped.indexOf("\"ct\":\"") + 8] ^= 0x01;  // one bit of the ciphertext
    // Sealed as another vault seals its notes: the same form under a key of its own.
    const crypto::SecretKey otherKey(crypto::randBytes(32));
    const std::optional<QString> foreign =
        crypto::encryptTextWithDek(otherKey, json::write(doc(id, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), 1)));
    const QString locked =
        vault.add({.title = QStringLiteral("Locked"), .body = QStringLiteral("secret"), .notePassword = QStringLiteral("pin 1234")});
    // {what the server sent, the note it is named for, why it does not open (none: it opens)}
    const std::vector<std::tuple<const char*, QByteArray, QString, std::optional<QString>>> cases = {
        {"the note as sealed", test::readFile(good), id, std::nullopt},
        {"one bit flipped", flipped, id, QStringLiteral("does not decrypt with this vault's key")},
        {"emptied", QByteArray(), id, QStringLiteral("empty")},
        {"a proxy's error page", "<html><body>502 Bad Gateway</body></html>", id, QStringLiteral("not a sealed file")},
        {"another vault's note", foreign->toUtf8(), id, QStringLiteral("does not decrypt with this vault's key")},
        {"a note new to this vault", foreign->toUtf8(), QStringLiteral("new-note"), std::nullopt},
        {"a new note that is no sealed file", "{}", QStringLiteral("new-note"), QStringLiteral("not a sealed file")},
        {"a note under its own password", foreign->toUtf8(), locked, std::nullopt},
    };
    for (const auto& [name, bytes, noteId, why] : cases) {
        SCOPED_TRACE(name);
        const QString file = tmp.file(QStringLiteral("download"));
        test::writeFile(file, bytes);
        EXPECT_EQ(waitForTask(door->whyUnreadable(QStringLiteral("notes/%1.json.enc").arg(noteId), file)), why);
    }
    // The lock a download replaces the note under is the note's own write lock; a name no note
    // id can be (240 characters) runs at once rather than failing the round.
    for (const QString& name : {id, QString(240, u'n')}) {
        bool ran = false;
        waitForTask(door->whileHeld(QStringLiteral("notes/%1.json.enc").arg(name), [&ran] { ran = true; }));
        EXPECT_TRUE(ran) << name.size();
    }
}
