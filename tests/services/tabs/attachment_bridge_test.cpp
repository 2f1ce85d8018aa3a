#include "services/tabs/attachment_bridge.h"

#include "core/secure_temp_manager.h"
#include "platform/app_paths.h"
#include "qstring_printer.h"
#include "services/notes/file_service.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "test_support.h"
#include "test_vault.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

TEST(AttachmentBridge, LinksNameTheirAttachment) {
    struct Case {
        const char* link;
        const char* name;
    };
    const Case cases[] = {
        {"att://my%20file.pdf", "my file.pdf"},
        {"attachment://my%20file.pdf", "my file.pdf"},
        {"att:my%20file.pdf", "my file.pdf"},
        {"att://report.pdf", "report.pdf"},
        {"att://100%zz.txt", "100%zz.txt"},  // a malformed escape is used as written
        {"att://", ""},
        {"https://example.com/a.pdf", ""},
        {"report.pdf", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tabs::attachmentNameOfLink(QString::fromUtf8(c.link)), QString::fromUtf8(c.name)) << c.link;
}

class AttachmentBridgeVault : public ::testing::Test {
protected:
    void SetUp() override {
        AppPaths::setAppDataDirOverride(tmp.file("appdata"));
        vault.session().tempFiles().setRootOverride(tmp.file("secure"));
    }
    void TearDown() override { AppPaths::setAppDataDirOverride({}); }
    TempDir tmp;
    TestVault vault;
};

// The attachment's bytes reach a private file of its own name in the secure folder, handed over
// as a file URL; a note locked by its own password opens nothing until the password was
// entered; a missing attachment opens nothing; an opener that fails is an error.
TEST_F(AttachmentBridgeVault, AnAttachmentOpensThroughAPrivateCopy) {
    const QString id = vault.add({.title = "Files"});
    const QByteArray bytes("%PDF-1.4 the report");
    run(vault.store().saveAttachment(bytes, id, QStringLiteral("my report.pdf")));
    QList<QUrl> opened;
    const UrlOpener opener = [&](const QUrl& url) {
        opened << url;
        return true;
    };
    EXPECT_TRUE(run(tabs::openNoteAttachment(vault.sessionShared(), id, QStringLiteral("att://my%20report.pdf"), opener)));
    ASSERT_EQ(opened.size(), 1);
    const QString path = opened.front().toLocalFile();
    EXPECT_TRUE(opened.front().isLocalFile());
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("my report.pdf"));
    EXPECT_TRUE(path.startsWith(tmp.file("secure"))) << path.toStdString();
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeUser),
              QFileDevice::Permissions());
    // The same name through the other forms of the link.
    EXPECT_TRUE(run(tabs::openNoteAttachment(vault.sessionShared(), id, QStringLiteral("att:my%20report.pdf"), opener)));
    EXPECT_TRUE(run(tabs::openNoteAttachment(vault.sessionShared(), id, QStringLiteral("attachment://my%20report.pdf"), opener)));
    EXPECT_EQ(opened.size(), 3);
    EXPECT_NE(opened[1], opened[0]);  // each copy in a folder of its own

    EXPECT_FALSE(run(tabs::openNoteAttachment(vault.sessionShared(), id, QStringLiteral("att://missing.pdf"), opener)));
    EXPECT_THROW(run(tabs::openNoteAttachment(vault.sessionShared(), id, QStringLiteral("att://my%20report.pdf"),
                                              [](const QUrl&) { return false; })),
                 std::exception);

    const QString locked = vault.add({.title = "Locked"});
    run(vault.store().saveAttachment(bytes, locked, QStringLiteral("secret.pdf")));
    run(vault.store().setNotePassword(locked, QStringLiteral("np"), std::nullopt));
    opened.clear();
    EXPECT_FALSE(run(tabs::openNoteAttachment(vault.sessionShared(), locked, QStringLiteral("att://secret.pdf"), opener)));
    EXPECT_TRUE(opened.isEmpty());
    vault.session().files().cacheNpPassword(locked, QStringLiteral("np"));
    EXPECT_TRUE(run(tabs::openNoteAttachment(vault.sessionShared(), locked, QStringLiteral("att://secret.pdf"), opener)));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(readFile(opened.front().toLocalFile()), bytes);
}

// A vault's decrypted copies go with its session: closing it (as switching vaults does) removes
// them, and the next vault's lock removes only its own.
TEST_F(AttachmentBridgeVault, AVaultsCopiesGoWhenItsSessionCloses) {
    const QByteArray bytes("%PDF-1.4 one");
    const QString first = vault.add({.title = "First"});
    run(vault.store().saveAttachment(bytes, first, QStringLiteral("a.pdf")));
    QList<QUrl> opened;
    const UrlOpener opener = [&](const QUrl& url) {
        opened << url;
        return true;
    };
    ASSERT_TRUE(run(tabs::openNoteAttachment(vault.sessionShared(), first, QStringLiteral("att://a.pdf"), opener)));
    ASSERT_EQ(opened.size(), 1);
    const QString firstCopy = opened[0].toLocalFile();
    ASSERT_TRUE(QFileInfo::exists(firstCopy));
    vault.close();
    EXPECT_FALSE(QFileInfo::exists(firstCopy));

    TestVault other;
    other.session().tempFiles().setRootOverride(tmp.file("secure"));
    const QString second = other.add({.title = "Second"});
    run(other.store().saveAttachment(bytes, second, QStringLiteral("b.pdf")));
    ASSERT_TRUE(run(tabs::openNoteAttachment(other.sessionShared(), second, QStringLiteral("att://b.pdf"), opener)));
    ASSERT_EQ(opened.size(), 2);
    const QString secondCopy = opened[1].toLocalFile();
    EXPECT_EQ(readFile(secondCopy), bytes);
    run(other.session().lock());
    EXPECT_FALSE(QFileInfo::exists(secondCopy));
}
