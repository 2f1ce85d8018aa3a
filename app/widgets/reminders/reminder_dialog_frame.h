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

class QFrame;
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
// than kReminderNarrowWindow the card fills the window, without margin or rounded corners.
SKERROW_APP_API ReminderDialogFrame buildReminderDialogFrame(QFrame* card, const QString& objectName, const QString& title,
                                                             int width, const QString& icon = QString());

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
