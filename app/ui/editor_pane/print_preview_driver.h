#pragma once

// The print preview lives in a module of its own, loaded when it first opens: the printing
// library linked into the program would be loaded (and relocated) before the first window
// paints, for a dialog most starts never show. Saving as PDF needs no module. The module has
// one C entry, found with dlsym, and links only Qt.

#include "utils/app_api.h"

#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <functional>

class QPagedPaintDevice;
class QWidget;

namespace skerrow {

struct PrintPreviewRequest {
    QWidget* parent = nullptr;
    QString title;           // the window's and the print job's
    QString accessibleName;  // the dialog's, in the user's language
    QPageLayout layout;
    // Paints every page onto the device (a printer at `resolution` dots per inch); called again
    // each time the preview or the print needs the pages.
    std::function<void(QPagedPaintDevice& device, int resolution)> paint;
};

// Opens the dialog (not modal) and returns; it deletes itself when closed. Never throws.
using PrintPreviewOpener = bool (*)(const PrintPreviewRequest& request);
// The version is in the name: a module left from another build is refused, not misread.
inline constexpr char kPrintPreviewEntry[] = "skerrowOpenPrintPreviewV1";

// The module's opener, loaded on the first call. A module that is missing or does not load
// raises StateError with the reason; the next call tries again.
PrintPreviewOpener printPreviewOpener();
SKERROW_APP_API bool printPreviewLoaded();
// Where the module is looked for from now on (empty: beside the library, then the build's
// place); a loaded opener is dropped. For tests of a missing module.
SKERROW_APP_API void setPrintPreviewPlaces(QStringList places);

}  // namespace skerrow
