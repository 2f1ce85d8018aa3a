// Inserts whose answer arrives after the pane moved to another note land nowhere.

#include "ui/editor_pane/editor_pane.h"

#include "config/s.h"
#include "core/secure_temp_manager.h"
#include "loopback_server.h"
#include "models/document/resource_urls.h"
#include "qstring_printer.h"
#include "settle.h"
#include "test_support.h"

#include <QNetworkProxy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

struct ImportingHost final : PaneHost {
    QStringList imported;
    std::shared_ptr<SecureTempManager> staging;
    void noteChanged() override {}
    std::shared_ptr<SecureTempManager> stagingFolder() override { return staging; }
    QCoro::Task<std::optional<QString>> importAttachment(QString path) override {
        imported << path;
        co_return doc::attachmentUrl(QFileInfo(path).fileName());
    }
};

const QByteArray kPng = QByteArray::fromHex("89504e470d0a1a0a") + QByteArray(40, 'p');

std::shared_ptr<NoteEntry> looseNote(TempDir& dir, const QString& name) {
    return std::make_shared<NoteEntry>(dir.file(name), NoteMeta(name, false, NoteKind::note, 0, {}), QStringLiteral("x"));
}

}  // namespace

TEST(PaneInsertsLate, ACoverDownloadedAfterANoteSwitchIsNeitherStoredNorSet) {
    ScopedLocalization l10n(QStringLiteral("en"));
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    TempDir dir;
    QTemporaryDir staging;
    ImportingHost host;
    host.staging = std::make_shared<SecureTempManager>(staging.path());
    const std::shared_ptr<NoteEntry> first = looseNote(dir, QStringLiteral("first.md"));
    const std::shared_ptr<NoteEntry> second = looseNote(dir, QStringLiteral("second.md"));
    EditorPane::Inputs in;
    in.host = &host;
    AppSettings s;
    s.previewMode = QStringLiteral("markdown");
    in.settings = [s] { return s; };
    EditorPane pane(first, in);
    pane.show();
    run(pane.load());
    ASSERT_TRUE(pane.isLoaded());
    paste::PasteImageDownloader::Limits limits;
    limits.allowAddress = [](const IpAddress&) { return true; };  // the server is on loopback
    pane.setCoverDownloadLimits(limits);
    LoopbackServer server;
    server.set("/ok.png", {200, "Content-Type: image/png\r\n", kPng});

    // The same download for the note still shown sets its cover: the server answers.
    ASSERT_TRUE(run(pane.importCoverFromUrl(QUrl(server.base() + QStringLiteral("/ok.png")))));
    ASSERT_EQ(host.imported.size(), 1);
    first->meta.coverImageId.reset();

    // The download starts, then the pane shows another note before any answer can arrive.
    auto download = pane.importCoverFromUrl(QUrl(server.base() + QStringLiteral("/ok.png")));
    auto switching = pane.setNote(second);
    EXPECT_FALSE(run(std::move(download)));
    run(std::move(switching));
    EXPECT_EQ(host.imported.size(), 1) << host.imported.join(u',').toStdString();
    EXPECT_FALSE(first->meta.coverImageId);
    EXPECT_FALSE(second->meta.coverImageId);
}
