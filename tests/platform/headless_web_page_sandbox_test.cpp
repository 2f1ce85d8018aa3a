// As root, the web engine's sandbox does not start and the engine then ends the whole process.
// The program never turns the sandbox off: where it is on, no engine is started, and a diagram
// or a formula fails with the reason instead. The test programs turn the sandbox off at their
// start (tests/support/test_main.cpp), so the renders run in a child: this program again, which
// turns it back on before anything starts the engine.

#include "platform/headless_web_page.h"
#include "platform/web_engine_driver.h"

#include "core/diagram/backends/placeholder_backend.h"
#include "core/diagram/backends/web_view_backend.h"
#include "core/diagram/service/diagram_render_service.h"
#include "core/math/math_render_service.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include "utils/wait_for.h"

#include <unistd.h>

namespace skerrow {
namespace {

constexpr char kChildMark[] = "SKERROW_SANDBOX_CHILD";

TEST(WebEngineStartTest, RefusedOnlyAsRootWithTheSandboxOn) {
    struct Case {
        const char* what;
        WebEngineStartFacts facts;
        bool refused;
    };
    const QStringList plain = {QStringLiteral("skerrownotes")};
    const Case cases[] = {
        {"an ordinary user", {false, false, {}, plain}, false},
        {"root, sandbox on", {true, false, {}, plain}, true},
        {"root, variable set", {true, true, {}, plain}, false},
        {"root, flag among flags", {true, false, QStringLiteral("--disable-logging  --no-sandbox"), plain}, false},
        {"root, flag with a value", {true, false, QStringLiteral("--no-sandbox=0"), plain}, false},
        {"root, a longer flag", {true, false, QStringLiteral("--no-sandboxes --no-sandbox-x"), plain}, true},
        {"root, other flags", {true, false, QStringLiteral("--disable-gpu"), plain}, true},
        {"root, flag after --webEngineArgs",
         {true,
          false,
          {},
          {QStringLiteral("skerrownotes"), QStringLiteral("--webEngineArgs"), QStringLiteral("--no-sandbox")}},
         false},
        // The engine reads only what follows --webEngineArgs.
        {"root, bare argument",
         {true, false, {}, {QStringLiteral("skerrownotes"), QStringLiteral("--no-sandbox")}},
         true},
        {"root, argument before --webEngineArgs",
         {true,
          false,
          {},
          {QStringLiteral("skerrownotes"), QStringLiteral("--no-sandbox"), QStringLiteral("--webEngineArgs")}},
         true},
    };
    for (const Case& c : cases) EXPECT_EQ(webEngineStartRefused(c.facts), c.refused) << c.what;
}

TEST(WebEngineStartTest, ThisProcessesFactsAreReadFromItsUserEnvironmentAndArguments) {
    const WebEngineStartFacts facts = WebEngineStartFacts::ofThisProcess();
    EXPECT_EQ(facts.root, ::geteuid() == 0);
    EXPECT_TRUE(facts.sandboxVariableSet);  // the test programs set it
    EXPECT_EQ(facts.arguments, QCoreApplication::arguments());
    EXPECT_FALSE(webEngineStartRefusal().has_value());
}

// The child's half (skipped unless this program started itself for it).
TEST(WebEngineSandboxChild, RendersWithTheSandboxOnFailWithTheReason) {
    if (!qEnvironmentVariableIsSet(kChildMark)) GTEST_SKIP() << "run by the test below, in a child";
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    const auto refusal = webEngineStartRefusal();
    ASSERT_TRUE(refusal.has_value());
    EXPECT_TRUE(refusal->english.contains(QStringLiteral("sandbox"))) << refusal->english.toStdString();

    HeadlessWebPage page(QUrl(QStringLiteral("qrc:/web/math.html")),
                         QStringLiteral("typeof skerrowReady === 'function' && skerrowReady()"));
    EXPECT_THROW(waitForTask(page.call(QStringLiteral("6 * 7"), 60'000)), WebEngineRefusedError);
    EXPECT_FALSE(page.isRunning());

    // A diagram block's way: the web view first, the source preview after it.
    diagram::DiagramRenderService diagrams(
        {std::make_shared<diagram::WebViewBackend>(), std::make_shared<diagram::PlaceholderBackend>()});
    const diagram::DiagramRenderResult r =
        waitForTask(diagrams.render(QStringLiteral("graph TD\n  A-->B"), QStringLiteral("mermaid"), std::nullopt));
    EXPECT_FALSE(r.hasImage());
    bool told = false;
    for (const auto& d : r.diagnostics)
        told |= d.level == diagram::DiagramDiagnosticLevel::error && d.message == refusal->english;
    EXPECT_TRUE(told) << "no error diagnostic with the reason";

    MathRenderService formulas(&MathRenderService::makeWebPage);
    const MathTypesetPtr t = waitForTask(formulas.render(QStringLiteral("x^2"), false));
    EXPECT_FALSE(t->ok());
    EXPECT_EQ(t->error(), refusal->english);

    // Nothing of the engine was loaded.
    EXPECT_FALSE(webEngineLoaded());
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("libQt6WebEngineCore"));
}

TEST(WebEngineSandboxTest, AsRootARenderWithTheSandboxOnIsAFailureNotTheProcessEnd) {
    if (::geteuid() != 0) GTEST_SKIP() << "the sandbox lets an ordinary user start the engine";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    env.insert(QString::fromLatin1(kChildMark), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=WebEngineSandboxChild.RendersWithTheSandboxOnFailWithTheReason")});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(child.waitForFinished(-1));
    const QString out = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(
        out.contains(QStringLiteral("[       OK ] WebEngineSandboxChild.RendersWithTheSandboxOnFailWithTheReason")))
        << out.toStdString();
}

}  // namespace
}  // namespace skerrow
