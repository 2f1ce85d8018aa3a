#pragma once

// The agenda quick editor's two chips: the time chip ("Tomorrow 09:00") and the repeat chip
// ("Weekly"). Each opens a popover just below itself with its choices and reports every change
// at once through onChanged; Escape, a second click on the chip or a click outside closes it,
// the outside click reaching what lies below.

#include "utils/app_api.h"

#include <QDateTime>
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <optional>
#include <set>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace skerrow {

// The popover card of either chip: a popup closed by Escape or an outside click; a click on its
// chip closes it without the chip opening it again.
class SKERROW_APP_API ChipPopover : public QFrame {
    Q_OBJECT
public:
    ChipPopover(QWidget* chip, std::function<void()> onClosed);
    void showBelowChip();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    QPointer<QWidget> chip_;
    std::function<void()> onClosed_;
};

class SKERROW_APP_API TimeChipPopover : public QPushButton {
    Q_OBJECT
public:
    using Changed = std::function<void(std::optional<qint64> timeMs, std::optional<qint64> endMs, bool isAllDay)>;
    TimeChipPopover(std::optional<qint64> timeMs, std::optional<qint64> endMs, bool isAllDay, Changed onChanged,
                    QWidget* parent = nullptr);

    void setValue(std::optional<qint64> timeMs, bool isAllDay);
    bool isOpen() const { return popover_ != nullptr; }
    ChipPopover* popover() const { return popover_; }
    // The open popover's parts (null while closed).
    QList<QPushButton*> quickButtons() const;
    QLineEdit* dateField() const;
    QLineEdit* timeField() const;
    QCheckBox* allDayBox() const;
    QLabel* header() const;

    void togglePopover();

private:
    void showPopover();
    void refreshChip();
    void emitChange();
    void rewriteFields();

    std::optional<qint64> timeMs_;
    std::optional<qint64> endMs_;
    bool allDay_ = false;
    Changed onChanged_;
    QPointer<ChipPopover> popover_;
    QDateTime editing_;  // the popover's date and time
};

class SKERROW_APP_API RepeatChipPopover : public QPushButton {
    Q_OBJECT
public:
    using Changed = std::function<void(std::optional<QString> pattern, std::optional<QString> days, std::optional<qint64> endMs)>;
    RepeatChipPopover(std::optional<QString> pattern, std::optional<QString> customDays, std::optional<qint64> endMs,
                      Changed onChanged, QWidget* parent = nullptr);

    bool isOpen() const { return popover_ != nullptr; }
    ChipPopover* popover() const { return popover_; }
    QList<QPushButton*> choices() const;        // the eight patterns, "" first
    QList<QToolButton*> weekdayToggles() const;  // while "custom"
    QPushButton* endButton() const;
    QLabel* endText() const;

    void togglePopover();
    // The end date picker's answer (the button opens it without an end).
    void pickEndDate(const QDate& date);

private:
    void showPopover();
    void refreshChip();
    void refreshPopover();
    void emitChange();

    std::optional<QString> pattern_;
    std::set<int> days_;
    std::optional<qint64> endMs_;
    Changed onChanged_;
    QPointer<ChipPopover> popover_;
};

// "No repeat", "Weekly", "自定义", or the pattern's own text.
SKERROW_APP_API QString repeatChipLabel(const std::optional<QString>& pattern);

}  // namespace skerrow
