#pragma once

// The words a user reads for an error, made from its code in the current
// language where the error is shown (widgets, the API server), never inside the
// store. Callers that decide something test the code, never these words.

#include "utils/errors.h"

#include <QString>

namespace skerrow {

// The code's own text in the current localisation, or empty for the codes whose
// error message names the thing itself (not found, invalid argument, already
// exists, internal).
QString errorCodeText(ErrorCode code);

// What to show for an error: its code's text; damaged and input/output errors
// add the message after it; the other codes show the message as it is.
QString userMessage(const std::exception& error);

}  // namespace skerrow
