#include "core/diagnostics/diagnostic_log.h"
#include "utils/log.h"

#include <gtest/gtest.h>

using namespace skerrow;

TEST(Log, WritesTaggedLines) {
    log::Capture capture;
    log::info(QStringLiteral("EncStore"), QStringLiteral("opened"));
    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_EQ(capture.lines().first(), QStringLiteral("[EncStore] opened"));
}

TEST(Log, MasksKeyMaterialAndTokens) {
    log::Capture capture;
    const QString key = QStringLiteral("q83vEjRWeJq83vEjRWeJq83vEjRWeJq83vEjRWeJq8w=");
    log::info(QStringLiteral("T"), QStringLiteral("key=") + key);
    log::info(QStringLiteral("T"), QStringLiteral("fp 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08 end"));
    log::info(QStringLiteral("T"), QStringLiteral("Authorization: Bearer abc.def-123"));
    const QString all = capture.lines().join('\n');
    EXPECT_FALSE(all.contains(key));
    EXPECT_FALSE(all.contains(QStringLiteral("9f86d081884c7d65")));
    EXPECT_FALSE(all.contains(QStringLiteral("abc.def-123")));
    EXPECT_TRUE(all.contains(QStringLiteral("fp <redacted> end")));
}

TEST(Log, ErrorsAlsoReachTheDiagnosticLog) {
    log::error(QStringLiteral("Keyguard"), QStringLiteral("seal failed marker-7"));
    const QStringList entries = DiagnosticLog::instance().entries();
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_TRUE(entries.last().endsWith(QStringLiteral("[Keyguard] seal failed marker-7")));
}
