#include "services/process/link_preview_service.h"

#include "loopback_server.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

using test::LoopbackServer;

LoopbackServer::Answer page(const QByteArray& html) { return {200, "Content-Type: text/html\r\n", html}; }
LoopbackServer::Answer redirect(const QString& to, int status = 302) {
    return {status, "Location: " + to.toUtf8() + "\r\n", {}};
}

struct Fixture {
    NetClient client;
    LoopbackServer server;
    LinkPreviewService service;
    Fixture() : service(&client, quickLimits()) { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }
    static LinkPreviewService::Limits quickLimits() {
        LinkPreviewService::Limits l;
        l.pageConnectMs = l.imageConnectMs = 2000;
        l.pageResponseMs = l.imageResponseMs = 1500;
        l.pageCap = 4096;
        l.imageCap = 2048;
        return l;
    }
    QUrl url(const QString& path) const { return QUrl(server.base() + path); }
};

const QByteArray kHead =
    "<html><head><meta property=\"og:title\" content=\"Board &amp; Co\">"
    "<meta name=\"description\" content='Plain description'>"
    "<meta content=\"/img/cover.jpeg?x=1\" property=\"og:image\"></head><body>";

}  // namespace

TEST(LinkPreviewServiceTest, ParseHead) {
    const QUrl pageUrl("https://example.org:8443/blog/post.html");
    struct Case {
        QString html;
        OgMetadata want;
    };
    const std::vector<Case> cases = {
        {QString::fromUtf8(kHead),
         {"Board & Co", "Plain description", "https://example.org:8443/img/cover.jpeg?x=1", "example.org"}},
        {"<TITLE lang=en>\n  Only &lt;title&gt;  </TITLE>", {"Only <title>", {}, {}, "example.org"}},
        {"<p>nothing</p>", {{}, {}, {}, "example.org"}},
        {"<meta name=\"twitter:title\" content=\"T\"><meta property=\"og:site_name\" content=\"Site\">"
         "<meta property=\"og:image\" content=\"//cdn.example.net/a.png\">",
         {"T", {}, "https://cdn.example.net/a.png", "Site"}},
        {"<meta property=\"og:image\" content=\"pic.gif\"><meta property=\"og:description\" content=\"it's\">",
         {{}, {}, "https://example.org:8443/blog/pic.gif", "example.org"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html.toStdString());
        const OgMetadata got = LinkPreviewService::parseHead(c.html, pageUrl);
        EXPECT_EQ(got.title, c.want.title);
        EXPECT_EQ(got.imageUrl, c.want.imageUrl);
        EXPECT_EQ(got.siteName, c.want.siteName);
        if (c.want.description) {
            EXPECT_EQ(got.description, c.want.description);
        }
    }
    // A value ends at the first quote of either kind.
    EXPECT_EQ(LinkPreviewService::parseHead("<meta property=\"og:description\" content=\"it's\">", pageUrl).description, "it");
}

TEST(LinkPreviewServiceTest, EntitiesAndExtensions) {
    EXPECT_EQ(LinkPreviewService::decodeHtmlEntities("a &amp;quot; b&nbsp;c &#39;&apos;&copy;"), "a &quot; b c ''&copy;");
    const std::vector<std::pair<QString, QString>> ext = {
        {"https://x/a.JPEG", ".jpg"}, {"https://x/a?f=.webp", ".webp"}, {"https://x/image", ".png"}, {"https://x/a.gif", ".gif"}};
    for (const auto& [url, want] : ext) EXPECT_EQ(LinkPreviewService::extFromUrl(url), want) << url.toStdString();
    EXPECT_EQ(LinkPreviewService::absolutize("https://a/b", QUrl("http://c/")), "https://a/b");
    EXPECT_EQ(LinkPreviewService::absolutize("/x", QUrl()), "/x");
}

TEST(LinkPreviewServiceTest, FetchFollowsRedirectsAndSendsUserAgent) {
    Fixture f;
    f.server.set("/page", page(kHead));
    f.server.set("/r1", redirect("/r2", 301));
    f.server.set("/r2", redirect(f.server.base() + "/page", 307));
    const auto meta = test::run(f.service.fetch(f.url("/r1")));
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->title, "Board & Co");
    EXPECT_EQ(f.server.requests, QStringList({"/r1", "/r2", "/page"}));
    EXPECT_EQ(QString::fromUtf8(f.server.userAgents.last()), LinkPreviewService::pageUserAgent());
}

TEST(LinkPreviewServiceTest, RefusedAndFailedFetches) {
    Fixture f;
    for (int i = 0; i < 7; ++i) f.server.set(QStringLiteral("/hop%1").arg(i), redirect(QStringLiteral("/hop%1").arg(i + 1)));
    f.server.set("/hop6", page(kHead));
    f.server.set("/hop1page", page(kHead));
    f.server.set("/tofile", redirect("file:///etc/passwd"));
    f.server.set("/todata", redirect("data:text/html,<title>x</title>"));
    f.server.set("/gone", {404, {}, "no"});
    f.server.set("/silent", {200, {}, {}, true});
    f.server.set("/drip", {200, {}, QByteArray(200, 'x'), false, 25});  // 5 s for the whole body
    struct Case {
        QString url;
        LinkPreviewService::Failure failure;
    };
    const std::vector<Case> cases = {
        {f.server.base() + "/hop0", LinkPreviewService::Failure::tooManyRedirects},  // six redirects
        {f.server.base() + "/tofile", LinkPreviewService::Failure::refusedScheme},
        {f.server.base() + "/todata", LinkPreviewService::Failure::refusedScheme},
        {"file:///etc/passwd", LinkPreviewService::Failure::refusedScheme},
        {"qrc:/index.html", LinkPreviewService::Failure::refusedScheme},
        {f.server.base() + "/gone", LinkPreviewService::Failure::badStatus},
        {f.server.base() + "/silent", LinkPreviewService::Failure::timedOut},
        {f.server.base() + "/drip", LinkPreviewService::Failure::timedOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(test::run(f.service.fetch(QUrl(c.url))));
        EXPECT_EQ(f.service.lastFailure(), c.failure);
        EXPECT_LT(clock.elapsed(), 6000);
    }
    // Five redirects are still followed.
    EXPECT_TRUE(test::run(f.service.fetch(f.url("/hop1"))));
}

TEST(LinkPreviewServiceTest, BodiesAreCapped) {
    Fixture f;
    f.server.set("/big", page(kHead + QByteArray(100'000, ' ') + "<meta property=\"og:title\" content=\"late\">"));
    const auto meta = test::run(f.service.fetch(f.url("/big")));
    ASSERT_TRUE(meta);  // the page keeps what was read up to the cap
    EXPECT_EQ(meta->title, "Board & Co");

    f.server.set("/huge.png", {200, {}, QByteArray(10'000, 'p')});
    EXPECT_FALSE(test::run(f.service.downloadImage(f.url("/huge.png"))));
    EXPECT_EQ(f.service.lastFailure(), LinkPreviewService::Failure::tooLarge);
    f.server.set("/small.png", {200, {}, QByteArray(1000, 'p')});
    EXPECT_EQ(test::run(f.service.downloadImage(f.url("/small.png"))), QByteArray(1000, 'p'));
    EXPECT_EQ(f.server.userAgents.last(), "SkerrowNotes/1.0");
}

TEST(LinkPreviewServiceTest, FillWebCardStoresThumbnailAndRefusesFileImages) {
    Fixture f;
    f.server.set("/page", page(kHead));
    f.server.set("/img/cover.jpeg?x=1", {200, {}, QByteArray("jpegbytes")});
    f.server.set("/evil", page("<meta property=\"og:image\" content=\"file:///etc/hostname\"><title>Evil</title>"));

    auto board = std::make_shared<CanvasData>();
    CanvasNode card;
    card.id = "w";
    card.type = "web_embed";
    card.embedTitle = "127.0.0.1";
    board->nodes.push_back(card);
    QStringList attached;
    QByteArray attachedBytes;
    QFile::Permissions attachedMode;
    LinkPreviewService::AttachFile attach = [&](QString path) -> QCoro::Task<std::optional<QString>> {
        attached.push_back(path);
        attachedBytes = test::readFile(path);
        attachedMode = QFileInfo(path).permissions();
        co_return QStringLiteral("res-1");
    };
    EXPECT_TRUE(test::run(f.service.fillWebCard(board, "w", f.url("/page"), attach)));
    const CanvasNode& filled = *board->nodeById("w");
    EXPECT_EQ(filled.embedTitle, "Board & Co");
    EXPECT_EQ(filled.embedDescription, "Plain description");
    EXPECT_EQ(filled.embedSiteName, "127.0.0.1");
    EXPECT_EQ(filled.embedThumbnailResourceId, "res-1");
    ASSERT_EQ(attached.size(), 1);
    EXPECT_TRUE(attached[0].contains("skerrow_og_"));
    EXPECT_TRUE(attached[0].endsWith(".jpg"));
    EXPECT_EQ(attachedBytes, "jpegbytes");
    // A new file of this user's only, in the shared temporary folder.
    EXPECT_EQ(attachedMode & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    EXPECT_FALSE(QFile::exists(attached[0]));  // the temporary file is gone

    // A file: image address from a page is never read.
    EXPECT_TRUE(test::run(f.service.fillWebCard(board, "w", f.url("/evil"), attach)));
    EXPECT_EQ(attached.size(), 1);
    EXPECT_EQ(board->nodeById("w")->embedTitle, "Evil");
    EXPECT_EQ(board->nodeById("w")->embedThumbnailResourceId, "res-1");  // the old one stays
}

TEST(LinkPreviewServiceTest, DeletedCardIsNotBroughtBack) {
    Fixture f;
    f.server.set("/page", page(kHead));
    auto board = std::make_shared<CanvasData>();
    CanvasNode card;
    card.id = "w";
    card.type = "web_embed";
    board->nodes.push_back(card);
    CanvasNode other;
    other.id = "keep";
    board->nodes.push_back(other);
    auto task = f.service.fillWebCard(board, "w", f.url("/page"), {});
    board->nodes.removeFirst();  // deleted while the preview loads
    EXPECT_FALSE(test::run(std::move(task)));
    ASSERT_EQ(board->nodes.size(), 1);
    EXPECT_EQ(board->nodes[0].id, "keep");
    EXPECT_FALSE(board->nodes[0].embedTitle);

    std::weak_ptr<CanvasData> closed;
    {
        auto gone = std::make_shared<CanvasData>();
        closed = gone;
    }
    EXPECT_FALSE(test::run(f.service.fillWebCard(closed, "w", f.url("/page"), {})));
}
