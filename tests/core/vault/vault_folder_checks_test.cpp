#include "core/vault/vault_folder_checks.h"
#include "config/s.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QDir>
#include <QFile>

using namespace skerrow;

namespace {

const QString kId = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

class VaultFolderChecksTest : public ::testing::Test {
protected:
    void SetUp() override { S::load(QLocale(QStringLiteral("en"))); }
    void TearDown() override { S::load(QLocale(QStringLiteral("en"))); }

    // Under base: "a/b/" makes a folder, "a/f" a file, "a/f=text" a file with that text,
    // "a/l@t" a link a/l to base/t.
    void lay(const QString& base, const QStringList& entries) {
        for (const QString& e : entries) {
            if (e.contains(QLatin1Char('@'))) {
                const QString link = root.file(base + QLatin1Char('/') + e.section(QLatin1Char('@'), 0, 0));
                QDir().mkpath(QFileInfo(link).path());
                ASSERT_TRUE(QFile::link(root.file(base + QLatin1Char('/') + e.section(QLatin1Char('@'), 1)), link))
                    << e.toStdString();
                continue;
            }
            const QString spec = e.section(QLatin1Char('='), 0, 0);
            const QString p = root.file(base + QLatin1Char('/') + spec);
            if (spec.endsWith(QLatin1Char('/'))) {
                ASSERT_TRUE(QDir().mkpath(p));
            } else {
                QDir().mkpath(QFileInfo(p).path());
                test::writeFile(p,
                                e.contains(QLatin1Char('=')) ? e.section(QLatin1Char('='), 1).toUtf8() : QByteArray());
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
    return QStringLiteral("This directory is inside vault \"%1\". Cannot create a vault inside another vault")
        .arg(label);
}
QString openInstead(const QString& label) {
    return QStringLiteral("This is not a vault root. You may want to open \"%1\"").arg(label);
}
// A key file as the store writes it, and a few that are no key file.
QString mk(const QString& folder) {
    return folder +
           QStringLiteral(
               "/mk.json={\"salt\":\"c2FsdHNhbHRzYWx0c2FsdA==\",\"iter\":300000,\"kdf\":\"pbkdf2-hmac-sha256\"}");
}
const QString kAlready = QStringLiteral("This directory is already a vault");
const QString kNotVault = QStringLiteral("This directory is not a vault");

}  // namespace

TEST_F(VaultFolderChecksTest, CreateAndOpenChecksOverLayouts) {
    const Layout layouts[] = {
        {"a key file marks a root", {mk("v")}, "v", kAlready, {}},
        {"the index alone marks a root", {"v/index.json.enc={}"}, "v", kAlready, {}},
        {"a folder named mk.json or index.json.enc does not", {"v/mk.json/", "v/index.json.enc/"}, "v", {}, kNotVault},
        // Users keep plain "notes" folders (Markdown, projects) beside the default location.
        {"the default location below a plain notes folder",
         {"home/notes/todo.md=# Todo", "home/Documents/"},
         "home/Documents/FernVaults/MyNotes",
         {},
         kNotVault},
        {"a folder holding a plain notes folder", {"home/notes/todo.md=# Todo"}, "home", {}, kNotVault},
        {"a labelled folder without key file or index", {"v/.sync/vault.label=Named", "v/notes/"}, "v", {}, kNotVault},
        {"a key file without its key fields",
         {"home/mk.json={\"name\":\"make settings\"}", "home/notes/"},
         "home/new",
         {},
         kNotVault},
        {"a key file that is no JSON", {"home/mk.json=salt iter", "home/sub/"}, "home/sub", {}, kNotVault},
        {"a key file with a salt of the wrong type",
         {"home/mk.json={\"salt\":5,\"iter\":3}"},
         "home/new",
         {},
         kNotVault},
        {"inside a vault known by its index",
         {"Work/index.json.enc={}", "Work/notes/", "Work/sub/"},
         "Work/sub",
         inside("Work"),
         openInstead("Work")},
        {"inside a vault below a plain notes folder",
         {"home/notes/a.md", mk("home/Vaults/Work"), "home/Vaults/Work/sub/"},
         "home/Vaults/Work/sub",
         inside("Work"),
         openInstead("Work")},
        {"the nearer of two enclosing vaults",
         {mk("outer"), mk("outer/a/inner"), "outer/a/inner/b/"},
         "outer/a/inner/b/c",
         inside("inner"),
         openInstead("inner")},
        {"through a link to a folder inside a vault",
         {mk("Work"), "Work/deep/", "elsewhere/in@Work/deep"},
         "elsewhere/in/new",
         inside("Work"),
         openInstead("Work")},
        {"through a link to a plain folder",
         {"home/notes/a.md", "plain/", "home/in@plain"},
         "home/in/new",
         {},
         kNotVault},
        {"inside wins over contains", {mk("v"), mk("v/x/child")}, "v/x", inside("v"), openInstead("v")},
        {"contains a labelled vault",
         {mk("here/child"), "here/child/.sync/vault.label=  Travel  "},
         "here",
         QStringLiteral("This directory already contains vault \"Travel\". Cannot create a vault here"),
         kNotVault},
        {"contains only a plain notes folder", {"here/notes/a.md", "here/proj/notes/"}, "here", {}, kNotVault},
        {"a vault two levels down is not looked for", {mk("here/a/child")}, "here", {}, kNotVault},
        {"a location not there yet", {"plain/"}, "plain/new/deeper", {}, kNotVault},
        {"an id in the label file is not a name",
         {mk("Work"), "Work/.sync/vault.label=" + kId + "\n", "Work/s/"},
         "Work/s",
         inside("Work"),
         openInstead("Work")},
        {"upper-case hex is a name",
         {mk("Work"), "Work/.sync/vault.label=" + kId.toUpper(), "Work/s/"},
         "Work/s",
         inside(kId.toUpper()),
         openInstead(kId.toUpper())},
        {"blank label file",
         {mk("Work"), "Work/.sync/vault.label=  \n ", "Work/s/"},
         "Work/s",
         inside("Work"),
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
    lay(QStringLiteral("zh"),
        {mk(QStringLiteral("库")), QStringLiteral("库/子/"), QStringLiteral("外/内/index.json.enc")});
    S::load(QLocale(QStringLiteral("zh")));
    EXPECT_EQ(validateCreateVaultPath(at(QStringLiteral("zh/库/子"))),
              QStringLiteral("该目录位于笔记库「库」内部，不能在库内创建新库"));
    EXPECT_EQ(validateCreateVaultPath(at(QStringLiteral("zh/外"))),
              QStringLiteral("该目录内已包含笔记库「内」，不能在此创建新库"));
    EXPECT_EQ(validateCreateVaultPath(at(QStringLiteral("zh/库"))), QStringLiteral("该目录已经是一个笔记库"));
    EXPECT_EQ(validateOpenVaultPath(at(QStringLiteral("zh/库/子"))),
              QStringLiteral("这不是库根目录。您可能想打开的是「库」"));
    EXPECT_EQ(validateOpenVaultPath(at(QStringLiteral("zh/外"))), QStringLiteral("该目录不是笔记库"));
}

// A folder whose entries cannot be listed is accepted; a linked vault beside it is not followed.
TEST_F(VaultFolderChecksTest, UnlistableLocationsAndLinkedVaultsAreAccepted) {
    lay(QStringLiteral("x"), {QStringLiteral("locked/"), mk(QStringLiteral("real")), QStringLiteral("loc/")});
    ASSERT_TRUE(QFile::link(at(QStringLiteral("x/real")), at(QStringLiteral("x/loc/link"))));
    EXPECT_EQ(validateCreateVaultPath(at(QStringLiteral("x/loc"))), std::nullopt);
    if (getuid() != 0) {
        ASSERT_TRUE(QFile::setPermissions(at(QStringLiteral("x/locked")), QFileDevice::Permissions{}));
        EXPECT_EQ(validateCreateVaultPath(at(QStringLiteral("x/locked"))), std::nullopt);
        QFile::setPermissions(at(QStringLiteral("x/locked")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

TEST(VaultLabelTest, AStoredIdIsNeverAName) {
    EXPECT_TRUE(looksLikeVaultId(QStringLiteral("  ") + kId + QStringLiteral("\n")));
    EXPECT_FALSE(looksLikeVaultId(kId.toUpper()));
    EXPECT_FALSE(looksLikeVaultId(kId.left(63)));
    EXPECT_FALSE(looksLikeVaultId(kId + QStringLiteral("0")));
}
