// The program's start-up, run in this process up to its first painted window:
// it must not write to the credential store (a write makes desktops without a
// default keyring ask the user to create one) and must not probe it; the only
// entries it reads are the settings' own secrets, and those after the first
// paint (a credential-store call can start a session bus).

#include "main/app_entry.h"

#include "config/settings_service.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <gtest/gtest.h>

namespace skerrow::test {
namespace {

struct FirstPaint : QObject {
    bool seen = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) seen = true;
        return QObject::eventFilter(watched, event);
    }
};

TEST(AppStartup, TheFirstWindowWritesNothingToTheCredentialStore) {
    TempDir dir;
    AppPaths::setAppDataDirOverride(dir.path());
    QStringList reads;
    QStringList readsBeforePaint;
    QStringList changes;
    FirstPaint firstPaint;
    qApp->installEventFilter(&firstPaint);
    CredentialStore::setAccessHook([&](CredentialStore::Operation op, const QString&, const QString& key) {
        (op == CredentialStore::Operation::read ? reads : changes) << key;
        if (op == CredentialStore::Operation::read && !firstPaint.seen) readsBeforePaint << key;
    });
    qputenv("SKERROW_STARTUP_PROBE", "1");  // quits after the first paint
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::exit(7);
    });
    guard.start(60000);
    char name[] = "skerrownotes";
    char* argv[] = {name, nullptr};
    const int rc = skerrowAppMain(1, argv);
    guard.stop();
    qunsetenv("SKERROW_STARTUP_PROBE");
    // Work the start-up began but did not finish before the first paint.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    CredentialStore::setAccessHook({});
    qApp->removeEventFilter(&firstPaint);
    AppPaths::setAppDataDirOverride({});

    EXPECT_FALSE(timedOut) << "no first paint";
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(changes.isEmpty()) << changes.join(", ").toStdString();
    EXPECT_TRUE(firstPaint.seen);
    EXPECT_TRUE(readsBeforePaint.isEmpty())
        << "read before the first paint: " << readsBeforePaint.join(", ").toStdString();
    const QStringList settingsSecrets = {SettingsService::aiApiKeyEntry(), SettingsService::aiEmbeddingApiKeyEntry(),
                                         SettingsService::agentApiTokenEntry()};
    for (const QString& key : std::as_const(reads))
        EXPECT_TRUE(settingsSecrets.contains(key)) << "start-up read " << key.toStdString();
}

}  // namespace
}  // namespace skerrow::test
