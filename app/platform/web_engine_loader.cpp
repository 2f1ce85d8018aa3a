#include "platform/web_engine_driver.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include "platform/module_places.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <algorithm>
#include <utility>

#include <unistd.h>

// Exported by QtGui; the web engine shares its graphics context with the application's.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();

namespace skerrow {

namespace {

constexpr auto kModuleName = "app_web_engine";  // the platform's prefix and suffix added by QLibrary

WebEngineProfileFactory factory = nullptr;

// Beside the library that holds this code (the installed layout), else where the build put it.
QStringList webEnginePlaces() {
#ifdef SKERROW_WEB_ENGINE_BUILT_AT
    const QString builtAt = QStringLiteral(SKERROW_WEB_ENGINE_BUILT_AT);
#else
    const QString builtAt;
#endif
    return modulePlaces(reinterpret_cast<const void*>(&newWebEngineProfile), QLatin1String(kModuleName), builtAt);
}

// What the engine would otherwise make itself at the application's start (or warn about, when
// loaded after it): one context every other shares with. Set even when it could not be made (no
// graphics here): the engine then renders in software, and without one it crashes.
void makeSharedContext() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || qt_gl_global_share_context()) return;
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!context->create())
        log::info(QStringLiteral("WebEngine"), QStringLiteral("no graphics context; the pages render in software"));
    qt_gl_set_global_share_context(context);
}

bool isNoSandbox(const QString& flag) {
    return flag == QLatin1String("--no-sandbox") || flag.startsWith(QLatin1String("--no-sandbox="));
}

WebEngineProfileFactory loadModule() {
    if (factory) return factory;
    if (const auto refusal = webEngineStartRefusal()) {
        static bool told = false;
        if (!std::exchange(told, true)) log::error(QStringLiteral("WebEngine"), refusal->english);
        throw WebEngineRefusedError(refusal->english);
    }
    makeSharedContext();
    QString reason;
    factory = reinterpret_cast<WebEngineProfileFactory>(
        loadModuleEntry(webEnginePlaces(), kWebEngineProfileFactory, &reason));
    if (!factory) throw StateError(QStringLiteral("the web engine module did not load: ") + reason);
    return factory;
}

}  // namespace

WebEngineStartFacts WebEngineStartFacts::ofThisProcess() {
    WebEngineStartFacts facts;
    facts.root = ::getuid() == 0 || ::geteuid() == 0;
    facts.sandboxVariableSet = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
    facts.chromiumFlags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS");
    if (QCoreApplication::instance()) facts.arguments = QCoreApplication::arguments();
    return facts;
}

bool webEngineStartRefused(const WebEngineStartFacts& facts) {
    if (!facts.root || facts.sandboxVariableSet) return false;
    const QStringList flags = facts.chromiumFlags.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (std::any_of(flags.begin(), flags.end(), isNoSandbox)) return false;
    const qsizetype engineArgs = facts.arguments.indexOf(QStringLiteral("--webEngineArgs"));
    if (engineArgs >= 0 && std::any_of(facts.arguments.begin() + engineArgs + 1, facts.arguments.end(), isNoSandbox))
        return false;
    return true;
}

std::optional<WebEngineRefusal> webEngineStartRefusal() {
    if (!webEngineStartRefused(WebEngineStartFacts::ofThisProcess())) return std::nullopt;
    return WebEngineRefusal{
        QStringLiteral("The web engine cannot start: it does not run as root while its sandbox is on, and this "
                       "program does not turn the sandbox off. Run the program as an ordinary user."),
        QStringLiteral("网页引擎无法启动：以 root 身份运行时，沙箱开启的网页引擎不能启动，本程序也不会关闭沙箱。"
                       "请以普通用户身份运行本程序。")};
}

std::unique_ptr<WebEngineProfileDriver> newWebEngineProfile(WebEngineRequestFilter allows) {
    return std::unique_ptr<WebEngineProfileDriver>(loadModule()(allows));
}

bool webEngineLoaded() { return factory != nullptr; }

}  // namespace skerrow
