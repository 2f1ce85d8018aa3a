#pragma once

// The small tool buttons of the note's headers (the page's header block and the classic bar):
// flat, with the click cursor, reachable by Tab but never taking the keyboard on a click, so
// the editor keeps its caret.

#include "utils/app_api.h"
#include "widgets/common/chrome_icons.h"

#include <QColor>
#include <QIcon>
#include <QString>

class QToolButton;
class QWidget;

namespace skerrow {

SKERROW_APP_API QToolButton* headerToolButton(QWidget* parent, const QString& objectName);
// A chrome icon in a colour, for those buttons.
SKERROW_APP_API QIcon headerChromeIcon(chrome::Icon icon, const QColor& color);

}  // namespace skerrow
