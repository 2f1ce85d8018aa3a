// What a sync store hands back, read through a real store (a local sync folder), and the
// conflicts file of the vault. The first byte picks the door:
//   'i' / 'I'  the remote index.json, as it is / sealed under the vault's key
//   'm' / 'M'  the remote vault_meta.enc, as it is / sealed (its records merged with local ones)
//   'c'        the vault's .sync/conflicts.json
// An AppError is an acceptable answer. The remote index never names a key that leaves the vault
// or a reserved one, and what is written back reads back the same; a metadata object that does
// not open is never written over; loading the conflicts file changes nothing, and settling a
// record never deletes a file outside the vault.

#include "fuzz_support.h"

#include "core/sync/conflict_store.h"
#include "core/sync/encrypted_index_codec.h"
#include "core/sync/local_folder_sync_adapter.h"
#include "core/sync/remote_index_reader.h"
#include "core/sync/sync_index.h"
#include "core/sync/vault_meta_sync.h"
#include "services/store/sync_crypto.h"

#include <QDir>
#include <QTemporaryDir>

using namespace skerrow;
using namespace skerrow::fuzz;

namespace {

const QString kVaultId = QStringLiteral("v1");

QTemporaryDir& workDir() {
    static QTemporaryDir dir;
    return dir;
}
QString storeRoot() { return workDir().path() + QStringLiteral("/store"); }
QString remoteFolder() { return storeRoot() + u'/' + kVaultId; }
QString vaultDir() { return workDir().path() + QStringLiteral("/vault"); }
QString outsideFile() { return workDir().path() + QStringLiteral("/outside.txt"); }

SyncKeyPtr key() {
    static const SyncKeyPtr k = StoreSyncCrypto::wrap(crypto::SecretKey(QByteArray(crypto::kKeyBytes, '\x5a')));
    return k;
}
EncryptedIndexCodec codec() {
    return EncryptedIndexCodec(std::make_shared<const StoreSyncCrypto>(), []() -> QCoro::Task<SyncKeyPtr> { co_return key(); });
}
QString seal(const QByteArray& plain) { return StoreSyncCrypto().encryptText(*key(), textOf(plain)); }

void writeSeeds(const QString& folder) {
    // An index as this engine writes it, then variants a server or another client might give.
    IdxMap files;
    files.insert(QStringLiteral("notes/a.json.enc"), Idx{1'750'000'000'000, 120, QString(64, u'a'), false});
    files.insert(QStringLiteral("resources/r.png"), Idx{1'750'000'000'001, 9, std::nullopt, false});
    files.insert(QStringLiteral("notes/old.json.enc"), Idx::tombstone(1'750'000'000'002));
    const QByteArray written = json::writeUtf8(buildIndexDocument(files, IndexKind::remote));
    for (const char s : {'i', 'I'}) writeSeed(folder, s, written);
    const QByteArray indexes[] = {
        R"({"version":3,"files":{"../escape":{"ts":1},"notes/x.json.enc":{"ts":1.5e300,"size":-1,"hash":"zz"},"index.json":{}}})",
        R"({"version":2,"files":{"notes\\win.json.enc":{"ts":1},"/abs":{"ts":2},"notes//a":{"deleted":true,"ts":3}}})",
        R"({"files":null})",
        R"({"files":[1,2]})",
        R"({"ct":"AAAA","nonce":"AAAA","mac":"AAAA"})",
    };
    for (const QByteArray& s : indexes) writeSeed(folder, 'i', s);
    const QByteArray meta =
        R"({"version":1,"items":[{"id":"n1","title":"Plan","updated":5,"title_updated":4,"tags":["a","b"],)"
        R"("aliases":["p"],"wraps":{"mk":"x","np":"y"},"has_np":true},{"id":"n2","updated":1}]})";
    for (const char s : {'m', 'M'}) writeSeed(folder, s, meta);
    writeSeed(folder, 'M', R"({"version":1,"items":[{"id":"n1","updated":9,"title":"Newer","title_updated":9,"wraps":[]},7]})");
    writeSeed(folder, 'm', R"({"version":1,"items":{"id":1}})");
    writeSeed(folder, 'c',
              R"([{"originalPath":"notes/a.json.enc","conflictPath":"conflicts/notes_a.1750000000000.json.enc",)"
              R"("timestamp":1750000000000,"resolved":false},{"originalPath":"tag_graph_v2.json",)"
              R"("conflictPath":"/gone/elsewhere/tag_graph_v2.1.json","timestamp":1.5,"resolved":true}])");
    writeSeed(folder, 'c', R"([{"originalPath":"a","conflictPath":"../outside.txt","timestamp":1}])");
}

void checkKey(const QString& k) {
    check(isSafeRelativeKey(k), "the remote index names no key that leaves the vault");
    check(!isReservedSyncKey(k), "the remote index names no reserved key");
}

void remoteIndex(const QByteArray& text, bool sealed) {
    putFile(remoteFolder() + QStringLiteral("/index.json"), sealed ? seal(text).toUtf8() : text);
    LocalFolderSyncAdapter store(storeRoot());
    EncryptedIndexCodec c = codec();
    RemoteIndexReader reader(store, c, kVaultId, [](const QString&) {});
    RemoteIndexResult result;
    if (!tolerant([&] { result = run(reader.read()); })) return;
    for (const QString& k : result.files.keys()) checkKey(k);
    if (result.fromScan) return;
    // Written back and read again, the map is the same.
    if (!tolerant([&] { run(writeRemoteIndex(store, c, kVaultId, result.files, std::nullopt)); })) return;
    RemoteIndexResult again;
    if (!tolerant([&] { again = run(reader.read()); })) fail("an index this side wrote does not read back");
    check(!again.fromScan, "an index this side wrote reads without a scan");
    check(again.files.keys() == result.files.keys(), "the written index keeps its keys in order");
    for (const QString& k : result.files.keys())
        check(again.files.value(k) == result.files.value(k), "the written index keeps every entry");
}

void vaultMeta(const QByteArray& text, bool sealed) {
    const QString metaPath = remoteFolder() + QStringLiteral("/vault_meta.enc");
    const QByteArray stored = sealed ? seal(text).toUtf8() : text;
    putFile(metaPath, stored);
    QDir().mkpath(vaultDir() + QStringLiteral("/.sync"));
    LocalFolderSyncAdapter store(storeRoot());
    VaultMetaSync::Inputs in{.client = &store, .codec = codec()};
    in.vaultId = kVaultId;
    in.vaultDir = vaultDir();
    in.isEncrypted = true;
    in.exportIndexItems = [] {
        return json::parse(QStringLiteral(R"([{"id":"n1","updated":3,"title":"Local","wraps":{"mk":"l"}},{"id":"n3","updated":2}])"))
            .as_array();
    };
    in.mergeIndex = [](json::Array) -> QCoro::Task<void> { co_return; };
    in.onLog = [](QString) {};
    in.onError = [](QString) {};
    VaultMetaSync sync(std::move(in));
    tolerant([&] { run(sync.run()); });
    if (fileBytes(metaPath) == stored) return;
    // Replaced: the old object opened, or it was kept aside first.
    // The store hands the object over as text: bytes that are not UTF-8 are kept as U+FFFD.
    const QByteArray asText = QString::fromUtf8(stored).toUtf8();
    bool keptAside = false;
    for (const QString& name : QDir(remoteFolder()).entryList({QStringLiteral("vault_meta.enc.unreadable-*")}, QDir::Files)) {
        const QByteArray kept = fileBytes(remoteFolder() + u'/' + name);
        keptAside = keptAside || kept == stored || kept == asText;
    }
    if (keptAside) return;
    // The object read as records: plain or sealed JSON, an object whose "items" are objects.
    bool opened = false;
    tolerant([&] {
        QString plain = QString::fromUtf8(stored).trimmed();
        if (plain.isEmpty()) return void(opened = true);
        EncryptedIndexCodec c = codec();
        if (EncryptedIndexCodec::looksLikeSecretBoxJson(plain)) plain = run(c.decryptTextAsync(plain));
        const json::Object object = json::parseObject(plain);
        if (const json::Array* list = json::optArray(object, "items"))
            for (const json::Value& v : *list) json::asObject(v, "record");
        opened = true;
    });
    check(opened, "a metadata object that does not open is kept before it is replaced");
}

void conflicts(const QByteArray& text) {
    const QString file = vaultDir() + QStringLiteral("/.sync/conflicts.json");
    putFile(file, text);
    putFile(outsideFile(), "not the vault's");
    ConflictStore store(vaultDir());
    const QList<ConflictRecord> records = store.load();
    check(fileBytes(file) == text, "loading the conflicts file leaves it as it is");
    for (const ConflictRecord& r : records) {
        ConflictRecord back;
        check(tolerant([&] { back = ConflictRecord::fromJson(r.toJson()); }), "a loaded record reads back");
        check(back == r, "a loaded record reads back the same");
    }
    for (const ConflictRecord& r : records) tolerant([&] { run(store.resolveConflict(r.conflictPath)); });
    check(fileBytes(outsideFile()) == "not the vault's", "settling a conflict deletes nothing outside the vault");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    initialise(argc, argv, writeSeeds);
    if (!workDir().isValid()) fail("cannot create the work folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    removePath(storeRoot());
    removePath(vaultDir());
    QDir().mkpath(remoteFolder());
    QDir().mkpath(vaultDir());
    const QByteArray rest = bytesOf(data + 1, size - 1);
    switch (char(data[0])) {
    case 'i': remoteIndex(rest, false); break;
    case 'I': remoteIndex(rest, true); break;
    case 'm': vaultMeta(rest, false); break;
    case 'M': vaultMeta(rest, true); break;
    case 'c': conflicts(rest); break;
    default: break;
    }
    settle();
    return 0;
}
