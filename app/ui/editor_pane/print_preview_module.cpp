// The printing module: built on its own and loaded when Print is first pressed (see
// print_preview_driver.h). It links only Qt's widgets and printing.

#include "ui/editor_pane/print_preview_driver.h"

#include <QPrintDialog>
#include <QPrinter>
#include <exception>

using namespace skerrow;

extern "C" Q_DECL_EXPORT int skerrowPrintPagesV2(const PrintPagesRequest& request, QString* error) {
    // Nothing may unwind into the caller's C frame.
    try {
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(request.title);
        printer.setPageLayout(request.layout);
        printer.setFromTo(0, 0);
        QPrintDialog dialog(&printer, request.parent);
        dialog.setWindowTitle(request.title);
        dialog.setMinMax(1, std::max(1, request.pageCount));
        if (dialog.exec() != QDialog::Accepted) return int(PrintPagesResult::cancelled);
        // The job keeps our page format whatever the dialog proposed, but its printer's resolution.
        printer.setPageLayout(request.layout);
        request.paint(printer, printer.resolution());
        if (printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted) {
            if (error) *error = QStringLiteral("the printer reported an error");
            return int(PrintPagesResult::failed);
        }
        if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty() && request.printedToFile)
            request.printedToFile(printer.outputFileName());
        return int(PrintPagesResult::printed);
    } catch (const std::exception& e) {
        if (error) *error = QString::fromUtf8(e.what());
    } catch (...) {
        if (error) *error = QStringLiteral("unknown error");
    }
    return int(PrintPagesResult::failed);
}
