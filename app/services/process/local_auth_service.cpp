#include "services/process/local_auth_service.h"

#include "platform/biometric_check.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QStringList>
#include <exception>
#include <optional>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("LocalAuth");

struct State {
    BiometricCheck* check = nullptr;  // nullptr: the platform's own
    std::optional<bool> supported;
};

State& state() {
    static State s;
    return s;
}

BiometricCheck& currentCheck() {
    BiometricCheck* check = state().check;
    return check ? *check : BiometricCheck::platform();
}

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString kindsText(const QList<BiometricKind>& kinds) {
    QStringList names;
    for (BiometricKind kind : kinds) names.append(biometricKindName(kind));
    return QLatin1Char('[') + names.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace

QCoro::Task<bool> LocalAuthService::isSupported() {
    if (state().supported) co_return *state().supported;
    BiometricCheck& check = currentCheck();
    bool answer = false;
    try {
        const bool deviceSupported = co_await check.isDeviceSupported();
        const bool canCheck = co_await check.canCheckBiometrics();
        const QList<BiometricKind> kinds = co_await check.enrolledBiometrics();
        log::info(kTag, QStringLiteral("isSupported: devSupported=%1, canCheck=%2, biometrics=%3")
                            .arg(boolText(deviceSupported), boolText(canCheck), kindsText(kinds)));
        answer = deviceSupported || canCheck || !kinds.isEmpty();
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("isSupported error: ") + errorText(e));
    } catch (...) {
        log::error(kTag, QStringLiteral("isSupported error: unknown error"));
    }
    state().supported = answer;
    co_return answer;
}

QCoro::Task<bool> LocalAuthService::authenticate(QString reason) {
    BiometricCheck& check = currentCheck();
    try {
        const BiometricPromptOptions options;  // every option on: dialogs, sticky, sensitive, PIN accepted
        co_return co_await check.authenticate(reason, options);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("authenticate error: ") + errorText(e));
    } catch (...) {
        log::error(kTag, QStringLiteral("authenticate error: unknown error"));
    }
    co_return false;
}

void LocalAuthService::setCheck(BiometricCheck* check) {
    state().check = check;
    state().supported.reset();
}

}  // namespace skerrow
