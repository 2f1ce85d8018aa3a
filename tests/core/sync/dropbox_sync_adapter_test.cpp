#include "core/sync/dropbox_sync_adapter.h"

#include "core/sync/dropbox_auth.h"
#include "core/sync/dropbox_client.h"
#include "dropbox_stand_in.h"
#include "failure_of.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <QFile>
#include <functional>
#include <memory>

namespace skerrow {
namespace {

using test::DropboxStandIn;
using test::run;

const QString kVault = QStringLiteral("vault-1");
const QString kIndex = QStringLiteral("/vault-1/index.json");

using test::failureOf;

struct Store {
    DropboxStandIn server;
    std::shared_ptr<DropboxAuth> auth = std::make_shared<DropboxAuth>(server.appKey(), server.base());
    std::shared_ptr<DropboxClient> client = std::make_shared<DropboxClient>(
        server.issueToken(), DropboxAuth::refresher(auth, server.refreshToken()), server.endpoints());
    DropboxSyncAdapter adapter{client};
};

// The index write: checked against the content hash and sent in "update" mode with the
// revision of that same metadata read, so a write by another device between the two is refused
// as the 412 equivalent and the other device's index stays. Without a stored index the write
// is "add", which refuses one that appeared meanwhile; without an expected tag it overwrites.
TEST(DropboxSyncAdapterTest, TheIndexWriteMeetsTheRevisionItChecked) {
    const QByteArray stored = "stored index";
    const QString storedHash = DropboxStandIn::contentHash(stored);
    const struct {
        const char* label;
        bool present;
        std::optional<QString> expected;
        bool otherDeviceWritesInBetween;
        QByteArray after;  // index.json afterwards
        QString failure;   // empty: written
    } cases[] = {
        {"no index, no tag", false, std::nullopt, false, "mine", {}},
        {"index, no tag", true, std::nullopt, false, "mine", {}},
        {"matching tag", true, storedHash, false, "mine", {}},
        {"no index, a tag", false, QStringLiteral("gone"), false, "mine", {}},
        {"another tag", true, QStringLiteral("abc"), false, stored,
         QStringLiteral("ETag mismatch (412 equivalent): expected=abc, actual=%1").arg(storedHash)},
        {"matching tag, written in between", true, storedHash, true, "other device",
         QStringLiteral("ETag mismatch (412 equivalent): expected=%1, actual=%2")
             .arg(storedHash, DropboxStandIn::contentHash("other device"))},
        {"no index, created in between", false, QStringLiteral("gone"), true, "other device",
         QStringLiteral("ETag mismatch (412 equivalent): expected=gone, actual=%1")
             .arg(DropboxStandIn::contentHash("other device"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Store s;
        if (c.present) s.server.putFile(kIndex, stored);
        const QString revRead = s.server.revOf(kIndex);
        if (c.otherDeviceWritesInBetween) {
            s.server.beforeAnswer = [&s](const DropboxStandIn::Request& r) {
                if (r.route == QLatin1String("/2/files/upload") &&
                    !s.server.file(kIndex).value_or("").startsWith("other"))
                    s.server.putFile(kIndex, "other device");
            };
        }
        const QString failure =
            failureOf([&] { run(s.adapter.writeIndexJson(kVault, QStringLiteral("mine"), c.expected)); });
        EXPECT_EQ(failure, c.failure.isEmpty() ? QStringLiteral("(no failure)") : c.failure);
        EXPECT_EQ(s.server.file(kIndex), c.after);
        if (c.expected && c.failure.isEmpty()) {
            const QList<DropboxStandIn::Request> sent = s.server.apiRequests();
            ASSERT_EQ(sent.size(), 2);
            EXPECT_EQ(sent[0].route, QStringLiteral("/2/files/get_metadata"));
            const QJsonValue mode = sent[1].argumentObject().value(QStringLiteral("mode"));
            if (c.present)
                EXPECT_EQ(mode.toObject(), (QJsonObject{{QStringLiteral(".tag"), QStringLiteral("update")},
                                                        {QStringLiteral("update"), revRead}}));
            else
                EXPECT_EQ(mode.toString(), QStringLiteral("add"));
        }
        if (!c.failure.isEmpty()) {
            try {
                run(s.adapter.writeIndexJson(kVault, QStringLiteral("mine"), c.expected));
            } catch (const IoError& e) {
                EXPECT_EQ(e.code(), ErrorCode::conflict);
            }
        }
    }
}

// Reading the index gives its text and the content hash the service reports as its tag; a vault
// without one gives neither. Vault metadata reads and writes the same way, unguarded.
TEST(DropboxSyncAdapterTest, IndexAndVaultMetaReads) {
    Store s;
    const RemoteIndexRead none = run(s.adapter.readIndexJsonWithMeta(kVault));
    EXPECT_EQ(none.text, std::nullopt);
    EXPECT_EQ(none.etag, std::nullopt);
    EXPECT_EQ(run(s.adapter.readVaultMeta(kVault)), std::nullopt);

    s.server.putFile(kIndex, R"({"files":{}})");
    const RemoteIndexRead read = run(s.adapter.readIndexJsonWithMeta(kVault));
    EXPECT_EQ(read.text, QStringLiteral(R"({"files":{}})"));
    EXPECT_EQ(read.etag, DropboxStandIn::contentHash(R"({"files":{}})"));
    // The tag read is the one a guarded write accepts.
    run(s.adapter.writeIndexJson(kVault, QStringLiteral("next"), read.etag));
    EXPECT_EQ(s.server.file(kIndex), "next");

    run(s.adapter.writeVaultMeta(kVault, QStringLiteral("meta one")));
    run(s.adapter.writeVaultMeta(kVault, QStringLiteral("meta two")));
    EXPECT_EQ(run(s.adapter.readVaultMeta(kVault)), QStringLiteral("meta two"));
}

// Listings gather every page, keep files only (no folders, nothing beginning with "."), list a
// missing folder as empty, and raise any other failure rather than list nothing.
TEST(DropboxSyncAdapterTest, ListingsOverPages) {
    Store s;
    s.server.setPageSize(2);
    for (const char* name : {"e.json.enc", "a.json.enc", "d.json.enc", ".hidden", "c.json.enc", "b.json.enc"})
        s.server.putFile(QStringLiteral("/vault-1/notes/") + QLatin1String(name), "n");
    s.server.putFolder(QStringLiteral("/vault-1/notes/attachments"));
    EXPECT_EQ(run(s.adapter.listRemoteFiles(kVault, QStringLiteral("notes"))),
              (QStringList{QStringLiteral("a.json.enc"), QStringLiteral("b.json.enc"), QStringLiteral("c.json.enc"),
                           QStringLiteral("d.json.enc"), QStringLiteral("e.json.enc")}));
    EXPECT_EQ(s.server.routes(),
              (QStringList{QStringLiteral("/2/files/list_folder"), QStringLiteral("/2/files/list_folder/continue"),
                           QStringLiteral("/2/files/list_folder/continue"),
                           QStringLiteral("/2/files/list_folder/continue")}));
    // The client's own listing keeps the folder, in the service's order.
    const QList<DropboxEntry> entries = run(s.client->listFolder(QStringLiteral("/vault-1/notes")));
    ASSERT_EQ(entries.size(), 7);
    EXPECT_EQ(entries[0].name, QStringLiteral(".hidden"));
    EXPECT_EQ(entries[2].name, QStringLiteral("attachments"));
    EXPECT_TRUE(entries[2].isFolder);
    EXPECT_FALSE(entries[3].isFolder);

    EXPECT_EQ(run(s.adapter.listRemoteFiles(kVault, QStringLiteral("resources"))), QStringList{});
    s.server.script(QStringLiteral("/2/files/list_folder/continue"), {{500, {}, "internal"}});
    EXPECT_EQ(failureOf([&] { run(s.adapter.listRemoteFiles(kVault, QStringLiteral("notes"))); }),
              QStringLiteral("Dropbox API error: 500 internal"));
}

// Uploads into a sub-folder make it first (once per store; an existing one is no failure); one
// directly in the vault folder makes none.
TEST(DropboxSyncAdapterTest, UploadsMakeTheirFolderOnce) {
    Store s;
    test::TempDir local;
    const QString source = local.file(QStringLiteral("f"));
    test::writeFile(source, "bytes");
    s.server.putFolder(QStringLiteral("/vault-1/notes"));
    const struct {
        QString path;
        QStringList routes;
    } cases[] = {
        {QStringLiteral("mk.json"), {QStringLiteral("/2/files/upload")}},
        {QStringLiteral("notes/x.json.enc"),
         {QStringLiteral("/2/files/create_folder_v2"), QStringLiteral("/2/files/upload")}},
        {QStringLiteral("notes/y.json.enc"), {QStringLiteral("/2/files/upload")}},
        {QStringLiteral("notes/attachments/a.png"),
         {QStringLiteral("/2/files/create_folder_v2"), QStringLiteral("/2/files/upload")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        s.server.requests.clear();
        run(s.adapter.uploadFile(kVault, c.path, source));
        EXPECT_EQ(s.server.routes(), c.routes);
        EXPECT_EQ(s.server.file(QStringLiteral("/vault-1/") + c.path), "bytes");
    }
    EXPECT_TRUE(s.server.hasFolder(QStringLiteral("/vault-1/notes/attachments")));
}

// Deleting a missing file succeeds; existence is false only for a missing file, and a failed
// lookup raises (mk.json taken for absent would be replaced); a missing download is the
// not-found failure the apply step recognises and leaves the local file as it was.
TEST(DropboxSyncAdapterTest, MissingFiles) {
    Store s;
    s.server.putFile(QStringLiteral("/vault-1/mk.json"), "{}");
    run(s.adapter.deleteRemoteFile(kVault, QStringLiteral("notes/gone.json.enc")));
    EXPECT_TRUE(run(s.adapter.remoteFileExists(kVault, QStringLiteral("mk.json"))));
    EXPECT_FALSE(run(s.adapter.remoteFileExists(kVault, QStringLiteral("other.json"))));
    s.server.putFolder(QStringLiteral("/vault-1/folder"));
    EXPECT_FALSE(run(s.adapter.remoteFileExists(kVault, QStringLiteral("folder"))));
    s.server.script(QStringLiteral("/2/files/get_metadata"), {{503, {}, "unavailable"}});
    EXPECT_EQ(failureOf([&] { run(s.adapter.remoteFileExists(kVault, QStringLiteral("mk.json"))); }),
              QStringLiteral("Dropbox API error: 503 unavailable"));

    test::TempDir local;
    const QString target = local.file(QStringLiteral("n.json.enc"));
    test::writeFile(target, "local");
    try {
        run(s.adapter.downloadFile(kVault, QStringLiteral("notes/n.json.enc"), target));
        ADD_FAILURE() << "no failure";
    } catch (const DropboxNotFound& e) {
        EXPECT_EQ(e.message(), QStringLiteral("DropboxNotFound: File not found: /vault-1/notes/n.json.enc"));
    }
    EXPECT_EQ(test::readFile(target), "local");
    s.server.putFile(QStringLiteral("/vault-1/notes/n.json.enc"), "x");
    run(s.adapter.deleteRemoteFile(kVault, QStringLiteral("notes/n.json.enc")));
    EXPECT_EQ(s.server.file(QStringLiteral("/vault-1/notes/n.json.enc")), std::nullopt);
}

// A path that would step out of the vault's folder (from a damaged or hostile remote index) is
// refused before anything is sent.
TEST(DropboxSyncAdapterTest, PathsStayInTheVaultFolder) {
    Store s;
    test::TempDir local;
    const QString file = local.file(QStringLiteral("f"));
    test::writeFile(file, "x");
    const struct {
        QString vault;
        QString path;
    } cases[] = {
        {kVault, QStringLiteral("../other-vault/index.json")},
        {kVault, QStringLiteral("notes/../../other-vault/mk.json")},
        {kVault, QStringLiteral("./mk.json")},
        {QStringLiteral(".."), QStringLiteral("mk.json")},
        {QStringLiteral("a/b"), QStringLiteral("mk.json")},
        {QString(), QStringLiteral("mk.json")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.vault + u' ' + c.path).toStdString());
        EXPECT_THROW(run(s.adapter.uploadFile(c.vault, c.path, file)), ArgumentError);
        EXPECT_THROW(run(s.adapter.deleteRemoteFile(c.vault, c.path)), ArgumentError);
        EXPECT_THROW(run(s.adapter.downloadFile(c.vault, c.path, local.file(QStringLiteral("t")))), ArgumentError);
    }
    EXPECT_TRUE(s.server.requests.isEmpty()) << s.server.routes().join(u' ').toStdString();
    // Dots inside a name are only a name.
    run(s.adapter.uploadFile(kVault, QStringLiteral("notes/a..b.json.enc"), file));
    EXPECT_EQ(s.server.file(QStringLiteral("/vault-1/notes/a..b.json.enc")), "x");
}

// The builders' store: none without an app key or a refresh token; one made from them fetches
// its first token on its first call.
TEST(DropboxSyncAdapterTest, TheBuildersStore) {
    DropboxStandIn server;
    EXPECT_EQ(makeDropboxStore(server.refreshToken(), QString(), server.endpoints()), nullptr);
    EXPECT_EQ(makeDropboxStore(QString(), server.appKey(), server.endpoints()), nullptr);
    EXPECT_EQ(makeDropboxStore(server.refreshToken()) != nullptr, !DropboxAuth::buildAppKey().isEmpty());
    EXPECT_TRUE(server.requests.isEmpty());

    const auto store = makeDropboxStore(server.refreshToken(), server.appKey(), server.endpoints());
    ASSERT_NE(store, nullptr);
    EXPECT_FALSE(run(store->remoteFileExists(kVault, QStringLiteral("mk.json"))));
    ASSERT_EQ(server.routes(), (QStringList{QStringLiteral("/oauth2/token"), QStringLiteral("/2/files/get_metadata")}));
    EXPECT_EQ(server.requests[1].bearer(), QStringLiteral("sl.standin-1"));
}

// The published rule, by OpenSSL: SHA-256 of each 4 MiB block, then of the digests.
QString blockHash(const QByteArray& bytes) {
    QByteArray digests;
    for (qsizetype at = 0; at < bytes.size(); at += 4 * 1024 * 1024) {
        unsigned char d[SHA256_DIGEST_LENGTH];
        const qsizetype n = std::min<qsizetype>(4 * 1024 * 1024, bytes.size() - at);
        SHA256(reinterpret_cast<const unsigned char*>(bytes.constData() + at), size_t(n), d);
        digests.append(reinterpret_cast<const char*>(d), SHA256_DIGEST_LENGTH);
    }
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(digests.constData()), size_t(digests.size()), d);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(d), SHA256_DIGEST_LENGTH).toHex());
}

// A 9 MiB file (three blocks, the last one short) goes up and comes back byte for byte under a
// name past ASCII, the service's content hash following the block rule.
TEST(DropboxSyncAdapterTest, NineMebibyteRoundTrip) {
    Store s;
    test::TempDir local;
    QByteArray big(9 * 1024 * 1024 + 5, '\0');
    for (qsizetype i = 0; i < big.size(); ++i) big[i] = char((i * 131 + i / 4099) & 0xff);
    const QString source = local.file(QStringLiteral("big.bin"));
    test::writeFile(source, big);
    const QString rel = QStringLiteral("resources/\u56fe big.bin");
    run(s.adapter.uploadFile(kVault, rel, source));
    EXPECT_EQ(s.server.file(QStringLiteral("/vault-1/") + rel), big);
    EXPECT_EQ(s.server.requests.last().headers.value("content-length"), QByteArray::number(big.size()));

    const auto meta = run(s.client->getMetadata(QStringLiteral("/vault-1/") + rel));
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->contentHash, blockHash(big));
    const QByteArray whole = QCryptographicHash::hash(big, QCryptographicHash::Sha256).toHex();
    EXPECT_NE(meta->contentHash.toLatin1(), whole);

    const QString target = local.file(QStringLiteral("back/big.bin"));
    run(s.adapter.downloadFile(kVault, rel, target));
    EXPECT_EQ(test::readFile(target), big);
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".sync.tmp")));
}

}  // namespace
}  // namespace skerrow
