#pragma once

// The quick reminder dialog's panel: header, title, an optional note, the time picker and, while
// its details are open, the alerts and the colour; the linked note and "Cancel" / "Create" (or
// "Save" when editing). It only answers; DialogService::askQuickReminder shows it.

#include "utils/app_api.h"
#include "widgets/dialogs/dialog_service.h"

#include <QFrame>
#include <QList>
#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace skerrow {

class ReminderTimePicker;

// The colours offered after "no colour", stored as listed.
SKERROW_APP_API QStringList quickReminderColors();

class SKERROW_APP_API QuickReminderPanel : public QFrame {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<DialogService::QuickReminder>)>;
    QuickReminderPanel(DialogService::QuickReminderRequest request, Done done, QWidget* parent = nullptr);

    QPlainTextEdit* titleField() const { return title_; }
    QPushButton* addNoteLink() const { return addNote_; }
    QPlainTextEdit* descriptionField() const { return description_; }
    ReminderTimePicker* picker() const { return picker_; }
    QList<QPushButton*> alertChoices() const { return alerts_; }
    QList<QToolButton*> colorChoices() const { return colors_; }
    QLabel* linkRow() const { return link_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* confirmButton() const { return confirm_; }
    QToolButton* closeButton() const { return close_; }
    QList<int> alertsBefore() const { return alertsBefore_; }

    // Reads the fields: a blank title focuses it and answers nothing.
    void confirm();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish(std::optional<DialogService::QuickReminder> answer);
    void refresh();

    Done done_;
    QList<int> alertsBefore_;
    std::optional<QString> color_;
    bool detailsShown_ = false;
    QPlainTextEdit* title_ = nullptr;
    QPushButton* addNote_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    ReminderTimePicker* picker_ = nullptr;
    QWidget* details_ = nullptr;
    QList<QPushButton*> alerts_;
    QList<QToolButton*> colors_;
    QLabel* link_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QToolButton* close_ = nullptr;
};

}  // namespace skerrow
