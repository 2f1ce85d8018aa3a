#include "services/reminders/reminder_notifications.h"

#include "config/s.h"
#include "qstring_printer.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace skerrow;

// Each privacy level in both languages; an unknown level says no more than "strict".
TEST(ReminderNotifications, ContentFollowsThePrivacyLevel) {
    const QDateTime at(QDate(2026, 3, 5), QTime(7, 4, 59));
    const struct {
        const char* locale;
        const char* level;
        const char* type;
        const char* title;
        const char* shownTitle;
        const char* body;
    } cases[] = {
        {"en", "strict", "note", "Dentist", "Skerrow Notes", "You have a pending reminder"},
        {"en", "paranoid", "task", "Dentist", "Skerrow Notes", "You have a pending reminder"},
        {"en", "normal", "task", "Tax return", "Task Due Soon", "Tax return"},
        {"en", "normal", "note", "Dentist", "Note Reminder", "Dentist"},
        {"en", "normal", "standalone", "Call mum", "Note Reminder", "Call mum"},
        {"en", "full", "note", "Dentist", "Dentist", "07:04"},
        {"en", "full", "standalone", "", "Skerrow Notes", "07:04"},
        {"zh", "strict", "note", "牙医", "Skerrow Notes", "你有一个待处理提醒"},
        {"zh", "normal", "task", "报税", "任务即将到期", "报税"},
        {"zh", "normal", "note", "牙医", "笔记提醒", "牙医"},
        {"zh", "full", "note", "牙医", "牙医", "07:04"},
    };
    for (const auto& c : cases) {
        S::load(QLocale(QString::fromLatin1(c.locale)));
        const NotificationContent content =
            buildNotificationContent(QString::fromUtf8(c.title), c.level, c.type, at);
        EXPECT_EQ(content.title, QString::fromUtf8(c.shownTitle)) << c.locale << " " << c.level << " " << c.type;
        EXPECT_EQ(content.body, QString::fromUtf8(c.body)) << c.locale << " " << c.level << " " << c.type;
    }
    S::load(QLocale(QStringLiteral("en")));
}

// The 31-bit FNV-1a of the UTF-16 code units: stable across processes, a code unit above
// Latin-1 hashed as one value.
TEST(ReminderNotifications, NotificationIdsAreTheStableHashOfTheKey) {
    EXPECT_EQ(notificationIdFor(QStringLiteral("abc")), 440920331);
    // No unit to mask the start with: still kept to 31 bits, never negative.
    EXPECT_EQ(notificationIdFor(QString()), 0x011C9DC5);
    // One unit 0x4E2D against the same steps done by hand.
    quint32 h = 0x811C9DC5u;
    h ^= 0x4E2Du;
    h = (h * 16777619u) & 0x7FFFFFFFu;
    EXPECT_EQ(notificationIdFor(QString(QChar(0x4E2D))), int(h));
    EXPECT_NE(notificationIdFor(QStringLiteral("note_a")), notificationIdFor(QStringLiteral("task_a")));
    EXPECT_GE(notificationIdFor(QStringLiteral("a long key that wraps the hash many times over")), 0);
}

// Payloads round trip; text that is not such an object, or one whose members have the wrong
// type, is a bare note id.
TEST(ReminderNotifications, PayloadsRoundTripAndAnythingElseIsANoteId) {
    EXPECT_EQ(standalonePayload("R\"1", QString("N")), R"({"type":"standalone","reminderId":"R\"1","linkedNoteId":"N"})");
    EXPECT_EQ(standalonePayload("R", std::nullopt), R"({"type":"standalone","reminderId":"R"})");

    const ReminderPayload linked = parsePayload(standalonePayload("R\"1", QString("N")));
    EXPECT_EQ(linked.type, "standalone");
    EXPECT_EQ(linked.reminderId, QString("R\"1"));
    EXPECT_EQ(noteToOpen(linked), QString("N"));
    EXPECT_EQ(noteToOpen(parsePayload(standalonePayload("R", std::nullopt))), std::nullopt);

    const struct {
        const char* payload;
        const char* opens;
    } bare[] = {
        {"note-1", "note-1"},
        {"{not json", "{not json"},
        {R"({"type":"standalone","reminderId":5})", R"({"type":"standalone","reminderId":5})"},
        {"[1,2]", "[1,2]"},
        {R"({"noteId":"n2"})", "n2"},
    };
    for (const auto& c : bare) EXPECT_EQ(noteToOpen(parsePayload(c.payload)), QString(c.opens)) << c.payload;
}
