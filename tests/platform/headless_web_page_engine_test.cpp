// The web engine comes with the first hidden page: before it, nothing of the engine is in the
// process (its libraries and the graphics context they make would slow every start-up). Alone
// in its program, so no other test has started a page before it.

#include "platform/headless_web_page.h"
#include "platform/web_engine_driver.h"

#include <QFile>
#include <QOpenGLContext>
#include <gtest/gtest.h>

#include "utils/wait_for.h"

namespace skerrow {
namespace {

bool mapped(const char* library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    return maps.readAll().contains(library);
}

TEST(HeadlessWebPageEngineTest, TheEngineLoadsWithTheFirstPageAndNotBefore) {
    ASSERT_TRUE(QFile::exists(QStringLiteral("/proc/self/maps")));
    EXPECT_FALSE(webEngineLoaded());
    EXPECT_FALSE(mapped("libQt6WebEngineCore"));
    EXPECT_FALSE(mapped("libQt6Quick"));
    EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr);

    HeadlessWebPage page(QUrl(QStringLiteral("qrc:/web/math.html")),
                         QStringLiteral("typeof skerrowReady === 'function' && skerrowReady()"));
    EXPECT_FALSE(webEngineLoaded());  // made, not started

    EXPECT_EQ(waitForTask(page.call(QStringLiteral("6 * 7"), 60'000)).toInt(), 42);
    EXPECT_TRUE(webEngineLoaded());
    EXPECT_TRUE(mapped("libQt6WebEngineCore"));
    EXPECT_TRUE(mapped("libapp_web_engine"));
    EXPECT_TRUE(page.isReady());
}

}  // namespace
}  // namespace skerrow
