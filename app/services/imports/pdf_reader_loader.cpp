#include "services/imports/pdf_reader_driver.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "platform/module_places.h"
#include "services/imports/document_import.h"
#include "utils/log.h"

namespace skerrow::imports {

namespace {

ModuleEntry& module() {
    static ModuleEntry entry(QStringLiteral("app_pdf_reader"), kPdfTextReaderEntry, reinterpret_cast<const void*>(&pdfTextReader),
#ifdef SKERROW_PDF_READER_BUILT_AT
                             QStringLiteral(SKERROW_PDF_READER_BUILT_AT)
#else
                             QString()
#endif
    );
    return entry;
}

}  // namespace

PdfTextReader pdfTextReader() {
    QString reason;
    if (auto reader = reinterpret_cast<PdfTextReader>(module().get(&reason))) return reader;
    log::error(QStringLiteral("Import"), QStringLiteral("The PDF reader module did not load: ") + reason);
    throw DocumentImportError(S::current().msg_pdf_reader_unavailable());
}

bool pdfReaderLoaded() { return module().loaded(); }

void setPdfReaderPlaces(QStringList newPlaces) { module().setPlaces(std::move(newPlaces)); }

}  // namespace skerrow::imports
