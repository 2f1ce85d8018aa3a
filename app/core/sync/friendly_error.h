#pragma once

// The short text the sync status shows for a failed round. The error's type and code decide
// first (refused credentials, no network, a time-out, an untrusted certificate), then its text
// (the status numbers and the platform's phrases in it); anything else is its own text, cut to
// 60 characters. English in both languages.

#include "utils/app_api.h"

#include <QString>
#include <exception>

namespace skerrow {

SKERROW_APP_API QString friendlyErrorMessage(const std::exception& error);

// Whether the text holds the HTTP status as a number of its own: "=> 503" and "(401)" do, a
// file name such as "notes/3f401a.json.enc" does not (note and vault ids hold such digits).
SKERROW_APP_API bool textHoldsStatus(const QString& text, int status);

}  // namespace skerrow
