#include "core/vault/password_strength.h"

#include "config/s.h"

namespace skerrow {

namespace {

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

PasswordStrength passwordStrength(const QString& password) {
    if (password.size() < 8) return PasswordStrength::weak;
    bool letter = false;
    bool digit = false;
    for (QChar c : password) {
        letter = letter || isAsciiLetter(c);
        digit = digit || isAsciiDigit(c);
    }
    if (password.size() >= 12 && letter && digit) return PasswordStrength::strong;
    if (letter || digit) return PasswordStrength::medium;
    return PasswordStrength::weak;
}

double passwordStrengthFill(PasswordStrength strength) {
    switch (strength) {
        case PasswordStrength::weak:
            return 0.33;
        case PasswordStrength::medium:
            return 0.66;
        case PasswordStrength::strong:
            return 1.0;
    }
    return 0.33;
}

QColor passwordStrengthColor(PasswordStrength strength) {
    switch (strength) {
        case PasswordStrength::weak:
            return QColor(0xE5, 0x39, 0x35);
        case PasswordStrength::medium:
            return QColor(0xFB, 0x8C, 0x00);
        case PasswordStrength::strong:
            return QColor(0x43, 0xA0, 0x47);
    }
    return QColor(0xE5, 0x39, 0x35);
}

QString passwordStrengthText(PasswordStrength strength) {
    switch (strength) {
        case PasswordStrength::weak:
            return localized(QStringLiteral("Weak"), QStringLiteral("弱"));
        case PasswordStrength::medium:
            return localized(QStringLiteral("Medium"), QStringLiteral("中等"));
        case PasswordStrength::strong:
            return localized(QStringLiteral("Strong"), QStringLiteral("强"));
    }
    return {};
}

bool isHintTooSimilar(const QString& rawHint, const QString& password) {
    const QString hint = rawHint.trimmed();
    if (hint.isEmpty()) return false;
    if (!password.isEmpty() && hint.contains(password)) return true;  // equal to it, or holding it
    if (hint.size() >= 4 && password.contains(hint)) return true;
    // Whole runs of digits only: a part of a longer run does not count.
    for (qsizetype i = 0; i < hint.size();) {
        if (!isAsciiDigit(hint[i])) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < hint.size() && isAsciiDigit(hint[end])) ++end;
        if (end - i >= 4 && password.contains(QStringView(hint).mid(i, end - i))) return true;
        i = end;
    }
    return false;
}

}  // namespace skerrow
