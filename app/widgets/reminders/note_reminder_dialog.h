#pragma once

// The note reminder dialog ("Set Reminder"): a note's reminder time and how it repeats
// (pattern, custom weekdays, end), or "Clear" to remove it. It starts from the note's stored
// values; NoteReminderDialog::show goes through the dialog service, so tests answer it (the
// service's own answer, the panel in an overlay, is defined here).

#include "models/reminder_model.h"
#include "utils/app_api.h"

#include <QDateTime>
#include <QFrame>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QPushButton;
class QToolButton;

namespace skerrow {

// The repeat patterns offered, in order (none first, as an empty text).
SKERROW_APP_API QStringList noteReminderPatterns(bool withLunar);
// "Today, 3:20 PM", "明天, 上午 9:00", "2027/3/15": the summary of a reminder time seen from today.
SKERROW_APP_API QString reminderTimeSummary(const QDateTime& at, const QDate& today, bool chinese);

class SKERROW_APP_API NoteReminderPanel : public QFrame {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<NoteReminderResult>)>;
    NoteReminderPanel(NoteReminderRequest request, Done done, QWidget* parent = nullptr);

    // What "Confirm" would give now.
    NoteReminderResult current() const;

    QDateTimeEdit* timeField() const { return when_; }
    QComboBox* repeatField() const { return repeat_; }
    QList<QToolButton*> weekdayButtons() const { return weekdays_; }
    QCheckBox* endBox() const { return endBox_; }
    QDateEdit* endField() const { return end_; }
    QPushButton* clearButton() const { return clear_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* confirmButton() const { return confirm_; }
    QToolButton* closeButton() const { return close_; }
    QList<QPushButton*> quickChoices() const { return quick_; }
    QLabel* summary() const { return summary_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish(std::optional<NoteReminderResult> result);
    void refresh();

    Done done_;
    bool chinese_ = false;
    QDateTimeEdit* when_ = nullptr;
    QComboBox* repeat_ = nullptr;
    QWidget* weekdayRow_ = nullptr;
    QList<QToolButton*> weekdays_;
    QWidget* endRow_ = nullptr;
    QCheckBox* endBox_ = nullptr;
    QDateEdit* end_ = nullptr;
    QLabel* endText_ = nullptr;
    QLabel* summary_ = nullptr;
    QList<QPushButton*> quick_;
    QPushButton* clear_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QToolButton* close_ = nullptr;
};

class SKERROW_APP_API NoteReminderDialog {
public:
    // None when closed without a choice ("Cancel", ×, Escape).
    static QCoro::Task<std::optional<NoteReminderResult>> show(QWidget* host, NoteReminderRequest request);
};

}  // namespace skerrow
