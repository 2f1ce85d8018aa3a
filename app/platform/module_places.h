#pragma once

// Where a module of the program (a library of its own, loaded on first use) is looked for.

#include <QString>
#include <QStringList>

namespace skerrow {

// Beside the library that holds `anchor` (the installed layout), then `builtAt`, where the build
// put it (left out when empty). `moduleName` without the platform's prefix and suffix, which
// QLibrary adds.
QStringList modulePlaces(const void* anchor, const QString& moduleName, const QString& builtAt);

}  // namespace skerrow
