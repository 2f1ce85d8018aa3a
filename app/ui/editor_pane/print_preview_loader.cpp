#include "ui/editor_pane/print_preview_driver.h"

#include "platform/module_places.h"
#include "utils/errors.h"

#include <QLibrary>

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
    QStringList errors;
    for (const QString& place : places.isEmpty() ? defaultPlaces() : places) {
        QLibrary library(place);
        library.setLoadHints(QLibrary::PreventUnloadHint);
        if (auto entry = reinterpret_cast<PrintPreviewOpener>(library.resolve(kPrintPreviewEntry))) {
            opener = entry;
            return opener;
        }
        // Loaded without the entry: another library, or a module of another build.
        errors << (library.isLoaded() ? QStringLiteral("%1 has no %2").arg(place, QLatin1String(kPrintPreviewEntry))
                                      : library.errorString());
    }
    throw StateError(QStringLiteral("the print preview module did not load: ") +
                     (errors.isEmpty() ? QStringLiteral("no place to look") : errors.join(QStringLiteral("; "))));
}

bool printPreviewLoaded() { return opener != nullptr; }

void setPrintPreviewPlaces(QStringList newPlaces) {
    places = std::move(newPlaces);
    opener = nullptr;
}

}  // namespace skerrow
