#include "platform/platform_utils.h"

#include "test_support.h"
#include "utils/wait_for.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <stdexcept>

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

namespace {

// Every way out of a link launch, recorded.
struct LaunchRecord {
    QList<QUrl> opened;
    QStringList asked, notices, attachments;
    bool answer = true;

    LinkLaunchHooks hooks() {
        LinkLaunchHooks h;
        h.opener = [this](const QUrl& url) {
            opened << url;
            return true;
        };
        h.confirmLocalFile = [this](QString path) -> QCoro::Task<bool> {
            asked << path;
            co_return answer;
        };
        h.refused = [this] { notices << QStringLiteral("refused"); };
        h.openAttachment = [this](QString link) -> QCoro::Task<void> {
            attachments << link;
            co_return;
        };
        return h;
    }
};

}  // namespace

TEST(SafeLaunchUrl, NoteLinksOpenOnlyWhatCannotStartAProgram) {
    test::TempDir dir;
    const QString pdf = dir.file(QStringLiteral("report.pdf"));
    test::writeFile(pdf, "%PDF");
    const QString launcher = dir.file(QStringLiteral("evil.desktop"));
    test::writeFile(launcher, "[Desktop Entry]\nExec=xterm\n");
    const QString script = dir.file(QStringLiteral("notes"));  // no suffix, but executable
    test::writeFile(script, "#!/bin/sh\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString disguised = dir.file(QStringLiteral("photo.jpg"));  // a symbolic link to the launcher
    QFile::link(launcher, disguised);

    enum Way { web, file, attachment, refused };
    struct Case {
        QString link;
        Way way;
        QString reached;  // the URL opened, the path asked about or the attachment link
    };
    const QString fileUrl = QUrl::fromLocalFile(pdf).toString();
    const std::vector<Case> cases = {
        {"https://example.org/a?b=1", web, "https://example.org/a?b=1"},
        {"mailto:ann@example.org", web, "mailto:ann@example.org"},
        {fileUrl, file, pdf},
        {"file://localhost" + pdf, file, pdf},
        {"FILE://" + dir.file("a/../report.pdf"), file, pdf},
        {"att://r%20one.png", attachment, "att://r%20one.png"},
        {"ATT://r1", attachment, "att://r1"},
        {"attachment://r1", attachment, "att://r1"},
        {"qv://Asset/r1", attachment, "att://r1"},
        {"qv://other/r1", refused, ""},
        {QUrl::fromLocalFile(launcher).toString(), refused, ""},
        {QUrl::fromLocalFile(script).toString(), refused, ""},
        {QUrl::fromLocalFile(disguised).toString(), refused, ""},
        {"file:///bin/sh", refused, ""},
        {"file:///tmp/setup.EXE", refused, ""},
        {"file://fileserver/share/a.pdf", refused, ""},
        {"file:relative/a.pdf", refused, ""},
        {"javascript:alert(1)", refused, ""},
        {"vscode://x/y", refused, ""},
        {"smb://host/share", refused, ""},
        {"ms-settings:", refused, ""},
        {"data:text/html,<b>x</b>", refused, ""},
        {"/etc/passwd", refused, ""},
        {"r1", refused, ""},
        {"", refused, ""},
    };
    for (const Case& c : cases) {
        LaunchRecord r;
        const LinkLaunchResult result = waitForTask(safeLaunchUrl(c.link, r.hooks()));
        switch (c.way) {
        case web:
            EXPECT_EQ(result, LinkLaunchResult::opened) << c.link.toStdString();
            EXPECT_EQ(r.opened, QList<QUrl>{QUrl(c.reached)}) << c.link.toStdString();
            EXPECT_TRUE(r.asked.isEmpty()) << c.link.toStdString();
            break;
        case file:
            EXPECT_EQ(result, LinkLaunchResult::opened) << c.link.toStdString();
            EXPECT_EQ(r.asked, QStringList{c.reached}) << c.link.toStdString();  // the question names the path
            EXPECT_EQ(r.opened, QList<QUrl>{QUrl::fromLocalFile(c.reached)}) << c.link.toStdString();
            break;
        case attachment:
            EXPECT_EQ(result, LinkLaunchResult::attachment) << c.link.toStdString();
            EXPECT_EQ(r.attachments, QStringList{c.reached}) << c.link.toStdString();
            EXPECT_TRUE(r.opened.isEmpty()) << c.link.toStdString();
            break;
        case refused:
            EXPECT_EQ(result, LinkLaunchResult::refused) << c.link.toStdString();
            EXPECT_TRUE(r.opened.isEmpty() && r.asked.isEmpty() && r.attachments.isEmpty()) << c.link.toStdString();
            EXPECT_EQ(r.notices.size(), 1) << c.link.toStdString();  // the user is told why nothing happened
            break;
        }
    }
}

TEST(SafeLaunchUrl, DeclinedOrUnconfirmableFilesStayClosed) {
    test::TempDir dir;
    const QString pdf = dir.file(QStringLiteral("report.pdf"));
    test::writeFile(pdf, "%PDF");
    LaunchRecord r;
    r.answer = false;
    EXPECT_EQ(waitForTask(safeLaunchUrl(QUrl::fromLocalFile(pdf).toString(), r.hooks())), LinkLaunchResult::declined);
    EXPECT_TRUE(r.opened.isEmpty());
    // Without a way to ask, a file is refused; without an attachment opener, an attachment too.
    LinkLaunchHooks bare;
    bare.opener = [&](const QUrl& url) {
        r.opened << url;
        return true;
    };
    EXPECT_EQ(waitForTask(safeLaunchUrl(QUrl::fromLocalFile(pdf).toString(), bare)), LinkLaunchResult::refused);
    EXPECT_EQ(waitForTask(safeLaunchUrl(QStringLiteral("att://r1"), bare)), LinkLaunchResult::refused);
    EXPECT_TRUE(r.opened.isEmpty());
    // A failing attachment opener or desktop is reported, not raised.
    LinkLaunchHooks failing;
    failing.opener = [](const QUrl&) { return false; };
    failing.openAttachment = [](QString) -> QCoro::Task<void> {
        throw std::runtime_error("gone");
        co_return;
    };
    EXPECT_EQ(waitForTask(safeLaunchUrl(QStringLiteral("att://r1"), failing)), LinkLaunchResult::failed);
    EXPECT_EQ(waitForTask(safeLaunchUrl(QStringLiteral("https://example.org"), failing)), LinkLaunchResult::failed);
}
