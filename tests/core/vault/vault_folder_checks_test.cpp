#include "config/s.h"
#include "core/vault/vault_folder_checks.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

const QString kId = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

class VaultFolderChecksTest : public ::testing::Test {
protected:
    void SetUp() override { S::load(QLocale(QStringLiteral("en"))); }
    void TearDown() override { S::load(QLocale(QStringLiteral("en"))); }

    // Under base: "a/b/" makes a folder, "a/f" a file, "a/f=text" a file with that text.
    void lay(const QString& base, const QStringList& entries) {
        for (const QString& e : entries) {
            const QString spec = e.section(QLatin1Char('='), 0, 0);
            const QString p = root.file(base + QLatin1Char('/') + spec);
            if (spec.endsWith(QLatin1Char('/'))) {
                ASSERT_TRUE(QDir().mkpath(p));
            } else {
                QDir().mkpath(QFileInfo(p).path());
                test::writeFile(p, e.contains(QLatin1Char('=')) ? e.section(QLatin1Char('='), 1).toUtf8() : QByteArray());
            }
        }
    }
    QString at(const QString& rel) const { return QDir::cleanPath(root.file(rel)); }

    test::TempDir root;
};

struct Layout {
    const char* name;
    QStringList entries;
    QString location;
    QString create;  // empty: accepted
    QString open;    // empty: may be opened
};

QString inside(const QString& label) {
    return QStringLiteral("This directory is inside vault \"%1\". Cannot create a vault inside another vault").arg(label);
}
QString openInstead(const QString& label) {
    return QStringLiteral("This is not a vault root. You may want to open \"%1\"").arg(label);
}
const QString kAlready = QStringLiteral("This directory is already a vault");
const QString kNotVault = QStringLiteral("This directory is not a vault");

}  // namespace

TEST_F(VaultFolderChecksTest, CreateAndOpenChecksOverLayouts) {
    const Layout layouts[] = {
        {"notes folder alone marks a root", {"v/notes/"}, "v", kAlready, {}},
        {"mk.json marks a root", {"v/mk.json"}, "v", kAlready, {}},
        {"label file marks a root", {"v/.sync/vault.label=Named"}, "v", kAlready, {}},
        {"a folder named mk.json and a file named notes do not", {"v/mk.json/", "v/notes"}, "v", {}, kNotVault},
        {"inside a vault without label", {"Work/notes/", "Work/sub/"}, "Work/sub", inside("Work"), openInstead("Work")},
        {"the nearer of two enclosing vaults", {"outer/mk.json", "outer/a/inner/mk.json", "outer/a/inner/b/"},
         "outer/a/inner/b/c", inside("inner"), openInstead("inner")},
        {"inside wins over contains", {"v/mk.json", "v/x/child/notes/"}, "v/x", inside("v"), openInstead("v")},
        {"contains a labelled vault", {"here/child/mk.json", "here/child/.sync/vault.label=  Travel  "}, "here",
         QStringLiteral("This directory already contains vault \"Travel\". Cannot create a vault here"), kNotVault},
        {"a vault two levels down is not looked for", {"here/a/child/mk.json"}, "here", {}, kNotVault},
        {"a location not there yet", {"plain/"}, "plain/new/deeper", {}, kNotVault},
        {"an id in the label file is not a name", {"Work/mk.json", "Work/.sync/vault.label=" + kId + "\n", "Work/s/"},
         "Work/s", inside("Work"), openInstead("Work")},
        {"upper-case hex is a name", {"Work/mk.json", "Work/.sync/vault.label=" + kId.toUpper(), "Work/s/"}, "Work/s",
         inside(kId.toUpper()), openInstead(kId.toUpper())},
        {"blank label file", {"Work/mk.json", "Work/.sync/vault.label=  \n ", "Work/s/"}, "Work/s", inside("Work"),
         openInstead("Work")},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        const QString base = QString::number(&l - layouts);
        lay(base, l.entries);
        const QString location = at(base + QLatin1Char('/') + l.location);
        EXPECT_EQ(validateCreateVaultPath(location).value_or(QString()), l.create);
        EXPECT_EQ(validateOpenVaultPath(location).value_or(QString()), l.open);
    }
}

TEST_F(VaultFolderChecksTest, ChineseTextsQuoteTheLabelInCornerBrackets) {
    lay(QStringLiteral("zh"), {QStringLiteral("库/mk.json"), QStringLiteral("库/子/"), QStringLiteral("外/内/notes/")});
    S::load(QLocale(QStringLiteral("zh")));
    EXPECT_EQ(validateCreateVaultPath(at(QStringLiteral("zh/库/子"))), QStringLiteral("该目录位于笔记库「库」内部，不能在库内创建新库"));
    EXPECT_EQ(validateCreateVaultPath(at(QStringLiteral("zh/外"))), QStringLiteral("该目录内已包含笔记库「内」，不能在此创建新库"));
    EXPECT_EQ(validateCreateVaultPath(at(QStringLiteral("zh/库"))), QStringLiteral("该目录已经是一个笔记库"));
    EXPECT_EQ(validateOpenVaultPath(at(QStringLiteral("zh/库/子"))), QStringLiteral("这不是库根目录。您可能想打开的是「库」"));
    EXPECT_EQ(validateOpenVaultPath(at(QStringLiteral("zh/外"))), QStringLiteral("该目录不是笔记库"));
}

// A folder whose entries cannot be listed is accepted; a linked vault beside it is not followed.
TEST_F(VaultFolderChecksTest, UnlistableLocationsAndLinkedVaultsAreAccepted) {
    lay(QStringLiteral("x"), {QStringLiteral("locked/"), QStringLiteral("real/mk.json"), QStringLiteral("loc/")});
    ASSERT_TRUE(QFile::link(at(QStringLiteral("x/real")), at(QStringLiteral("x/loc/link"))));
    EXPECT_EQ(validateCreateVaultPath(at(QStringLiteral("x/loc"))), std::nullopt);
    if (getuid() != 0) {
        ASSERT_TRUE(QFile::setPermissions(at(QStringLiteral("x/locked")), QFileDevice::Permissions{}));
        EXPECT_EQ(validateCreateVaultPath(at(QStringLiteral("x/locked"))), std::nullopt);
        QFile::setPermissions(at(QStringLiteral("x/locked")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

TEST(VaultLabelTest, AStoredIdIsNeverAName) {
    EXPECT_TRUE(looksLikeVaultId(QStringLiteral("  ") + kId + QStringLiteral("\n")));
    EXPECT_FALSE(looksLikeVaultId(kId.toUpper()));
    EXPECT_FALSE(looksLikeVaultId(kId.left(63)));
    EXPECT_FALSE(looksLikeVaultId(kId + QStringLiteral("0")));
}
