#pragma once

// Whether the desktop asks for less motion, where Qt does not say: Qt's generic Linux themes
// report no UI effects at all, whatever the desktop's own setting. The desktop portal's
// settings do: GNOME's "enable-animations" (false) and KDE's animation speed factor (0) mean
// less motion.

#include <QObject>
#include <QVariant>
#include <functional>
#include <optional>

namespace skerrow {

// One portal answer: true for less motion, false for motion, none when it says nothing.
std::optional<bool> lessMotionFromPortal(const QString& portalNamespace, const QString& key, QVariant value);

// Asks the portal without blocking; answer is called once per setting that the desktop answers,
// on the UI thread, while context lives. Nothing happens without a session bus or portal.
void askDesktopForLessMotion(QObject* context, std::function<void(bool lessMotion)> answer);

}  // namespace skerrow
