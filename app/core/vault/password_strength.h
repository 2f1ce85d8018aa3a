#pragma once

// How the set-password prompts judge a new password and its hint. Advice only: any
// non-empty password is accepted.

#include "utils/app_api.h"

#include <QColor>
#include <QString>

namespace skerrow {

enum class PasswordStrength { weak, medium, strong };

// By length in UTF-16 units: under 8 weak; 12 or more with an ASCII letter and a digit
// strong; 8 or more with an ASCII letter or a digit medium; else weak.
SKERROW_APP_API PasswordStrength passwordStrength(const QString& password);
// The share of the meter's bar the level fills (a third, two thirds, all).
SKERROW_APP_API double passwordStrengthFill(PasswordStrength strength);
SKERROW_APP_API QColor passwordStrengthColor(PasswordStrength strength);
// "Weak", "Medium", "Strong" in the current language.
SKERROW_APP_API QString passwordStrengthText(PasswordStrength strength);

// Whether a hint (trimmed here) gives the password away: equal to it, holding it, held by it
// when at least 4 characters long, or sharing a whole run of 4 or more ASCII digits with it.
// Exact and case-sensitive.
SKERROW_APP_API bool isHintTooSimilar(const QString& hint, const QString& password);

}  // namespace skerrow
