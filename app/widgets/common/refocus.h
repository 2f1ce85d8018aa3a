#pragma once

// After a panel rebuilds its controls, the keyboard goes back to the control of the name it was
// on, else to the first control that takes Tab. Controls marked "dying" (or inside a container so
// marked) are on their way out and are passed over.

#include "utils/app_api.h"

#include <QString>

class QWidget;

namespace skerrow {

// Runs once the event loop turns (the new controls show then), and only while root still holds
// the window's focus.
SKERROW_APP_API void refocusAfterRebuild(QWidget* root, const QString& focusedName);

// The keyboard to the first control of the region that takes Tab, in the window's chain order
// counted from the region (controls built later stand at the window's end), a scroll area passed
// over for the first control inside it; false when none.
SKERROW_APP_API bool focusFirstInRegion(QWidget* region);

}  // namespace skerrow
