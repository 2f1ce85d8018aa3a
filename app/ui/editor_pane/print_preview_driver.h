#pragma once

// Printing lives in a module of its own, loaded when Print is first pressed: the printing
// library linked into the program would be loaded (and relocated) before the first window
// paints, for a dialog most starts never show. The preview and saving as PDF need no module.
// The module has one C entry, found with dlsym, and links only Qt.

#include "utils/app_api.h"

#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <functional>

class QPagedPaintDevice;
class QWidget;

namespace skerrow {

struct PrintPagesRequest {
    QWidget* parent = nullptr;
    QString title;  // the print job's
    QPageLayout layout;
    int pageCount = 0;
    // Paints every page onto the printer at `resolution` dots per inch; may throw.
    std::function<void(QPagedPaintDevice& device, int resolution)> paint;
    // Told of a PDF file the system dialog printed into, once it is written.
    std::function<void(const QString& path)> printedToFile;
};

enum class PrintPagesResult : int { failed = -1, cancelled = 0, printed = 1 };

// Shows the system print dialog and prints; never throws.
using PrintPagesEntry = int (*)(const PrintPagesRequest& request, QString* error);
// The version is in the name: a module left from another build is refused, not misread.
inline constexpr char kPrintPreviewEntry[] = "skerrowPrintPagesV2";

// The module's entry, loaded on the first call. A module that is missing or does not load
// raises StateError with the reason; the next call tries again.
SKERROW_APP_API PrintPagesEntry printPagesEntry();
SKERROW_APP_API bool printPreviewLoaded();
// Where the module is looked for from now on (empty: beside the library, then the build's
// place); a loaded entry is dropped. For tests of a missing module.
SKERROW_APP_API void setPrintPreviewPlaces(QStringList places);

}  // namespace skerrow
