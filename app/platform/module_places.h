#pragma once

// Where a module of the program (a library of its own, loaded on first use) is looked for, and
// its loading.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

namespace skerrow {

// Beside the library that holds `anchor` (the installed layout), then `builtAt`, where the build
// put it (left out when empty). `moduleName` without the platform's prefix and suffix, which
// QLibrary adds.
QStringList modulePlaces(const void* anchor, const QString& moduleName, const QString& builtAt);

// How a module's libraries bind their symbols: as the process's (the default), or to their own
// first, for a library whose exported names another library in the process may also carry (the
// ZIP library's copy of the zip functions beside the system's, which the web engine links).
// The sanitizer runtime refuses the second; there the first is used.
enum class ModuleBinding { process, ownFirst };

// The C entry `entry` of the first of `places` that loads and has it; the module stays loaded
// for the process (its functions may still run in another thread). Null when none has it, with
// `reason` telling each place's failure ("no place to look" when there was none).
QFunctionPointer loadModuleEntry(const QStringList& places, const char* entry, QString* reason,
                                 ModuleBinding binding = ModuleBinding::process);

// One module's entry, loaded by the first call (from any thread) and kept; a failed load is
// tried again by the next. Where it is looked for can be changed, for tests of a missing or
// broken module.
class ModuleEntry {
public:
    // `anchor`: an address in the library that holds the caller; `builtAt` as for modulePlaces.
    ModuleEntry(QString moduleName, const char* entry, const void* anchor, QString builtAt,
                ModuleBinding binding = ModuleBinding::process);
    // The entry, or null with `reason` telling why.
    QFunctionPointer get(QString* reason);
    bool loaded();
    // Empty: the default places. A loaded entry is dropped, so the next call loads from there.
    void setPlaces(QStringList places);

private:
    const QString moduleName_;
    const char* const entry_;
    const void* const anchor_;
    const QString builtAt_;
    const ModuleBinding binding_;
    std::mutex mutex_;
    QStringList places_;
    QFunctionPointer found_ = nullptr;
};

}  // namespace skerrow
