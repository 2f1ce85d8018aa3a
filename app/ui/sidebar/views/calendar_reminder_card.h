#pragma once

// One reminder of the calendar's selected day: a round badge in the row's accent (a bell for
// a reminder of the store, a page for a note's), a bar in the row's own colour, the title,
// the time (how long overdue, in the error colour, once past), a repeat mark, the linked
// note's title or the note's abstract. Hover shades it; a click opens its note when the note
// is listed. Wide, hover shows Dismiss, Snooze and Reschedule; narrow (a window under 635), a
// "More" button opens the card's action row (those three and Close) in its place.

#include "services/explorer/calendar_month.h"
#include "utils/app_api.h"

#include <QColor>
#include <QFrame>
#include <QPoint>

class QLabel;
class QToolButton;

namespace skerrow::sidebar {

class SKERROW_APP_API CalendarReminderCard : public QFrame {
    Q_OBJECT
public:
    // note: the listed note of the row's note id (a standalone reminder's linked note); none
    // when the row has none or it is not listed.
    // narrow: the window's narrow layout; expanded: this card's action row is the open one.
    CalendarReminderCard(explorer::CalReminderItem item, explorer::Entry note, qint64 nowMs, QWidget* parent = nullptr,
                         bool narrow = false, bool expanded = false);

    const explorer::CalReminderItem& item() const { return item_; }
    bool overdue() const { return overdue_; }
    QColor accent() const { return accent_; }
    QColor barColor() const { return bar_; }
    bool hovered() const { return hovered_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* timeLabel() const { return time_; }
    QLabel* detailLabel() const { return detail_; }  // the linked note's title; none: hidden
    QLabel* abstractLabel() const { return abstract_; }
    // Shown while the pointer is over the card or the keyboard is on it or them.
    QToolButton* dismissButton() const { return dismiss_; }
    QToolButton* snoozeButton() const { return snooze_; }
    QToolButton* rescheduleButton() const { return reschedule_; }
    // Narrow layout only: "More" while folded, Close while open (else null).
    QToolButton* moreButton() const { return more_; }
    QToolButton* closeButton() const { return close_; }
    bool noteRow() const { return noteRow_; }

signals:
    void openRequested(explorer::Entry note);
    // A reminder operation in the agenda's terms: "done", "snooze" (its menu at the position),
    // "reschedule", "activate" (a tap: the note opened, then the reminder edited) and
    // "row_menu" (the agenda's menu of the row at the position).
    void reminderChoice(explorer::CalReminderItem row, QString value, QPoint globalPos);
    // The narrow layout's open card: this row's key, or empty to fold every card.
    void expandRequested(QString key);
    // A note's own reminder (its note listed) asks for its menu.
    void noteReminderMenuRequested(explorer::CalReminderItem row, explorer::Entry note, QPoint globalPos);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void open();
    void elide();
    void showActions();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    explorer::CalReminderItem item_;
    explorer::Entry note_;
    bool overdue_ = false;
    bool noteRow_ = false;  // a note's own reminder whose note is listed
    QColor accent_;
    QColor bar_;
    bool hovered_ = false;
    bool narrow_ = false;
    bool expanded_ = false;
    QLabel* title_;
    QLabel* time_;
    QLabel* detail_;
    QLabel* abstract_;
    QWidget* actions_ = nullptr;
    QToolButton* dismiss_ = nullptr;
    QToolButton* snooze_ = nullptr;
    QToolButton* reschedule_ = nullptr;
    QToolButton* more_ = nullptr;
    QToolButton* close_ = nullptr;
    QString titleText_, detailText_, abstractText_;
};

}  // namespace skerrow::sidebar
