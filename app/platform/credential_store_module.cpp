// The credential store module: built on its own and loaded by the first credential store
// operation (see credential_store_driver.h). It links only QtCore and the keyring library.

#include "platform/credential_store_driver.h"

#include <QMetaObject>
#include <QObject>

#include <qt6keychain/keychain.h>

using namespace skerrow;

namespace {

CredentialJobResult resultOf(QKeychain::Job* job) {
    CredentialJobResult result;
    const QKeychain::Error error = job->error();
    result.errorNumber = int(error);
    result.errorString = job->errorString();
    if (error == QKeychain::NoError) {
        result.status = kCredentialOk;
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job)) result.text = read->textData();
    } else {
        result.status = error == QKeychain::EntryNotFound ? kCredentialEntryNotFound : kCredentialFailed;
    }
    return result;
}

}  // namespace

extern "C" Q_DECL_EXPORT bool skerrowStartCredentialJobV1(const CredentialJobRequest& request) {
    // Nothing may unwind into the caller's C frame.
    try {
        if (!request.done) return false;
        QKeychain::Job* job = nullptr;
        switch (request.kind) {
            case CredentialJobKind::read:
                job = new QKeychain::ReadPasswordJob(request.service);
                break;
            case CredentialJobKind::write: {
                auto* write = new QKeychain::WritePasswordJob(request.service);
                write->setTextData(request.value);
                job = write;
                break;
            }
            case CredentialJobKind::remove:
                job = new QKeychain::DeletePasswordJob(request.service);
                break;
        }
        if (!job) return false;
        // The job outlives a caller that stopped waiting: it deletes itself once done, and the
        // caller's `done` finds no one to tell.
        job->setAutoDelete(true);
        // Never let the store fall back to a plain settings file.
        job->setInsecureFallback(false);
        job->setKey(request.key);
        QObject::connect(job, &QKeychain::Job::finished, job,
                         [done = request.done](QKeychain::Job* finished) { done(resultOf(finished)); });
        // Started from the event loop: `done` never runs inside this call.
        QMetaObject::invokeMethod(
            job, [job] { job->start(); }, Qt::QueuedConnection);
        return true;
    } catch (...) {
        return false;
    }
}
