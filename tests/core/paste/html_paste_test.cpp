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

}  // namespace

TEST(HtmlPasteEntry, ConvertsOffTheUiThreadAndStoresImages) {
    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy::NoProxy);
    LoopbackServer server;
    server.set("/a.png", {200, {}, kPng});
    QTemporaryDir temp;
    SecureTempManager::instance().setRootOverride(temp.path());
    paste::PasteImageDownloader downloader(&nam);
    QThread* importThread = nullptr;
    paste::PasteImageDownloader::ImportFile import = [&importThread](QString) -> QCoro::Task<std::optional<QString>> {
        importThread = QThread::currentThread();
        co_return QStringLiteral("att://a.png");
    };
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
    SecureTempManager::instance().setRootOverride({});
}

TEST(HtmlPasteEntry, FailuresAndSkipsAreResults) {
    EXPECT_EQ(test::run(paste::pasteHtml(QString(), nullptr, {})).toString(), QStringLiteral("PasteResult.skip()"));
    EXPECT_EQ(test::run(paste::pasteHtml(QStringLiteral("<script>x</script>"), nullptr, {})).toString(),
              QStringLiteral("PasteResult.skip()"));
    const paste::PasteResult deep = test::run(paste::pasteHtml(QStringLiteral("<div>").repeated(5000), nullptr, {}));
    EXPECT_FALSE(deep.handled);
    EXPECT_TRUE(deep.message.startsWith(QLatin1String("HTML paste failed: HTML nested 5000 levels"))) << deep.message.toStdString();
}
