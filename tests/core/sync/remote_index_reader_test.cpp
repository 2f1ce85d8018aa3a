#include "core/sync/remote_index_reader.h"

#include "config/s.h"
#include "fake_sync_client.h"
#include "services/store/crypto_core.h"
#include "services/store/sync_crypto.h"
#include "test_support.h"
#include "utils/clock.h"

#include <gtest/gtest.h>

using namespace skerrow;
using test::FakeSyncClient;
using test::run;

namespace {

constexpr qint64 kNow = 1'750'000'000'000;

struct Rig {
    ScopedManualClock clock{kNow};
    FakeSyncClient client;
    SyncKeyPtr key = StoreSyncCrypto::wrap(crypto::SecretKey(crypto::randBytes(crypto::kKeyBytes)));
    EncryptedIndexCodec codec{std::make_shared<const StoreSyncCrypto>(),
                              [k = key]() -> QCoro::Task<SyncKeyPtr> { co_return k; }};
    QStringList log;
    RemoteIndexReader reader{client, codec, QStringLiteral("vault-1"), [this](const QString& l) { log << l; }};

    void sealIndex(const QString& plainJson) { client.indexText = StoreSyncCrypto().encryptText(*key, plainJson); }
    QStringList listings() const { return client.calls.filter(QStringLiteral("listRemoteFiles")); }
};

std::vector<QString> sortedKeys(const IdxMap& map) {
    auto keys = map.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

const Idx kScanned{kNow, 0, std::nullopt, false};

}  // namespace

TEST(RemoteIndexReader, EveryUnusableIndexFallsBackToTheDirectoryScan) {
    const struct {
        const char* what;
        std::optional<QString> plain;  // sealed under the vault key; none: no index.json
        bool sealed;
        QString logLine;
    } cases[] = {
        {"missing", std::nullopt, false, "[Sync] Remote index.json does not exist, falling back to directory scan"},
        {"no files", R"({"version":3})", true,
         "[Sync] Remote index.json format incompatible (no 'files' field), falling back to directory scan"},
        {"plain, no files", R"({"version":3})", false,
         "[Sync] Remote index.json format incompatible (no 'files' field), falling back to directory scan"},
        {"wrong type", R"({"files":{"notes/x.json.enc":{"ts":"yesterday"}}})", true,
         "[Sync] Remote index.json decode failed: index entry: \"ts\" is not a number, falling back to directory scan"},
        {"sealed list", "[1,2]", true,
         "[Sync] Remote index.json appears falsely empty; scan found 3 files, will rebuild the index automatically"},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.client.files = {{"notes/a.json.enc", "a"},
                            {"notes/sub/b.json.enc", "b"},
                            {"resources/r.png", "r"},
                            {"elsewhere/x", "x"},
                            {"notes/.hidden", "h"}};
        if (c.plain) rig.client.indexText = c.sealed ? StoreSyncCrypto().encryptText(*rig.key, *c.plain) : *c.plain;
        const RemoteIndexResult result = run(rig.reader.read());
        EXPECT_TRUE(result.fromScan) << c.what;
        EXPECT_FALSE(result.etag) << c.what;
        EXPECT_EQ(sortedKeys(result.files),
                  (std::vector<QString>{"notes/a.json.enc", "notes/sub/b.json.enc", "resources/r.png"}))
            << c.what;
        EXPECT_EQ(result.files.value(QStringLiteral("notes/a.json.enc")), kScanned) << c.what;
        EXPECT_TRUE(rig.log.contains(c.logLine)) << c.what << "\n" << rig.log.join('\n').toStdString();
        EXPECT_TRUE(rig.log.contains("[Sync] Directory scan found 3 files (index.json missing or incompatible)"))
            << c.what;
    }
}

TEST(RemoteIndexReader, ASoundIndexIsUsedWithItsTagAndNoListingBeyondTheProbe) {
    Rig rig;
    rig.sealIndex(R"({"files":{"notes/a.json.enc":{"ts":5,"size":6,"hash":"ab"},"notes/attachments/p.png":{"ts":7},
                    "mk.json":{"ts":1},"notes/gone.json.enc":{"ts":9,"size":0,"deleted":true}}})");
    rig.client.indexWrites = 4;
    const RemoteIndexResult result = run(rig.reader.read());
    EXPECT_FALSE(result.fromScan);
    EXPECT_EQ(result.etag, QStringLiteral("etag-4"));
    EXPECT_EQ(result.files.keys(),
              (std::vector<QString>{"notes/a.json.enc", "notes/attachments/p.png", "notes/gone.json.enc"}));
    EXPECT_EQ(result.files.value(QStringLiteral("notes/a.json.enc")), (Idx{5, 6, QStringLiteral("ab"), false}));
    EXPECT_TRUE(rig.listings().isEmpty());
    EXPECT_TRUE(rig.log.isEmpty()) << rig.log.join('\n').toStdString();
}

TEST(RemoteIndexReader, AnIndexTheVaultKeyDoesNotOpenStopsTheReadBeforeAnyScan) {
    Rig rig;
    rig.client.files = {{"notes/a.json.enc", "a"}};
    rig.client.indexText =
        StoreSyncCrypto().encryptText(*StoreSyncCrypto::wrap(crypto::SecretKey(crypto::randBytes(crypto::kKeyBytes))),
                                      QStringLiteral(R"({"files":{}})"));
    ScopedLocalization zh(QStringLiteral("zh"));
    try {
        run(rig.reader.read());
        ADD_FAILURE() << "read an index sealed under another key";
    } catch (const RemoteIndexUndecryptable& e) {
        EXPECT_EQ(e.message(), QStringLiteral("远端索引无法用本库密钥解密，已停止同步，未做任何更改"));
    }
    EXPECT_TRUE(rig.listings().isEmpty());
}

// An encrypted vault's reader takes only sealed indexes: a plain one could name any record its
// writer chose (tombstones for every note). A plain vault's reader goes on reading plain ones.
TEST(RemoteIndexReader, APlainIndexStopsTheReadOfAnEncryptedVaultOnly) {
    ScopedLocalization en(QStringLiteral("en"));
    const QString plain = QStringLiteral(R"({"files":{"notes/a.json.enc":{"ts":1,"size":0,"deleted":true},)"
                                         R"("notes/b.json.enc":{"ts":2,"size":1,"hash":"%1"}}})")
                              .arg(QString(64, u'0'));
    Rig rig;
    rig.client.files = {{"notes/b.json.enc", "b"}};
    rig.client.indexText = QStringLiteral("  ") + plain;  // blanks before it change nothing
    RemoteIndexReader sealedOnly{rig.client, rig.codec, QStringLiteral("vault-1"), [](const QString&) {}, true};
    try {
        run(sealedOnly.read());
        ADD_FAILURE() << "an encrypted vault read a plain index";
    } catch (const RemoteNotSealed& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Remote index.json is not sealed with this vault's key; sync stopped, nothing changed"));
    }
    EXPECT_TRUE(rig.listings().isEmpty());

    const RemoteIndexResult read = run(rig.reader.read());
    EXPECT_FALSE(read.fromScan);
    EXPECT_EQ(sortedKeys(read.files), (std::vector<QString>{QStringLiteral("notes/a.json.enc"), QStringLiteral("notes/b.json.enc")}));

    // Damage is not a plain index: a cut or blank text still falls back to the scan.
    for (const QString& damaged : {QStringLiteral(R"({"files":{"notes/a.j)"), QStringLiteral("   ")}) {
        rig.client.indexText = damaged;
        EXPECT_TRUE(run(sealedOnly.read()).fromScan) << damaged.toStdString();
    }
    // A sealed one opens as before.
    rig.sealIndex(plain);
    EXPECT_EQ(run(sealedOnly.read()).files.size(), 2);
}

TEST(RemoteIndexReader, StoreReadFailuresPassToTheCaller) {
    Rig rig;
    rig.client.failNext(QStringLiteral("readIndexJsonWithMeta"), FakeSyncClient::Failure::auth);
    EXPECT_THROW(run(rig.reader.read()), AuthRequired);
    rig.client.failNext(QStringLiteral("readIndexJsonWithMeta"), FakeSyncClient::Failure::network);
    EXPECT_THROW(run(rig.reader.read()), IoError);
}

TEST(RemoteIndexReader, FalselyEmptyIndexesAreProbed) {
    const struct {
        const char* what;
        QString plain;
        QMap<QString, QByteArray> remote;
        bool fromScan;
        int listings;
    } cases[] = {
        {"empty index, notes on the store", R"({"files":{}})", {{"notes/a.json.enc", "a"}}, true, 2},
        {"only attachments and tombstones, notes on the store",
         R"({"files":{"notes/attachments/p.png":{"ts":1},"resources/r":{"ts":1}}})",
         {{"notes/a.json.enc", "a"}, {"notes/attachments/p.png", "p"}},
         true,
         3},
        {"empty index, nothing but attachments on the store",
         R"({"files":{}})",
         {{"notes/attachments/p.png", "p"}},
         false,
         3},
        {"empty index, empty store", R"({"files":{}})", {}, false, 2},
        {"notes without attachments, attachments on the store",
         R"({"files":{"notes/a.json.enc":{"ts":1}}})",
         {{"notes/a.json.enc", "a"}, {"notes/attachments/p.png", "p"}},
         true,
         4},
        {"notes without attachments, only hidden names there",
         R"({"files":{"notes/a.json.enc":{"ts":1}}})",
         {{"notes/a.json.enc", "a"}, {"notes/attachments/.DS_Store", "p"}},
         false,
         1},
        {"a tombstone counts as a note key",
         R"({"files":{"notes/a.json.enc":{"ts":1,"deleted":true}}})",
         {{"notes/attachments/.x", "p"}},
         false,
         1},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.client.files = c.remote;
        rig.sealIndex(c.plain);
        const RemoteIndexResult result = run(rig.reader.read());
        EXPECT_EQ(result.fromScan, c.fromScan) << c.what;
        EXPECT_EQ(result.etag.has_value(), !c.fromScan) << c.what;
        EXPECT_EQ(rig.listings().size(), c.listings) << c.what << ": " << rig.listings().join(", ").toStdString();
        if (c.fromScan) {
            EXPECT_EQ(sortedKeys(result.files), std::vector<QString>(c.remote.keyBegin(), c.remote.keyEnd())) << c.what;
            EXPECT_TRUE(rig.log.contains(QStringLiteral("[Sync] Remote index.json appears falsely empty; scan found %1 "
                                                        "%2, will rebuild the index automatically")
                                             .arg(c.remote.size())
                                             .arg(c.remote.size() == 1 ? u"file" : u"files")))
                << c.what;
        }
    }
}

TEST(RemoteIndexReader, AFailedAttachmentsProbeIsLoggedAndTheIndexUsed) {
    Rig rig;
    rig.client.files = {{"notes/attachments/p.png", "p"}};
    rig.sealIndex(R"({"files":{"notes/a.json.enc":{"ts":1}}})");
    rig.client.failNext(QStringLiteral("listRemoteFiles"), FakeSyncClient::Failure::network);
    const RemoteIndexResult result = run(rig.reader.read());
    EXPECT_FALSE(result.fromScan);
    EXPECT_EQ(result.files.keys(), std::vector<QString>{"notes/a.json.enc"});
    EXPECT_EQ(rig.log, QStringList{"[Sync] Scan remote attachments_probe/ failed: Network error: connection refused"});
}

TEST(RemoteIndexReader, TheDirectoryScanGoesFourLevelsDeepAndOnlyWhereFoldersAreListed) {
    for (const bool listsFolders : {true, false}) {
        Rig rig;
        rig.client.listsFolders = listsFolders;
        rig.client.files = {{"notes/top.json.enc", ""}, {"notes/1/2/3/4/deep", ""}, {"notes/1/2/3/4/5/too-deep", ""},
                            {"resources/a/b.png", ""},  {"resources/ .png", ""},    {"notes/   ", ""}};
        const IdxMap files = run(rig.reader.scanRemoteForFiles());
        const std::vector<QString> expected = listsFolders
                                                  ? std::vector<QString>{"notes/1/2/3/4/deep", "notes/top.json.enc",
                                                                         "resources/ .png", "resources/a/b.png"}
                                                  : std::vector<QString>{"notes/top.json.enc", "resources/ .png"};
        EXPECT_EQ(sortedKeys(files), expected) << listsFolders;
    }
}

TEST(RemoteIndexReader, AFailedListingKeepsWhatWasFoundAndTheOtherFolder) {
    Rig rig;
    rig.client.files = {{"notes/a.json.enc", ""}, {"resources/r.png", ""}};
    rig.client.failNext(QStringLiteral("listRemoteFiles"), FakeSyncClient::Failure::network);
    const IdxMap files = run(rig.reader.scanRemoteForFiles());
    EXPECT_EQ(files.keys(), std::vector<QString>{"resources/r.png"});
    EXPECT_TRUE(rig.log.contains("[Sync] Scan remote notes/ failed: Network error: connection refused"));
}

TEST(RemoteIndexReader, KeysAndNamesThatWouldLeaveTheVaultAreDroppedWithOneLineEach) {
    Rig rig;
    rig.sealIndex(R"({"files":{"notes/a.json.enc":{"ts":1},"notes/attachments/p":{"ts":1},
                    "../evil.sh":{"ts":1},"notes/../../x":{"ts":1},"/etc/cron.d/x":{"ts":1},"notes\\..\\y":{"ts":1}}})");
    const RemoteIndexResult result = run(rig.reader.read());
    EXPECT_EQ(result.files.keys(), (std::vector<QString>{"notes/a.json.enc", "notes/attachments/p"}));
    EXPECT_EQ(rig.log, (QStringList{
                           R"([Sync] Remote path dropped, it would leave the vault: "../evil.sh")",
                           R"([Sync] Remote path dropped, it would leave the vault: "notes/../../x")",
                           R"([Sync] Remote path dropped, it would leave the vault: "/etc/cron.d/x")",
                           R"([Sync] Remote path dropped, it would leave the vault: "notes\..\y")",
                       }));

    Rig listing;
    listing.client.scriptedListings[QStringLiteral("notes")] = {
        QStringLiteral("a.json.enc"),
        QStringLiteral("x/../../../evil/"),
        QStringLiteral("a\\..\\evil"),
        QStringLiteral("sub//"),
        QStringLiteral("b") + QChar(u'\0') + QStringLiteral("c"),
        QStringLiteral("../up")};
    const IdxMap scanned = run(listing.reader.scanRemoteForFiles());
    EXPECT_EQ(scanned.keys(), std::vector<QString>{"notes/a.json.enc"});
    EXPECT_EQ(listing.log.filter(QStringLiteral("would leave the vault")).size(), 4)
        << listing.log.join('\n').toStdString();
    EXPECT_FALSE(listing.client.calls.join('\n').contains(QStringLiteral("evil")));
}

// Names that stay inside the folder here but that no vault holds (a home folder, a drive, an
// escaped "..", a direction mark) are dropped too, and listed for the round to take as unchanged.
TEST(RemoteIndexReader, NamesNoVaultHoldsAreDroppedWithALineAndListedAsRefused) {
    S::load(QLocale(QLocale::English));
    Rig rig;
    rig.sealIndex(R"({"files":{"notes/a.json.enc":{"ts":1},"~/x":{"ts":1},"C:/y":{"ts":1},
                    "notes/%2e%2e/z":{"ts":1},"notes/\u202Etxt.exe":{"ts":1}}})");
    const RemoteIndexResult result = run(rig.reader.read());
    EXPECT_EQ(result.files.keys(), (std::vector<QString>{"notes/a.json.enc"}));
    EXPECT_EQ(result.refused, (QStringList{"~/x", "C:/y", "notes/%2e%2e/z", QStringLiteral("notes/\u202Etxt.exe")}));
    EXPECT_EQ(rig.log.filter(QStringLiteral("no vault holds such a name")).size(), 4) << rig.log.join('\n').toStdString();

    Rig listing;
    listing.client.scriptedListings[QStringLiteral("notes")] = {QStringLiteral("a.json.enc"), QStringLiteral("~/"),
                                                                QStringLiteral("CON"), QStringLiteral("%2e%2e/")};
    const IdxMap scanned = run(listing.reader.scanRemoteForFiles());
    EXPECT_EQ(scanned.keys(), std::vector<QString>{"notes/a.json.enc"});
    EXPECT_EQ(listing.log.filter(QStringLiteral("no vault holds such a name")).size(), 3) << listing.log.join('\n').toStdString();
}

TEST(RemoteIndexWriter, TheWrittenIndexIsSealedReadsBackAndHonoursTheTag) {
    Rig rig;
    IdxMap files;
    files.insert(QStringLiteral("notes/a.json.enc"), Idx{5, 6, QString(64, u'e'), false});
    files.insert(QStringLiteral("notes/attachments/p.png"), Idx{7, 8, QString(64, u'f'), false});
    files.insert(QStringLiteral("notes/gone.json.enc"), Idx::tombstone(9));
    run(writeRemoteIndex(rig.client, rig.codec, QStringLiteral("vault-1"), files, std::nullopt));
    ASSERT_TRUE(rig.client.indexText);
    EXPECT_TRUE(EncryptedIndexCodec::looksLikeSecretBoxJson(*rig.client.indexText));
    EXPECT_EQ(rig.client.lastVaultId, QStringLiteral("vault-1"));

    const RemoteIndexResult back = run(rig.reader.read());
    EXPECT_FALSE(back.fromScan);
    EXPECT_EQ(back.files.keys(), files.keys());
    EXPECT_EQ(back.files.value(QStringLiteral("notes/gone.json.enc")), Idx::tombstone(9));

    // Written under the tag it was read with; a write in between makes the next one fail 412.
    run(writeRemoteIndex(rig.client, rig.codec, QStringLiteral("vault-1"), files, back.etag));
    try {
        run(writeRemoteIndex(rig.client, rig.codec, QStringLiteral("vault-1"), files, back.etag));
        ADD_FAILURE() << "overwrote an index changed since it was read";
    } catch (const IoError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("412"))) << e.message().toStdString();
    }
    EXPECT_EQ(rig.client.indexWrites, 2);
}
