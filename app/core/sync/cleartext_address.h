#pragma once

// Whether an account's address would send its Basic-auth password readable by anyone on the
// path: plain http to a host other than this computer. Such an address is still allowed (a NAS
// on a home network); the forms only warn under it.

#include "utils/app_api.h"

#include <QString>

namespace skerrow {

// localhost, 127.0.0.0/8 and ::1 (with or without brackets, any case).
SKERROW_APP_API bool isLoopbackHost(const QString& host);
// An http address (scheme in any case) whose host is not loopback. False for https, for an
// empty text and for one that does not parse as a URL with a host.
SKERROW_APP_API bool sendsPasswordInClear(const QString& url);

}  // namespace skerrow
