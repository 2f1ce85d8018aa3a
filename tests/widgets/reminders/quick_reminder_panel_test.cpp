// The quick reminder dialog: create and edit answers, a blank title kept open, Enter in the
// title, alerts that never empty and keep their order, colours, the note row, details shown
// with the picker's "More..." (from the start when editing), both languages; and through
// QuickReminderDialog the new or edited record (id, source, what an edit keeps).

#include "config/s.h"
#include "theme/theme_config.h"
#include "qstring_printer.h"
#include "scoped_time_zone.h"
#include "test_support.h"
#include "utils/clock.h"
#include "widgets/agenda/quick_reminder_dialog.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/reminders/quick_reminder_panel.h"
#include "widgets/reminders/reminder_time_picker.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

qint64 at(int y, int m, int d, int h, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)).toMSecsSinceEpoch(); }

class QuickReminderPanelTest : public ::testing::Test {
protected:
    QuickReminderPanel* make(DialogService::QuickReminderRequest request) {
        panel = std::make_unique<QuickReminderPanel>(std::move(request), [this](std::optional<DialogService::QuickReminder> a) {
            ++answers;
            answer = std::move(a);
        });
        panel->show();
        return panel.get();
    }
    QPushButton* alert(int i) { return panel->alertChoices()[i]; }  // 0, 5, 15, 30, 60

    test::ScopedTimeZone zone{"Europe/Berlin"};
    ScopedManualClock clock{at(2027, 3, 24, 14, 20)};
    ScopedLocalization l10n{QStringLiteral("en")};
    std::unique_ptr<QuickReminderPanel> panel;
    std::optional<DialogService::QuickReminder> answer;
    int answers = 0;
};

}  // namespace

TEST_F(QuickReminderPanelTest, CreatesWithAlertsColourAndRepeat) {
    QuickReminderPanel* p = make({.linkedNoteId = QStringLiteral("n1"), .linkedNoteTitle = QStringLiteral("Garden plan")});
    EXPECT_EQ(p->titleField()->toPlainText(), "Garden plan");
    EXPECT_TRUE(p->linkRow()->isVisible());
    EXPECT_TRUE(p->linkRow()->text().contains("Garden plan"));
    EXPECT_EQ(p->confirmButton()->text(), "Create");
    EXPECT_FALSE(p->alertChoices()[0]->isVisible());  // details after "More..."
    EXPECT_FALSE(p->descriptionField()->isVisible());

    QTest::mouseClick(p->picker()->moreToggle(), Qt::LeftButton);
    QApplication::processEvents();  // the card takes its unfolded size on the event loop
    ASSERT_TRUE(alert(0)->isVisible());
    EXPECT_TRUE(alert(0)->isChecked());
    EXPECT_GE(p->height(), p->sizeHint().height());
    // "At time" alone turns straight back on; 30, then 5, then off with 0 keeps 30, 5.
    QTest::mouseClick(alert(0), Qt::LeftButton);
    EXPECT_EQ(p->alertsBefore(), QList<int>{0});
    QTest::mouseClick(alert(3), Qt::LeftButton);
    QTest::mouseClick(alert(1), Qt::LeftButton);
    QTest::mouseClick(alert(0), Qt::LeftButton);
    EXPECT_EQ(p->alertsBefore(), (QList<int>{30, 5}));
    QTest::mouseClick(p->colorChoices()[5], Qt::LeftButton);
    EXPECT_TRUE(p->colorChoices()[5]->isChecked());
    EXPECT_FALSE(p->colorChoices()[0]->isChecked());
    QTest::mouseClick(p->picker()->quickChoices()[2], Qt::LeftButton);  // tomorrow morning

    QTest::mouseClick(p->addNoteLink(), Qt::LeftButton);
    EXPECT_TRUE(p->descriptionField()->isVisible());
    p->descriptionField()->setPlainText("   ");  // blank: no description
    QTest::mouseClick(p->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->title, "Garden plan");
    EXPECT_FALSE(answer->description);
    EXPECT_EQ(answer->at, QDateTime(QDate(2027, 3, 25), QTime(9, 0)));
    EXPECT_EQ(answer->alertsBefore, (QList<int>{30, 5}));
    EXPECT_EQ(answer->color, "#EA4335");

    // "Less" hides the details again.
    QuickReminderPanel* q = make({});
    EXPECT_FALSE(q->linkRow()->isVisible());
    QTest::mouseClick(q->picker()->moreToggle(), Qt::LeftButton);
    QTest::mouseClick(q->picker()->moreToggle(), Qt::LeftButton);
    EXPECT_FALSE(q->alertChoices()[0]->isVisible());
}

TEST_F(QuickReminderPanelTest, BlankTitleEnterCancelAndClose) {
    QuickReminderPanel* p = make({});
    p->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(p));
    p->titleField()->setPlainText("   ");
    p->descriptionField()->setFocus();
    QTest::mouseClick(p->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(answers, 0);  // kept open
    EXPECT_TRUE(p->titleField()->hasFocus());
    p->titleField()->setPlainText("Call mum");
    QTest::keyClick(p->titleField(), Qt::Key_Return);
    EXPECT_EQ(answers, 1);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->title, "Call mum");
    EXPECT_EQ(answer->at, QDateTime(QDate(2027, 3, 24), QTime(15, 20)));
    EXPECT_EQ(answer->alertsBefore, QList<int>{0});
    EXPECT_FALSE(answer->color);

    make({});
    QTest::mouseClick(panel->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(answers, 2);
    EXPECT_FALSE(answer);
    make({});
    QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
    EXPECT_EQ(answers, 3);
    EXPECT_FALSE(answer);
}

TEST_F(QuickReminderPanelTest, EditingStartsFromTheReminderInChinese) {
    ScopedLocalization zh(QStringLiteral("zh"));
    QuickReminderPanel* p = make({.initial = QDateTime(QDate(2027, 4, 1), QTime(8, 0)),
                                  .suggestedTitle = QStringLiteral("Pills"),
                                  .editing = true,
                                  .description = QStringLiteral("With water"),
                                  .alertsBefore = {15},
                                  .color = QStringLiteral("#123456"),  // no circle of its own
                                  .recurringPattern = QStringLiteral("weekly")});
    EXPECT_EQ(p->confirmButton()->text(), QStringLiteral("保存"));
    EXPECT_TRUE(p->alertChoices()[2]->isVisible());
    EXPECT_TRUE(p->alertChoices()[2]->isChecked());
    EXPECT_TRUE(p->descriptionField()->isVisible());
    for (QToolButton* c : p->colorChoices()) EXPECT_FALSE(c->isChecked());
    EXPECT_EQ(p->alertChoices()[0]->text(), QStringLiteral("准时"));
    QTest::mouseClick(p->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->recurringPattern, "weekly");
    EXPECT_EQ(answer->description, "With water");
    EXPECT_EQ(answer->color, "#123456");
}

// Through the dialog service: a new record, and an edit that clears what the dialog cleared and
// keeps what it does not show.
TEST_F(QuickReminderPanelTest, TheDialogsRecords) {
    QWidget host;
    host.resize(800, 600);
    host.show();
    auto creating = QuickReminderDialog::show(&host, QDateTime(QDate(2027, 3, 30), QTime(10, 0)), QStringLiteral("n1"),
                                              QStringLiteral("Garden"));
    auto* p = host.findChild<QuickReminderPanel*>();
    ASSERT_TRUE(p);
    QTest::mouseClick(p->confirmButton(), Qt::LeftButton);
    const std::optional<QuickReminderResult> made = test::run(std::move(creating));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->reminder.title, "Garden");
    EXPECT_EQ(made->reminder.source, ReminderSource::linkedNote);
    EXPECT_EQ(made->reminder.linkedNoteTitleSnapshot, "Garden");
    EXPECT_EQ(made->reminder.startAtMs, at(2027, 3, 30, 10));
    EXPECT_EQ(made->reminder.id.size(), 36);
    EXPECT_EQ(made->reminder.createdAtMs, clock->nowMs());

    StandaloneReminder old = made->reminder;
    old.recurringPattern = QStringLiteral("weekly");
    old.recurringEndMs = at(2027, 6, 1, 0);
    old.color = QStringLiteral("#4285F4");
    old.exceptions = {{.occurrenceStartMs = at(2027, 4, 6, 10), .action = QStringLiteral("skipped"), .actionAtMs = 1}};
    clock->setNowMs(at(2027, 3, 24, 15, 0));
    auto editing = QuickReminderDialog::edit(&host, old);
    p = nullptr;
    for (QuickReminderPanel* each : host.findChildren<QuickReminderPanel*>())
        if (each->confirmButton()->text() == "Save") p = each;
    ASSERT_TRUE(p);
    for (QPushButton* b : p->picker()->patternChoices())
        if (b->property("pattern").toString().isEmpty()) QTest::mouseClick(b, Qt::LeftButton);  // None
    QTest::mouseClick(p->colorChoices()[0], Qt::LeftButton);                                      // no colour
    QTest::mouseClick(p->confirmButton(), Qt::LeftButton);
    const std::optional<QuickReminderResult> edited = test::run(std::move(editing));
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->reminder.id, old.id);
    EXPECT_EQ(edited->reminder.createdAtMs, old.createdAtMs);
    EXPECT_EQ(edited->reminder.exceptions, old.exceptions);
    EXPECT_FALSE(edited->reminder.recurringPattern);
    EXPECT_EQ(edited->reminder.recurringEndMs, old.recurringEndMs);  // the picker keeps its end
    EXPECT_FALSE(edited->reminder.color);
    EXPECT_EQ(edited->reminder.updatedAtMs, at(2027, 3, 24, 15, 0));
}

// In a 560 px window the dialog fills it (square, no margin), folded and unfolded, as the note
// reminder and due-date dialogs do; widened to 900 it is back at its own 400, centred.
TEST_F(QuickReminderPanelTest, ANarrowWindowShowsTheDialogFillingIt) {
    QWidget host;
    host.resize(560, 720);
    host.show();
    auto creating = QuickReminderDialog::show(&host);
    QApplication::processEvents();
    auto* p = host.findChild<QuickReminderPanel*>();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->geometry(), QRect(0, 0, 560, 720));
    QTest::mouseClick(p->picker()->moreToggle(), Qt::LeftButton);  // taller content, same card
    QApplication::processEvents();
    EXPECT_EQ(p->geometry(), QRect(0, 0, 560, 720));
    EXPECT_TRUE(p->confirmButton()->isVisible());
    EXPECT_LE(p->confirmButton()->mapTo(p, QPoint(0, p->confirmButton()->height())).y(), 720);
    host.resize(900, 720);
    QApplication::processEvents();
    EXPECT_EQ(p->width(), 400);
    EXPECT_EQ(p->x(), 250);
    QTest::mouseClick(p->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(test::run(std::move(creating)));
}

// A chosen toggle stands out from the others on the light and the dark theme alike: "At time"
// (the one alert) against "5 min before", "None" against "Daily". (The style's own checked look
// was a shade darker than unchecked on the dark card, so nothing looked chosen.)
TEST_F(QuickReminderPanelTest, ChosenTogglesStandOutOnBothThemes) {
    const QString sheet = qApp->styleSheet();
    const QPalette palette = QApplication::palette();
    // The fill just inside the top edge, drawn with the card behind it.
    const auto fill = [](QWidget* card, QWidget* b) {
        const QImage img = card->grab(QRect(b->mapTo(card, QPoint(0, 0)), b->size())).toImage();
        return QColor(img.pixel(img.width() / 2, 4));
    };
    const auto apart = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    for (const bool dark : {false, true}) {
        const QColor seed = QColor::fromRgba(0xFF5B7553);
        (dark ? QVTheme::getDarkTheme(seed) : QVTheme::getLightTheme(seed)).applyTo(*qApp);
        QuickReminderPanel* p = make({});
        QTest::mouseClick(p->picker()->moreToggle(), Qt::LeftButton);
        QApplication::processEvents();
        ASSERT_TRUE(alert(0)->isChecked() && !alert(1)->isChecked());
        EXPECT_GE(apart(fill(p, alert(0)), fill(p, alert(1))), 60) << (dark ? "dark" : "light");
        QPushButton* none = nullptr;
        QPushButton* daily = nullptr;
        for (QPushButton* b : p->picker()->patternChoices()) {
            if (b->property("pattern").toString().isEmpty()) none = b;
            if (b->property("pattern").toString() == "daily") daily = b;
        }
        ASSERT_TRUE(none && daily && none->isChecked() && !daily->isChecked());
        EXPECT_GE(apart(fill(p, none), fill(p, daily)), 60) << (dark ? "dark" : "light");
        panel.reset();
    }
    qApp->setStyleSheet(sheet);
    QApplication::setPalette(palette);
}

// Unfolded, the dialog is taller than a 420 px window: it stays inside the window and scrolls to
// its Create button; in a window with room it is as tall as its content and does not scroll.
TEST_F(QuickReminderPanelTest, AShortWindowScrollsTheDialog) {
    QWidget host;
    host.resize(900, 900);
    host.show();
    auto creating = QuickReminderDialog::show(&host);
    QApplication::processEvents();
    auto* p = host.findChild<QuickReminderPanel*>();
    ASSERT_TRUE(p);
    QTest::mouseClick(p->picker()->moreToggle(), Qt::LeftButton);
    QApplication::processEvents();
    auto* scroll = p->findChild<QScrollArea*>(QStringLiteral("reminderDialogScroll"));
    ASSERT_TRUE(scroll);
    const int tall = p->height();
    EXPECT_GT(tall, 420);
    EXPECT_LT(tall, 900);
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(p->alertChoices()[0]->isVisible());

    host.resize(900, 420);
    QApplication::processEvents();
    EXPECT_LE(p->geometry().bottom(), 419);
    EXPECT_GE(p->y(), 0);
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    scroll->ensureWidgetVisible(p->confirmButton());
    const QRect create(p->confirmButton()->mapTo(scroll->viewport(), QPoint(0, 0)), p->confirmButton()->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(create));
    host.resize(900, 900);
    QApplication::processEvents();
    EXPECT_EQ(p->height(), tall);
    QTest::mouseClick(p->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(test::run(std::move(creating)));
}
