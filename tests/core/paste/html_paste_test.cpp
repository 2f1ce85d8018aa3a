// The HTML paste end to end: conversion off the UI thread, images fetched from a loopback
// server and stored through the import door, and the results the paste chain reads.

#include "core/paste/html_paste.h"
#include "core/secure_temp_manager.h"
#include "models/document/draft_document.h"

#include "loopback_server.h"
#include "qstring_printer.h"
#include "test_support.h"

#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace skerrow;
using test::LoopbackServer;

namespace {

const QByteArray kPng = QByteArray::fromHex("89504e470d0a1a0a") + QByteArray(40, 'p');

QStringList kinds(const std::vector<json::Object>& blocks) {
    QStringList out;
    for (const json::Object& b : blocks) {
        QString k = doc::blockType(b);
        if (k == doc::block::image) k += QLatin1Char('=') + doc::textMember(*doc::objectMember(b, "content"), "url");
        out << k;
    }
    return out;
}

LoopbackServer::Answer redirect(const QString& to) { return {302, "Location: " + to.toUtf8() + "\r\n", {}}; }

// The server of these tests is on loopback, which a real paste never asks.
paste::PasteImageDownloader::Limits anyAddress() {
    paste::PasteImageDownloader::Limits l;
    l.allowAddress = [](const IpAddress&) { return true; };
    return l;
}

}  // namespace

TEST(HtmlPasteEntry, ConvertsOffTheUiThreadAndStoresImages) {
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    NetClient client;
    LoopbackServer server;
    server.set("/a.png", {200, {}, kPng});
    QTemporaryDir temp;
    const auto staging = std::make_shared<SecureTempManager>(temp.path());
    paste::PasteImageDownloader downloader(&client, anyAddress());
    QThread* importThread = nullptr;
    paste::PasteImageDownloader::ImportFile import{staging, [&importThread](QString) -> QCoro::Task<std::optional<QString>> {
        importThread = QThread::currentThread();
        co_return QStringLiteral("att://a.png");
    }};
    const QString html = QStringLiteral("<h1>T</h1><table><tr><td colspan=2>w</td></tr><tr><td>a</td><td>b</td></tr></table>"
                                        "<img src='%1/a.png'><img src='%1/missing.png' alt=gone>")
                             .arg(server.base());
    const paste::PasteResult result = test::run(paste::pasteHtml(html, &downloader, import));
    ASSERT_TRUE(result.handled) << result.toString().toStdString();
    EXPECT_EQ(kinds(result.blocks), QStringList({"heading", "table", "image=att://a.png", "paragraph"}));
    EXPECT_EQ(importThread, QThread::currentThread());
    EXPECT_EQ(result.toString(), QStringLiteral("PasteResult.success(4 nodes)"));

    // Offline, the web image is a link and nothing is fetched.
    const qsizetype asked = server.requests.size();
    const paste::PasteResult offline = test::run(paste::pasteHtml(html, nullptr, {}));
    EXPECT_EQ(kinds(offline.blocks), QStringList({"heading", "table", "paragraph", "paragraph"}));
    EXPECT_EQ(server.requests.size(), asked);
}

TEST(HtmlPasteEntry, FailuresAndSkipsAreResults) {
    EXPECT_EQ(test::run(paste::pasteHtml(QString(), nullptr, {})).toString(), QStringLiteral("PasteResult.skip()"));
    EXPECT_EQ(test::run(paste::pasteHtml(QStringLiteral("<script>x</script>"), nullptr, {})).toString(),
              QStringLiteral("PasteResult.skip()"));
    const paste::PasteResult deep = test::run(paste::pasteHtml(QStringLiteral("<div>").repeated(5000), nullptr, {}));
    EXPECT_FALSE(deep.handled);
    EXPECT_TRUE(deep.message.startsWith(QLatin1String("HTML paste failed: HTML nested 5000 levels"))) << deep.message.toStdString();
}

TEST(HtmlPasteEntry, ImagesOnLocalAddressesAreNeverAskedForAndTheRestComesIn) {
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    NetClient client;
    LoopbackServer local;  // a service on this machine: must see no request
    local.set("/secret.png", {200, {}, kPng});
    // 127.0.0.2 stands in for a public host that redirects to the local one.
    LoopbackServer standIn{QHostAddress(QStringLiteral("127.0.0.2"))};
    standIn.set("/ok.png", {200, {}, kPng});
    standIn.set("/hop.png", redirect(local.base() + "/secret.png"));
    standIn.set("/hop-named.png", redirect(QStringLiteral("http://localhost:%1/secret.png").arg(local.port())));
    QTemporaryDir temp;
    const auto staging = std::make_shared<SecureTempManager>(temp.path());
    paste::PasteImageDownloader::Limits limits;
    limits.allowAddress = [](const IpAddress& a) {
        return a == IpAddress::fromString(u"127.0.0.2") || isPublicAddress(a);
    };
    paste::PasteImageDownloader downloader(&client, limits);
    int imported = 0;
    paste::PasteImageDownloader::ImportFile import{staging, [&imported](QString) -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("att://stored%1.png").arg(++imported);
    }};
    const QString html = QStringLiteral(
                             "<h1>Title</h1><p>Before</p>"
                             "<p><img src='%1/secret.png' alt=direct></p>"
                             "<p><img src='http://localhost:%2/secret.png' alt=named></p>"
                             "<p><img src='%3/hop.png' alt=redirected></p>"
                             "<p><img src='%3/hop-named.png' alt=renamed></p>"
                             "<p><img src='%3/ok.png' alt=kept></p><p>After</p>")
                             .arg(local.base())
                             .arg(local.port())
                             .arg(standIn.base());
    const paste::PasteResult result = test::run(paste::pasteHtml(html, &downloader, import));
    ASSERT_TRUE(result.handled) << result.toString().toStdString();
    EXPECT_TRUE(local.requests.isEmpty()) << local.requests.join(u' ').toStdString();
    EXPECT_EQ(standIn.requests, QStringList({"/hop.png", "/hop-named.png", "/ok.png"}));
    // The text and the allowed image come in; each refused image stays as a link named by its alt.
    EXPECT_EQ(kinds(result.blocks),
              QStringList({"heading", "paragraph", "paragraph", "paragraph", "paragraph", "paragraph",
                           "image=att://stored1.png", "image_caption", "paragraph"}));
    QStringList all;
    for (const json::Object& b : result.blocks) all << QString::fromStdString(boost::json::serialize(b));
    const QString joined = all.join(u'\n');
    for (const char* alt : {"Title", "Before", "direct", "named", "redirected", "renamed", "After"})
        EXPECT_TRUE(joined.contains(QLatin1String(alt))) << alt << "\n" << joined.toStdString();
    EXPECT_TRUE(joined.contains(local.base() + "/secret.png")) << joined.toStdString();
    EXPECT_EQ(imported, 1);
}
