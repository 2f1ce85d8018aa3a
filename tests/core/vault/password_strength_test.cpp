// The strength meter's levels and the hint check of the set-password prompts.

#include "core/vault/password_strength.h"

#include <gtest/gtest.h>

using namespace skerrow;

TEST(PasswordStrengthTest, LevelsFollowLengthAndCharacterKinds) {
    struct Case {
        QString password;
        PasswordStrength level;
    };
    const Case cases[] = {
        {QStringLiteral("a"), PasswordStrength::weak},
        {QStringLiteral("abc1234"), PasswordStrength::weak},                   // 7 of any kind
        {QStringLiteral("!@#$%^&*"), PasswordStrength::weak},                  // 8 symbols
        {QStringLiteral("密码密码密码密码密码密码"), PasswordStrength::weak},  // 12 Chinese characters
        {QStringLiteral("abcdefgh"), PasswordStrength::medium},
        {QStringLiteral("12345678"), PasswordStrength::medium},
        {QStringLiteral("abcdefghijkl"), PasswordStrength::medium},  // 12 letters, no digit
        {QStringLiteral("abcdefghij1"), PasswordStrength::medium},   // 11 with both
        {QStringLiteral("abcdefghijk1"), PasswordStrength::strong},
        {QStringLiteral("ÄÖÜäöüßéèê12"), PasswordStrength::medium},  // letters outside ASCII do not count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        EXPECT_EQ(passwordStrength(c.password), c.level);
    }
    EXPECT_DOUBLE_EQ(passwordStrengthFill(PasswordStrength::weak), 0.33);
    EXPECT_DOUBLE_EQ(passwordStrengthFill(PasswordStrength::medium), 0.66);
    EXPECT_DOUBLE_EQ(passwordStrengthFill(PasswordStrength::strong), 1.0);
}

TEST(PasswordStrengthTest, HintTooSimilarByEachRule) {
    struct Case {
        QString hint;
        QString password;
        bool tooSimilar;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("secret"), false},
        {QStringLiteral("   "), QStringLiteral("secret"), false},
        {QStringLiteral("secret"), QStringLiteral("secret"), true},
        {QStringLiteral("  secret  "), QStringLiteral("secret"), true},     // trimmed first
        {QStringLiteral("my secret pw"), QStringLiteral("secret"), true},   // holds the password
        {QStringLiteral("Secret"), QStringLiteral("secret"), false},        // case counts
        {QStringLiteral("sec"), QStringLiteral("secret"), false},           // 3 characters held
        {QStringLiteral("secr"), QStringLiteral("secret"), true},           // 4 characters held
        {QStringLiteral("born 1984"), QStringLiteral("cat1984!"), true},    // a run of four digits
        {QStringLiteral("born 198"), QStringLiteral("cat1984!"), false},    // three digits
        {QStringLiteral("year 19845"), QStringLiteral("cat1984!"), false},  // the whole run is not there
        {QStringLiteral("pin 12 3456"), QStringLiteral("x3456y"), true},    // the later run counts
        {QStringLiteral("pin 2024 and 77"), QStringLiteral("x7777y2023"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.hint + QStringLiteral(" / ") + c.password).toStdString());
        EXPECT_EQ(isHintTooSimilar(c.hint, c.password), c.tooSimilar);
    }
}
