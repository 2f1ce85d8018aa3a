#include "utils/url_utils.h"

#include <gtest/gtest.h>

using namespace skerrow;

TEST(SanitizeFullwidthUrl, ReplacesTheFullWidthFormsOnly) {
    const auto fixed = sanitizeFullwidthUrl(QStringLiteral("https：／／dav．example．com／a？b＝1＆c＝％20＃x＠y"));
    EXPECT_EQ(fixed.text, QStringLiteral("https://dav.example.com/a?b=1&c=%20#x@y"));
    EXPECT_TRUE(fixed.changed);
    const auto plain = sanitizeFullwidthUrl(QStringLiteral(" https://dav.example.com/ "));
    EXPECT_EQ(plain.text, QStringLiteral(" https://dav.example.com/ "));
    EXPECT_FALSE(plain.changed);
    // Other full-width forms are left alone.
    EXPECT_EQ(sanitizeFullwidthUrl(QStringLiteral("ａ：")).text, QStringLiteral("ａ:"));
}
