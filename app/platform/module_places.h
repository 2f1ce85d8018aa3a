#pragma once

// Where a module of the program (a library of its own, loaded on first use) is looked for, and
// its loading.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace skerrow {

// Beside the library that holds `anchor` (the installed layout), then `builtAt`, where the build
// put it (left out when empty). `moduleName` without the platform's prefix and suffix, which
// QLibrary adds.
QStringList modulePlaces(const void* anchor, const QString& moduleName, const QString& builtAt);

// The C entry `entry` of the first of `places` that loads and has it; the module stays loaded
// for the process (its functions may still run in another thread). Null when none has it, with
// `reason` telling each place's failure ("no place to look" when there was none).
QFunctionPointer loadModuleEntry(const QStringList& places, const char* entry, QString* reason);

}  // namespace skerrow
