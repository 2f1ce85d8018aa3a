// The paste's downloader against a loopback HTTP server: what it fetches, what it refuses, its
// limits per image and per paste, cancelling, and the private staging of bytes on their way
// into the vault.

#include "core/paste/image_downloader.h"
#include "core/secure_temp_manager.h"
#include "utils/errors.h"

#include "loopback_server.h"
#include "qstring_printer.h"
#include "test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace skerrow;
using test::LoopbackServer;

namespace {

const QByteArray kPng = QByteArray::fromHex("89504e470d0a1a0a") + QByteArray(40, 'p');
const QByteArray kJpeg = QByteArray::fromHex("ffd8ffe0") + QByteArray(40, 'j');

LoopbackServer::Answer redirect(const QString& to) { return {302, "Location: " + to.toUtf8() + "\r\n", {}}; }

struct Fixture {
    NetClient client;
    LoopbackServer server;
    QTemporaryDir temp;
    std::shared_ptr<SecureTempManager> staging = std::make_shared<SecureTempManager>(temp.path());
    paste::PasteImageDownloader downloader;
    explicit Fixture(paste::PasteImageDownloader::Limits limits = quick()) : downloader(&client, limits) {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }
    static paste::PasteImageDownloader::Limits quick() {
        paste::PasteImageDownloader::Limits l;
        l.connectMs = 1000;
        l.responseMs = 400;
        l.maxBytes = 1000;
        l.pasteDeadlineMs = 5000;
        l.allowAddress = [](const IpAddress&) { return true; };  // the server is on loopback
        return l;
    }
    QUrl url(const QString& path) const { return QUrl(server.base() + path); }
    // Files left anywhere under the staging root.
    QStringList stagedFiles() const {
        QStringList out;
        QDirIterator it(temp.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) out << it.next();
        return out;
    }
};

}  // namespace

TEST(PasteImageDownloader, FetchesImagesAndRefusesTheRest) {
    Fixture f;
    f.server.set("/ok.png", {200, {}, kPng});
    f.server.set("/created.jpg", {201, {}, kJpeg});
    f.server.set("/gone.png", {404, {}, "missing"});
    f.server.set("/silent.png", {200, {}, {}, true});
    f.server.set("/big.png", {200, {}, kPng + QByteArray(2000, 'x')});
    f.server.set("/page.png", {200, "Content-Type: text/html\r\n", "<html>not an image</html>"});
    f.server.set("/tofile", redirect("file:///etc/passwd"));
    f.server.set("/toftp", redirect("ftp://127.0.0.1/x.png"));
    f.server.set("/hop", redirect("/ok.png"));
    struct Case {
        QString url;
        bool fetched;
        BoundedGetFailure failure;
    };
    const std::vector<Case> cases = {
        {f.server.base() + "/ok.png", true, BoundedGetFailure::none},
        {f.server.base() + "/created.jpg", true, BoundedGetFailure::none},
        {f.server.base() + "/hop", true, BoundedGetFailure::none},
        {f.server.base() + "/gone.png", false, BoundedGetFailure::badStatus},
        {f.server.base() + "/silent.png", false, BoundedGetFailure::timedOut},
        {f.server.base() + "/big.png", false, BoundedGetFailure::tooLarge},
        {f.server.base() + "/page.png", false, BoundedGetFailure::none},  // fetched, but not an image
        {f.server.base() + "/tofile", false, BoundedGetFailure::refusedScheme},
        {f.server.base() + "/toftp", false, BoundedGetFailure::refusedScheme},
        {"file:///etc/passwd", false, BoundedGetFailure::refusedScheme},
        {"ftp://127.0.0.1/x.png", false, BoundedGetFailure::refusedScheme},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        f.downloader.beginPaste();
        const std::optional<QByteArray> bytes = test::run(f.downloader.downloadImage(QUrl(c.url)));
        EXPECT_EQ(bytes.has_value(), c.fetched);
        EXPECT_EQ(f.downloader.lastFailure(), c.failure);
    }
    EXPECT_TRUE(f.downloader.lastWasNotImage() == false);
    EXPECT_EQ(f.server.userAgents.last(), "skerrownotes");
}

TEST(PasteImageDownloader, RefusesLocalAddressesUnlessTold) {
    // The rule of a real paste: local and private addresses are never asked.
    paste::PasteImageDownloader::Limits strict = Fixture::quick();
    strict.allowAddress = nullptr;
    Fixture f(strict);
    f.server.set("/ok.png", {200, {}, kPng});
    const QString port = QString::number(f.server.port());
    for (const QString& url : {f.server.base() + "/ok.png", "http://localhost:" + port + "/ok.png",
                               "http://[::ffff:127.0.0.1]:" + port + "/ok.png"}) {
        SCOPED_TRACE(url.toStdString());
        f.downloader.beginPaste();
        EXPECT_FALSE(test::run(f.downloader.downloadImage(QUrl(url))));
        EXPECT_EQ(f.downloader.lastFailure(), BoundedGetFailure::refusedAddress);
    }
    EXPECT_TRUE(f.server.requests.isEmpty());
}

TEST(PasteImageDownloader, OnePasteHasADeadlineAnImageBudgetAndCanBeCancelled) {
    paste::PasteImageDownloader::Limits limits = Fixture::quick();
    limits.maxImages = 2;
    limits.pasteDeadlineMs = 600;
    limits.responseMs = 5000;
    Fixture f(limits);
    f.server.set("/ok.png", {200, {}, kPng});
    f.server.set("/drip.png", {200, {}, kPng + QByteArray(500, 'd'), false, 20});  // 10 s for the body
    f.downloader.beginPaste();
    EXPECT_TRUE(test::run(f.downloader.downloadImage(f.url("/ok.png"))));
    QElapsedTimer clock;
    clock.start();
    // The body keeps coming, but the paste's deadline ends it.
    EXPECT_FALSE(test::run(f.downloader.downloadImage(f.url("/drip.png"))));
    EXPECT_EQ(f.downloader.lastFailure(), BoundedGetFailure::timedOut);
    EXPECT_LT(clock.elapsed(), 3000);
    // The budget is spent: the third image is not even asked for.
    const qsizetype asked = f.server.requests.size();
    EXPECT_FALSE(test::run(f.downloader.downloadImage(f.url("/ok.png"))));
    EXPECT_EQ(f.server.requests.size(), asked);
    // A new paste starts afresh; cancelling ends a running download at once.
    f.downloader.beginPaste();
    f.server.set("/silent.png", {200, {}, {}, true});
    QTimer::singleShot(50, [&f] { f.downloader.cancel(); });
    clock.restart();
    EXPECT_FALSE(test::run(f.downloader.downloadImage(f.url("/silent.png"))));
    EXPECT_EQ(f.downloader.lastFailure(), BoundedGetFailure::cancelled);
    EXPECT_LT(clock.elapsed(), 900);
    EXPECT_FALSE(test::run(f.downloader.downloadImage(f.url("/ok.png"))));
}

TEST(PasteImageDownloader, StagedBytesArePrivateNamedFromTheAddressAndAlwaysDeleted) {
    Fixture f;
    struct Case {
        QString url;
        QByteArray bytes;
        QString name;
    };
    const std::vector<Case> cases = {
        {"https://e.org/a/photo.jpg?x=1", kJpeg, "photo.jpg"},
        {"https://e.org/%2E%2E%2F%2E%2E%2Fetc%2Fpasswd", kPng, "passwd.png"},
        {"https://e.org/..", kPng, "image_"},
        {"https://e.org/pic.php", kPng, "pic.php.png"},
        {"https://e.org/", kJpeg, "image_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        QString seen;
        QByteArray seenBytes;
        paste::PasteImageDownloader::ImportFile import{f.staging, [&](QString path) -> QCoro::Task<std::optional<QString>> {
            seen = path;
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            seenBytes = file.readAll();
            EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
            co_return QStringLiteral("att://stored");
        }};
        EXPECT_EQ(test::run(f.downloader.storeImage(c.bytes, QUrl(c.url), import)), QStringLiteral("att://stored"));
        EXPECT_TRUE(seen.startsWith(f.temp.path())) << seen.toStdString();
        EXPECT_TRUE(QFileInfo(seen).fileName().startsWith(c.name)) << seen.toStdString();
        EXPECT_EQ(seenBytes, c.bytes);
        EXPECT_TRUE(f.stagedFiles().isEmpty());
    }
    // An import that fails or raises leaves nothing behind either.
    paste::PasteImageDownloader::ImportFile none{f.staging, [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }};
    EXPECT_FALSE(test::run(f.downloader.storeImage(kPng, QUrl("https://e.org/a.png"), none)));
    paste::PasteImageDownloader::ImportFile raising{f.staging, [](QString) -> QCoro::Task<std::optional<QString>> {
        throw IoError(QStringLiteral("disk full"));
        co_return std::nullopt;
    }};
    EXPECT_FALSE(test::run(f.downloader.storeImage(kPng, QUrl("https://e.org/a.png"), raising)));
    // Without the vault's staging folder nothing is written and the door is not called.
    bool called = false;
    paste::PasteImageDownloader::ImportFile unstaged{nullptr, [&called](QString) -> QCoro::Task<std::optional<QString>> {
        called = true;
        co_return QStringLiteral("att://x");
    }};
    EXPECT_FALSE(test::run(f.downloader.storeImage(kPng, QUrl("https://e.org/a.png"), unstaged)));
    EXPECT_FALSE(called);
    EXPECT_TRUE(f.stagedFiles().isEmpty());
    QStringList folders;
    QDirIterator it(f.temp.path(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) folders << it.next();
    EXPECT_LE(folders.size(), 1) << folders.join(u' ').toStdString();  // the session folder at most
}

TEST(PasteImageDownloader, SettlesTheImagesOfPastedHtml) {
    Fixture f;
    f.server.set("/a.png", {200, {}, kPng});
    f.server.set("/gone.png", {404, {}, "missing"});
    f.server.set("/pic?format=avif", {200, {}, "....ftypavif...."});
    f.server.set("/pic?format=jpg", {200, {}, kJpeg});
    const QString b = f.server.base();
    const QString html = QStringLiteral("<p>x</p><img src='%1/a.png' alt=one><img src='%1/gone.png' alt=two>"
                                        "<img src='data:image/png;base64,AAAA'><img src='%1/pic?format=avif' alt=four>")
                             .arg(b);
    paste::HtmlConversion conversion = paste::convertHtml(html.toUtf8());
    ASSERT_EQ(conversion.images.size(), 4u);
    int imported = 0;
    paste::PasteImageDownloader::ImportFile import{f.staging, [&imported](QString) -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("att://img%1").arg(++imported);
    }};
    f.downloader.beginPaste();
    const std::vector<paste::ImageOutcome> outcomes = test::run(f.downloader.settleImages(conversion.images, import));
    ASSERT_EQ(outcomes.size(), 4u);
    EXPECT_EQ(outcomes[0].resourceAddress, QStringLiteral("att://img1"));
    EXPECT_TRUE(outcomes[1].resourceAddress.isEmpty());
    EXPECT_FALSE(outcomes[1].keep);
    EXPECT_TRUE(outcomes[2].keep);
    EXPECT_EQ(outcomes[3].resourceAddress, QStringLiteral("att://img2"));
    EXPECT_TRUE(f.server.requests.contains(QStringLiteral("/pic?format=jpg")));
    const QString markdown = paste::conversionMarkdown(std::move(conversion), outcomes);
    EXPECT_TRUE(markdown.contains(QStringLiteral("[two](%1/gone.png)").arg(b))) << markdown.toStdString();
    EXPECT_TRUE(f.stagedFiles().isEmpty());
}

TEST(PasteImageDownloader, PureHelpers) {
    EXPECT_TRUE(paste::looksLikeImageBytes(kPng));
    EXPECT_TRUE(paste::looksLikeImageBytes(QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16)));
    EXPECT_FALSE(paste::looksLikeImageBytes(QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16)));
    EXPECT_TRUE(paste::looksLikeImageBytes(QByteArray("II*\0", 4)));
    EXPECT_FALSE(paste::looksLikeImageBytes(QByteArray("\x89PN", 3)));
    EXPECT_FALSE(paste::looksLikeImageBytes(QByteArray("\0\0\0\x1c" "ftypavif", 12)));
    EXPECT_EQ(paste::rewriteUnsupportedFormatUrl(QUrl("https://c.org/i/f_avif,q_80/x")), QUrl("https://c.org/i/f_jpg,q_80/x"));
    EXPECT_EQ(paste::rewriteUnsupportedFormatUrl(QUrl("https://c.org/x?w=1&FM=HEIC")), QUrl("https://c.org/x?w=1&FM=jpg"));
    EXPECT_FALSE(paste::rewriteUnsupportedFormatUrl(QUrl("https://c.org/x?format=avifx")));
    EXPECT_FALSE(paste::rewriteUnsupportedFormatUrl(QUrl("https://c.org/x.png")));
}
