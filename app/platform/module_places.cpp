#include "platform/module_places.h"

#include <QFileInfo>
#include <QLibrary>

#if defined(Q_OS_UNIX)
#include <dlfcn.h>
#endif
#if defined(__GLIBC__)
#include <link.h>
#endif

namespace skerrow {

namespace {

#if defined(Q_OS_UNIX)
// The file of the loaded library whose segments hold the address. By the libraries' segments:
// dladdr also looks for the nearest symbol, a walk through all of the application library's
// exported symbols (850,000 instructions, on the UI thread as the first secret is read). The
// program itself has no file name of its own here, and an address of no library none at all:
// both are left to dladdr, which answers them without that walk.
QString fileHolding(const void* anchor) {
#if defined(__GLIBC__)
    struct Search {
        ElfW(Addr) address;
        QString file;
    } search{reinterpret_cast<ElfW(Addr)>(anchor), {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto* s = static_cast<Search*>(data);
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD) continue;
                const ElfW(Addr) start = info->dlpi_addr + segment.p_vaddr;
                if (s->address < start || s->address - start >= segment.p_memsz) continue;
                if (info->dlpi_name) s->file = QString::fromLocal8Bit(info->dlpi_name);
                return 1;
            }
            return 0;
        },
        &search);
    if (!search.file.isEmpty()) return search.file;
#endif
    Dl_info info{};
    if (dladdr(anchor, &info) != 0 && info.dli_fname) return QString::fromLocal8Bit(info.dli_fname);
    return {};
}
#endif

}  // namespace

QStringList modulePlaces(const void* anchor, const QString& moduleName, const QString& builtAt) {
    QStringList places;
#if defined(Q_OS_UNIX)
    if (const QString file = fileHolding(anchor); !file.isEmpty())
        places << QFileInfo(file).absolutePath() + QLatin1Char('/') + moduleName;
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
