#pragma once

// The PDF reader lives in a module of its own, loaded on the first PDF import: linked into the
// program, the PDF library and the thirty-odd libraries it pulls in would be loaded (and
// relocated) before the first window paints. The module has one C entry, found with dlsym.

#include <QString>
#include <QStringList>

#include <cstddef>

namespace skerrow::imports {

// Each page's text in order, UTF-16; a nonzero return stops the reading (kPdfStopped).
using PdfPageSink = int (*)(void* context, const char16_t* text, std::size_t length);

enum PdfReadStatus : int {
    kPdfRead = 0,
    kPdfUnreadable = 1,    // not a PDF, or damaged
    kPdfLocked = 2,        // password-protected
    kPdfTooManyPages = 3,  // more than maxPages: no page was read
    kPdfStopped = 4,       // the sink asked to stop
};

// path: UTF-8. Never throws.
using PdfTextReader = int (*)(const char* path, int maxPages, PdfPageSink sink, void* context);
// The version is in the name: a module left from another build is refused, not misread.
inline constexpr char kPdfTextReaderEntry[] = "skerrowReadPdfTextV1";

// The module's reader, loaded on the first call (any thread). A module that is missing or does
// not load raises DocumentImportError with the user's message; the reason is logged, and the
// next call tries again.
PdfTextReader pdfTextReader();
bool pdfReaderLoaded();
// Looked for beside the library that holds this code (the installed layout), else where the
// build put it.
// Where the module is looked for from now on (empty: the default places); a loaded reader is
// dropped, so the next call loads from there. For tests of a missing or broken module.
void setPdfReaderPlaces(QStringList places);

}  // namespace skerrow::imports
