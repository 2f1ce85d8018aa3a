#include "platform/module_places.h"

#include <QFileInfo>
#include <QLibrary>

#if defined(Q_OS_UNIX)
#include <dlfcn.h>
#endif

namespace skerrow {

QStringList modulePlaces(const void* anchor, const QString& moduleName, const QString& builtAt) {
    QStringList places;
#if defined(Q_OS_UNIX)
    Dl_info info{};
    if (dladdr(anchor, &info) != 0 && info.dli_fname)
        places << QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + QLatin1Char('/') + moduleName;
#else
    Q_UNUSED(anchor);
    places << moduleName;
#endif
    if (!builtAt.isEmpty()) places << builtAt;
    return places;
}

QFunctionPointer loadModuleEntry(const QStringList& places, const char* entry, QString* reason, ModuleBinding binding) {
    QLibrary::LoadHints hints = QLibrary::PreventUnloadHint;
#if !defined(__SANITIZE_ADDRESS__)
    if (binding == ModuleBinding::ownFirst) hints |= QLibrary::DeepBindHint;
#else
    Q_UNUSED(binding);
#endif
    QStringList errors;
    for (const QString& place : places) {
        QLibrary library(place);
        library.setLoadHints(hints);
        if (QFunctionPointer found = library.resolve(entry)) return found;
        // Loaded without the entry: another library, or a module of another build.
        errors << (library.isLoaded() ? QStringLiteral("%1 has no %2").arg(place, QLatin1String(entry))
                                      : library.errorString());
    }
    if (reason) *reason = errors.isEmpty() ? QStringLiteral("no place to look") : errors.join(QStringLiteral("; "));
    return nullptr;
}

ModuleEntry::ModuleEntry(QString moduleName, const char* entry, const void* anchor, QString builtAt, ModuleBinding binding)
    : moduleName_(std::move(moduleName)), entry_(entry), anchor_(anchor), builtAt_(std::move(builtAt)), binding_(binding) {}

QFunctionPointer ModuleEntry::get(QString* reason) {
    const std::lock_guard lock(mutex_);
    if (!found_)
        found_ = loadModuleEntry(places_.isEmpty() ? modulePlaces(anchor_, moduleName_, builtAt_) : places_, entry_, reason, binding_);
    return found_;
}

bool ModuleEntry::loaded() {
    const std::lock_guard lock(mutex_);
    return found_ != nullptr;
}

void ModuleEntry::setPlaces(QStringList places) {
    const std::lock_guard lock(mutex_);
    places_ = std::move(places);
    found_ = nullptr;
}

}  // namespace skerrow
