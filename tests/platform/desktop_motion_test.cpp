#include "platform/desktop_motion.h"

#include <QDBusVariant>
#include <gtest/gtest.h>

using namespace skerrow;

TEST(DesktopMotionTest, PortalAnswersAsLessMotion) {
    const QString gnome = QStringLiteral("org.gnome.desktop.interface");
    const QString gkey = QStringLiteral("enable-animations");
    const QString kde = QStringLiteral("org.kde.kdeglobals.KDE");
    const QString kkey = QStringLiteral("AnimationDurationFactor");
    struct Case {
        const char* what;
        QString ns;
        QString key;
        QVariant value;
        std::optional<bool> less;
    };
    const Case cases[] = {
        {"GNOME animations off", gnome, gkey, QVariant(false), true},
        {"GNOME animations on", gnome, gkey, QVariant(true), false},
        {"GNOME as text", gnome, gkey, QVariant(QStringLiteral("false")), true},
        {"GNOME wrapped twice, as the portal's Read answers",
         gnome, gkey, QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(false))))), true},
        {"GNOME nonsense", gnome, gkey, QVariant(QStringLiteral("maybe")), std::nullopt},
        {"KDE speed 0", kde, kkey, QVariant(QStringLiteral("0")), true},
        {"KDE speed 0.5", kde, kkey, QVariant(0.5), false},
        {"KDE nonsense", kde, kkey, QVariant(QStringLiteral("fast")), std::nullopt},
        {"another setting", gnome, QStringLiteral("color-scheme"), QVariant(false), std::nullopt},
        {"no value", gnome, gkey, QVariant(), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(lessMotionFromPortal(c.ns, c.key, c.value), c.less) << c.what;
}
