#include "platform/desktop_motion.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace skerrow {

namespace {
const QString kGnome = QStringLiteral("org.gnome.desktop.interface");
const QString kGnomeKey = QStringLiteral("enable-animations");
const QString kKde = QStringLiteral("org.kde.kdeglobals.KDE");
const QString kKdeKey = QStringLiteral("AnimationDurationFactor");
}  // namespace

std::optional<bool> lessMotionFromPortal(const QString& ns, const QString& key, QVariant v) {
    while (v.userType() == qMetaTypeId<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
    if (!v.isValid()) return std::nullopt;
    if (ns == kGnome && key == kGnomeKey) {
        if (v.userType() == QMetaType::Bool) return !v.toBool();
        const QString text = v.toString().trimmed().toLower();
        if (text == QLatin1String("true")) return false;
        if (text == QLatin1String("false")) return true;
        return std::nullopt;
    }
    if (ns == kKde && key == kKdeKey) {
        bool ok = false;
        const double factor = v.toString().toDouble(&ok);
        if (!ok) return std::nullopt;
        return factor <= 0;
    }
    return std::nullopt;
}

void askDesktopForLessMotion(QObject* context, std::function<void(bool)> answer) {
#if defined(Q_OS_LINUX)
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    for (const auto& [ns, key] : {std::pair{kGnome, kGnomeKey}, std::pair{kKde, kKdeKey}}) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                           QStringLiteral("/org/freedesktop/portal/desktop"),
                                                           QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
        call << ns << key;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), context);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                         [answer, ns = ns, key = key](QDBusPendingCallWatcher* w) {
                             const QDBusPendingReply<QVariant> reply = *w;
                             if (!reply.isError())
                                 if (const std::optional<bool> less = lessMotionFromPortal(ns, key, reply.value())) answer(*less);
                             w->deleteLater();
                         });
    }
#else
    Q_UNUSED(context);
    Q_UNUSED(answer);
#endif
}

}  // namespace skerrow
