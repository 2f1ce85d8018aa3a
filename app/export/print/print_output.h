#pragma once

// Printed pages onto a paged device (a printer, a PDF writer) as vector painting at the device's
// resolution: text stays text. The Markdown source mode's document is cut into pages the same way.

#include "export/print/print_pagination.h"
#include "export/print_settings.h"

#include <QPageLayout>
#include <QTextDocument>
#include <memory>

class QPagedPaintDevice;

namespace skerrow::print {

// The page size in points and the effective margins.
QPageLayout printPageLayout(const PrintSettings& settings);
// Every page onto the device (its layout already set), one device page each.
void paintPrintPages(QPagedPaintDevice& device, const PrintPagination& pagination, int resolution);
// The PDF bytes of the pages, text maps of CJK faces repaired so that ideographs can be found.
QByteArray printPdfBytes(const PrintPagination& pagination, const PrintSettings& settings, const QString& title);
// Written atomically; false with the reason.
bool writePrintPdf(const PrintPagination& pagination, const PrintSettings& settings, const QString& title,
                   const QString& path, QString* error);
// A PDF file written by the system's print dialog, its text maps repaired in place.
void repairPrintedPdf(const QString& path);

// A rich text document laid out in screen pixels (96 per inch) cut into pages of the body.
PrintPagination paginateTextDocument(std::shared_ptr<QTextDocument> document, QSizeF body, double inset = 16);

}  // namespace skerrow::print
