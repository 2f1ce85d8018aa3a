#pragma once

// Whether the desktop prefers a dark or a light colour scheme, and when that
// changes. Linux: the desktop portal's "org.freedesktop.appearance" "color-scheme"
// (asked without blocking start-up), else a ":dark" GTK theme; Windows: the
// registry value "AppsUseLightTheme".

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

namespace skerrow {

class SystemColorScheme : public QObject {
    Q_OBJECT
public:
    static SystemColorScheme& instance();

    bool isDark() const { return dark_; }
    // Asks the desktop again (on a worker); changed() follows when the answer differs.
    void refresh();
    // Whether the desktop's session bus runs, known without connecting: its address in the
    // environment, or the socket in the runtime folder.
    static bool sessionBusRunning(const QString& busAddress, const QString& runtimeDir);
    // Without a running session bus the watch waits for this call (the program makes it after
    // its first frame); with one it began at once and this does nothing.
    void startDeferredWatch();

signals:
    void changed(bool dark);

private:
    SystemColorScheme();
    void set(bool dark);
    // Follows the portal's changes and asks it once, on a worker (the answers come queued).
    void watch();
    // Reads the portal's setting on the calling worker and hands the answer here, queued.
    void askPortal(QDBusConnection& bus);
private slots:
    // "SettingChanged" (namespace, key, value) of the portal.
    void onPortalSettingChanged(const QDBusMessage& message);

private:
    void onPortalReply(const QVariant& value);

    bool dark_ = false;
    bool deferred_ = false;
};

}  // namespace skerrow
