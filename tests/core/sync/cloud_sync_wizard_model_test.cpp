#include "core/sync/cloud_sync_wizard_model.h"

#include "config/s.h"
#include "core/sync/cloud_registry.h"
#include "core/sync/webdav_client.h"
#include "l10n/app_localizations.h"
#include "qstring_printer.h"
#include "settle.h"
#include "test_support.h"
#include "webdav_servers.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <memory>
#include <vector>

// Texts in failure messages.
static std::ostream& operator<<(std::ostream& os, const QString& s) { return os << s.toStdString(); }

namespace skerrow {
namespace {

using Model = CloudSyncWizardModel;
using test::DavKind;
using test::run;

// A collection on the real Apache with two vault folders under its "FernVaults" (one
// encrypted), and a base folder for the local copy.
struct Server {
    test::DavCollection c = test::davCollection(DavKind::apache);
    const test::DavServer& s = test::davServer(DavKind::apache);
    QTemporaryDir local;

    explicit Server(bool withVaults = true) {
        if (!withVaults) return;
        test::writeFile(c.folder + QStringLiteral("/FernVaults/v-enc/index.json"), "{}");
        test::writeFile(c.folder + QStringLiteral("/FernVaults/v-enc/mk.json"), "{}");
        test::writeFile(c.folder + QStringLiteral("/FernVaults/v-open/index.json"), "{}");
    }
    Model::Options options() const {
        Model::Options o;
        o.baseDir = local.path();
        return o;
    }
    void fill(Model& m, const QString& password) const {
        m.setUrl(c.url);
        m.setUser(QStringLiteral("  ") + s.user + QStringLiteral(" "));
        m.setPassword(password);
    }
};

QStringList idsOf(const std::optional<QList<VaultMetadata>>& vaults) {
    QStringList out;
    if (vaults)
        for (const VaultMetadata& v : *vaults) out << v.vaultId;
    out.sort();
    return out;
}

// A loopback port that takes connections and never answers: every request waits on it.
struct Silent {
    QTcpServer server;
    std::vector<QPointer<QTcpSocket>> sockets;
    Silent() {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) sockets.emplace_back(s);
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/dav/").arg(server.serverPort()); }
    bool allClosed() const {
        for (const QPointer<QTcpSocket>& s : sockets)
            if (s && s->state() == QAbstractSocket::ConnectedState) return false;
        return true;
    }
};

// A loopback port that holds every request until released, then answers them all, and every
// later one, with one status.
struct Held {
    QTcpServer server;
    std::vector<QPointer<QTcpSocket>> sockets;
    int status = 0;
    Held() {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                sockets.emplace_back(s);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (status != 0) answer(s);
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/dav/").arg(server.serverPort()); }
    void answer(QTcpSocket* s) const {
        s->readAll();
        s->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        s->disconnectFromHost();
    }
    void release(int answerWith) {
        status = answerWith;
        for (const QPointer<QTcpSocket>& s : sockets)
            if (s && s->state() == QAbstractSocket::ConnectedState) answer(s);
    }
};

class CloudSyncWizardModelTest : public ::testing::Test {
protected:
    ScopedLocalization en{QStringLiteral("en")};
};

TEST_F(CloudSyncWizardModelTest, StepOneRefusesWhatCannotBeTested) {
    const AppLocalizations& t = S::current();
    Server srv(false);
    const QString fill = t.wizard_fill_all_fields();
    const QString invalid = t.wizard_invalid_url();
    const struct {
        const char* label;
        QString url, user, password;
        QString error;
    } cases[] = {
        {"no address", QString(), QStringLiteral("u"), QStringLiteral("p"), fill},
        {"blank user", srv.c.url, QStringLiteral("   "), QStringLiteral("p"), fill},
        {"no password", srv.c.url, QStringLiteral("u"), QString(), fill},
        {"no scheme", QStringLiteral("nas.example.org/dav/"), QStringLiteral("u"), QStringLiteral("p"), invalid},
        {"no host", QStringLiteral("http:///dav/"), QStringLiteral("u"), QStringLiteral("p"), invalid},
        {"not a URL", QStringLiteral("http://exa mple/"), QStringLiteral("u"), QStringLiteral("p"), invalid},
        {"401", srv.c.url, srv.s.user, QStringLiteral("not it"), t.wizard_auth_failed()},
    };
    for (const auto& c : cases) {
        Model m(srv.options());
        m.setUrl(c.url);
        m.setUser(c.user);
        m.setPassword(c.password);
        run(m.testAndProceed());
        EXPECT_EQ(m.error().value_or(QString()), c.error) << c.label;
        EXPECT_EQ(m.step(), Model::credentials) << c.label;
        EXPECT_FALSE(m.testing()) << c.label;
        EXPECT_EQ(m.openClients(), 0) << c.label;
    }
    // Nothing listens there: the failure's own text after the prefix.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    Model m(srv.options());
    m.setUrl(QStringLiteral("http://127.0.0.1:%1/dav").arg(port));
    m.setUser(QStringLiteral("u"));
    m.setPassword(QStringLiteral("p"));
    run(m.testAndProceed());
    EXPECT_TRUE(m.error().value_or(QString()).startsWith(QStringLiteral("Connection failed: ")))
        << m.error().value_or(QString());
    EXPECT_GT(m.error()->size(), QStringLiteral("Connection failed: ").size());
}

TEST_F(CloudSyncWizardModelTest, TestListsTheVaultsAndTheStepsKeepTheChoice) {
    Server srv;
    Model m(srv.options());
    QStringList notices;
    QObject::connect(&m, &Model::notice, &m, [&](const QString& text) { notices << text; });
    std::vector<std::optional<CloudSyncWizardResult>> finished;
    QObject::connect(&m, &Model::finished, &m, [&](const auto& r) { finished.push_back(r); });
    // A full-width colon typed by an input method is corrected in the field and used.
    QString typed = srv.c.url;
    typed.replace(QStringLiteral("http:"), QStringLiteral("http："));
    m.setUrl(QStringLiteral("  ") + typed);
    m.setUser(QStringLiteral(" ") + srv.s.user + QStringLiteral(" "));
    m.setPassword(srv.s.password);
    run(m.testAndProceed());
    ASSERT_EQ(m.step(), Model::vaultChoice) << m.error().value_or(QString());
    EXPECT_EQ(m.url(), srv.c.url);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0], QStringLiteral("Auto-corrected fullwidth characters in URL"));
    EXPECT_EQ(idsOf(m.vaults()), (QStringList{QStringLiteral("v-enc"), QStringLiteral("v-open")}));
    EXPECT_FALSE(m.nextEnabled());
    EXPECT_FALSE(m.leftCancels());

    m.selectVault(QStringLiteral("no such"));
    EXPECT_FALSE(m.selectedVault());
    m.selectVault(QStringLiteral("v-enc"));
    ASSERT_TRUE(m.nextEnabled());
    // Back to step 1 and a new test: the choice stays.
    m.back();
    EXPECT_EQ(m.step(), Model::credentials);
    run(m.testAndProceed());
    ASSERT_EQ(m.step(), Model::vaultChoice);
    ASSERT_TRUE(m.selectedVault());
    EXPECT_EQ(m.selectedVault()->vaultId, QStringLiteral("v-enc"));
    EXPECT_TRUE(m.selectedVault()->isEncrypted);
    // A reload keeps it too.
    run(m.loadVaults());
    EXPECT_FALSE(m.loadError()) << m.loadError().value_or(QString());
    ASSERT_TRUE(m.nextEnabled());

    m.next();
    EXPECT_EQ(m.step(), Model::localFolder);
    EXPECT_EQ(m.path(), QDir(srv.local.path()).filePath(m.selectedVault()->displayName));
    EXPECT_FALSE(m.pathError());
    m.back();
    EXPECT_EQ(m.step(), Model::vaultChoice);
    EXPECT_EQ(m.selectedVault()->vaultId, QStringLiteral("v-enc"));
    m.next();
    m.setPath(QStringLiteral("  ") + srv.local.path() + QStringLiteral("/Mine  "));
    const std::optional<CloudSyncWizardResult> r = m.finish();
    ASSERT_TRUE(r) << m.pathError().value_or(QString());
    EXPECT_EQ(r->provider, QStringLiteral("webdav"));
    EXPECT_EQ(r->url, srv.c.url);
    EXPECT_EQ(r->username, srv.s.user);
    EXPECT_EQ(r->password, srv.s.password);
    EXPECT_EQ(r->vault.vaultId, QStringLiteral("v-enc"));
    EXPECT_EQ(r->localPath, srv.local.path() + QStringLiteral("/Mine"));
    EXPECT_FALSE(r->skipCertVerification);
    EXPECT_TRUE(r->pinnedSha256.isEmpty());
    EXPECT_TRUE(m.closed());
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(m.openClients(), 0);
}

TEST_F(CloudSyncWizardModelTest, PasswordIsUsedAndReturnedAsTyped) {
    Server srv;
    Model m(srv.options());
    srv.fill(m, QStringLiteral(" ") + srv.s.password);
    run(m.testAndProceed());
    // The server knows the password without the space: the space was sent.
    EXPECT_EQ(m.error().value_or(QString()), S::current().wizard_auth_failed());
    m.setPassword(srv.s.password);
    run(m.testAndProceed());
    EXPECT_EQ(m.step(), Model::vaultChoice);
    EXPECT_EQ(m.user(), QStringLiteral("  ") + srv.s.user + QStringLiteral(" "));
}

TEST_F(CloudSyncWizardModelTest, AnUncreatableVaultRootDoesNotFailTheTest) {
    Server srv(false);
    // A file where the vault root should be: it cannot be made as a folder.
    test::writeFile(srv.c.folder + QStringLiteral("/FernVaults"), "not a folder");
    Model m(srv.options());
    srv.fill(m, srv.s.password);
    run(m.testAndProceed());
    EXPECT_EQ(m.step(), Model::vaultChoice) << m.error().value_or(QString());
    EXPECT_FALSE(m.error());
    ASSERT_TRUE(m.vaults());
    EXPECT_TRUE(m.vaults()->isEmpty());
    EXPECT_TRUE(QFileInfo(srv.c.folder + QStringLiteral("/FernVaults")).isFile());
}

TEST_F(CloudSyncWizardModelTest, StoredAccountStartsAtTheListAndCancels) {
    const struct {
        const char* label;
        std::optional<QString> password;  // empty: "none stored"
        QStringList listed;
        bool loadError;
    } cases[] = {
        {"password stored", QString(), {QStringLiteral("v-enc"), QStringLiteral("v-open")}, false},
        {"no password stored", std::nullopt, {}, false},
        {"stored password refused", QStringLiteral("stale"), {}, true},
    };
    for (const auto& c : cases) {
        Server srv;
        Model::Options o = srv.options();
        o.skipCredentials = true;
        o.webdavUrl = srv.c.url;
        o.webdavUser = srv.s.user;
        o.initialPassword = c.password ? (c.password->isEmpty() ? srv.s.password : *c.password) : QString();
        Model m(o);
        std::vector<std::optional<CloudSyncWizardResult>> finished;
        QObject::connect(&m, &Model::finished, &m, [&](const auto& r) { finished.push_back(r); });
        EXPECT_EQ(m.step(), Model::vaultChoice) << c.label;
        EXPECT_TRUE(m.leftCancels()) << c.label;
        run(m.loadVaults());
        EXPECT_EQ(idsOf(m.vaults()), c.listed) << c.label;
        EXPECT_EQ(m.vaults().has_value(), !c.listed.isEmpty()) << c.label;
        EXPECT_EQ(m.loadError().has_value(), c.loadError) << c.label << " " << m.loadError().value_or(QString());
        EXPECT_FALSE(m.loadingVaults()) << c.label;
        // The first case's load made no vault root: the listing only reads.
        if (c.loadError) {
            EXPECT_EQ(*m.loadError(), QStringLiteral("Authentication failed (401)")) << c.label;
        }
        m.back();
        EXPECT_TRUE(m.closed()) << c.label;
        ASSERT_EQ(finished.size(), 1) << c.label;
        EXPECT_FALSE(finished[0].has_value()) << c.label;
    }
}

TEST_F(CloudSyncWizardModelTest, EveryWayOutClosesTheWaitingClients) {
    enum class Way { cancel, back, finish, destroy };
    for (const Way way : {Way::cancel, Way::back, Way::finish, Way::destroy}) {
        const int label = int(way);
        Server srv;
        Silent silent;
        auto m = std::make_unique<Model>(srv.options());
        int changed = 0;
        QObject::connect(m.get(), &Model::changed, m.get(), [&] { ++changed; });
        srv.fill(*m, srv.s.password);
        std::optional<QCoro::Task<void>> waiting;
        if (way == Way::cancel) {
            m->setUrl(silent.url());
            waiting = m->testAndProceed();
            ASSERT_TRUE(m->testing());
        } else {
            // Step 2 from the real server; then a reload that waits on the silent one.
            run(m->testAndProceed());
            ASSERT_EQ(m->step(), Model::vaultChoice) << label;
            m->selectVault(QStringLiteral("v-open"));
            m->setUrl(silent.url());
            waiting = m->loadVaults();
            ASSERT_TRUE(m->loadingVaults()) << label;
        }
        ASSERT_TRUE(test::settle([&] { return !silent.sockets.empty(); })) << label;
        EXPECT_EQ(m->openClients(), 1) << label;
        const int changesBefore = changed;
        switch (way) {
            case Way::cancel:
                m->cancel();
                EXPECT_FALSE(m->testing());
                break;
            case Way::back:
                m->back();
                EXPECT_EQ(m->step(), Model::credentials);
                EXPECT_FALSE(m->loadingVaults());
                break;
            case Way::finish:
                m->next();
                m->setPath(srv.local.path() + QStringLiteral("/Here"));
                ASSERT_TRUE(m->finish());
                break;
            case Way::destroy:
                m.reset();
                break;
        }
        if (m) {
            EXPECT_EQ(m->openClients(), 0) << label;
        }
        // The server sees its connection go, and the dropped operation ends without a change.
        EXPECT_TRUE(test::settle([&] { return silent.allClosed(); })) << label;
        EXPECT_TRUE(test::settle([&] { return waiting->isReady(); })) << label;
        if (m) {
            EXPECT_FALSE(m->testing()) << label;
            EXPECT_FALSE(m->loadingVaults()) << label;
            EXPECT_FALSE(m->loadError()) << label;
            EXPECT_FALSE(m->error()) << label;
            if (way != Way::cancel) {
                EXPECT_EQ(m->selectedVault()->vaultId, QStringLiteral("v-open")) << label;
            }
            // Only the way out's own changes: the dropped operation made none.
            EXPECT_LE(changed, changesBefore + 3) << label;
        }
    }
}

// Saved settings naming another language replace the texts while the test waits on the server:
// the failure is said in the language in force when the answer comes.
TEST_F(CloudSyncWizardModelTest, TheTestsFailureIsInTheLanguageInForceWhenItEnds) {
    Server srv(false);
    Held held;
    Model m(srv.options());
    srv.fill(m, QStringLiteral("wrong"));
    m.setUrl(held.url());
    QCoro::Task<void> waiting = m.testAndProceed();
    ASSERT_TRUE(m.testing());
    ASSERT_TRUE(test::settle([&] { return !held.sockets.empty(); }));
    S::setCurrent(std::make_unique<AppLocalizationsZh>());
    held.release(401);
    ASSERT_TRUE(test::settle([&] { return waiting.isReady(); }));
    EXPECT_FALSE(m.testing());
    EXPECT_EQ(m.step(), Model::credentials);
    EXPECT_EQ(m.error(), std::optional<QString>(AppLocalizationsZh().wizard_auth_failed()));
    EXPECT_NE(AppLocalizationsZh().wizard_auth_failed(), AppLocalizationsEn().wizard_auth_failed());
}

TEST_F(CloudSyncWizardModelTest, SkippedChecksAskAboutTheCertificateAndCarryThePin) {
    const test::DavServer& tls = test::davServer(DavKind::apacheTls);
    ASSERT_FALSE(tls.sha256.isEmpty());
    QString colons;
    for (qsizetype i = 0; i < tls.sha256.size(); i += 2)
        colons += (i ? QStringLiteral(":") : QString()) + tls.sha256.mid(i, 2).toUpper();
    QTemporaryDir local;
    const struct {
        const char* label;
        bool skip;
        bool answer;
        int asked;
        bool passes;
    } cases[] = {
        {"trusted", true, true, 1, true},
        {"not trusted", true, false, 1, false},
        {"system checks", false, true, 0, false},
    };
    for (const auto& c : cases) {
        test::DavCollection col = test::davCollection(DavKind::apacheTls);
        QStringList asked;
        const bool answer = c.answer;
        Model::TrustQuestion question = [&asked, answer](QString sha) -> QCoro::Task<bool> {
            asked << sha;
            co_return answer;
        };
        Model::Options o;
        o.baseDir = local.path();
        Model m(o, question);
        m.setUrl(col.url);
        m.setUser(tls.user);
        m.setPassword(tls.password);
        m.setSkipCertVerification(c.skip);
        run(m.testAndProceed());
        EXPECT_EQ(asked.size(), c.asked) << c.label;
        if (!asked.isEmpty()) {
            EXPECT_EQ(asked[0], colons) << c.label;
        }
        EXPECT_EQ(m.step() == Model::vaultChoice, c.passes) << c.label << " " << m.error().value_or(QString());
        if (!c.passes) {
            EXPECT_TRUE(m.error().has_value()) << c.label;
            EXPECT_TRUE(m.pinnedSha256().isEmpty()) << c.label;
            continue;
        }
        EXPECT_EQ(m.pinnedSha256(), colons) << c.label;
        EXPECT_TRUE(QFileInfo(col.folder + QStringLiteral("/FernVaults")).isDir()) << c.label;
        // A second test trusts the pin without asking again.
        m.back();
        run(m.testAndProceed());
        EXPECT_EQ(asked.size(), 1) << c.label;
        test::writeFile(col.folder + QStringLiteral("/FernVaults/v1/index.json"), "{}");
        run(m.loadVaults());
        m.selectVault(QStringLiteral("v1"));
        m.next();
        const std::optional<CloudSyncWizardResult> r = m.finish();
        ASSERT_TRUE(r) << c.label;
        EXPECT_TRUE(r->skipCertVerification);
        EXPECT_EQ(r->pinnedSha256, colons);
    }
    // The approval belongs to its server: another address drops it.
    Model::Options o;
    o.webdavUrl = QStringLiteral("https://a.example.org/dav/");
    o.pinnedSha256 = colons;
    Model kept(o);
    kept.setUrl(QStringLiteral("https://a.example.org/dav"));
    EXPECT_EQ(kept.pinnedSha256(), colons);
    kept.setUrl(QStringLiteral("https://b.example.org/dav/"));
    EXPECT_TRUE(kept.pinnedSha256().isEmpty());
}

TEST_F(CloudSyncWizardModelTest, AFolderInsideAVaultIsRefusedAndTheWizardStays) {
    Server srv;
    // A vault on this computer: its index file marks it.
    const QString vault = srv.local.path() + QStringLiteral("/Existing");
    test::writeFile(vault + QStringLiteral("/index.json.enc"), "x");
    Model m(srv.options());
    srv.fill(m, srv.s.password);
    run(m.testAndProceed());
    m.selectVault(QStringLiteral("v-open"));
    m.next();
    for (const QString& p : {vault, vault + QStringLiteral("/inner")}) {
        m.setPath(p);
        EXPECT_TRUE(m.pathError()) << p;
        EXPECT_FALSE(m.finish()) << p;
        EXPECT_FALSE(m.closed()) << p;
        EXPECT_EQ(m.step(), Model::localFolder) << p;
    }
    m.setPath(QStringLiteral("   "));
    EXPECT_FALSE(m.pathError());
    EXPECT_FALSE(m.finish());
    EXPECT_FALSE(m.closed());
}

TEST_F(CloudSyncWizardModelTest, ExternalFolderListsItsVaults) {
    const AppLocalizations& t = S::current();
    QTemporaryDir shared, local;
    const QString root = shared.path();
    test::writeFile(root + QStringLiteral("/.skerrow_sync_root.json"),
                    R"({"formatVersion":1,"vaults":{"abc":{"displayName":"Work","isEncrypted":true}}})");
    test::writeFile(root + QStringLiteral("/abc/index.json"), "{}");
    test::writeFile(root + QStringLiteral("/def/index.json"), "{}");
    test::writeFile(root + QStringLiteral("/ghi/notes.txt"), "not a vault");
    Model::Options o;
    o.baseDir = local.path();
    Model m(o);
    m.setProvider(QStringLiteral("local_folder"));
    run(m.testAndProceed());
    EXPECT_EQ(m.error().value_or(QString()), t.wizard_choose_shared_folder());
    m.setExternalFolder(root + QStringLiteral("/missing"));
    run(m.testAndProceed());
    EXPECT_TRUE(m.error().value_or(QString()).startsWith(QStringLiteral("The shared folder cannot be read: ")));
    EXPECT_EQ(m.step(), Model::credentials);

    m.setExternalFolder(root);
    run(m.testAndProceed());
    ASSERT_EQ(m.step(), Model::vaultChoice) << m.error().value_or(QString());
    EXPECT_FALSE(m.error());
    EXPECT_EQ(idsOf(m.vaults()), (QStringList{QStringLiteral("abc"), QStringLiteral("def")}));
    m.selectVault(QStringLiteral("abc"));
    EXPECT_EQ(m.selectedVault()->displayName, QStringLiteral("Work"));
    EXPECT_TRUE(m.selectedVault()->isEncrypted);
    m.next();
    EXPECT_EQ(m.path(), QDir(local.path()).filePath(QStringLiteral("Work")));
    // The local copy may not live in the shared folder itself.
    m.setPath(root + QStringLiteral("/Work"));
    EXPECT_EQ(m.pathError().value_or(QString()), t.wizard_path_in_shared_folder());
    EXPECT_FALSE(m.finish());
    m.setPath(local.path() + QStringLiteral("/Work"));
    const std::optional<CloudSyncWizardResult> r = m.finish();
    ASSERT_TRUE(r) << m.pathError().value_or(QString());
    EXPECT_EQ(r->provider, QStringLiteral("local_folder"));
    EXPECT_EQ(r->externalFolder, root);
    EXPECT_EQ(r->vault.vaultId, QStringLiteral("abc"));
    EXPECT_TRUE(r->url.isEmpty());

    // A damaged list file is reported, not read as empty.
    test::writeFile(root + QStringLiteral("/.skerrow_sync_root.json"), R"({"vaults": [1]})");
    Model again(o);
    again.setProvider(QStringLiteral("local_folder"));
    again.setExternalFolder(root);
    run(again.testAndProceed());
    EXPECT_EQ(again.step(), Model::credentials);
    EXPECT_TRUE(again.error().has_value());
}

// The chosen vault of one server is not carried into another source's list that lacks it.
TEST_F(CloudSyncWizardModelTest, AChoiceTheNewListLacksIsLetGo) {
    Server srv;
    QTemporaryDir shared;
    test::writeFile(shared.path() + QStringLiteral("/other/index.json"), "{}");
    Model m(srv.options());
    srv.fill(m, srv.s.password);
    run(m.testAndProceed());
    m.selectVault(QStringLiteral("v-open"));
    ASSERT_TRUE(m.nextEnabled());
    m.back();
    m.setProvider(QStringLiteral("local_folder"));
    m.setExternalFolder(shared.path());
    run(m.testAndProceed());
    ASSERT_EQ(m.step(), Model::vaultChoice) << m.error().value_or(QString());
    EXPECT_EQ(idsOf(m.vaults()), QStringList{QStringLiteral("other")});
    EXPECT_FALSE(m.selectedVault());
    EXPECT_FALSE(m.nextEnabled());
}

TEST_F(CloudSyncWizardModelTest, HttpWarningFollowsTheAddress) {
    Model m(Model::Options{});
    m.setUrl(QStringLiteral("http://nas.example.org/dav/"));
    EXPECT_EQ(m.httpWarning(), S::current().sync_http_warning());
    m.setUrl(QStringLiteral("http://127.0.0.1:8080/dav/"));
    EXPECT_TRUE(m.httpWarning().isEmpty());
    m.setUrl(QStringLiteral("http://nas.example.org/dav/"));
    m.setProvider(QStringLiteral("local_folder"));
    EXPECT_TRUE(m.httpWarning().isEmpty());
}

}  // namespace
}  // namespace skerrow
