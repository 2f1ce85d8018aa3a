#include "platform/notifications/desktop_notifications.h"

#include "utils/log.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <QVariantMap>

#include <qcoro/qcorosignal.h>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("Notification");
constexpr int kCallTimeoutMs = 5000;

// Sent to the owner itself: the ids that come back are that server's.
QDBusMessage methodCall(const QString& service, const QString& method) {
    QDBusMessage m = QDBusMessage::createMethodCall(service,
                                                    DesktopNotifications::objectPath(),
                                                    DesktopNotifications::interfaceName(), method);
    // A desktop without a server gets none started for us.
    m.setAutoStartService(false);
    return m;
}

// The reply to an asynchronous call, the event loop running meanwhile (a blocking call would
// stall the window, and a server in this process would never answer it).
QCoro::Task<QDBusMessage> ask(QDBusConnection bus, QDBusMessage call) {
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, kCallTimeoutMs));
    co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    co_return watcher.reply();
}

}  // namespace

DesktopNotifications::DesktopNotifications(QObject* parent)
    : DesktopNotifications(QDBusConnection::sessionBus(), parent) {}

DesktopNotifications::DesktopNotifications(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus) {
#ifndef Q_OS_WIN
    if (!bus_.isConnected()) return;
    // Any sender: the check of who sent it is ours (handleActionInvoked), not the bus's match.
    bus_.connect(QString(), objectPath(), interfaceName(), QStringLiteral("ActionInvoked"), this,
                 SLOT(handleActionInvoked(uint, QString, QDBusMessage)));
    bus_.connect(QString(), objectPath(), interfaceName(), QStringLiteral("NotificationClosed"), this,
                 SLOT(handleClosed(uint, uint, QDBusMessage)));
    auto* watcher = new QDBusServiceWatcher(serviceName(), bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &DesktopNotifications::handleOwnerChanged);
#endif
}

DesktopNotifications::~DesktopNotifications() = default;

QCoro::Task<bool> DesktopNotifications::init() {
#ifdef Q_OS_WIN
    // Toasts need the host's registration under its application id; until then the window shows
    // every reminder.
    log::info(kTag, QStringLiteral("no desktop notifications on this platform yet: in-app only"));
    co_return false;
#else
    const QPointer<DesktopNotifications> self(this);
    const quint64 generation = ++ownerGeneration_;
    if (!bus_.isConnected()) {
        log::info(kTag, QStringLiteral("no session bus: in-app only"));
        co_return false;
    }
    QDBusMessage ownerCall = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    ownerCall << serviceName();
    const QDBusMessage ownerReply = co_await ask(bus_, ownerCall);
    if (!self || generation != ownerGeneration_) co_return false;
    if (ownerReply.type() != QDBusMessage::ReplyMessage || ownerReply.arguments().isEmpty()) {
        owner_.clear();
        capabilities_.clear();
        log::info(kTag, QStringLiteral("no notification server on the bus: in-app only"));
        co_return false;
    }
    const QString owner = ownerReply.arguments().constFirst().toString();
    const QDBusMessage capsCall = methodCall(owner, QStringLiteral("GetCapabilities"));
    const QDBusMessage caps = co_await ask(bus_, capsCall);
    if (!self || generation != ownerGeneration_) co_return false;
    owner_ = owner;
    capabilities_ = caps.type() == QDBusMessage::ReplyMessage && !caps.arguments().isEmpty()
                        ? caps.arguments().constFirst().toStringList()
                        : QStringList();
    log::info(kTag, QStringLiteral("notification server %1 (%2)").arg(owner_, capabilities_.join(QLatin1Char(','))));
    co_return true;
#endif
}

void DesktopNotifications::handleOwnerChanged(const QString&, const QString&, const QString& newOwner) {
    // The old server's notifications and ids are gone with it.
    shown_.clear();
    serverIdOf_.clear();
    owner_.clear();
    capabilities_.clear();
    ++ownerGeneration_;
    if (newOwner.isEmpty()) return;
    QCoro::Task<bool> asked = init();
    Q_UNUSED(asked);  // runs on: the new server's capabilities
}

QCoro::Task<bool> DesktopNotifications::show(int id, QString title, QString body, QString payload, Urgency urgency,
                                             QString actionLabel) {
    if (!available()) co_return false;
    const QPointer<DesktopNotifications> self(this);
    QDBusMessage call = methodCall(owner_, QStringLiteral("Notify"));
    const uint replaces = serverIdOf_.value(id, 0);
    QStringList actions;
    if (clickable()) actions << QStringLiteral("default") << (actionLabel.isEmpty() ? title : actionLabel);
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), desktopEntry());
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(urgency)));
    call << appName() << replaces << QString() << title << body << actions << hints << int(-1);
    const quint64 generation = ownerGeneration_;
    const QDBusMessage reply = co_await ask(bus_, call);
    if (!self) co_return false;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        log::error(kTag, QStringLiteral("Show failed: ") + reply.errorMessage());
        co_return false;
    }
    if (generation != ownerGeneration_) co_return false;  // that server went meanwhile
    const uint serverId = reply.arguments().constFirst().toUInt();
    if (const auto old = serverIdOf_.constFind(id); old != serverIdOf_.constEnd() && *old != serverId)
        shown_.remove(*old);
    serverIdOf_.insert(id, serverId);
    shown_.insert(serverId, Shown{id, payload});
    co_return true;
}

QCoro::Task<void> DesktopNotifications::close(int id) {
    const auto it = serverIdOf_.constFind(id);
    if (it == serverIdOf_.constEnd() || !available()) co_return;
    const uint serverId = *it;
    forget(serverId);
    QDBusMessage call = methodCall(owner_, QStringLiteral("CloseNotification"));
    call << serverId;
    const QDBusMessage reply = co_await ask(bus_, call);
    if (reply.type() != QDBusMessage::ReplyMessage)
        log::info(kTag, QStringLiteral("close failed: ") + reply.errorMessage());
}

void DesktopNotifications::handleActionInvoked(uint serverId, const QString& actionKey, const QDBusMessage& message) {
    // Only the server we spoke to, about a notification it showed for us.
    if (owner_.isEmpty() || message.service() != owner_) {
        log::info(kTag, QStringLiteral("click refused from %1, not the notification server").arg(message.service()));
        return;
    }
    const auto it = shown_.constFind(serverId);
    if (it == shown_.constEnd()) return;
    if (actionKey != QLatin1String("default")) return;
    const QString payload = it->payload;
    if (payload.isEmpty()) return;
    log::info(kTag, QStringLiteral("Clicked, payload: ") + payload);
    if (onClicked) onClicked(payload);
}

void DesktopNotifications::handleClosed(uint serverId, uint, const QDBusMessage& message) {
    if (owner_.isEmpty() || message.service() != owner_) return;
    forget(serverId);
}

void DesktopNotifications::forget(uint serverId) {
    const auto it = shown_.constFind(serverId);
    if (it == shown_.constEnd()) return;
    serverIdOf_.remove(it->id);
    shown_.erase(it);
}

}  // namespace skerrow
