#pragma once

// What the reminder dialogs share: the card at a fixed width with its title and ×, the button
// row ("Clear" at the left where offered, "Cancel" and the filled confirm button at the right),
// and handing the answer back once before the overlay closes.

#include "utils/app_api.h"
#include "widgets/common/modal_overlay.h"

#include <QString>
#include <functional>
#include <optional>
#include <utility>

class QCalendarWidget;
class QFrame;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace skerrow {

inline constexpr int kReminderNarrowWindow = 600;

struct ReminderDialogFrame {
    QVBoxLayout* column = nullptr;
    QToolButton* close = nullptr;
};
// Sets up the card (object and accessible name, the dialogs' card look, width) and its header.
// An icon, when given, goes before the title (not into the card's name). In a window narrower
// than kReminderNarrowWindow the card fills the window, without margin or rounded corners. The
// column is inside a scroll area as tall as its content: in a window shorter than that it scrolls.
SKERROW_APP_API ReminderDialogFrame buildReminderDialogFrame(QFrame* card, const QString& objectName, const QString& title,
                                                             int width, const QString& icon = QString());

// The chosen state of the dialogs' and popovers' toggles (quick choices, patterns, weekdays,
// alerts): a tint of the primary colour with a primary border, plain to see on light and dark
// cards (the style's own checked look is a shade darker than unchecked on a dark card).
SKERROW_APP_API QString reminderChoiceSheet(const QWidget& widget);

// A month calendar of these dialogs and popups: in the program's language (the toolkit takes the
// system's), weeks from Monday, without week numbers, its month arrows and day table named (the
// toolkit leaves them unnamed; the calendar's own name goes to the table).
SKERROW_APP_API void setUpReminderCalendar(QCalendarWidget* calendar);

// A typed date field wide enough for the longest date it shows ("2025/12/29") in its own font: a
// narrower one scrolled the year's start away ("5/1/29" for 2025/1/29).
SKERROW_APP_API void fitReminderDateField(QLineEdit* field);

// "Clear" / "清空" in the theme's error colour.
SKERROW_APP_API QPushButton* makeReminderClearButton(QWidget* parent);

struct ReminderDialogButtons {
    QPushButton* cancel = nullptr;
    QPushButton* confirm = nullptr;
};
// The bottom row: `left` (none, a Clear button or the linked note) and, at the right, "Cancel"
// and the default button `confirmText`.
SKERROW_APP_API ReminderDialogButtons addReminderDialogButtons(QFrame* card, QVBoxLayout* column, QWidget* left,
                                                               const QString& confirmText);

// Hands the answer to `done` only the first time, then closes the overlay holding the card.
template <class T>
void finishReminderDialog(QWidget* card, std::function<void(std::optional<T>)>& done, std::optional<T> answer) {
    if (!done) return;
    auto once = std::exchange(done, {});
    once(std::move(answer));
    if (ModalOverlay* overlay = ModalOverlay::of(card)) overlay->dismiss();
}

}  // namespace skerrow
