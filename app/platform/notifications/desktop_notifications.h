#pragma once

// Desktop notifications: on Linux the notification server of the freedesktop protocol on the
// session bus ("org.freedesktop.Notifications"); on Windows none yet, so everything stays in
// the window. The protocol has no schedule: a notification shows when asked.
//
// Payloads never travel over the bus: a click brings back only the server's id, which maps to
// the payload held here. A click counts only from the connection that owns the server's name,
// for an id this object was given; anyone else on the bus can send the same signal.

#include "utils/app_api.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include <qcoro/qcorotask.h>

class QDBusMessage;

namespace skerrow {

class SKERROW_APP_API DesktopNotifications : public QObject {
    Q_OBJECT
public:
    enum class Urgency { low = 0, normal = 1, critical = 2 };

    static QString serviceName() { return QStringLiteral("org.freedesktop.Notifications"); }
    static QString objectPath() { return QStringLiteral("/org/freedesktop/Notifications"); }
    static QString interfaceName() { return QStringLiteral("org.freedesktop.Notifications"); }
    // The application name and the desktop entry the server is told.
    static QString appName() { return QStringLiteral("Skerrow Notes"); }
    static QString desktopEntry() { return QStringLiteral("skerrownotes"); }

    // On the session bus.
    explicit DesktopNotifications(QObject* parent = nullptr);
    // On the given bus (tests: a private one).
    explicit DesktopNotifications(const QDBusConnection& bus, QObject* parent = nullptr);
    ~DesktopNotifications() override;

    // Asks whether a server runs and what it offers; false when none answers (then only the
    // window shows reminders). Asked again whenever the server's name changes hands.
    QCoro::Task<bool> init();
    bool available() const { return !owner_.isEmpty(); }
    // The server shows actions, so a click can open the note.
    bool clickable() const { return capabilities_.contains(QLatin1String("actions")); }
    QStringList capabilities() const { return capabilities_; }

    // Shows a notification under our id, replacing the one shown under it before (if the
    // server still has it). False when none was shown (no server, or it refused); failures are
    // logged, never raised. actionLabel names the click action when the server offers one.
    QCoro::Task<bool> show(int id, QString title, QString body, QString payload, Urgency urgency = Urgency::normal,
                           QString actionLabel = QString());
    // Withdraws what was shown under our id.
    QCoro::Task<void> close(int id);
    // Our ids with a notification still on screen (as far as the server told).
    QList<int> shownIds() const { return serverIdOf_.keys(); }

    // A click on a notification we showed: its payload.
    std::function<void(const QString& payload)> onClicked;

private Q_SLOTS:
    void handleActionInvoked(uint serverId, const QString& actionKey, const QDBusMessage& message);
    void handleClosed(uint serverId, uint reason, const QDBusMessage& message);
    void handleOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    void forget(uint serverId);

    QDBusConnection bus_;
    QString owner_;  // the unique name owning the server's name; empty: no server
    QStringList capabilities_;
    struct Shown {
        int id = 0;
        QString payload;
    };
    QHash<uint, Shown> shown_;      // the server's id -> ours and the payload
    QHash<int, uint> serverIdOf_;   // ours -> the server's
    quint64 ownerGeneration_ = 0;   // an answer about an older owner is dropped
};

}  // namespace skerrow
