#pragma once

// A notification server of our own on a session bus: it claims "org.freedesktop.Notifications",
// answers the freedesktop protocol (Notify, CloseNotification, GetCapabilities,
// GetServerInformation), records each call and sends ActionInvoked and NotificationClosed when
// told. It speaks over a connection of its own, so calls and signals cross the real bus and
// carry its own unique name. A private bus (PrivateBus) keeps tests running at the same time
// apart. Its extra interface "org.skerrow.TestNotifications" lets a script click a notification
// ("Click", the server's id) or read the count ("Count").

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QVariantMap>
#include <functional>

namespace skerrow::test {

// A dbus-daemon of the test's own; address() is empty when none could start.
class PrivateBus {
public:
    PrivateBus() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty()) return;
        daemon_.start(program, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(10000)) return;
        QDeadlineTimer deadline(10000);
        while (!daemon_.canReadLine() && !deadline.hasExpired()) daemon_.waitForReadyRead(100);
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    QString address() const { return address_; }
    // A new connection to the bus under a name of its own.
    QDBusConnection connect(const QString& name) const {
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QProcess daemon_;
    QString address_;
};

class NotificationServer final : public QDBusVirtualObject {
public:
    struct Notify {
        uint id = 0;  // the id it answered
        QString appName;
        uint replacesId = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
    };

    // On the connection (made by the caller, kept open while the server runs).
    explicit NotificationServer(QDBusConnection bus) : bus_(std::move(bus)) {}
    ~NotificationServer() override { stop(); }

    // Claims the name; false when the bus is not there or another owns it.
    bool start() {
        if (!bus_.isConnected()) return false;
        if (!bus_.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                        QDBusConnection::SingleNode))
            return false;
        registered_ = true;
        return bus_.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    void stop() {
        if (!registered_) return;
        registered_ = false;
        bus_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }
    QString uniqueName() const { return bus_.baseService(); }

    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    QList<Notify> notifies;
    QList<uint> closeCalls;
    int capabilityCalls = 0;
    // Each Notify as it comes (the walk's server writes a line).
    std::function<void(const Notify&)> onNotify;
    // Each CloseNotification's id as it comes.
    std::function<void(uint)> onClose;

    // Sends the click of a notification it showed, from its own connection.
    bool click(uint id, const QString& action = QStringLiteral("default")) {
        QDBusMessage s = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                    QStringLiteral("org.freedesktop.Notifications"),
                                                    QStringLiteral("ActionInvoked"));
        s << id << action;
        return bus_.send(s);
    }
    bool closed(uint id, uint reason = 2) {
        QDBusMessage s = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                    QStringLiteral("org.freedesktop.Notifications"),
                                                    QStringLiteral("NotificationClosed"));
        s << id << reason;
        return bus_.send(s);
    }

    static QJsonObject toJson(const Notify& n) {
        QJsonObject hints;
        for (auto it = n.hints.constBegin(); it != n.hints.constEnd(); ++it)
            hints.insert(it.key(), it.value().typeId() == QMetaType::UChar ? QJsonValue(int(it.value().value<uchar>()))
                                                                           : QJsonValue::fromVariant(it.value()));
        return QJsonObject{{QStringLiteral("id"), qint64(n.id)},
                           {QStringLiteral("app_name"), n.appName},
                           {QStringLiteral("replaces_id"), qint64(n.replacesId)},
                           {QStringLiteral("summary"), n.summary},
                           {QStringLiteral("body"), n.body},
                           {QStringLiteral("actions"), QJsonArray::fromStringList(n.actions)},
                           {QStringLiteral("hints"), hints}};
    }

    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.freedesktop.Notifications\">"
            "<method name=\"GetCapabilities\"><arg type=\"as\" direction=\"out\"/></method>"
            "<method name=\"Notify\"><arg type=\"s\" direction=\"in\"/><arg type=\"u\" direction=\"in\"/>"
            "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"as\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"in\"/><arg type=\"i\" direction=\"in\"/>"
            "<arg type=\"u\" direction=\"out\"/></method>"
            "<method name=\"CloseNotification\"><arg type=\"u\" direction=\"in\"/></method>"
            "<method name=\"GetServerInformation\"><arg type=\"s\" direction=\"out\"/><arg type=\"s\" direction=\"out\"/>"
            "<arg type=\"s\" direction=\"out\"/><arg type=\"s\" direction=\"out\"/></method>"
            "<signal name=\"ActionInvoked\"><arg type=\"u\"/><arg type=\"s\"/></signal>"
            "<signal name=\"NotificationClosed\"><arg type=\"u\"/><arg type=\"u\"/></signal>"
            "</interface>"
            "<interface name=\"org.skerrow.TestNotifications\">"
            "<method name=\"Click\"><arg type=\"u\" direction=\"in\"/></method>"
            "<method name=\"Count\"><arg type=\"u\" direction=\"out\"/></method>"
            "</interface>");
    }

    bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override {
        if (m.type() != QDBusMessage::MethodCallMessage) return false;
        const QString member = m.member();
        const QList<QVariant> a = m.arguments();
        QDBusMessage reply;
        if (member == QLatin1String("GetCapabilities")) {
            ++capabilityCalls;
            reply = m.createReply(QVariant(capabilities));
        } else if (member == QLatin1String("GetServerInformation")) {
            reply = m.createReply(QList<QVariant>{QStringLiteral("skerrow-test-server"), QStringLiteral("skerrow"),
                                                  QStringLiteral("1"), QStringLiteral("1.2")});
        } else if (member == QLatin1String("Notify") && a.size() == 8) {
            Notify n;
            n.appName = a[0].toString();
            n.replacesId = a[1].toUInt();
            n.icon = a[2].toString();
            n.summary = a[3].toString();
            n.body = a[4].toString();
            n.actions = a[5].toStringList();
            n.hints = qdbus_cast<QVariantMap>(a[6]);
            n.timeout = a[7].toInt();
            bool known = false;
            for (const Notify& earlier : notifies) known = known || earlier.id == n.replacesId;
            n.id = n.replacesId != 0 && known ? n.replacesId : ++nextId_;
            notifies.push_back(n);
            if (onNotify) onNotify(n);
            reply = m.createReply(QVariant(n.id));
        } else if (member == QLatin1String("CloseNotification") && a.size() == 1) {
            closeCalls.push_back(a[0].toUInt());
            if (onClose) onClose(a[0].toUInt());
            reply = m.createReply();
            connection.send(reply);
            closed(a[0].toUInt(), 3);
            return true;
        } else if (member == QLatin1String("Click") && a.size() == 1) {
            reply = m.createReply();
            connection.send(reply);
            click(a[0].toUInt());
            return true;
        } else if (member == QLatin1String("Count")) {
            reply = m.createReply(QVariant(uint(notifies.size())));
        } else {
            reply = m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member);
        }
        connection.send(reply);
        return true;
    }

private:
    QDBusConnection bus_;
    uint nextId_ = 0;
    bool registered_ = false;
};

}  // namespace skerrow::test
