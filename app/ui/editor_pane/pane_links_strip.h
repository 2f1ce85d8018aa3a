#pragma once

// The classic layout's links strip under the rich page is the backlinks panel.

#include "widgets/editor/backlinks_panel.h"
