#pragma once

// A block's text saved to a file the user picks: the save question of the dialog service, an
// atomic write, and a notice naming the path and the error when the write fails (nothing else
// is touched then).

#include "utils/app_api.h"

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

namespace skerrow {

SKERROW_APP_API QCoro::Task<void> exportTextOver(QWidget* host, QString suggestedName, QString extension, QString text);

}  // namespace skerrow
