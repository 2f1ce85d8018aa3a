#pragma once

// Whether the desktop prefers a dark or a light colour scheme, and when that
// changes. Linux: the desktop portal's "org.freedesktop.appearance" "color-scheme"
// (asked without blocking start-up), else a ":dark" GTK theme; Windows: the
// registry value "AppsUseLightTheme".

#include <QDBusMessage>
#include <QObject>

namespace skerrow {

class SystemColorScheme : public QObject {
    Q_OBJECT
public:
    static SystemColorScheme& instance();

    bool isDark() const { return dark_; }
    // Asks the desktop again; changed() follows when the answer differs.
    void refresh();

signals:
    void changed(bool dark);

private:
    SystemColorScheme();
    void set(bool dark);
private slots:
    // "SettingChanged" (namespace, key, value) of the portal.
    void onPortalSettingChanged(const QDBusMessage& message);

private:
    void onPortalReply(const QVariant& value);

    bool dark_ = false;
};

}  // namespace skerrow
