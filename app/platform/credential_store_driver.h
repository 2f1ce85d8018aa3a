#pragma once

// The keyring library lives in a module of its own, loaded by the first credential store
// operation: linked into the program, it would be mapped (and relocated) before the first
// window paints, for a store that most starts only read after it. The module has one C entry,
// found with dlsym, and links only QtCore and the keyring library.

#include <QString>
#include <QStringList>

#include <functional>

namespace skerrow {

enum class CredentialJobKind : int { read = 0, write = 1, remove = 2 };

// Our own codes, so that the caller needs none of the keyring library's.
enum CredentialJobStatus : int {
    kCredentialOk = 0,
    kCredentialEntryNotFound = 1,
    kCredentialFailed = 2,  // any other error: errorNumber and errorString tell which
};

struct CredentialJobResult {
    int status = kCredentialFailed;
    int errorNumber = 0;  // the keyring library's own error number
    QString errorString;  // the keyring library's message, possibly empty
    QString text;         // what a read found
};

struct CredentialJobRequest {
    CredentialJobKind kind = CredentialJobKind::read;
    QString service;
    QString key;
    QString value;  // a write's
    // Called once when the job ends, from the event loop of the calling thread (never from
    // within the start). The job deletes itself afterwards, whether or not anyone still waits.
    std::function<void(const CredentialJobResult& result)> done;
};

// Starts the job and returns; false (and `done` never called) when it could not be started.
// Never throws.
using CredentialJobStarter = bool (*)(const CredentialJobRequest& request);
// The version is in the name: a module left from another build is refused, not misread.
inline constexpr char kCredentialJobEntry[] = "skerrowStartCredentialJobV1";

// The module's starter, loaded on the first call (any thread). A module that is missing or does
// not load raises CredentialStoreUnavailable; the reason is logged, and the next call tries again.
CredentialJobStarter credentialJobStarter();
bool credentialStoreModuleLoaded();
// Looked for beside the library that holds this code (the installed layout), else where the
// build put it.
// Where the module is looked for from now on (empty: the default places); a loaded starter is
// dropped, so the next call loads from there. For tests of a missing or broken module.
void setCredentialStorePlaces(QStringList places);

}  // namespace skerrow
