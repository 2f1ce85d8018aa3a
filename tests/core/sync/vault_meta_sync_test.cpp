#include "core/sync/vault_meta_sync.h"

#include "config/s.h"
#include "fake_sync_client.h"
#include "qstring_printer.h"
#include "services/store/crypto_core.h"
#include "services/store/sync_crypto.h"
#include "test_support.h"
#include "utils/clock.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

using namespace skerrow;
using test::FakeSyncClient;
using test::run;
using test::TempDir;
using test::writeFile;

namespace {

json::Array items(const char* text) { return json::parse(QString::fromUtf8(text)).as_array(); }

auto storeCrypto() { return std::make_shared<const StoreSyncCrypto>(); }

SyncKeyPtr randomKey() { return StoreSyncCrypto::wrap(crypto::SecretKey(crypto::randBytes(crypto::kKeyBytes))); }

EncryptedIndexCodec codecWith(SyncKeyPtr key) {
    return EncryptedIndexCodec(storeCrypto(), [key]() -> QCoro::Task<SyncKeyPtr> { co_return key; });
}

// One device's side of the metadata sync: its index records, the store and what it was told.
struct MetaRig {
    TempDir vault;
    FakeSyncClient client;
    SyncKeyPtr key = randomKey();
    json::Array local;
    std::optional<json::Array> mergedBack;
    bool mergeFails = false;
    QStringList logged, errors;

    VaultMetaSync sync(bool encrypted = true) {
        VaultMetaSync::Inputs in{.client = &client, .codec = codecWith(key)};
        in.vaultId = QStringLiteral("v1");
        in.vaultDir = vault.path();
        in.isEncrypted = encrypted;
        in.exportIndexItems = [this] { return local; };
        in.mergeIndex = [this](json::Array merged) -> QCoro::Task<void> {
            if (mergeFails) throw IoError(QStringLiteral("disk full"));
            mergedBack = std::move(merged);
            co_return;
        };
        in.onLog = [this](QString line) { logged << line; };
        in.onError = [this](QString line) { errors << line; };
        return VaultMetaSync(std::move(in));
    }
    void sealRemote(const char* recordsJson) {
        json::Object doc;
        doc["version"] = 1;
        doc["items"] = items(recordsJson);
        client.vaultMeta = run(codecWith(key).encodeAsync(std::move(doc)));
    }
    // The remote object's records, opened with the vault's key.
    QString remoteItems() {
        const json::Object doc = run(codecWith(key).decodeAsync(client.vaultMeta.value_or(QString())));
        return json::write(doc.contains("items") ? doc.at("items") : json::Value());
    }
    int writes() const { return int(client.calls.count(QStringLiteral("writeVaultMeta"))); }
};

}  // namespace

TEST(VaultMetaMerge, MergesTheTwoSidesRecordByRecord) {
    const struct {
        const char* what;
        const char* local;
        const char* remote;
        const char* merged;
    } cases[] = {
        {"remote empty: the local list", R"([{"id":"a","updated":1},{"updated":2}])", "[]",
         R"([{"id":"a","updated":1},{"updated":2}])"},
        {"local empty: the remote list", "[]", R"([{"id":"b","updated":1}])", R"([{"id":"b","updated":1}])"},
        {"local order, then what only the remote has", R"([{"id":"b","updated":1},{"id":"a","updated":1}])",
         R"([{"id":"c","updated":1},{"id":"a","updated":1}])",
         R"([{"id":"b","updated":1},{"id":"a","updated":1},{"id":"c","updated":1}])"},
        {"the newer record wins in the local place", R"([{"id":"a","updated":1,"tags":["x"]},{"id":"b","updated":1}])",
         R"([{"id":"a","updated":2,"tags":["y"]}])", R"([{"id":"a","updated":2,"tags":["y"]},{"id":"b","updated":1}])"},
        {"a tie keeps the local record", R"([{"id":"a","updated":5,"tags":["mine"]}])",
         R"([{"id":"a","updated":5,"tags":["theirs"]}])", R"([{"id":"a","updated":5,"tags":["mine"]}])"},
        {"a later title wins over a newer record", R"([{"id":"a","updated":9,"title":"old","title_updated":3}])",
         R"([{"id":"a","updated":4,"title":"renamed","title_updated":7}])",
         R"([{"id":"a","updated":9,"title":"renamed","title_updated":7}])"},
        {"the winner keeps its later title", R"([{"id":"a","updated":1,"title":"mine","title_updated":8}])",
         R"([{"id":"a","updated":2,"title":"theirs","title_updated":6}])",
         R"([{"id":"a","updated":2,"title":"mine","title_updated":8}])"},
        {"titles without times stay as they are", R"([{"id":"a","updated":1,"title":"mine"}])",
         R"([{"id":"a","updated":1,"title":"theirs"}])", R"([{"id":"a","updated":1,"title":"mine"}])"},
        {"missing wraps are filled in, np not without has_np", R"([{"id":"a","updated":5,"wraps":{"mk":"m1"}}])",
         R"([{"id":"a","updated":1,"wraps":{"mk":"m2","np":"n","x":"x"}}])",
         R"([{"id":"a","updated":5,"wraps":{"mk":"m1","x":"x"}}])"},
        {"np filled in with has_np", R"([{"id":"a","updated":5,"has_np":true,"wraps":{"mk":"m1"}}])",
         R"([{"id":"a","updated":1,"wraps":{"np":"n"}}])",
         R"([{"id":"a","updated":5,"has_np":true,"wraps":{"mk":"m1","np":"n"}}])"},
        {"a record without wraps takes all of them", R"([{"id":"a","updated":1}])",
         R"([{"id":"a","updated":0,"wraps":{"mk":"m","np":"n"}}])",
         R"([{"id":"a","updated":1,"wraps":{"mk":"m","np":"n"}}])"},
        {"the newer record takes the older one's wraps", R"([{"id":"a","updated":1,"wraps":{"mk":"m","np":"n"}}])",
         R"([{"id":"a","updated":2,"has_np":false}])",
         R"([{"id":"a","updated":2,"has_np":false,"wraps":{"mk":"m","np":"n"}}])"},
        {"records without an id are left out, a repeated id keeps the later one in the first place",
         R"([{"id":"a","updated":1,"tags":["first"]},{"updated":3},{"id":"","updated":3},{"id":"b","updated":1},{"id":"a","updated":1,"tags":["second"]}])",
         R"([{"id":"c","updated":1}])",
         R"([{"id":"a","updated":1,"tags":["second"]},{"id":"b","updated":1},{"id":"c","updated":1}])"},
        {"times given as decimals are truncated", R"([{"id":"a","updated":2.9,"tags":["mine"]}])",
         R"([{"id":"a","updated":2,"tags":["theirs"]}])", R"([{"id":"a","updated":2.9,"tags":["mine"]}])"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(json::write(vaultmeta::mergeItems(items(c.local), items(c.remote))), QString::fromUtf8(c.merged))
            << c.what;
}

TEST(VaultMetaMerge, RecordsThatAreNoObjectsOrHoldTimesNoIntegerHoldsAreLeftOut) {
    // {local, remote, merged}: the server's record that cannot be read never replaces a local one
    // and never passes through, even to an empty side.
    const struct {
        const char* local;
        const char* remote;
        const char* merged;
    } cases[] = {
        {R"([{"id":"a","updated":1}])", R"([7])", R"([{"id":"a","updated":1}])"},
        {R"([])", R"([7,"x",{"id":"b","updated":2}])", R"([{"id":"b","updated":2}])"},
        {R"(["a",{"id":"a","updated":1}])", R"([{"id":"a","updated":1}])", R"([{"id":"a","updated":1}])"},
        {R"([{"id":"a","updated":5,"title":"mine"}])", R"([{"id":"a","updated":1e300,"title":"far future"}])",
         R"([{"id":"a","updated":5,"title":"mine"}])"},
        {R"([{"id":"a","updated":5,"title":"mine"}])", R"([{"id":"a","updated":1,"title":"x","title_updated":-1e300}])",
         R"([{"id":"a","updated":5,"title":"mine"}])"},
        {R"([])", R"([{"id":"a","updated":1e300}])", R"([])"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(json::write(vaultmeta::mergeItems(items(c.local), items(c.remote))), QString::fromUtf8(c.merged))
            << c.local << " + " << c.remote;
    EXPECT_THROW(vaultmeta::mergeItems(items(R"([{"id":3,"updated":1}])"), items(R"([{"id":"a","updated":1}])")), TypeError);
}

// A side without "title_updated" that wins the title leaves the record without one; nothing is
// read that is not there.
TEST(VaultMetaMerge, ATitleIsTakenFromTheSideThatChangedItLaterWithOnlyTheMembersItHas) {
    const json::Object local = json::parseObject(QStringLiteral(R"({"id":"a","title":"local"})"));
    const json::Object remote = json::parseObject(QStringLiteral(R"({"id":"a","title":"remote","title_updated":-1})"));
    json::Object target = remote;
    EXPECT_NO_THROW(vaultmeta::mergeTitleField(target, local, remote));
    EXPECT_EQ(json::write(target), QStringLiteral(R"({"id":"a","title":"local"})"));
    target = local;
    const json::Object later = json::parseObject(QStringLiteral(R"({"id":"a","title":"remote","title_updated":9})"));
    vaultmeta::mergeTitleField(target, local, later);
    EXPECT_EQ(json::write(target), QStringLiteral(R"({"id":"a","title":"remote","title_updated":9})"));
    // Through the whole merge: the local record without the member, against -1.
    EXPECT_EQ(json::write(vaultmeta::mergeItems(items(R"([{"id":"a","updated":1,"title":"local"}])"),
                                                items(R"([{"id":"a","updated":2,"title":"remote","title_updated":-1}])"))),
              QStringLiteral(R"([{"id":"a","updated":2,"title":"local"}])"));
}

TEST(VaultMetaMerge, TheSignatureNamesWhatASideChanged) {
    const json::Object record = json::parseObject(
        QStringLiteral(R"({"id":"a","updated":5,"wraps":{"np":1,"mk":2},"tags":["t1","t2"],"aliases":["x"]})"));
    EXPECT_EQ(vaultmeta::recordSignature(record), QStringLiteral("a:5:mk,np:t1,t2:x"));
    EXPECT_EQ(vaultmeta::recordSignature(json::Object()), QStringLiteral("null:null:::"));
}

TEST(VaultMetaSync, AStoreWithoutMetadataGetsEveryLocalRecord) {
    ScopedLocalization english(QStringLiteral("en"));
    MetaRig rig;
    rig.local = items(R"([{"id":"a","updated":1},{"id":"b","updated":2}])");
    auto sync = rig.sync();
    run(sync.run());
    EXPECT_EQ(rig.remoteItems(), QStringLiteral(R"([{"id":"a","updated":1},{"id":"b","updated":2}])"));
    EXPECT_FALSE(rig.client.vaultMeta->contains(QStringLiteral("\"id\"")));  // sealed
    EXPECT_FALSE(rig.mergedBack.has_value());
    EXPECT_EQ(rig.logged, QStringList{QStringLiteral("[VaultMeta] Remote vault_meta.enc updated (2 entries)")});
}

TEST(VaultMetaSync, EachSideGetsOnlyWhatItLacked) {
    ScopedLocalization english(QStringLiteral("en"));
    const struct {
        const char* what;
        const char* local;
        const char* remote;
        bool mergedBack;
        bool uploaded;
    } cases[] = {
        {"identical", R"([{"id":"a","updated":1}])", R"([{"id":"a","updated":1}])", false, false},
        {"remote has more", R"([{"id":"a","updated":1}])", R"([{"id":"a","updated":1},{"id":"b","updated":1}])", true,
         false},
        {"local has more", R"([{"id":"a","updated":1},{"id":"b","updated":1}])", R"([{"id":"a","updated":1}])", false,
         true},
        {"both changed", R"([{"id":"a","updated":3}])", R"([{"id":"b","updated":1}])", true, true},
        {"nothing on either side", "[]", "[]", false, false},
    };
    for (const auto& c : cases) {
        MetaRig rig;
        rig.local = items(c.local);
        rig.sealRemote(c.remote);
        auto sync = rig.sync();
        run(sync.run());
        EXPECT_EQ(rig.mergedBack.has_value(), c.mergedBack) << c.what;
        EXPECT_EQ(rig.writes(), c.uploaded ? 1 : 0) << c.what;
        if (c.mergedBack || c.uploaded) {
            const QString merged = json::write(vaultmeta::mergeItems(items(c.local), items(c.remote)));
            if (c.mergedBack) {
                EXPECT_EQ(json::write(*rig.mergedBack), merged) << c.what;
            }
            EXPECT_EQ(rig.remoteItems(), c.uploaded ? merged : json::write(items(c.remote))) << c.what;
        }
        EXPECT_TRUE(rig.errors.isEmpty()) << c.what;
    }
}

TEST(VaultMetaSync, FailuresAreReportedAndTheOtherStepsGoOn) {
    ScopedLocalization english(QStringLiteral("en"));
    {
        // An unreadable store: nothing is written there.
        MetaRig rig;
        rig.local = items(R"([{"id":"a","updated":1}])");
        rig.client.failNext(QStringLiteral("readVaultMeta"), FakeSyncClient::Failure::network);
        auto sync = rig.sync();
        run(sync.run());
        EXPECT_EQ(rig.writes(), 0);
        EXPECT_EQ(rig.logged,
                  QStringList{QStringLiteral(
                      "[VaultMeta] Failed to read remote vault_meta.enc: Network error: connection refused")});
    }
    {
        // The local index refuses the merge: reported, and the remote still gets the merge.
        MetaRig rig;
        rig.local = items(R"([{"id":"a","updated":3}])");
        rig.sealRemote(R"([{"id":"b","updated":1}])");
        rig.mergeFails = true;
        auto sync = rig.sync();
        run(sync.run());
        EXPECT_EQ(rig.errors,
                  QStringList{QStringLiteral("[VaultMeta] Failed to write local index.json.enc: disk full")});
        EXPECT_EQ(rig.remoteItems(), QStringLiteral(R"([{"id":"a","updated":3},{"id":"b","updated":1}])"));
    }
    {
        // A vault that is not encrypted has no records to sync.
        MetaRig rig;
        rig.local = items(R"([{"id":"a","updated":1}])");
        auto sync = rig.sync(false);
        run(sync.run());
        EXPECT_TRUE(rig.client.calls.isEmpty());
    }
}

// A remote object that does not open with this vault's key (or does not parse) is kept on the
// server under a name of its own before the merge replaces it.
TEST(VaultMetaSync, AnUnreadableRemoteObjectIsKeptBeforeItIsReplaced) {
    ScopedLocalization english(QStringLiteral("en"));
    ManualClock clock(1'800'000'000'000);
    Clock::setCurrent(&clock);
    json::Object otherDoc;
    otherDoc["items"] = items(R"([{"id":"z","updated":1}])");
    const QString foreign = run(codecWith(randomKey()).encodeAsync(otherDoc));
    const QString unreadable[] = {foreign, QStringLiteral("{\"items\": [tr")};
    for (const QString& stored : unreadable) {
        MetaRig rig;
        rig.local = items(R"([{"id":"a","updated":1}])");
        rig.client.vaultMeta = stored;
        auto sync = rig.sync();
        run(sync.run());
        const QString keptAs = QStringLiteral("vault_meta.enc.unreadable-1800000000000");
        EXPECT_EQ(rig.client.files.value(keptAs), stored.toUtf8());
        EXPECT_EQ(rig.remoteItems(), QStringLiteral(R"([{"id":"a","updated":1}])"));
        EXPECT_TRUE(rig.logged.contains(QStringLiteral("[VaultMeta] Remote vault_meta.enc could not be read; kept on "
                                                       "the server as %1 before a new one was written")
                                            .arg(keptAs)))
            << rig.logged.join(u'\n').toStdString();
        EXPECT_TRUE(QDir(rig.vault.file(QStringLiteral(".sync"))).entryList(QDir::Files).isEmpty());
    }
    {
        // When it cannot be kept, it is not replaced either.
        MetaRig rig;
        rig.local = items(R"([{"id":"a","updated":1}])");
        rig.client.vaultMeta = foreign;
        rig.client.failNext(QStringLiteral("uploadFile"), FakeSyncClient::Failure::network);
        auto sync = rig.sync();
        run(sync.run());
        EXPECT_EQ(rig.client.vaultMeta, foreign);
        EXPECT_EQ(rig.writes(), 0);
        EXPECT_EQ(rig.errors, QStringList{QStringLiteral(
                                  "[VaultMeta] Failed to upload vault_meta.enc: Network error: connection refused")});
    }
    Clock::setCurrent(nullptr);
}

