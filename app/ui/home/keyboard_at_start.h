#pragma once

// Where the keyboard was when a note began to load. The note takes it once loaded unless the
// user moved it meanwhile: a slow load ending later took it from the search field the user had
// gone to.

#include "utils/app_api.h"

#include <QPointer>
#include <QWidget>

namespace skerrow {

class SKERROW_APP_API KeyboardAtStart {
public:
    KeyboardAtStart();

    // Whether the loaded note may take the keyboard: it is where it was, nowhere, or inside the
    // note; or the widget that held it went or hid while the user pressed nothing (it took the
    // keyboard along, nobody chose where it is now).
    bool unmovedOrIn(const QWidget* note) const;

    // The key and button presses the application has seen (counted from the first use).
    static quint64 userPresses();

private:
    QPointer<QWidget> widget_;
    bool had_;
    quint64 presses_;
};

}  // namespace skerrow
