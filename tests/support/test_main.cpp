// Test entry: a Qt application object for event loops, timers and workers.
#ifdef SKERROW_UI_TESTS
#include <QApplication>
#endif
#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>
#include <QUuid>
#include "core/math/math_render_service.h"
#include "platform/credential_store.h"
#include "platform/libcrypto.h"
#include <gtest/gtest.h>

#include <memory>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // ctest lists every program's tests before a run; no window system or web engine for that.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    // The tests run as root in CI, where the web engine's sandbox refuses to start; the program
    // itself never turns it off.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#ifdef SKERROW_UI_TESTS
    // As the program: the web engine's graphics context comes with its first page.
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    // As the program: the cryptography library is set up before a test's own calls or a secure
    // connection use it.
    skerrow::libcrypto();
    // The programs of a run share one keyring: each keeps its entries under a name of its own, so
    // that one's save or removal of an account's password never meets another's.
    skerrow::CredentialStore::instance().setServiceName(QStringLiteral("skerrow-notes-test-") +
                                                        QUuid::createUuid().toString(QUuid::WithoutBraces));
    const int rc = RUN_ALL_TESTS();
    // The formula typesetter's page goes while the application still stands.
    skerrow::MathRenderService::releaseShared();
    // Let worker threads exit so that their thread-local library state is released before leak checks.
    QThreadPool::globalInstance()->waitForDone();
    // Objects whose deletion a test's last step deferred (timers stopped as a window closed) go
    // now: no event loop runs after the tests to delete them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return rc;
}
