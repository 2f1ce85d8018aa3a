#include "platform/lazy_library.h"

#include "utils/errors.h"

#include <QLibrary>
#include <QStringList>

namespace skerrow {

std::vector<void*> loadLibrarySymbols(const QString& fileName, std::span<const char* const> names) {
    QLibrary library(fileName);
    // Unloading a library whose functions other threads may still hold would leave them dangling.
    library.setLoadHints(QLibrary::PreventUnloadHint);
    if (!library.load())
        throw StateError(QStringLiteral("%1 could not be loaded: %2").arg(fileName, library.errorString()));
    std::vector<void*> addresses;
    addresses.reserve(names.size());
    QStringList missing;
    for (const char* name : names) {
        void* address = reinterpret_cast<void*>(library.resolve(name));
        if (!address) missing << QString::fromLatin1(name);
        addresses.push_back(address);
    }
    if (!missing.isEmpty())
        throw StateError(QStringLiteral("%1 lacks %2").arg(fileName, missing.join(QStringLiteral(", "))));
    return addresses;
}

}  // namespace skerrow
