#include "platform/biometric_check.h"

namespace skerrow {

QString biometricKindName(BiometricKind kind) {
    switch (kind) {
        case BiometricKind::Face: return QStringLiteral("face");
        case BiometricKind::Fingerprint: return QStringLiteral("fingerprint");
        case BiometricKind::Iris: return QStringLiteral("iris");
        case BiometricKind::Other: break;
    }
    return QStringLiteral("other");
}

QCoro::Task<bool> UnavailableBiometricCheck::isDeviceSupported() { co_return false; }

QCoro::Task<bool> UnavailableBiometricCheck::canCheckBiometrics() { co_return false; }

QCoro::Task<QList<BiometricKind>> UnavailableBiometricCheck::enrolledBiometrics() { co_return QList<BiometricKind>{}; }

QCoro::Task<bool> UnavailableBiometricCheck::authenticate(QString /*reason*/, BiometricPromptOptions /*options*/) {
    co_return false;
}

BiometricCheck& BiometricCheck::platform() {
    // Linux has no system-wide presence check the application could rely on.
    // A platform that has one (Windows: user-consent verification) returns its
    // own layer here, behind its Q_OS_ branch and in its own source file.
    static UnavailableBiometricCheck check;
    return check;
}

}  // namespace skerrow
