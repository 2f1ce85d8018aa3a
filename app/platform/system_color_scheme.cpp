#include "platform/system_color_scheme.h"

#include "utils/log.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QThreadPool>
#include <qplatformdefs.h>
#include <QtGlobal>

#include <optional>
#include <utility>

#if defined(Q_OS_WIN)
#include <QSettings>
#endif

namespace skerrow {

namespace {
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

#if !defined(Q_OS_WIN)
QDBusMessage readCall() {
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettings, QStringLiteral("Read"));
    call << kAppearance << kColorScheme;
    return call;
}
#endif

// The portal answers 1 for dark, 2 for light, 0 for no preference.
std::optional<bool> darkFromPortal(QVariant v) {
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    if (!ok || scheme == 0) return std::nullopt;
    return scheme == 1;
}
}  // namespace

SystemColorScheme& SystemColorScheme::instance() {
    static SystemColorScheme scheme;
    return scheme;
}

SystemColorScheme::SystemColorScheme() {
#if defined(Q_OS_WIN)
    refresh();
#else
    set(qEnvironmentVariable("GTK_THEME").endsWith(QLatin1String(":dark")));
    if (sessionBusRunning(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), qEnvironmentVariable("XDG_RUNTIME_DIR"))) {
        // The desktop's bus answers in a few milliseconds: asked now, a dark desktop's answer
        // can come before the first frame.
        watch();
        return;
    }
    // Without a bus the first connection starts one, a child process whose start would hold up
    // the first frame; no portal answers before it stands.
    deferred_ = true;
#endif
}

void SystemColorScheme::startDeferredWatch() {
    if (std::exchange(deferred_, false)) watch();
}

bool SystemColorScheme::sessionBusRunning(const QString& busAddress, const QString& runtimeDir) {
    if (!busAddress.isEmpty()) return true;
#if defined(Q_OS_WIN)
    Q_UNUSED(runtimeDir);
    return false;
#else
    if (runtimeDir.isEmpty()) return false;
    QT_STATBUF st;
    return QT_STAT(QFile::encodeName(runtimeDir + QStringLiteral("/bus")).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
#endif
}

void SystemColorScheme::watch() {
#if !defined(Q_OS_WIN)
    // On a worker: the connection's hand-shake, the match rule's round trip and, without a bus,
    // the start of one would hold the UI thread before the first frame (1-2 ms on a running
    // bus). The signal is watched before the setting is read, so that no change falls between;
    // the answer comes to this object's thread queued, before the first frame when the bus is
    // quick. The program waits for the pool's workers before it ends.
    QThreadPool::globalInstance()->start([this] {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) return;
        if (!bus.connect(kPortalService, kPortalPath, kSettings, QStringLiteral("SettingChanged"), this,
                         SLOT(onPortalSettingChanged(QDBusMessage))))
            log::info(QStringLiteral("SystemColorScheme"),
                      QStringLiteral("cannot watch the desktop's colour scheme: ") + bus.lastError().message());
        askPortal(bus);
    });
#endif
}

#if !defined(Q_OS_WIN)
void SystemColorScheme::askPortal(QDBusConnection& bus) {
    const QDBusMessage reply = bus.call(readCall(), QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
    QMetaObject::invokeMethod(
        this, [this, value = reply.arguments().constFirst()] { onPortalReply(value); }, Qt::QueuedConnection);
}
#endif

void SystemColorScheme::set(bool dark) {
    if (dark == dark_) return;
    dark_ = dark;
    emit changed(dark);
}

void SystemColorScheme::refresh() {
#if defined(Q_OS_WIN)
    const QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant v = personalize.value(QStringLiteral("AppsUseLightTheme"));
    if (v.isValid()) set(v.toInt() == 0);
#else
    set(qEnvironmentVariable("GTK_THEME").endsWith(QLatin1String(":dark")));
    QThreadPool::globalInstance()->start([this] {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) askPortal(bus);
    });
#endif
}

void SystemColorScheme::onPortalReply(const QVariant& value) {
    if (auto dark = darkFromPortal(value)) set(*dark);
}

void SystemColorScheme::onPortalSettingChanged(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    if (args.size() == 3 && args[0].toString() == kAppearance && args[1].toString() == kColorScheme)
        onPortalReply(args[2]);
}

}  // namespace skerrow
