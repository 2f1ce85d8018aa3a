#include "platform/notifications/desktop_notifications.h"

#include "notification_server.h"
#include "qstring_printer.h"
#include "settle.h"
#include "test_support.h"

#include <QDBusMessage>
#include <gtest/gtest.h>

using namespace skerrow;
using skerrow::test::NotificationServer;
using skerrow::test::PrivateBus;
using skerrow::test::run;
using skerrow::test::settle;

namespace {

// The program on a private bus, and a notification server of our own on a connection of its
// own on the same bus.
class DesktopNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (bus.address().isEmpty()) GTEST_SKIP() << "no dbus-daemon";
        serverBus = bus.connect(QStringLiteral("server"));
        clientBus = bus.connect(QStringLiteral("client"));
        ASSERT_TRUE(serverBus.isConnected() && clientBus.isConnected());
        server = std::make_unique<NotificationServer>(serverBus);
        ASSERT_TRUE(server->start());
        notifications = std::make_unique<DesktopNotifications>(clientBus);
        notifications->onClicked = [this](const QString& payload) { clicks << payload; };
    }
    void TearDown() override {
        notifications.reset();
        server.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("server"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("forger"));
    }
    // Clicks on the bus arrive through the event loop; one that is refused never does, so the
    // test sends a real click after it and waits for that one.
    void waitClicks(int n) { ASSERT_TRUE(settle([&] { return clicks.size() >= n; })) << clicks.size(); }

    PrivateBus bus;
    QDBusConnection serverBus{QString()};
    QDBusConnection clientBus{QString()};
    std::unique_ptr<NotificationServer> server;
    std::unique_ptr<DesktopNotifications> notifications;
    QStringList clicks;
};

}  // namespace

// Notify carries our name, the desktop entry, the urgency as a byte and the click action the
// server offers; showing under the same id replaces the notification the server gave us.
TEST_F(DesktopNotificationsTest, ShowsWithHintsAndReplacesUnderTheSameId) {
    ASSERT_TRUE(run(notifications->init()));
    EXPECT_TRUE(notifications->clickable());
    ASSERT_TRUE(run(notifications->show(7, "Note Reminder", "Dentist", "note-1",
                                        DesktopNotifications::Urgency::critical, "Open note")));
    ASSERT_EQ(server->notifies.size(), 1);
    const NotificationServer::Notify first = server->notifies[0];
    EXPECT_EQ(first.appName, "Skerrow Notes");
    EXPECT_EQ(first.summary, "Note Reminder");
    EXPECT_EQ(first.body, "Dentist");
    EXPECT_EQ(first.replacesId, 0u);
    EXPECT_EQ(first.actions, (QStringList{"default", "Open note"}));
    EXPECT_EQ(first.hints.value("desktop-entry").toString(), "skerrownotes");
    ASSERT_EQ(first.hints.value("urgency").typeId(), QMetaType::UChar);
    EXPECT_EQ(first.hints.value("urgency").value<uchar>(), 2);

    ASSERT_TRUE(run(notifications->show(7, "Note Reminder", "Dentist again", "note-1")));
    ASSERT_TRUE(run(notifications->show(8, "Note Reminder", "Other", "note-2")));
    ASSERT_EQ(server->notifies.size(), 3);
    EXPECT_EQ(server->notifies[1].replacesId, first.id);
    EXPECT_EQ(server->notifies[1].id, first.id);
    EXPECT_EQ(server->notifies[2].replacesId, 0u);
    EXPECT_NE(server->notifies[2].id, first.id);

    run(notifications->close(8));
    EXPECT_EQ(server->closeCalls, (QList<uint>{server->notifies[2].id}));
    EXPECT_EQ(notifications->shownIds(), (QList<int>{7}));
}

// A click comes back as the payload held here (the bus carried only the id); a server without
// actions is offered none.
TEST_F(DesktopNotificationsTest, AClickBringsBackItsPayload) {
    ASSERT_TRUE(run(notifications->init()));
    ASSERT_TRUE(run(notifications->show(1, "t", "b", R"({"type":"standalone","reminderId":"r1"})")));
    ASSERT_TRUE(run(notifications->show(2, "t", "b", "note-2")));
    EXPECT_FALSE(server->notifies[0].body.contains("r1"));
    ASSERT_TRUE(server->click(server->notifies[1].id));
    waitClicks(1);
    ASSERT_TRUE(server->click(server->notifies[0].id));
    waitClicks(2);
    EXPECT_EQ(clicks, (QStringList{"note-2", R"({"type":"standalone","reminderId":"r1"})"}));

    server->capabilities = QStringList{"body"};
    ASSERT_TRUE(run(notifications->init()));
    EXPECT_FALSE(notifications->clickable());
    ASSERT_TRUE(run(notifications->show(3, "t", "b", "note-3")));
    EXPECT_TRUE(server->notifies.last().actions.isEmpty());
}

// The same signal from anyone else on the bus, a click on an id we were never given, another
// action and a notification the server closed are all ignored.
TEST_F(DesktopNotificationsTest, RefusesClicksNotFromTheServerOrForOtherIds) {
    ASSERT_TRUE(run(notifications->init()));
    ASSERT_TRUE(run(notifications->show(1, "t", "b", "note-1")));
    ASSERT_TRUE(run(notifications->show(2, "t", "b", "note-2")));
    const uint ours = server->notifies[0].id;

    QDBusConnection forger = bus.connect(QStringLiteral("forger"));
    ASSERT_TRUE(forger.isConnected());
    QDBusMessage forged = QDBusMessage::createSignal(DesktopNotifications::objectPath(),
                                                     DesktopNotifications::interfaceName(),
                                                     QStringLiteral("ActionInvoked"));
    forged << ours << QStringLiteral("default");
    ASSERT_TRUE(forger.send(forged));
    ASSERT_TRUE(server->click(999));
    ASSERT_TRUE(server->click(ours, "other-action"));
    ASSERT_TRUE(server->closed(ours));
    ASSERT_TRUE(server->click(ours));
    // The one click that counts comes last: everything before it was seen and dropped.
    ASSERT_TRUE(server->click(server->notifies[1].id));
    waitClicks(1);
    EXPECT_EQ(clicks, (QStringList{"note-2"}));
}

// Without a server nothing is shown and nothing fails; a server that comes later is found.
TEST_F(DesktopNotificationsTest, WithoutAServerStaysInAppUntilOneComes) {
    server->stop();
    EXPECT_FALSE(run(notifications->init()));
    EXPECT_FALSE(notifications->available());
    EXPECT_FALSE(run(notifications->show(1, "t", "b", "note-1")));
    ASSERT_TRUE(server->start());
    ASSERT_TRUE(settle([&] { return notifications->available(); }));
    EXPECT_TRUE(run(notifications->show(1, "t", "b", "note-1")));
    EXPECT_EQ(server->notifies.size(), 1);
}
