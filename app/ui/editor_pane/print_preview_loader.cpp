#include "ui/editor_pane/print_preview_driver.h"

#include "platform/module_places.h"
#include "utils/errors.h"

namespace skerrow {

namespace {

QStringList places;  // empty: the default ones
PrintPreviewOpener opener = nullptr;

QStringList defaultPlaces() {
#ifdef SKERROW_PRINT_PREVIEW_BUILT_AT
    const QString builtAt = QStringLiteral(SKERROW_PRINT_PREVIEW_BUILT_AT);
#else
    const QString builtAt;
#endif
    return modulePlaces(reinterpret_cast<const void*>(&printPreviewOpener), QStringLiteral("app_print_preview"), builtAt);
}

}  // namespace

// The user interface's thread only: no lock.
PrintPreviewOpener printPreviewOpener() {
    if (opener) return opener;
    QString reason;
    opener = reinterpret_cast<PrintPreviewOpener>(
        loadModuleEntry(places.isEmpty() ? defaultPlaces() : places, kPrintPreviewEntry, &reason));
    if (!opener) throw StateError(QStringLiteral("the print preview module did not load: ") + reason);
    return opener;
}

bool printPreviewLoaded() { return opener != nullptr; }

void setPrintPreviewPlaces(QStringList newPlaces) {
    places = std::move(newPlaces);
    opener = nullptr;
}

}  // namespace skerrow
