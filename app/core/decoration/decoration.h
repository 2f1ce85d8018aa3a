#pragma once

// The decoration model moved to decoration_data.h; this name stays for its many includers.
#include "core/decoration/decoration_data.h"
