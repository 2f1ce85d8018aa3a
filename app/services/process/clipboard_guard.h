#pragma once

// The one place that empties the clipboard for the window: after a copy made with the
// keyboard, after a copy the program made itself, and on exit. It only ever clears text this
// program put there; whatever another program copied since stays.

#include "utils/app_api.h"
#include "utils/clock.h"

#include <QString>
#include <optional>

namespace skerrow {

class SKERROW_APP_API ClipboardGuard {
public:
    static ClipboardGuard& instance();

    // Puts the text on the clipboard as the program's own and arms the clear timer.
    void setText(const QString& text, qint64 clearAfterSeconds);
    // The clipboard holds text the program put there by other means (a copy a widget made
    // while the program owned the clipboard): it is the program's own, and the timer is armed.
    void adoptCurrent(qint64 clearAfterSeconds);
    // A copy or cut of the focused widget is under way: its text is taken as the program's
    // own once the event has been delivered, and the timer is armed (0 seconds: nothing).
    void armAfterKeyboardCopy(qint64 clearAfterSeconds);
    // Empties the clipboard when it still holds the program's own text.
    void clearIfOurs();
    // On exit: also text copied while the program owned the clipboard.
    void clearOnExit();
    bool armed() const { return timer_.isActive(); }
    std::optional<QString> ownText() const { return own_; }
    // Forgets the text and stops the timer (tests).
    void reset();

private:
    ClipboardGuard() = default;
    void arm(qint64 seconds);

    std::optional<QString> own_;
    Timer timer_;
};

}  // namespace skerrow
