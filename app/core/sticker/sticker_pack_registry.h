#pragma once

// The pack registry lives with the sticker catalogue.
#include "core/sticker/sticker_catalogue.h"
