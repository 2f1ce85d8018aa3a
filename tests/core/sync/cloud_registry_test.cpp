#include "core/sync/cloud_registry.h"

#include "config/s.h"
#include "core/sync/webdav_client.h"
#include "dav_script_server.h"
#include "l10n/app_localizations.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "utils/json.h"
#include "utils/log.h"
#include "webdav_servers.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace skerrow {
namespace {

using test::DavKind;
using test::run;

const QString kVaults = QStringLiteral(".skerrow/registry.json");
const QString kDevices = QStringLiteral(".skerrow/devices.json");

// A fresh collection on the real Apache, a client on it and the registry over that client.
struct Rig {
    test::DavCollection c = test::davCollection(DavKind::apache);
    std::unique_ptr<WebDavClient> client = test::davClient(DavKind::apache, c);
    CloudRegistry registry{*client};

    QString disk(const QString& path) const { return c.folder + u'/' + path; }
    bool onDisk(const QString& path) const { return QFileInfo::exists(disk(path)); }
    QByteArray bytes(const QString& path) const { return test::readFile(disk(path)); }
    QJsonObject json(const QString& path) const { return QJsonDocument::fromJson(bytes(path)).object(); }
    // Puts a file on the server as another program would.
    void put(const QString& path, const QByteArray& text) {
        if (const qsizetype slash = path.lastIndexOf(u'/'); slash > 0) run(client->ensureAllDirs(path.left(slash)));
        run(client->writeText(path, QString::fromUtf8(text)));
    }
};

VaultMetadata vault(const QString& id, const QString& name) {
    VaultMetadata v;
    v.vaultId = id;
    v.displayName = name;
    v.createdAt = QDateTime::fromString(QStringLiteral("2026-03-01T08:00:00Z"), Qt::ISODate);
    return v;
}

QStringList idsOf(const QList<VaultMetadata>& vaults) {
    QStringList out;
    for (const VaultMetadata& v : vaults) out << v.vaultId;
    return out;
}

QStringList idsOf(const QList<DeviceInfo>& devices) {
    QStringList out;
    for (const DeviceInfo& d : devices) out << d.deviceId;
    return out;
}

// The keys of one record in the order the file holds them.
QStringList keysOf(const QByteArray& recordFile, const char* list, int index) {
    const json::Object file = json::parseObject(QString::fromUtf8(recordFile));
    QStringList out;
    for (const auto& member : json::asArray(file.at(list), list).at(index).as_object())
        out << json::toQString(member.key());
    return out;
}

QDateTime utc(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }

// A server that holds no registry: every listing is empty, nothing is written by reading, and
// a sync-info update of an unlisted vault writes nothing either.
TEST(CloudRegistryTest, AnEmptyServerListsNothingAndWritesNothing) {
    Rig rig;
    EXPECT_TRUE(run(rig.registry.listVaults()).isEmpty());
    EXPECT_TRUE(run(rig.registry.listDevices()).isEmpty());
    EXPECT_EQ(run(rig.registry.getVault(QStringLiteral("v1"))), std::nullopt);
    EXPECT_TRUE(run(rig.registry.discoverAllVaults()).isEmpty());
    run(rig.registry.updateVaultSyncInfo(QStringLiteral("v1"), QStringLiteral("dev"), QStringLiteral("Linux (h)"),
                                         QStringLiteral("Name"), utc("2026-05-01T00:00:00Z")));
    EXPECT_FALSE(rig.onDisk(QStringLiteral(".skerrow")));
}

// The first registration makes ".skerrow" and a file of version 1 holding the one vault, keys in
// their order, optional keys left out; registering the same id again replaces it in place.
TEST(CloudRegistryTest, FirstRegistrationCreatesTheFolderAndTheFile) {
    Rig rig;
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    run(rig.registry.registerVault(vault(QStringLiteral("v1"), QStringLiteral("Work"))));

    ASSERT_TRUE(QFileInfo(rig.disk(QStringLiteral(".skerrow"))).isDir());
    const QJsonObject file = rig.json(kVaults);
    EXPECT_EQ(file.value(QStringLiteral("version")), 1);
    EXPECT_TRUE(file.value(QStringLiteral("updatedAt")).toString().endsWith(u'Z'));
    EXPECT_GE(QDateTime::fromString(file.value(QStringLiteral("updatedAt")).toString(), Qt::ISODateWithMs)
                  .toMSecsSinceEpoch(),
              before / 1000 * 1000);
    const QJsonArray vaults = file.value(QStringLiteral("vaults")).toArray();
    ASSERT_EQ(vaults.size(), 1);
    EXPECT_EQ(vaults[0].toObject().value(QStringLiteral("createdAt")), QStringLiteral("2026-03-01T08:00:00.000Z"));
    EXPECT_EQ(keysOf(rig.bytes(kVaults), "vaults", 0),
              (QStringList{QStringLiteral("vaultId"), QStringLiteral("displayName"), QStringLiteral("createdAt"),
                           QStringLiteral("isEncrypted")}));

    VaultMetadata full = vault(QStringLiteral("v2"), QStringLiteral("Home"));
    full.lastSyncAt = utc("2026-04-01T00:00:00Z");
    full.lastSyncDeviceId = QStringLiteral("d1");
    full.lastSyncDeviceName = QStringLiteral("Linux (h)");
    full.description = QStringLiteral("notes");
    full.isEncrypted = false;
    full.displayNameUpdatedAt = utc("2026-04-02T00:00:00Z");
    run(rig.registry.registerVault(full));
    EXPECT_EQ(keysOf(rig.bytes(kVaults), "vaults", 1),
              (QStringList{QStringLiteral("vaultId"), QStringLiteral("displayName"), QStringLiteral("createdAt"),
                           QStringLiteral("lastSyncAt"), QStringLiteral("lastSyncDeviceId"),
                           QStringLiteral("lastSyncDeviceName"), QStringLiteral("description"),
                           QStringLiteral("isEncrypted"), QStringLiteral("displayNameUpdatedAt")}));

    run(rig.registry.registerVault(vault(QStringLiteral("v1"), QStringLiteral("Work renamed"))));
    const QList<VaultMetadata> listed = run(rig.registry.listVaults());
    EXPECT_EQ(idsOf(listed), (QStringList{QStringLiteral("v1"), QStringLiteral("v2")}));
    EXPECT_EQ(listed[0].displayName, QStringLiteral("Work renamed"));
    const std::optional<VaultMetadata> home = run(rig.registry.getVault(QStringLiteral("v2")));
    ASSERT_TRUE(home);
    EXPECT_EQ(home->toJson(), full.toJson());
}

// Records as other devices left them: defaults for what is missing, and a value of the wrong
// kind anywhere makes the whole file list empty.
TEST(CloudRegistryTest, RecordsReadWithTheirDefaults) {
    struct Case {
        const char* what;
        QByteArray file;
        std::function<void(const QList<VaultMetadata>&)> check;
    };
    const QList<Case> cases{
        {"no display name shows the id; no isEncrypted counts as encrypted",
         R"({"version":1,"vaults":[{"vaultId":"abc","createdAt":"2026-01-02T03:04:05Z"}]})",
         [](const QList<VaultMetadata>& v) {
             ASSERT_EQ(v.size(), 1);
             EXPECT_EQ(v[0].displayName, QStringLiteral("abc"));
             EXPECT_TRUE(v[0].isEncrypted);
             EXPECT_EQ(v[0].createdAt, utc("2026-01-02T03:04:05Z"));
             EXPECT_EQ(v[0].lastSyncAt, std::nullopt);
         }},
        {"lenient times: microseconds, an offset, a space for T",
         R"({"vaults":[{"vaultId":"a","createdAt":"2026-01-02 03:04:05","lastSyncAt":"2026-01-02T03:04:05.123456+02:00","displayNameUpdatedAt":"2026-01-02T03:04:05.5Z"}]})",
         [](const QList<VaultMetadata>& v) {
             ASSERT_EQ(v.size(), 1);
             EXPECT_EQ(v[0].lastSyncAt, utc("2026-01-02T01:04:05.123Z"));
             EXPECT_EQ(v[0].displayNameUpdatedAt, utc("2026-01-02T03:04:05.500Z"));
             EXPECT_TRUE(v[0].createdAt.isValid());
         }},
        {"an unreadable createdAt is now; a display-name time of another kind is none",
         R"({"vaults":[{"vaultId":"a","createdAt":"soon","displayNameUpdatedAt":17,"isEncrypted":false}]})",
         [](const QList<VaultMetadata>& v) {
             ASSERT_EQ(v.size(), 1);
             EXPECT_LE(qAbs(v[0].createdAt.secsTo(QDateTime::currentDateTime())), 600);
             EXPECT_EQ(v[0].displayNameUpdatedAt, std::nullopt);
             EXPECT_FALSE(v[0].isEncrypted);
         }},
        {"a number where a text belongs", R"({"vaults":[{"vaultId":"a"},{"vaultId":"b","displayName":7}]})",
         [](const QList<VaultMetadata>& v) { EXPECT_TRUE(v.isEmpty()); }},
        {"isEncrypted as a text", R"({"vaults":[{"vaultId":"a","isEncrypted":"yes"}]})",
         [](const QList<VaultMetadata>& v) { EXPECT_TRUE(v.isEmpty()); }},
        {"no vaults key", R"({"version":1})", [](const QList<VaultMetadata>& v) { EXPECT_TRUE(v.isEmpty()); }},
        {"not JSON", "{\"vaults\": [", [](const QList<VaultMetadata>& v) { EXPECT_TRUE(v.isEmpty()); }},
    };
    Rig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.put(kVaults, c.file);
        c.check(run(rig.registry.listVaults()));
    }

    rig.put(kDevices, R"({"devices":[{"deviceId":"d1"}]})");
    const QList<DeviceInfo> devices = run(rig.registry.listDevices());
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].deviceName, QStringLiteral("Unknown"));
    EXPECT_EQ(devices[0].platform, QStringLiteral("unknown"));
    EXPECT_EQ(devices[0].appVersion, std::nullopt);
    EXPECT_EQ(devices[0].toString(), QStringLiteral("DeviceInfo(id: d1, name: Unknown, platform: unknown)"));
    rig.put(kDevices, R"({"devices":[{"deviceId":"d1","lastSeenAt":1}]})");
    EXPECT_TRUE(run(rig.registry.listDevices()).isEmpty());
}

// Names are cleaned before they are stored, and the newer rename wins while the last-sync
// fields always follow the latest sync.
TEST(CloudRegistryTest, DisplayNames) {
    struct Clean {
        QString given;
        QString stored;
    };
    const QList<Clean> cleans{
        {QStringLiteral(" \\/:*?\"<>| \t "), QStringLiteral("Untitled")},
        {QString(150, u'x'), QString(100, u'x')},
        {QStringLiteral("Re\tsearch\u007f"), QStringLiteral("Research")},
        {QStringLiteral("  a/b: c  "), QStringLiteral("ab c")},
        {QString(99, u'y') + QStringLiteral("  z"), QString(99, u'y')},
    };
    Rig rig;
    for (const Clean& c : cleans) {
        SCOPED_TRACE(c.given.toStdString());
        run(rig.registry.registerVault(vault(QStringLiteral("v1"), c.given)));
        EXPECT_EQ(run(rig.registry.getVault(QStringLiteral("v1")))->displayName, c.stored);
    }

    struct Rename {
        const char* what;
        std::optional<QDateTime> stored;
        std::optional<QDateTime> given;
        bool takesName;
    };
    const QList<Rename> renames{
        {"no stored time takes the given name", std::nullopt, utc("2026-05-01T00:00:00Z"), true},
        {"an older stored time takes it", utc("2026-04-01T00:00:00Z"), utc("2026-05-01T00:00:00Z"), true},
        {"a newer stored time keeps the stored name", utc("2026-06-01T00:00:00Z"), utc("2026-05-01T00:00:00Z"), false},
        {"the same time keeps it", utc("2026-05-01T00:00:00Z"), utc("2026-05-01T00:00:00Z"), false},
        {"no given time keeps it", std::nullopt, std::nullopt, false},
    };
    for (const Rename& r : renames) {
        SCOPED_TRACE(r.what);
        VaultMetadata stored = vault(QStringLiteral("v2"), QStringLiteral("Old"));
        stored.displayNameUpdatedAt = r.stored;
        run(rig.registry.registerVault(stored));
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        run(rig.registry.updateVaultSyncInfo(QStringLiteral("v2"), QStringLiteral("dev-9"),
                                             QStringLiteral("Linux (box)"), QStringLiteral("New: name"), r.given));
        const VaultMetadata after = *run(rig.registry.getVault(QStringLiteral("v2")));
        EXPECT_EQ(after.displayName, r.takesName ? QStringLiteral("New name") : QStringLiteral("Old"));
        EXPECT_EQ(after.displayNameUpdatedAt, r.takesName ? r.given : r.stored);
        EXPECT_EQ(after.lastSyncDeviceId, QStringLiteral("dev-9"));
        EXPECT_EQ(after.lastSyncDeviceName, QStringLiteral("Linux (box)"));
        ASSERT_TRUE(after.lastSyncAt);
        EXPECT_GE(*after.lastSyncAt, before);
        EXPECT_EQ(after.createdAt, stored.createdAt);
    }
    EXPECT_EQ(idsOf(run(rig.registry.listVaults())), (QStringList{QStringLiteral("v1"), QStringLiteral("v2")}));
}

TEST(CloudRegistryTest, DeviceNames) {
    EXPECT_EQ(DeviceInfo::deviceNameFor(QStringLiteral("linux"), QStringLiteral("box")), QStringLiteral("Linux (box)"));
    EXPECT_EQ(DeviceInfo::deviceNameFor(QStringLiteral("macos"), QStringLiteral("mini")), QStringLiteral("Mac (mini)"));
    EXPECT_EQ(DeviceInfo::deviceNameFor(QStringLiteral("windows"), QStringLiteral("pc")),
              QStringLiteral("Windows (pc)"));
    EXPECT_EQ(DeviceInfo::deviceNameFor(QStringLiteral("freebsd"), QStringLiteral("srv")),
              QStringLiteral("Device (srv)"));
    EXPECT_EQ(DeviceInfo::deviceNameFor(QStringLiteral("linux"), QString()), QStringLiteral("Unknown Device"));
}

// A new device is added once under exactly its id; a known one only has its lastSeenAt moved.
TEST(CloudRegistryTest, RegisterDeviceAddsOnce) {
    Rig rig;
    rig.put(
        kDevices,
        R"x({"version":1,"devices":[{"deviceId":"old","deviceName":"Pixel (p)","platform":"android",)x"
        R"("registeredAt":"2020-01-01T00:00:00.000Z","lastSeenAt":"2020-02-01T00:00:00.000Z","appVersion":"1.2"}]})");
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);

    const DeviceInfo known = run(rig.registry.registerDevice(QStringLiteral("old")));
    EXPECT_EQ(known.deviceName, QStringLiteral("Pixel (p)"));
    EXPECT_EQ(known.platform, QStringLiteral("android"));
    EXPECT_EQ(known.registeredAt, utc("2020-01-01T00:00:00Z"));
    EXPECT_EQ(known.appVersion, QStringLiteral("1.2"));
    EXPECT_GE(known.lastSeenAt, before);

    const DeviceInfo added = run(rig.registry.registerDevice(QStringLiteral("Dev 1")));
    EXPECT_EQ(added.deviceId, QStringLiteral("Dev 1"));
    EXPECT_EQ(added.deviceName, DeviceInfo::generateDeviceName());
    EXPECT_EQ(added.platform, QStringLiteral("linux"));
    EXPECT_EQ(added.registeredAt, added.lastSeenAt);
    EXPECT_EQ(added.appVersion, std::nullopt);
    EXPECT_EQ(keysOf(rig.bytes(kDevices), "devices", 1),
              (QStringList{QStringLiteral("deviceId"), QStringLiteral("deviceName"), QStringLiteral("platform"),
                           QStringLiteral("registeredAt"), QStringLiteral("lastSeenAt")}));

    const DeviceInfo again = run(rig.registry.registerDevice(QStringLiteral("Dev 1")));
    EXPECT_EQ(again.registeredAt, added.registeredAt);
    EXPECT_GE(again.lastSeenAt, added.lastSeenAt);
    const QList<DeviceInfo> listed = run(rig.registry.listDevices());
    EXPECT_EQ(idsOf(listed), (QStringList{QStringLiteral("old"), QStringLiteral("Dev 1")}));
    EXPECT_EQ(listed[0].toJson(), known.toJson());
    EXPECT_EQ(listed[1].toJson(), again.toJson());
    EXPECT_EQ(rig.json(kDevices).value(QStringLiteral("version")), 1);
}

// An empty registry and the folders alpha (index.json and mk.json), beta (index.json), gamma
// (neither) and .trash: alpha and beta are found, the first encrypted, and registered; once
// the registry lists vaults, discovery gives those and scans no more.
TEST(CloudRegistryTest, DiscoveryFindsVaultFoldersOnce) {
    Rig rig;
    rig.put(QStringLiteral("alpha/index.json"), "{}");
    rig.put(QStringLiteral("alpha/mk.json"), "{}");
    rig.put(QStringLiteral(" beta/index.json"), "{}");
    rig.put(QStringLiteral("gamma/notes.txt"), "x");
    rig.put(QStringLiteral(".trash/index.json"), "{}");
    rig.put(QStringLiteral("loose.json"), "{}");

    QList<VaultMetadata> found = run(rig.registry.discoverAllVaults());
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.vaultId < b.vaultId; });
    ASSERT_EQ(idsOf(found), (QStringList{QStringLiteral(" beta"), QStringLiteral("alpha")}));
    EXPECT_EQ(found[0].displayName, QStringLiteral(" beta"));
    EXPECT_FALSE(found[0].isEncrypted);
    EXPECT_TRUE(found[1].isEncrypted);
    EXPECT_EQ(found[1].lastSyncAt, std::nullopt);
    QStringList registered = idsOf(run(rig.registry.listVaults()));
    registered.sort();
    EXPECT_EQ(registered, (QStringList{QStringLiteral(" beta"), QStringLiteral("alpha")}));

    rig.put(QStringLiteral("delta/index.json"), "{}");
    EXPECT_EQ(run(rig.registry.discoverAllVaults()).size(), 2);
}

// A registry or device file that is there but cannot be read is never written over: the change
// fails with the user's text, a line is logged, the file keeps every byte. An empty file holds
// no records and is written as usual.
TEST(CloudRegistryTest, AFileThatCannotBeReadIsNotOverwritten) {
    struct Damage {
        const char* what;
        QByteArray text;
        bool unreadableOnDisk = false;
        bool refused = true;
    };
    const QList<Damage> damages{
        {"not JSON", "{\"vaults\": [{\"vaultId\": \"kept\"", false, true},
        {"a number where a text belongs",
         R"({"version":1,"vaults":[{"vaultId":"kept"},{"vaultId":5}],"devices":[{"deviceId":5}]})"},
        {"a list that is not an array", R"({"vaults":{"vaultId":"kept"},"devices":"kept"})"},
        {"a top level that is not an object", R"(["kept"])"},
        {"the server refuses the read (403)", R"({"vaults":[],"devices":[]})", true},
        {"an empty file is no damage", "", false, false},
    };
    struct Op {
        const char* what;
        QString file;
        std::function<void(CloudRegistry&)> call;
    };
    const QList<Op> ops{
        {"registerVault", kVaults,
         [](CloudRegistry& r) { run(r.registerVault(vault(QStringLiteral("new"), QStringLiteral("N")))); }},
        {"updateVaultSyncInfo", kVaults,
         [](CloudRegistry& r) {
             run(r.updateVaultSyncInfo(QStringLiteral("kept"), QStringLiteral("d"), QStringLiteral("n"),
                                       QStringLiteral("x"), std::nullopt));
         }},
        {"registerDevice", kDevices, [](CloudRegistry& r) { run(r.registerDevice(QStringLiteral("new"))); }},
        {"discovery's registration", kVaults,
         [](CloudRegistry& r) { EXPECT_EQ(idsOf(run(r.discoverAllVaults())), QStringList{QStringLiteral("v9")}); }},
    };
    for (const Damage& d : damages) {
        for (const Op& op : ops) {
            SCOPED_TRACE(std::string(d.what) + " / " + op.what);
            Rig rig;
            rig.put(QStringLiteral("v9/index.json"), "{}");
            rig.put(op.file, d.text);
            if (d.unreadableOnDisk) {
                ASSERT_TRUE(QFile(rig.disk(op.file)).setPermissions(QFileDevice::Permissions()));
            }
            log::Capture logged;
            QString failure;
            try {
                op.call(rig.registry);
            } catch (const RegistryUnreadable& e) {
                failure = e.message();
                EXPECT_EQ(e.path(), op.file);
            }
            if (d.unreadableOnDisk)
                QFile(rig.disk(op.file)).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            if (!d.refused) {
                EXPECT_EQ(failure, QString());
                if (QByteArray(op.what) != "updateVaultSyncInfo") {
                    EXPECT_NE(rig.bytes(op.file), d.text);
                }
                continue;
            }
            EXPECT_EQ(rig.bytes(op.file), d.text);
            EXPECT_TRUE(logged.contains(op.file + QStringLiteral(" cannot be read")));
            if (QByteArray(op.what) != "discovery's registration") {
                EXPECT_EQ(failure, QStringLiteral("Cloud registry file cannot be read; not overwritten"));
            }
        }
    }
}

// A file met part-way through another device's write (cut short: each read shows more) is read
// again until it is whole, and the change is made on the whole file; one that keeps changing past
// the re-reads is refused like damage, with nothing written.
TEST(CloudRegistryTest, AFileMetPartWayThroughAWriteIsReadAgainUntilWhole) {
    const QString path = QStringLiteral("/dav/.skerrow/devices.json");
    const QByteArray whole = R"({"devices":[{"deviceId":"earlier"}]})";
    const QByteArray tag = "ETag: \"t1\"\r\n";
    {
        test::DavScriptServer server;
        server.on("GET", path,
                  {{200, tag, whole.left(12)},
                   {200, tag, whole.left(30)},
                   {200, tag, whole},
                   {200, "ETag: \"t2\"\r\n", R"({"devices":[{"deviceId":"earlier"},{"deviceId":"new"}]})"}});
        server.on("PROPFIND", QStringLiteral("/dav/.skerrow/"), {{207, {}, {}}});
        server.on("PUT", path, {{204, {}, {}}});
        WebDavClient client(server.url(), QStringLiteral("u"), QStringLiteral("p"));
        CloudRegistry registry(client);
        EXPECT_EQ(run(registry.registerDevice(QStringLiteral("new"))).deviceId, QStringLiteral("new"));
        QStringList seen;
        QList<test::DavScriptServer::Request> puts;
        for (const auto& r : server.requests) {
            if (r.path != path) continue;
            seen << QString::fromLatin1(r.method);
            if (r.method == "PUT") puts << r;
        }
        EXPECT_EQ(seen, (QStringList{"GET", "GET", "GET", "PUT", "GET"}));
        ASSERT_EQ(puts.size(), 1);
        EXPECT_EQ(puts[0].headers.value("if-match"), QByteArray("\"t1\""));
        EXPECT_TRUE(puts[0].body.contains("\"earlier\"") && puts[0].body.contains("\"new\""))
            << puts[0].body.constData();
    }
    {
        test::DavScriptServer server;
        QList<test::DavScriptServer::Answer> growing;
        for (int i = 0; i <= CloudRegistry::kRereads; ++i) growing.push_back({200, tag, whole.left(8 + i)});
        server.on("GET", path, growing);
        WebDavClient client(server.url(), QStringLiteral("u"), QStringLiteral("p"));
        CloudRegistry registry(client);
        EXPECT_THROW(run(registry.registerDevice(QStringLiteral("new"))), RegistryUnreadable);
        int gets = 0;
        for (const auto& r : server.requests) {
            EXPECT_NE(r.method, QByteArray("PUT"));
            gets += r.method == "GET" ? 1 : 0;
        }
        EXPECT_EQ(gets, CloudRegistry::kRereads + 1);
    }
}

TEST(CloudRegistryTest, TheRefusalSpeaksChinese) {
    Rig rig;
    rig.put(kDevices, "{oops");
    S::setCurrent(std::make_unique<AppLocalizationsZh>());
    QString failure;
    try {
        run(rig.registry.registerDevice(QStringLiteral("d")));
    } catch (const RegistryUnreadable& e) {
        failure = e.message();
    }
    S::setCurrent(nullptr);
    EXPECT_EQ(failure, QStringLiteral("云端注册表文件无法读取，未覆盖"));
    EXPECT_EQ(rig.bytes(kDevices), QByteArray("{oops"));
}

// Refused credentials reach the caller from every operation; an unreachable server lists empty.
TEST(CloudRegistryTest, RefusedCredentialsAreRaisedAndUnreachableListsEmpty) {
    const test::DavCollection c = test::davCollection(DavKind::apache);
    WebDavClient wrong(c.url, QStringLiteral("fern"), QStringLiteral("not it"));
    CloudRegistry refused(wrong);
    EXPECT_THROW(run(refused.listVaults()), AuthRequired);
    EXPECT_THROW(run(refused.listDevices()), AuthRequired);
    EXPECT_THROW(run(refused.discoverAllVaults()), AuthRequired);
    EXPECT_THROW(run(refused.registerVault(vault(QStringLiteral("v"), QStringLiteral("V")))), AuthRequired);
    EXPECT_THROW(run(refused.registerDevice(QStringLiteral("d"))), AuthRequired);

    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    WebDavClient gone(QStringLiteral("http://127.0.0.1:%1/dav/").arg(port), QStringLiteral("u"), QStringLiteral("p"));
    CloudRegistry away(gone);
    EXPECT_TRUE(run(away.listVaults()).isEmpty());
    EXPECT_TRUE(run(away.discoverAllVaults()).isEmpty());
    EXPECT_THROW(run(away.registerDevice(QStringLiteral("d"))), RegistryUnreadable);
}

// Devices registering at the same moment, each through its own connection, all end listed,
// whether the file is created by them or was there already.
TEST(CloudRegistryTest, DevicesRegisteringAtOnceAllEndListed) {
    constexpr int kDevicesAtOnce = 4;
    for (const bool fileThere : {false, true}) {
        SCOPED_TRACE(fileThere ? "file there" : "first write");
        Rig rig;
        if (fileThere) {
            run(rig.registry.registerDevice(QStringLiteral("earlier")));
            run(rig.registry.registerVault(vault(QStringLiteral("earlier"), QStringLiteral("E"))));
        }
        std::vector<std::unique_ptr<WebDavClient>> clients;
        std::vector<std::unique_ptr<CloudRegistry>> registries;
        for (int i = 0; i < kDevicesAtOnce; ++i) {
            clients.push_back(test::davClient(DavKind::apache, rig.c));
            registries.push_back(std::make_unique<CloudRegistry>(*clients.back()));
        }
        std::vector<QCoro::Task<DeviceInfo>> devices;
        std::vector<QCoro::Task<void>> vaults;
        for (int i = 0; i < kDevicesAtOnce; ++i) {
            devices.push_back(registries[i]->registerDevice(QStringLiteral("dev-%1").arg(i)));
            vaults.push_back(
                registries[i]->registerVault(vault(QStringLiteral("vault-%1").arg(i), QStringLiteral("V"))));
        }
        for (auto& t : devices) run(std::move(t));
        for (auto& t : vaults) run(std::move(t));

        QStringList wantDevices, wantVaults;
        if (fileThere) {
            wantDevices << QStringLiteral("earlier");
            wantVaults << QStringLiteral("earlier");
        }
        for (int i = 0; i < kDevicesAtOnce; ++i) {
            wantDevices << QStringLiteral("dev-%1").arg(i);
            wantVaults << QStringLiteral("vault-%1").arg(i);
        }
        QStringList gotDevices = idsOf(run(rig.registry.listDevices()));
        QStringList gotVaults = idsOf(run(rig.registry.listVaults()));
        gotDevices.sort();
        gotVaults.sort();
        wantDevices.sort();
        wantVaults.sort();
        EXPECT_EQ(gotDevices, wantDevices);
        EXPECT_EQ(gotVaults, wantVaults);

        // All of them finishing a round of the same vault at once: each update ends (the later
        // write wins the record) and the vault stays listed once.
        std::vector<QCoro::Task<void>> updates;
        for (int i = 0; i < kDevicesAtOnce; ++i)
            updates.push_back(registries[i]->updateVaultSyncInfo(
                QStringLiteral("vault-0"), QStringLiteral("dev-%1").arg(i), QStringLiteral("Linux (%1)").arg(i),
                QStringLiteral("V"), std::nullopt));
        for (auto& t : updates) run(std::move(t));
        const QList<VaultMetadata> after = run(rig.registry.listVaults());
        QStringList afterIds = idsOf(after);
        afterIds.sort();
        EXPECT_EQ(afterIds, wantVaults);
        const VaultMetadata synced = *run(rig.registry.getVault(QStringLiteral("vault-0")));
        EXPECT_TRUE(wantDevices.contains(synced.lastSyncDeviceId.value_or(QString())));
    }
}

}  // namespace
}  // namespace skerrow
