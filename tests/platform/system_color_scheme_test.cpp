#include "platform/system_color_scheme.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

using namespace skerrow;

namespace {

// The desktop portal's settings interface as the desktop offers it on the session bus.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint scheme = 1;  // 1 dark, 2 light, 0 no preference

public slots:
    QDBusVariant Read(const QString& ns, const QString& key) {
        if (ns == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
        return QDBusVariant(QVariant());
    }

signals:
    void SettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);
};

// A session bus of the test's own: other tests running at the same time share the outer one, and
// any of them may ask for (and so start or own) the portal's name there. The address is set
// before anything in the process connects to the session bus.
class PrivateSessionBus {
public:
    PrivateSessionBus() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty()) return;
        daemon_.start(program, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(5000)) return;
        QDeadlineTimer deadline(5000);
        while (!daemon_.canReadLine() && !deadline.hasExpired()) daemon_.waitForReadyRead(100);
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        if (!address_.isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    }
    ~PrivateSessionBus() {
        daemon_.terminate();
        daemon_.waitForFinished(2000);
    }
    bool started() const { return !address_.isEmpty(); }

private:
    QProcess daemon_;
    QString address_;
};

bool waitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

}  // namespace

// Without a running bus the watch waits until after the first frame (connecting would start a
// bus); only an address or the runtime folder's socket tells that one runs.
TEST(SystemColorScheme, KnowsWhetherTheSessionBusRunsWithoutConnecting) {
    QTemporaryDir withSocket, withFile, empty;
    ASSERT_TRUE(withSocket.isValid() && withFile.isValid() && empty.isValid());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(withSocket.filePath(QStringLiteral("bus")));
    ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    QFile plain(withFile.filePath(QStringLiteral("bus")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    const struct {
        QString address;
        QString runtimeDir;
        bool running;
    } cases[] = {
        {QStringLiteral("unix:path=/run/user/1000/bus"), QString(), true},
        {QString(), withSocket.path(), true},
        {QString(), withFile.path(), false},  // a file is no bus
        {QString(), empty.path(), false},
        {QString(), QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SystemColorScheme::sessionBusRunning(c.address, c.runtimeDir), c.running)
            << c.address.toStdString() << " " << c.runtimeDir.toStdString();
    ::close(fd);
}

TEST(SystemColorScheme, FollowsTheDesktopPortal) {
    PrivateSessionBus bus;
    if (!bus.started()) GTEST_SKIP() << "no dbus-daemon";
    // A second connection plays the desktop, so that calls and signals cross the real bus.
    QDBusConnection desktop = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("desktop"));
    if (!desktop.isConnected()) GTEST_SKIP() << "no session bus";
    FakePortal portal;
    ASSERT_TRUE(desktop.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(desktop.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    SystemColorScheme& scheme = SystemColorScheme::instance();
    EXPECT_TRUE(waitFor([&] { return scheme.isDark(); }));

    int changes = 0;
    QObject::connect(&scheme, &SystemColorScheme::changed, [&](bool) { ++changes; });
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                     QStringLiteral("org.freedesktop.portal.Settings"),
                                                     QStringLiteral("SettingChanged"));
    signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
           << QVariant::fromValue(QDBusVariant(uint(2)));
    ASSERT_TRUE(desktop.send(signal));
    EXPECT_TRUE(waitFor([&] { return !scheme.isDark(); }));
    EXPECT_EQ(changes, 1);

    // "No preference" changes nothing; asking again reads the portal's current answer.
    portal.scheme = 0;
    scheme.refresh();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_FALSE(scheme.isDark());
    portal.scheme = 1;
    scheme.refresh();
    EXPECT_TRUE(waitFor([&] { return scheme.isDark(); }));
    desktop.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
}

#include "system_color_scheme_test.moc"
