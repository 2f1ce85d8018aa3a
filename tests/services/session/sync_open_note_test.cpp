// Two devices through loopback Apache, each a vault session with its engine and the session's
// sync hooks, as the program runs them. B has the note open (read through the editor's door)
// and saves an edit of its third block while its round downloads A's change of the first block:
// the save lands merged into the downloaded file, never over it, and after rounds B and A both
// stored vaults hold both edits, with no conflict copy.

#include "core/sync/conflict_store.h"
#include "core/sync/sync_round.h"
#include "core/sync/vault_sync_service.h"
#include "core/sync/webdav_sync_adapter.h"
#include "models/primary_note_document.h"
#include "services/notes/note_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/session_sync_hooks.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/errors.h"
#include "utils/owned_coroutine.h"
#include "webdav_servers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace skerrow;
using test::DavKind;
using test::run;

namespace {

const QString kVaultId = QStringLiteral("open-note");

// The store one device reaches; runs its hook once, as the first download starts.
class TypingStore : public WebDavSyncAdapter {
public:
    using WebDavSyncAdapter::WebDavSyncAdapter;
    std::function<void()> beforeFirstDownload;

    QCoro::Task<void> downloadFile(QString vaultId, QString relativePath, QString localTarget) override {
        if (auto typing = std::exchange(beforeFirstDownload, {})) typing();
        co_await WebDavSyncAdapter::downloadFile(std::move(vaultId), std::move(relativePath), std::move(localTarget));
    }
    // The round asks for downloads bounded by their entries' sizes.
    QCoro::Task<void> downloadFileUpTo(QString vaultId, QString relativePath, QString localTarget, qint64 maxBytes) override {
        if (auto typing = std::exchange(beforeFirstDownload, {})) typing();
        co_await WebDavSyncAdapter::downloadFileUpTo(std::move(vaultId), std::move(relativePath), std::move(localTarget), maxBytes);
    }
};

// One device: its vault open in a session, its engine against the collection.
struct Device {
    std::unique_ptr<test::TestVault> vault;
    std::shared_ptr<SessionSyncHooks> hooks;
    std::shared_ptr<TypingStore> store;
    std::unique_ptr<VaultSyncService> engine;
    QStringList errors;

    Device(const QString& folder, const test::DavCollection& c, const QString& deviceId)
        : vault(std::make_unique<test::TestVault>(folder)) {
        hooks = std::make_shared<SessionSyncHooks>([v = vault.get()] { return v->sessionShared(); });
        store = std::make_shared<TypingStore>(std::shared_ptr<WebDavClient>(test::davClient(DavKind::apache, c)));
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
        in.mergeIndex = [h = hooks](json::Array items) { return h->mergeIndexBack(std::move(items)); };
        in.preSyncFlush = [h = hooks] { return h->preSyncFlush(); };
        in.isEncrypted = true;
        in.onError = [this](QString line) { errors << line; };
        in.vaultId = kVaultId;
        in.vaultDir = folder;
        engine = std::make_unique<VaultSyncService>(std::move(in));
        SyncRoundHooks roundHooks;
        roundHooks.blockMerge = [h = hooks](QString p, QString local, QString remote, std::optional<QString> base) {
            return h->blockMerge(std::move(p), std::move(local), std::move(remote), std::move(base));
        };
        roundHooks.filesReplaced = [h = hooks](QStringList paths) { return h->filesReplaced(std::move(paths)); };
        engine->setRoundHooks(std::move(roundHooks));
    }
    ~Device() {
        engine.reset();
        vault->close();
    }
    void round() {
        const SyncRoundOutcome outcome = run(engine->runRound());
        ASSERT_TRUE(outcome.isCompleted()) << syncRoundOutcomeName(outcome).toStdString();
        ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    }
    NoteService& notes() const { return vault->session().noteService(); }
    // The note as the editor's door reads it: the note service then knows the file it came from.
    json::Object read(const QString& id) const {
        StoredNoteRead r = run(notes().readPrimaryJsonChecked(id));
        EXPECT_EQ(r.status, StoredNoteRead::Status::read);
        return r.document ? *r.document : json::Object();
    }
    QStringList texts(const QString& id) const {
        const json::Object doc = *run(vault->store().readPrimaryJson(id));
        QStringList out;
        const json::Object& body = doc.at("doc").as_object();
        for (const json::Value& b : body.at("root").as_array())
            out << json::getString(body.at("blocks").at(b.as_string()).as_object().at("content").as_object(), "text");
        return out;
    }
};

// A vault folder copied whole, as a second device holding the same vault.
bool copyDir(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + u'/' + QDir(from).relativeFilePath(file);
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target)) return false;
    }
    return true;
}

// The body with the text of its root block at position i set.
json::Object withBlock(json::Object body, int i, const QString& text) {
    const QString id = json::toQString(body.at("root").as_array().at(std::size_t(i)).as_string());
    body["blocks"].as_object()[json::str(id)].as_object()["content"].as_object()["text"] = json::str(text);
    return body;
}

}  // namespace

TEST(SyncOpenNote, AnEditSavedWhileTheRoundBringsAnotherDevicesBlockKeepsBoth) {
    const test::DavCollection c = test::davCollection(DavKind::apache);
    test::TempDir dir;
    const QString a = dir.file(QStringLiteral("a")), b = dir.file(QStringLiteral("b"));
    QString id;
    {
        test::TestVault made;
        id = made.add({.title = QStringLiteral("Harbour"), .body = QStringLiteral("one\n\ntwo\n\nthree")});
        made.close();
        ASSERT_TRUE(copyDir(made.path(), a));
    }
    {
        Device first(a, c, QStringLiteral("device-a"));
        first.round();
        ASSERT_EQ(first.texts(id), (QStringList{"one", "two", "three"}));
    }
    // B: the same vault, synced; then A changes the first block and syncs.
    ASSERT_TRUE(copyDir(a, b));
    {
        Device deviceA(a, c, QStringLiteral("device-a"));
        const json::Object doc = deviceA.read(id);
        json::Object changed = doc;
        changed["doc"] = withBlock(doc.at("doc").as_object(), 0, QStringLiteral("one from A"));
        notes::WriteDocumentRequest write{id, std::move(changed)};
        ASSERT_TRUE(run(deviceA.vault->session().notes().writeDocument(std::move(write))));
        deviceA.round();
    }
    {
        Device deviceB(b, c, QStringLiteral("device-b"));
        const json::Object opened = deviceB.read(id);  // the note open in B's editor
        auto entry = std::make_shared<NoteEntry>(QDir(b).filePath(QStringLiteral("notes/") + id + QStringLiteral(".md.enc")),
                                                 noteMetaFromPrimaryDocument(opened), QString());
        // B types in the third block while its round runs (after the round's flush).
        deviceB.store->beforeFirstDownload = [&] {
            deviceB.notes().savePrimaryJsonDebounced(withBlock(opened.at("doc").as_object(), 2, QStringLiteral("three typed on B")),
                                                     entry, id);
        };
        deviceB.round();
        run(deviceB.notes().flushPrimaryJson(id));
        EXPECT_EQ(deviceB.texts(id), (QStringList{"one from A", "two", "three typed on B"}));
        deviceB.round();
    }
    {
        Device deviceA(a, c, QStringLiteral("device-a"));
        deviceA.round();
        EXPECT_EQ(deviceA.texts(id), (QStringList{"one from A", "two", "three typed on B"}));
    }
    for (const QString& vault : {a, b}) EXPECT_TRUE(ConflictStore(vault).load().isEmpty()) << vault.toStdString();
}
