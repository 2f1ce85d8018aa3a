#pragma once

// The certificate and key the Agent API serves other devices with over TLS: a self-signed
// P-256 certificate made at first use, kept with its private key in the credential store
// (never in a file or a log line), so that the next start serves the same certificate and a
// client that pinned its fingerprint keeps working.

#include "platform/net/network_driver.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace skerrow {

class CredentialStore;

struct AgentApiTlsIdentity {
    NetTlsIdentity tls;   // certificate and key, PEM
    QString fingerprint;  // SHA-256 of the certificate, "AB:CD:..." upper case

    static QString entry();  // "agent-api-tls-identity"

    // A new certificate and key (certificate first, then key, both PEM).
    static QByteArray generatePem();
    // The identity in the PEM text; FormatError when it holds no usable certificate and key.
    static AgentApiTlsIdentity fromPem(const QByteArray& pem);
    // The stored identity, else a new one stored first. A stored one that does not parse is
    // left as it is and reported (FormatError); a store that fails is raised.
    static QCoro::Task<AgentApiTlsIdentity> loadOrCreate(CredentialStore& store);
};

}  // namespace skerrow
