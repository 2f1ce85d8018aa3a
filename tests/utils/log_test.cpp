#include "core/diagnostics/diagnostic_log.h"
#include "utils/errors.h"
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

TEST(Log, KeysLoggedAsErrorsAreMaskedInTheLineAndInTheDiagnosticLog) {
    log::Capture capture;
    const QString key = QStringLiteral("q83vEjRWeJq83vEjRWeJq83vEjRWeJq83vEjRWeJq8w=");
    const QString hex = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
    log::error(QStringLiteral("Keyguard"), QStringLiteral("unwrap failed key=") + key + QStringLiteral(" fp=") + hex);
    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_FALSE(capture.lines().first().contains(key));
    EXPECT_FALSE(capture.lines().first().contains(hex));
    const QString entry = DiagnosticLog::instance().entries().last();
    EXPECT_TRUE(entry.contains(QStringLiteral("[Keyguard] unwrap failed key=<redacted> fp=<redacted>")));
    EXPECT_FALSE(entry.contains(key));
    EXPECT_FALSE(entry.contains(hex));
}

TEST(Log, TheErrorHookGetsMaskedErrorLinesOnly) {
    QStringList hooked;
    log::setErrorHook([&hooked](const QString& line) { hooked.push_back(line); });
    log::info(QStringLiteral("T"), QStringLiteral("not an error"));
    log::error(QStringLiteral("T"), QStringLiteral("token Bearer abcdef"));
    try {
        throw IoError(QStringLiteral("disk full"));
    } catch (const IoError& e) {
        log::swallowed(QStringLiteral("T"), QStringLiteral("Saving the cache"), e);
    }
    log::setErrorHook({});
    log::error(QStringLiteral("T"), QStringLiteral("after removal"));
    EXPECT_EQ(hooked, (QStringList{QStringLiteral("[T] token Bearer <redacted>"),
                                   QStringLiteral("[T] Saving the cache failed (ignored): disk full")}));
    // The diagnostic log installs its hook again for the tests after this one.
    log::setErrorHook([](const QString& line) { DiagnosticLog::instance().record(line); });
}

// Lines without "bearer" or a long run of token characters skip the expressions: the cases
// at the edges of that test must still come out as the expressions make them.
TEST(Log, MaskingAtTheEdgesOfWhatCanHoldASecret) {
    const QString hex31 = QString(31, QLatin1Char('a'));
    const QString hex32 = QString(32, QLatin1Char('b'));
    const QString b64of39 = QStringLiteral("Zz9+/_-") + QString(32, QLatin1Char('Q'));
    const QString b64of40 = b64of39 + QLatin1Char('x');
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("launch ended on the vault gate"), QStringLiteral("launch ended on the vault gate")},
        {QStringLiteral("id ") + hex31 + QStringLiteral(" kept"), QStringLiteral("id ") + hex31 + QStringLiteral(" kept")},
        {QStringLiteral("id ") + hex32 + QStringLiteral(" gone"), QStringLiteral("id <redacted> gone")},
        // A run of 39 is long enough to be looked at, too short for either expression.
        {QStringLiteral("k=") + b64of39, QStringLiteral("k=") + b64of39},
        {QStringLiteral("k=") + b64of40 + QStringLiteral("=="), QStringLiteral("k=<redacted>")},
        {QStringLiteral("BEARER tok.en"), QStringLiteral("BEARER <redacted>")},
        {QStringLiteral("bearer\ttok"), QStringLiteral("bearer\t<redacted>")},
        {QStringLiteral("笔记 ") + hex32, QStringLiteral("笔记 <redacted>")},
        {QString(), QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(log::mask(c.in), c.out) << qPrintable(c.in);
}
