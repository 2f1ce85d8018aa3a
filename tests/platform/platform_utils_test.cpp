#include "platform/platform_utils.h"

#include "test_support.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace skerrow;

TEST(SafeLaunchUrl, OpensOnlyWebAndMailLinks) {
    QList<QUrl> opened;
    const UrlOpener record = [&](const QUrl& url) {
        opened << url;
        return true;
    };
    for (const char* ok : {"https://example.org/a?b=1", "http://example.org", "mailto:ann@example.org",
                           "HTTPS://EXAMPLE.ORG/x", "  https://example.org/ "})
        EXPECT_TRUE(safeLaunchUrl(QString::fromLatin1(ok), record)) << ok;
    EXPECT_EQ(opened.size(), 5);
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "vscode://x/y",
                                "ms-settings:", "/usr/bin/xterm", "C:\\Windows\\system32\\calc.exe", "",
                                "http:///no-host", "data:text/html,<b>x</b>"})
        EXPECT_FALSE(safeLaunchUrl(QString::fromLatin1(refused), record)) << refused;
    EXPECT_EQ(opened.size(), 5);
    // A link no application takes is reported, not raised.
    EXPECT_FALSE(safeLaunchUrl(QStringLiteral("https://example.org"), [](const QUrl&) { return false; }));
}

TEST(VaultFolders, LabelIsWrittenOnceAndFoldersAreShownOnlyWhenTheyExist) {
    test::TempDir dir;
    const QString vault = dir.file(QStringLiteral("v"));
    ensureVaultLabel(vault);
    EXPECT_EQ(test::readFile(vault + QStringLiteral("/.sync/vault.label")), QByteArray("My Notes"));
    test::writeFile(vault + QStringLiteral("/.sync/vault.label"), "Work");
    ensureVaultLabel(vault);
    EXPECT_EQ(test::readFile(vault + QStringLiteral("/.sync/vault.label")), QByteArray("Work"));

    int calls = 0;
    const UrlOpener count = [&](const QUrl& url) {
        EXPECT_TRUE(url.isLocalFile());
        ++calls;
        return true;
    };
    EXPECT_FALSE(openInFileExplorer(dir.file(QStringLiteral("missing")), count));
    EXPECT_TRUE(openInFileExplorer(vault, count));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(realUserDocumentsPath(), QString::fromLocal8Bit(qgetenv("HOME")) + QStringLiteral("/Documents"));
}
