#include "archive/zip_archive.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "platform/module_places.h"
#include "utils/log.h"

namespace skerrow::zip {

namespace {

ModuleEntry& module() {
    static ModuleEntry entry(QStringLiteral("app_archive"), kLibraryEntry, reinterpret_cast<const void*>(&library),
#ifdef SKERROW_ARCHIVE_BUILT_AT
                             QStringLiteral(SKERROW_ARCHIVE_BUILT_AT)
#else
                             QString()
#endif
                             ,
                             ModuleBinding::ownFirst);
    return entry;
}

}  // namespace

const Library& library() {
    QString reason;
    if (auto entry = reinterpret_cast<LibraryEntry>(module().get(&reason)))
        if (const Library* found = entry()) return *found;
    if (reason.isEmpty()) reason = QStringLiteral("its entry gave no library: the zip functions it was bound to are not the ZIP library's");
    log::error(QStringLiteral("Archive"), QStringLiteral("The ZIP archive module did not load: ") + reason);
    throw UnavailableError(S::current().msg_zip_unavailable());
}

bool moduleLoaded() { return module().loaded(); }

void setModulePlaces(QStringList places) { module().setPlaces(std::move(places)); }

}  // namespace skerrow::zip
