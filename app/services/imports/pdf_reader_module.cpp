// The PDF reader module: built on its own and loaded by the first PDF import (see
// pdf_reader_driver.h). It links only QtCore and the PDF library.

#include "services/imports/pdf_reader_driver.h"

#include <QRectF>

#include <memory>

#include <poppler-qt6.h>

using namespace skerrow::imports;

extern "C" Q_DECL_EXPORT int skerrowReadPdfTextV1(const char* path, int maxPages, PdfPageSink sink, void* context) {
    // Nothing may unwind into the caller's C frame.
    try {
        if (!path || !sink) return kPdfUnreadable;
        const std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(QString::fromUtf8(path));
        if (!doc) return kPdfUnreadable;
        if (doc->isLocked()) return kPdfLocked;
        const int pages = doc->numPages();
        if (pages > maxPages) return kPdfTooManyPages;
        for (int i = 0; i < pages; ++i) {
            const std::unique_ptr<Poppler::Page> page = doc->page(i);
            if (!page) continue;
            // The physical layout keeps columns apart by spaces, so aligned rows read as tables.
            const QString text = page->text(QRectF(), Poppler::Page::PhysicalLayout);
            if (sink(context, reinterpret_cast<const char16_t*>(text.constData()), std::size_t(text.size())) != 0)
                return kPdfStopped;
        }
        return kPdfRead;
    } catch (...) {
        return kPdfUnreadable;
    }
}
