#pragma once

// The title of a small floating card (the graph's note card, a fired reminder's card): bold
// text that wraps onto the lines below. Each card cuts its own text to the lines it has room for.

#include "utils/app_api.h"

class QLabel;
class QWidget;

namespace skerrow {

SKERROW_APP_API QLabel* makeCardTitle(QWidget* parent);

}  // namespace skerrow
