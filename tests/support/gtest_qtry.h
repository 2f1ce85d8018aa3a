#pragma once

// QTest's QTRY_ macros report a timed-out wait to QTest's own result log, which a gtest
// program never reads: the wait failed and the test passed. These wait the same way (events
// processed, 60 s at most: a bound that only catches a hang) and fail the gtest test. Include
// after <QTest>.

#include <gtest/gtest.h>
#include <QTest>

#undef QTRY_VERIFY
#undef QTRY_COMPARE

#define QTRY_VERIFY(expr) \
    ASSERT_TRUE(QTest::qWaitFor([&]() -> bool { return bool(expr); }, 60000)) << "timed out waiting for " #expr
#define QTRY_COMPARE(actual, expected)                                                  \
    do {                                                                                \
        (void)QTest::qWaitFor([&]() -> bool { return (actual) == (expected); }, 60000); \
        ASSERT_EQ(actual, expected);                                                    \
    } while (0)
