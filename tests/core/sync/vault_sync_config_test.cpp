#include "core/sync/vault_sync_config.h"
#include "core/sync/sync_activity_log.h"

#include "qstring_printer.h"
#include "test_support.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

using namespace skerrow;
using test::readFile;
using test::run;
using test::TempDir;
using test::writeFile;

namespace {

QString configFile(const TempDir& vault) { return vault.file(QStringLiteral(".sync/sync_config.json")); }

QStringList keptCopies(const TempDir& vault) {
    return QDir(vault.file(QStringLiteral(".sync")))
        .entryList({QStringLiteral("sync_config.json.damaged-*")}, QDir::Files);
}

QStringList activityLines(const TempDir& vault) {
    const QString file = vault.file(QStringLiteral(".sync/activity.json"));
    run(fileio::drainWrites(file));
    QStringList out;
    if (!QFileInfo::exists(file)) return out;
    const json::Value stored = json::parseUtf8(readFile(file));
    for (const json::Value& v : stored.as_array()) out << json::toQString(v.as_object().at("msg").as_string());
    return out;
}

VaultSyncConfig fromText(const char* text) { return VaultSyncConfig::fromJson(json::parseUtf8(text).as_object()); }

}  // namespace

TEST(VaultSyncConfig, DecodesEachFieldOrRefusesItsType) {
    const VaultSyncConfig base;
    const struct {
        const char* json;
        std::optional<VaultSyncConfig> expected;  // none: a type error
    } cases[] = {
        {"{}", base},
        {R"({"enabled": true})", VaultSyncConfig(true, 900, std::nullopt, QStringLiteral("keep_both"), false)},
        {R"({"enabled": true, "intervalSeconds": 120.9})",
         VaultSyncConfig(true, 120, std::nullopt, QStringLiteral("keep_both"), false)},
        {R"({"intervalSeconds": -59.9})", base.copyWith({.intervalSeconds = -59})},
        {R"({"intervalSeconds": 1e20})", base.copyWith({.intervalSeconds = 2147483647})},
        {R"({"enabled": false, "intervalSeconds": 300, "remotePath": "/x", "conflictPolicy": "newest", "syncReminders": true, "other": 1})",
         VaultSyncConfig(false, 300, QStringLiteral("/x"), QStringLiteral("newest"), true)},
        {R"({"enabled": "yes"})", std::nullopt},
        {R"({"enabled": 1})", std::nullopt},
        {R"({"intervalSeconds": "300"})", std::nullopt},
        {R"({"remotePath": 5})", std::nullopt},
        {R"({"conflictPolicy": null})", std::nullopt},
        {R"({"syncReminders": "false"})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        if (c.expected)
            EXPECT_EQ(fromText(c.json), *c.expected) << fromText(c.json).toString().toStdString();
        else
            EXPECT_THROW(fromText(c.json), TypeError);
    }
}

TEST(VaultSyncConfig, WritesTheKeysInTheirOrderIndentedByTwo) {
    TempDir vault;
    run(VaultSyncConfig(true, 300, QStringLiteral("r/p"), QStringLiteral("keep_both"), true).save(vault.path()));
    EXPECT_EQ(readFile(configFile(vault)),
              QByteArray("{\n  \"enabled\": true,\n  \"intervalSeconds\": 300,\n  \"remotePath\": \"r/p\",\n"
                         "  \"conflictPolicy\": \"keep_both\",\n  \"syncReminders\": true\n}"));
    // No remote path: the four keys written always, and no "remotePath".
    run(fromText(R"({"enabled": true})").save(vault.path()));
    EXPECT_EQ(readFile(configFile(vault)),
              QByteArray("{\n  \"enabled\": true,\n  \"intervalSeconds\": 900,\n  \"conflictPolicy\": \"keep_both\",\n"
                         "  \"syncReminders\": false\n}"));
}

TEST(VaultSyncConfig, LoadsWhatWasSavedAndDefaultsWithoutAFile) {
    TempDir vault;
    EXPECT_EQ(VaultSyncConfig::loadSync(vault.path()), VaultSyncConfig::defaults());
    EXPECT_FALSE(QFileInfo::exists(vault.file(QStringLiteral(".sync"))));
    const VaultSyncConfig c(true, 60, QStringLiteral("/p"), QStringLiteral("mine"), true);
    run(c.save(vault.path()));  // creates ".sync"
    EXPECT_EQ(VaultSyncConfig::loadSync(vault.path()), c);
    // A file of the earlier form (sorted keys, no policy) reads as it was meant.
    writeFile(configFile(vault), R"({"enabled":true,"intervalSeconds":300,"syncReminders":false})");
    EXPECT_EQ(VaultSyncConfig::loadSync(vault.path()),
              VaultSyncConfig(true, 300, {}, QStringLiteral("keep_both"), false));
}

TEST(VaultSyncConfig, CopyWithKeepsPathAndPolicy) {
    const VaultSyncConfig c(false, 900, QStringLiteral("/remote"), QStringLiteral("prefer_local"), false);
    const VaultSyncConfig on = c.copyWith({.enabled = true});
    EXPECT_EQ(on, VaultSyncConfig(true, 900, QStringLiteral("/remote"), QStringLiteral("prefer_local"), false));
    EXPECT_EQ(c.copyWith({.intervalSeconds = 120, .syncReminders = true}),
              VaultSyncConfig(false, 120, QStringLiteral("/remote"), QStringLiteral("prefer_local"), true));
    EXPECT_EQ(on.toString(), QStringLiteral("VaultSyncConfig(enabled: true, interval: 900s)"));
}

// A save replaces the file by rename: another name of the old file still holds the old text.
TEST(VaultSyncConfig, SaveReplacesTheFileWholeNeverInPlace) {
    TempDir vault;
    run(VaultSyncConfig().copyWith({.enabled = true}).save(vault.path()));
    const QByteArray before = readFile(configFile(vault));
    const QString alias = vault.file(QStringLiteral("alias.json"));
    ASSERT_EQ(::link(QFile::encodeName(configFile(vault)).constData(), QFile::encodeName(alias).constData()), 0);
    run(VaultSyncConfig().save(vault.path()));
    EXPECT_EQ(readFile(alias), before);
    EXPECT_FALSE(VaultSyncConfig::loadSync(vault.path()).enabled());
}

TEST(VaultSyncConfig, DamagedFileIsKeptAndReportedBeforeANewOneIsWritten) {
    const QByteArray cases[] = {"not json", "[true]", R"({"enabled": "yes"})", R"({"enabled": true, "intervalSe)",
                                "\xff{}"};
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        TempDir vault;
        writeFile(configFile(vault), bytes);
        EXPECT_EQ(VaultSyncConfig::loadSync(vault.path()), VaultSyncConfig::defaults());
        const QStringList kept = keptCopies(vault);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(readFile(vault.file(QStringLiteral(".sync/") + kept.first())), bytes);
        EXPECT_FALSE(QFileInfo::exists(configFile(vault)));
        const QStringList lines = activityLines(vault);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines.first().contains(kept.first())) << lines.first().toStdString();
        // The next save writes a new file beside the kept one.
        run(VaultSyncConfig().copyWith({.enabled = true}).save(vault.path()));
        EXPECT_TRUE(VaultSyncConfig::loadSync(vault.path()).enabled());
        EXPECT_EQ(keptCopies(vault), kept);
    }
}

TEST(VaultSyncConfig, SaveOverADamagedFileSetsItAsideIntoTheGivenLog) {
    TempDir vault;
    writeFile(configFile(vault), R"({"enabled": 1})");
    SyncActivityLog log(vault.path());
    run(VaultSyncConfig().copyWith({.syncReminders = true}).save(vault.path(), &log));
    const QStringList kept = keptCopies(vault);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readFile(vault.file(QStringLiteral(".sync/") + kept.first())), QByteArray(R"({"enabled": 1})"));
    ASSERT_EQ(log.entries().size(), 1);
    EXPECT_EQ(log.entries().first().type, SyncActivityType::error);
    EXPECT_TRUE(log.entries().first().msg.contains(kept.first()));
    EXPECT_TRUE(VaultSyncConfig::loadSync(vault.path()).syncReminders());
}

TEST(VaultSyncConfig, UnreadableFileIsNeverWrittenOver) {
    TempDir elsewhere;
    const QString target = elsewhere.file(QStringLiteral("config.json"));
    writeFile(target, R"({"enabled": true})");
    for (const bool asLink : {false, true}) {
        SCOPED_TRACE(asLink ? "link" : "folder");
        TempDir vault;
        fileio::ensureDir(vault.file(QStringLiteral(".sync")));
        if (asLink)
            ASSERT_TRUE(QFile::link(target, configFile(vault)));
        else
            ASSERT_TRUE(QDir().mkdir(configFile(vault)));
        EXPECT_EQ(VaultSyncConfig::loadSync(vault.path()), VaultSyncConfig::defaults());
        EXPECT_THROW(run(VaultSyncConfig().save(vault.path())), IoError);
        EXPECT_TRUE(keptCopies(vault).isEmpty());
        EXPECT_EQ(QFileInfo(configFile(vault)).isSymLink(), asLink);
        EXPECT_EQ(readFile(target), QByteArray(R"({"enabled": true})"));
    }
}
