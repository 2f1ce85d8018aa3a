#include "services/imports/pdf_reader_driver.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "platform/module_places.h"
#include "services/imports/document_import.h"
#include "utils/log.h"

#include <mutex>

namespace skerrow::imports {

namespace {

constexpr auto kModuleName = "app_pdf_reader";  // the platform's prefix and suffix added by QLibrary

std::mutex mutex;
QStringList places;  // empty: the default ones
PdfTextReader reader = nullptr;

}  // namespace

QStringList defaultPdfReaderPlaces() {
#ifdef SKERROW_PDF_READER_BUILT_AT
    const QString builtAt = QStringLiteral(SKERROW_PDF_READER_BUILT_AT);
#else
    const QString builtAt;
#endif
    return modulePlaces(reinterpret_cast<const void*>(&pdfTextReader), QLatin1String(kModuleName), builtAt);
}

PdfTextReader pdfTextReader() {
    const std::lock_guard lock(mutex);
    if (reader) return reader;
    QString reason;
    reader = reinterpret_cast<PdfTextReader>(
        loadModuleEntry(places.isEmpty() ? defaultPdfReaderPlaces() : places, kPdfTextReaderEntry, &reason));
    if (reader) return reader;
    log::error(QStringLiteral("Import"), QStringLiteral("The PDF reader module did not load: ") + reason);
    throw DocumentImportError(S::current().msg_pdf_reader_unavailable());
}

bool pdfReaderLoaded() {
    const std::lock_guard lock(mutex);
    return reader != nullptr;
}

void setPdfReaderPlaces(QStringList newPlaces) {
    const std::lock_guard lock(mutex);
    places = std::move(newPlaces);
    reader = nullptr;
}

}  // namespace skerrow::imports
