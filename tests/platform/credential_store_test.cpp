#include "platform/credential_store.h"
#include "platform/credential_store_driver.h"
#include "utils/encoding.h"
#include "utils/log.h"

#include "test_support.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>


using namespace skerrow;
using test::run;

namespace {

// Every run writes under its own service name and removes what it wrote.
class CredentialStoreTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const QString& key : created_) {
            try {
                run(store_.remove(key));
            } catch (const std::exception& e) {
                ADD_FAILURE() << "cleanup of " << key.toStdString() << ": " << e.what();
            }
        }
    }

    QString newKey(const QString& name) {
        created_ << name;
        return name;
    }

    CredentialStore store_{QStringLiteral("skerrow-notes-test-") + uuidV4()};
    QStringList created_;
};

}  // namespace

TEST_F(CredentialStoreTest, WriteReadOverwriteRemove) {
    const QString key = newKey(QStringLiteral("entry"));
    run(store_.write(key, QStringLiteral("first")));
    EXPECT_EQ(run(store_.read(key)), std::optional<QString>(QStringLiteral("first")));

    run(store_.write(key, QStringLiteral("second")));
    EXPECT_EQ(run(store_.read(key)), std::optional<QString>(QStringLiteral("second")));

    run(store_.remove(key));
    EXPECT_EQ(run(store_.read(key)), std::nullopt);
}

TEST_F(CredentialStoreTest, MissingEntryReadsAsNothingAndRemovesQuietly) {
    const QString key = QStringLiteral("never-written");
    EXPECT_EQ(run(store_.read(key)), std::nullopt);
    EXPECT_NO_THROW(run(store_.remove(key)));
    // Twice in a row: the second removal finds nothing as well.
    const QString written = newKey(QStringLiteral("removed-twice"));
    run(store_.write(written, QStringLiteral("x")));
    run(store_.remove(written));
    EXPECT_NO_THROW(run(store_.remove(written)));
    EXPECT_EQ(run(store_.read(written)), std::nullopt);
}

TEST_F(CredentialStoreTest, ValuesComeBackUnchanged) {
    const QString values[] = {
        QStringLiteral("密码 ünïcödé 🔑"),
        QStringLiteral(R"({"pwd":"p\"w","fp":""})"),
        QStringLiteral("line one\nline two\ttab  "),
        QStringLiteral(" "),
        QString(300, QChar(u'é')),
    };
    int i = 0;
    for (const QString& value : values) {
        const QString key = newKey(QStringLiteral("value-%1").arg(i++));
        run(store_.write(key, value));
        EXPECT_EQ(run(store_.read(key)), std::optional<QString>(value)) << value.toStdString();
    }
}

TEST_F(CredentialStoreTest, EmptyValueIsStoredAsEmpty) {
    const QString key = newKey(QStringLiteral("empty"));
    run(store_.write(key, QString()));
    EXPECT_EQ(run(store_.read(key)), std::optional<QString>(QString()));
}

TEST_F(CredentialStoreTest, KeysAndServicesAreSeparateEntries) {
    const QString a = newKey(QStringLiteral("a"));
    const QString b = newKey(QStringLiteral("b"));
    const QString nonAsciiKey = newKey(QStringLiteral("ключ-键"));
    run(store_.write(a, QStringLiteral("A")));
    run(store_.write(b, QStringLiteral("B")));
    run(store_.write(nonAsciiKey, QStringLiteral("K")));
    EXPECT_EQ(run(store_.read(a)), std::optional<QString>(QStringLiteral("A")));
    EXPECT_EQ(run(store_.read(b)), std::optional<QString>(QStringLiteral("B")));
    EXPECT_EQ(run(store_.read(nonAsciiKey)), std::optional<QString>(QStringLiteral("K")));

    CredentialStore other(store_.serviceName() + QStringLiteral("-other"));
    EXPECT_EQ(run(other.read(a)), std::nullopt);
    EXPECT_NO_THROW(run(other.remove(a)));
    EXPECT_EQ(run(store_.read(a)), std::optional<QString>(QStringLiteral("A")));
}

namespace {

// Where the credential store's module is looked for while it lives; the default places after.
struct CredentialStoreAt {
    explicit CredentialStoreAt(QStringList places) { setCredentialStorePlaces(std::move(places)); }
    ~CredentialStoreAt() { setCredentialStorePlaces({}); }
};


}  // namespace

// The keyring library is in a module loaded on the first operation. One that is missing, not a
// library or another library fails every operation as unavailable, says why in the log, and is
// no refusal of the user's: once the module is back, the same store works.
TEST_F(CredentialStoreTest, AMissingOrBrokenModuleFailsEachOperationWithoutARefusal) {
    test::TempDir empty;
    test::TempDir broken;
    const QString garbage = broken.file(QStringLiteral("libapp_credential_store.so"));
    test::writeFile(garbage, "not a library at all");
    ASSERT_FALSE(test::foreignLibraryPath().isEmpty());
    struct Case {
        const char* what;
        QStringList places;
        const char* reason;  // in the log
    };
    const std::vector<Case> cases = {
        {"an empty folder", {empty.file(QStringLiteral("app_credential_store"))}, "No such file"},
        {"not a library", {garbage}, "file too short"},
        {"another library", {test::foreignLibraryPath()}, "has no skerrowStartCredentialJobV1"},
    };
    const QString key = newKey(QStringLiteral("entry"));
    CredentialStore::forgetRefusal();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CredentialStoreAt at(c.places);
        log::Capture log;
        const std::vector<std::pair<const char*, std::function<void()>>> operations = {
            {"read", [&] { run(store_.read(key)); }},
            {"write", [&] { run(store_.write(key, QStringLiteral("v"))); }},
            {"remove", [&] { run(store_.remove(key)); }},
        };
        for (const auto& [name, operation] : operations) {
            SCOPED_TRACE(name);
            try {
                operation();
                ADD_FAILURE() << "no error";
            } catch (const CredentialStoreUnavailable& e) {
                EXPECT_EQ(e.message(), QStringLiteral("The credential store could not be loaded"));
            }
            EXPECT_EQ(CredentialStore::refusal(), std::nullopt);
            EXPECT_FALSE(credentialStoreModuleLoaded());
        }
        EXPECT_TRUE(log.contains(QStringLiteral("The credential store module did not load: ")));
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.reason))) << log.lines().join(u'\n').toStdString();
    }
    // The default places: the module the build made, tried again.
    run(store_.write(key, QStringLiteral("back")));
    EXPECT_TRUE(credentialStoreModuleLoaded());
    EXPECT_EQ(run(store_.read(key)), std::optional<QString>(QStringLiteral("back")));
    run(store_.remove(key));
    EXPECT_EQ(run(store_.read(key)), std::nullopt);
    EXPECT_EQ(CredentialStore::refusal(), std::nullopt);
}

// An item the keyring replaced between its listing and this call's use of it ("No such interface
// org.freedesktop.Secret.Item") is a race inside the keyring: the call is asked again, and one
// that keeps meeting it fails alone, never as a refusal that would hold every later call back.
TEST(CredentialStoreVanishedItem, IsAskedAgainAndNeverRememberedAsARefusal) {
    const CredentialStoreAt at({QStringLiteral(SKERROW_TEST_BIN_DIR "/libcredential_module_vanishing.so")});
    CredentialStore::forgetRefusal();
    CredentialStore store(QStringLiteral("skerrow-notes-test-") + uuidV4());
    // Two vanished answers, then the keyring has settled: every operation lands. The same when
    // the item's object went (another program removed the entry between listing and use).
    run(store.write(QStringLiteral("vanish2:write"), QStringLiteral("kept")));
    EXPECT_EQ(run(store.read(QStringLiteral("vanish2:write"))), std::optional<QString>(QStringLiteral("kept")));
    run(store.write(QStringLiteral("gone2:write"), QStringLiteral("kept too")));
    run(store.remove(QStringLiteral("gone2:write")));
    EXPECT_EQ(run(store.read(QStringLiteral("gone2:write"))), std::nullopt);
    run(store.write(QStringLiteral("plain"), QStringLiteral("p")));
    // One that keeps vanishing fails, and the store goes on serving every other entry.
    try {
        run(store.read(QStringLiteral("vanish9:always")));
        ADD_FAILURE() << "no error";
    } catch (const CredentialStoreUnavailable& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("org.freedesktop.Secret.Item"))) << e.message().toStdString();
    }
    EXPECT_EQ(CredentialStore::refusal(), std::nullopt);
    EXPECT_EQ(run(store.read(QStringLiteral("plain"))), std::optional<QString>(QStringLiteral("p")));
    run(store.remove(QStringLiteral("plain")));
    EXPECT_EQ(run(store.read(QStringLiteral("plain"))), std::nullopt);
}

TEST(CredentialStoreUnreachable, EveryOperationRaisesUnavailable) {
    test::TempDir dir;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A session bus address that leads nowhere: no keyring can be reached.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + dir.file(QStringLiteral("no-bus")));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(SKERROW_TEST_BIN_DIR "/credential_store_child"),
                {QStringLiteral("skerrow-notes-test-") + uuidV4()});
    ASSERT_TRUE(child.waitForFinished(-1)) << child.errorString().toStdString();
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    for (const char* op : {"read", "write", "remove"}) {
        const QString prefix = QString::fromLatin1(op) + QStringLiteral("=unavailable:");
        const bool found = std::any_of(lines.begin(), lines.end(), [&](const QString& l) {
            return l.startsWith(prefix) && l.size() > prefix.size();  // carries the store's message
        });
        EXPECT_TRUE(found) << op << " in:\n" << lines.join(u'\n').toStdString();
    }
}

// A keyring that needs a prompt no one answers refuses once; the store then asks no more
// (even with the keyring unlocked behind its back) until the refusal is forgotten.
TEST(CredentialStoreRefused, OneRefusalHoldsUntilForgotten) {
    test::TempDir dir;
    QDir().mkpath(dir.file(QStringLiteral("data")));
    QDir().mkpath(dir.file(QStringLiteral("run")));
    QFile::setPermissions(dir.file(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.file(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.file(QStringLiteral("run")));
    env.insert(QStringLiteral("HOME"), dir.path());
    // No display: the keyring's unlock prompt cannot be answered.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    child.setProcessEnvironment(env);
    // A session bus and keyring of its own: locking it touches no other test.
    child.start(QStringLiteral("dbus-run-session"),
                {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("printf pw | gnome-keyring-daemon --unlock --daemonize --components=secrets >/dev/null && "
                                "exec \"$0\" \"$1\" locked"),
                 QStringLiteral(SKERROW_TEST_BIN_DIR "/credential_store_child"), QStringLiteral("skerrow-notes-test-") + uuidV4()});
    ASSERT_TRUE(child.waitForFinished(-1)) << child.errorString().toStdString();
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    QMap<QString, QString> results;
    for (const QString& line : QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        results.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    const QString all = QStringList(results.keys()).join(u' ');
    EXPECT_EQ(results.value(QStringLiteral("write")), QStringLiteral("ok")) << all.toStdString();
    ASSERT_EQ(results.value(QStringLiteral("lock")), QStringLiteral("ok"));
    EXPECT_TRUE(results.value(QStringLiteral("lockedRead")).startsWith(QStringLiteral("unavailable:")))
        << results.value(QStringLiteral("lockedRead")).toStdString();
    const QString refused = results.value(QStringLiteral("lockedWrite"));
    ASSERT_TRUE(refused.startsWith(QStringLiteral("unavailable:"))) << refused.toStdString();
    ASSERT_EQ(results.value(QStringLiteral("unlock")), QStringLiteral("ok"));
    // The same refusal, without asking the keyring that would now answer.
    EXPECT_EQ(results.value(QStringLiteral("readAfterRefusal")), refused);
    EXPECT_EQ(results.value(QStringLiteral("writeAfterRefusal")), refused);
    EXPECT_EQ(results.value(QStringLiteral("readAfterForget")), QStringLiteral("value:1"));
    EXPECT_EQ(results.value(QStringLiteral("remove")), QStringLiteral("ok"));
}
