#pragma once

// The connection test of a WebDAV account, as Settings -> Sync runs it: the collection that holds
// the vault folders is made when missing (a refusal there is no answer yet), then the registry of
// vaults below it is read. The account works when that read returns; a registry not written yet
// counts. Refused credentials raise AuthRequired, a certificate not trusted with checks skipped
// UntrustedCertificate (with its digest), any other failure (no server, another HTTP status, an
// address that does not parse) its own error. Both clients are closed on every way out.

#include "utils/app_api.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace skerrow {

// url is the server's address as configured (a "/" is added when missing).
SKERROW_APP_API QCoro::Task<void> checkWebDavConnection(QString url, QString user, QString password,
                                                        bool skipCertVerification, QString pinnedSha256Hex);

}  // namespace skerrow
