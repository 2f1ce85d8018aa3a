// The note reminder dialog on the reminder time picker: it starts from the note's time and
// repeat rule (folded for a new reminder, unfolded for one that exists), answers the picker's
// time with its repeat (weekdays only with "custom"), "Clear" only for a reminder that exists,
// nothing for Cancel, × and Escape; named and keyboard operable in both languages.

#include "config/s.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "utils/clock.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/reminders/note_reminder_dialog.h"
#include "widgets/reminders/reminder_time_picker.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

NoteReminderPanel* openPanel(QWidget& host) {
    for (ModalOverlay* o : host.findChildren<ModalOverlay*>())
        if (!o->isDismissed())
            if (auto* p = o->findChild<NoteReminderPanel*>()) return p;
    return nullptr;
}

QStringList unnamed(QWidget* root) {
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || !(w->focusPolicy() & Qt::TabFocus)) continue;
        if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget())) continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (!a || a->text(QAccessible::Name).trimmed().isEmpty()) out << QString::fromLatin1(w->metaObject()->className());
    }
    return out;
}

QPushButton* patternButton(ReminderTimePicker* p, const QString& value) {
    for (QPushButton* b : p->patternChoices())
        if (b->property("pattern").toString() == value) return b;
    return nullptr;
}

qint64 ms(const QDateTime& t) { return t.toMSecsSinceEpoch(); }

class NoteReminderDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(900, 700);
        host.show();
    }
    void TearDown() override { S::load(QLocale(QStringLiteral("en"))); }
    // Wed 2026-03-04 14:20:37 local time.
    ScopedManualClock clock{QDateTime(QDate(2026, 3, 4), QTime(14, 20, 37)).toMSecsSinceEpoch()};
    QWidget host;
};

}  // namespace

TEST_F(NoteReminderDialogTest, ANewReminderStartsFoldedAnHourAheadWithoutClearAndAnswersThePickersTime) {
    S::load(QLocale(QStringLiteral("en")));
    auto asked = NoteReminderDialog::show(&host, {});
    NoteReminderPanel* panel = openPanel(host);
    ASSERT_TRUE(panel);
    ReminderTimePicker* picker = panel->picker();
    EXPECT_EQ(picker->selectedDateTime(), QDateTime(QDate(2026, 3, 4), QTime(15, 20, 37)));
    EXPECT_EQ(picker->summaryDate()->text() + ", " + picker->summaryTime()->text(), QStringLiteral("Today, 3:20 PM"));
    EXPECT_FALSE(picker->isExpanded());
    EXPECT_FALSE(picker->allDayBox()->isVisibleTo(panel));
    EXPECT_EQ(panel->clearButton(), nullptr);
    // The quick choices at 14:20 on a Wednesday: tonight 21:00, next Wednesday 09:00.
    ASSERT_EQ(picker->quickChoices().size(), 4);
    EXPECT_EQ(picker->quickChoices()[1]->text(), QStringLiteral("Tonight"));
    QTest::mouseClick(picker->quickChoices()[3], Qt::LeftButton);
    EXPECT_EQ(picker->summaryDate()->text(), QStringLiteral("3/11"));
    // Unfolding grows the card so that its buttons stay inside it.
    QTest::mouseClick(picker->moreToggle(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(picker->allDayBox()->isVisibleTo(panel));
    EXPECT_GE(panel->height(), panel->sizeHint().height());
    EXPECT_TRUE(panel->rect().contains(panel->confirmButton()->geometry()));
    QTest::mouseClick(picker->quickChoices()[1], Qt::LeftButton);
    // All day keeps the time of day in the answer: a note reminder has no all-day form.
    QTest::mouseClick(picker->allDayBox(), Qt::LeftButton);
    ASSERT_TRUE(picker->isAllDay());
    panel->confirmButton()->click();
    const std::optional<NoteReminderResult> answer = test::run(std::move(asked));
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (NoteReminderResult{QDateTime(QDate(2026, 3, 4), QTime(21, 0)), false, std::nullopt, std::nullopt, std::nullopt}));
}

TEST_F(NoteReminderDialogTest, AStoredReminderStartsUnfoldedWithItsRepeatRuleAndKeepsIt) {
    S::load(QLocale(QStringLiteral("en")));
    const QDateTime at(QDate(2026, 3, 6), QTime(9, 30));
    const qint64 end = ms(QDateTime(QDate(2026, 6, 1), QTime(0, 0)));
    NoteReminderRequest stored{at, QStringLiteral("custom"), end, QStringLiteral("5, 1,x")};
    auto asked = NoteReminderDialog::show(&host, stored);
    NoteReminderPanel* panel = openPanel(host);
    ASSERT_TRUE(panel);
    ReminderTimePicker* picker = panel->picker();
    EXPECT_TRUE(picker->isExpanded());
    EXPECT_EQ(picker->selectedDateTime(), at);
    ASSERT_TRUE(panel->clearButton());
    EXPECT_TRUE(panel->clearButton()->isVisibleTo(panel));
    QList<bool> days;
    for (QToolButton* b : picker->weekdayToggles()) days << b->isChecked();
    EXPECT_EQ(days, (QList<bool>{true, false, false, false, true, false, false}));
    EXPECT_EQ(picker->endText()->text(), QStringLiteral("Set end date: 2026-06-01"));
    panel->confirmButton()->click();
    std::optional<NoteReminderResult> answer = test::run(std::move(asked));
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (NoteReminderResult{at, false, QStringLiteral("custom"), end, QStringLiteral("1,5")}));

    // Another pattern drops the weekdays from the answer; a cleared end gives none.
    asked = NoteReminderDialog::show(&host, stored);
    panel = openPanel(host);
    ASSERT_TRUE(panel);
    QTest::mouseClick(patternButton(panel->picker(), QStringLiteral("weekly")), Qt::LeftButton);
    QTest::mouseClick(panel->picker()->endButton(), Qt::LeftButton);
    panel->confirmButton()->click();
    answer = test::run(std::move(asked));
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (NoteReminderResult{at, false, QStringLiteral("weekly"), std::nullopt, std::nullopt}));

    // A pattern this language does not offer ("lunar_yearly" in English) stays as stored; an
    // empty stored pattern is no repeat and carries no end.
    struct Case {
        std::optional<QString> pattern;
        std::optional<QString> expected;
    };
    for (const Case& c : {Case{QStringLiteral("lunar_yearly"), QStringLiteral("lunar_yearly")}, Case{QString(), std::nullopt}}) {
        asked = NoteReminderDialog::show(&host, {at, c.pattern, end, std::nullopt});
        panel = openPanel(host);
        ASSERT_TRUE(panel);
        panel->confirmButton()->click();
        answer = test::run(std::move(asked));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->recurringPattern, c.expected);
        EXPECT_EQ(answer->recurringEndMs.has_value(), c.expected.has_value());
    }
}

TEST_F(NoteReminderDialogTest, ClearRemovesCancelCloseAndEscapeAnswerNothing) {
    S::load(QLocale(QStringLiteral("en")));
    const NoteReminderRequest stored{QDateTime(QDate(2026, 3, 6), QTime(9, 30)), QStringLiteral("daily"), std::nullopt, std::nullopt};
    auto asked = NoteReminderDialog::show(&host, stored);
    openPanel(host)->clearButton()->click();
    std::optional<NoteReminderResult> answer = test::run(std::move(asked));
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (NoteReminderResult{std::nullopt, true, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_FALSE(openPanel(host));  // the overlay closed

    const std::function<void(NoteReminderPanel*)> ways[] = {
        [](NoteReminderPanel* p) { p->cancelButton()->click(); },
        [](NoteReminderPanel* p) { p->closeButton()->click(); },
        [](NoteReminderPanel* p) { QTest::keyClick(p->picker()->quickChoices().front(), Qt::Key_Escape); },
    };
    for (const auto& way : ways) {
        asked = NoteReminderDialog::show(&host, stored);
        NoteReminderPanel* panel = openPanel(host);
        ASSERT_TRUE(panel);
        way(panel);
        EXPECT_FALSE(test::run(std::move(asked)));
        EXPECT_FALSE(openPanel(host));
    }
}

TEST_F(NoteReminderDialogTest, EveryControlIsNamedInBothLanguagesAndEnterConfirmsATypedTime) {
    for (const char* locale : {"en", "zh"}) {
        S::load(QLocale(QString::fromLatin1(locale)));
        const bool zh = QLatin1String(locale) == QLatin1String("zh");
        auto asked = NoteReminderDialog::show(&host, {QDateTime(QDate(2026, 3, 6), QTime(9, 30)), QStringLiteral("custom"),
                                                      std::nullopt, QStringLiteral("1")});
        NoteReminderPanel* panel = openPanel(host);
        ASSERT_TRUE(panel);
        ReminderTimePicker* picker = panel->picker();
        EXPECT_EQ(unnamed(panel), QStringList()) << locale;
        EXPECT_EQ(panel->accessibleName(), zh ? QStringLiteral("设置提醒") : QStringLiteral("Set Reminder"));
        EXPECT_EQ(panel->confirmButton()->text(), zh ? QStringLiteral("确认") : QStringLiteral("Confirm"));
        EXPECT_EQ(panel->cancelButton()->text(), zh ? QStringLiteral("取消") : QStringLiteral("Cancel"));
        EXPECT_EQ(panel->clearButton()->text(), zh ? QStringLiteral("清空") : QStringLiteral("Clear"));
        EXPECT_EQ(picker->summaryDate()->text(), zh ? QStringLiteral("后天") : QStringLiteral("Day after tomorrow"));
        // The lunar year is offered in Chinese only.
        EXPECT_EQ(patternButton(picker, QStringLiteral("lunar_yearly")) != nullptr, zh) << locale;
        // Tab goes from the picker's weekdays on to the buttons.
        QApplication::setActiveWindow(&host);
        QSet<QWidget*> reached;
        picker->weekdayToggles().front()->setFocus();
        for (int i = 0; i < 12; ++i) {
            QWidget* f = QApplication::focusWidget();
            ASSERT_TRUE(f) << i;
            reached.insert(f);
            QTest::keyClick(f, Qt::Key_Tab);
        }
        EXPECT_TRUE(reached.contains(picker->weekdayToggles().back())) << locale;
        EXPECT_TRUE(reached.contains(panel->confirmButton())) << locale;
        // Space on a weekday switches it.
        picker->weekdayToggles()[2]->setFocus();
        QTest::keyClick(picker->weekdayToggles()[2], Qt::Key_Space);
        // A time typed and Enter: the time is read, then the dialog confirms.
        picker->timeField()->setFocus();
        picker->timeField()->selectAll();
        QTest::keyClicks(picker->timeField(), QStringLiteral("18:45"));
        QTest::keyClick(picker->timeField(), Qt::Key_Return);
        const std::optional<NoteReminderResult> answer = test::run(std::move(asked));
        ASSERT_TRUE(answer) << locale;
        EXPECT_EQ(answer->dateTime, QDateTime(QDate(2026, 3, 6), QTime(18, 45))) << locale;
        EXPECT_EQ(answer->recurringDays, std::optional<QString>(QStringLiteral("1,3"))) << locale;
    }
}

// In a window narrower than 600 both dialogs fill it; from 600 on they are back at their own
// width (400 and 360), centred. The window may narrow or widen while a dialog is open.
TEST_F(NoteReminderDialogTest, ANarrowWindowShowsTheDialogsFillingIt) {
    S::load(QLocale(QStringLiteral("en")));
    struct Case {
        int width;
        QRect note, due;
    };
    const Case cases[] = {
        {599, QRect(0, 0, 599, 700), QRect(0, 0, 599, 700)},
        {360, QRect(0, 0, 360, 700), QRect(0, 0, 360, 700)},
        {600, QRect(100, 0, 400, 0), QRect(120, 0, 360, 0)},
        {900, QRect(250, 0, 400, 0), QRect(270, 0, 360, 0)},
    };
    // A wide rect's top and height follow the content: only x and width are compared.
    const auto same = [](const QRect& got, const QRect& want) {
        return want.height() ? got == want : got.x() == want.x() && got.width() == want.width() && got.height() < 700;
    };
    for (const Case& c : cases) {
        host.resize(c.width, 700);
        auto note = NoteReminderDialog::show(&host, {});
        QApplication::processEvents();
        NoteReminderPanel* panel = openPanel(host);
        ASSERT_TRUE(panel);
        EXPECT_TRUE(same(panel->geometry(), c.note)) << c.width << ": " << panel->geometry().x() << "," << panel->width() << "x"
                                                    << panel->height();
        panel->cancelButton()->click();
        EXPECT_FALSE(test::run(std::move(note)));

        auto due = DialogService::instance().askDueDate(&host, {});
        QApplication::processEvents();
        QWidget* duePanel = nullptr;
        for (ModalOverlay* o : host.findChildren<ModalOverlay*>())
            if (!o->isDismissed()) duePanel = o->panel();
        ASSERT_TRUE(duePanel);
        EXPECT_TRUE(same(duePanel->geometry(), c.due)) << c.width << ": " << duePanel->geometry().x() << "," << duePanel->width();
        QTest::keyClick(duePanel, Qt::Key_Escape);
        EXPECT_FALSE(test::run(std::move(due)));
    }
    // Narrowed while open, then widened again.
    host.resize(900, 700);
    auto note = NoteReminderDialog::show(&host, {});
    QApplication::processEvents();
    NoteReminderPanel* panel = openPanel(host);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->width(), 400);
    host.resize(480, 640);
    QApplication::processEvents();
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 480, 640));
    host.resize(900, 700);
    QApplication::processEvents();
    EXPECT_EQ(panel->width(), 400);
    EXPECT_EQ(panel->x(), 250);
    panel->cancelButton()->click();
    EXPECT_FALSE(test::run(std::move(note)));
}
