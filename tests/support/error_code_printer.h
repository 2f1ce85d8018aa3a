#pragma once

// Error codes by name in test failure messages.

#include "utils/errors.h"

#include <ostream>

namespace skerrow {
inline void PrintTo(ErrorCode code, std::ostream* os) { *os << errorCodeName(code); }
}  // namespace skerrow
