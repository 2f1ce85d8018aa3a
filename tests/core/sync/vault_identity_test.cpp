#include "core/sync/vault_identity.h"

#include "test_support.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

using namespace skerrow;
using skerrow::test::writeFile;

namespace {}  // namespace

TEST(VaultIdentity, DisplayNamesAreSanitised) {
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("a/b:c"), QStringLiteral("abc")},
        {QStringLiteral("\\\\/:*?\"<>|"), QStringLiteral("Untitled")},
        {QStringLiteral("  spaced  "), QStringLiteral("spaced")},
        {QStringLiteral("tab\there\x7F"), QStringLiteral("tabhere")},
        {QString(150, QLatin1Char('x')), QString(100, QLatin1Char('x'))},
        {QString(99, QLatin1Char('y')) + QStringLiteral("  z"), QString(99, QLatin1Char('y'))},
        {QStringLiteral("工作日志"), QStringLiteral("工作日志")},
        // The 100th unit is the first half of an emoji: the whole emoji goes.
        {QString(99, QLatin1Char('e')) + QStringLiteral("😀😀"), QString(99, QLatin1Char('e'))},
        {QString(98, QLatin1Char('e')) + QStringLiteral("😀😀"), QString(98, QLatin1Char('e')) + QStringLiteral("😀")},
        {QString(), QStringLiteral("Untitled")},
    };
    for (const auto& c : cases) EXPECT_EQ(sanitizeVaultDisplayName(c.in), c.out) << c.in.toStdString();
}

TEST(VaultIdentity, LabelsFallBackToTheFolderNameAndAreWrittenSanitised) {
    test::TempDir dir;
    const QString vault = QDir(dir.path()).filePath(QStringLiteral("My Vault"));
    QDir().mkpath(vault);
    EXPECT_EQ(readVaultLabel(vault), QStringLiteral("My Vault"));
    writeFile(vaultLabelPath(vault), "   \n");
    EXPECT_EQ(readVaultLabel(vault), QStringLiteral("My Vault"));
    writeVaultLabel(vault, QStringLiteral("Work: Notes"));
    EXPECT_EQ(readVaultLabel(vault), QStringLiteral("Work Notes"));

    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'740'816'930'123, Qt::UTC);
    writeVaultLabelMeta(vault, at);
    QFile meta(vaultLabelMetaPath(vault));
    ASSERT_TRUE(meta.open(QIODevice::ReadOnly));
    const QJsonObject o = QJsonDocument::fromJson(meta.readAll()).object();
    EXPECT_EQ(o.keys(), QStringList{QStringLiteral("displayNameUpdatedAt")});
    EXPECT_TRUE(o.value(QStringLiteral("displayNameUpdatedAt")).toString().endsWith(QStringLiteral(".123Z")));
    EXPECT_EQ(readVaultLabelMeta(vault), at);
}

TEST(VaultIdentity, TheFingerprintPrefersTheCloudIdThenTheKeyguardIdThenTheKeyFile) {
    test::TempDir dir;
    const QString vault = dir.path();
    EXPECT_EQ(vaultFingerprint(vault), QString());
    writeFile(QDir(vault).filePath(QStringLiteral("mk.json")), "{\"v\":1}");
    EXPECT_EQ(vaultFingerprint(vault),
              QString::fromLatin1(QCryptographicHash::hash("{\"v\":1}", QCryptographicHash::Sha256).toHex()));
    writeFile(QDir(vault).filePath(QStringLiteral(".keyguard/vault_id")), " kg-id \n");
    EXPECT_EQ(vaultFingerprint(vault), QStringLiteral("kg-id"));
    writeFile(QDir(vault).filePath(QStringLiteral(".sync/active_vault_id")), "cloud-id");
    EXPECT_EQ(vaultFingerprint(vault), QStringLiteral("cloud-id"));
}

TEST(VaultIdentity, OtherVaultsAreTheExistingRecentsBesidesTheOpenOne) {
    test::TempDir dir;
    const QString a = QDir(dir.path()).filePath(QStringLiteral("a"));
    const QString upper = QDir(dir.path()).filePath(QStringLiteral("A"));
    const QString b = QDir(dir.path()).filePath(QStringLiteral("b"));
    const QString gone = QDir(dir.path()).filePath(QStringLiteral("gone"));
    for (const QString& p : {a, upper, b}) QDir().mkpath(p);
    EXPECT_EQ(otherExistingVaults({b, gone, a, upper}, a), (QStringList{b, upper}));
    EXPECT_EQ(otherExistingVaults({b, gone, a}, std::nullopt), (QStringList{b, a}));
}

// Two folders whose names differ only in case are two vaults here; spellings of one folder agree.
TEST(VaultIdentity, CanonicalPathKeepsTheCase) {
    test::TempDir dir;
    const QString lower = QDir(dir.path()).filePath(QStringLiteral("vault"));
    const QString upper = QDir(dir.path()).filePath(QStringLiteral("Vault"));
    for (const QString& p : {lower, upper}) ASSERT_TRUE(QDir().mkpath(p));
    EXPECT_NE(canonVaultPath(lower), canonVaultPath(upper));
    EXPECT_EQ(canonVaultPath(upper), upper);
    EXPECT_EQ(canonVaultPath(dir.path() + QStringLiteral("/x/../Vault/")), canonVaultPath(upper));
    EXPECT_EQ(canonVaultPath(dir.path() + QStringLiteral("//./vault")), canonVaultPath(lower));
    EXPECT_EQ(canonVaultPath(QStringLiteral("/x/Y/../Z/")), QStringLiteral("/x/Z"));
    // Relative paths are made absolute from the working folder.
    const QString here = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    EXPECT_EQ(canonVaultPath(QStringLiteral("Vault")), canonVaultPath(upper));
    QDir::setCurrent(here);
}
