#pragma once

// Asks the operating system whether the user is present (biometrics or the
// device's own sign-in) before a remembered vault password is used. Never
// raises: every failure is a "no" and a log line.

#include <QString>

#include <qcoro/qcorotask.h>

namespace skerrow {

class BiometricCheck;

class LocalAuthService {
public:
    LocalAuthService() = delete;

    // True when the device can run the check. Asked of the system once per
    // process; later calls return the first answer.
    static QCoro::Task<bool> isSupported();

    // True when the user passed the check shown with reason; false when they
    // failed, cancelled, or the check could not run.
    static QCoro::Task<bool> authenticate(QString reason);

    // Uses check instead of the platform's own (tests); nullptr restores it.
    // Forgets the cached answer of isSupported. The caller keeps ownership.
    static void setCheck(BiometricCheck* check);
};

}  // namespace skerrow
