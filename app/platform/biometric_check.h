#pragma once

// Our layer over the operating system's presence check: biometrics, or the
// device's own sign-in (PIN, password). Each platform gets its own
// implementation behind BiometricCheck::platform(); platforms without one
// (Linux) report the check as unavailable.

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace skerrow {

enum class BiometricKind { Face, Fingerprint, Iris, Other };

// "face", "fingerprint", "iris", "other".
QString biometricKindName(BiometricKind kind);

// How a check is run. A platform drops an option it has no counterpart for.
struct BiometricPromptOptions {
    bool allowSystemErrorDialogs = true;  // the system may show its own error dialogs
    bool keepAliveOnFocusLoss = true;     // the request survives the application losing and regaining focus
    bool sensitiveTransaction = true;     // the request is marked as a sensitive transaction
    bool allowDeviceCredentials = true;   // the device's PIN or password is accepted besides biometrics
};

class BiometricCheck {
public:
    virtual ~BiometricCheck() = default;

    // Whether the device can run the check at all.
    virtual QCoro::Task<bool> isDeviceSupported() = 0;
    // Whether a biometric check can run now.
    virtual QCoro::Task<bool> canCheckBiometrics() = 0;
    // The biometric kinds the user has enrolled.
    virtual QCoro::Task<QList<BiometricKind>> enrolledBiometrics() = 0;
    // Asks the user, showing reason. True when they passed; false when they
    // failed or cancelled. Failures of the check itself raise.
    virtual QCoro::Task<bool> authenticate(QString reason, BiometricPromptOptions options) = 0;

    // The layer of the platform the application runs on (lives for the process).
    static BiometricCheck& platform();
};

// The check of a platform that has none: nothing supported, nobody passes.
class UnavailableBiometricCheck final : public BiometricCheck {
public:
    QCoro::Task<bool> isDeviceSupported() override;
    QCoro::Task<bool> canCheckBiometrics() override;
    QCoro::Task<QList<BiometricKind>> enrolledBiometrics() override;
    QCoro::Task<bool> authenticate(QString reason, BiometricPromptOptions options) override;
};

}  // namespace skerrow
