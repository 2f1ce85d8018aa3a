#include "platform/web_engine_driver.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include "platform/module_places.h"
#include "utils/errors.h"
#include "utils/log.h"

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

WebEngineProfileFactory loadModule() {
    if (factory) return factory;
    makeSharedContext();
    QString reason;
    factory = reinterpret_cast<WebEngineProfileFactory>(
        loadModuleEntry(webEnginePlaces(), kWebEngineProfileFactory, &reason));
    if (!factory) throw StateError(QStringLiteral("the web engine module did not load: ") + reason);
    return factory;
}

}  // namespace

std::unique_ptr<WebEngineProfileDriver> newWebEngineProfile(WebEngineRequestFilter allows) {
    return std::unique_ptr<WebEngineProfileDriver>(loadModule()(allows));
}

bool webEngineLoaded() { return factory != nullptr; }

}  // namespace skerrow
