// The print preview module: built on its own and loaded when the preview first opens (see
// print_preview_driver.h). It links only Qt's widgets and printing.

#include "ui/editor_pane/print_preview_driver.h"

#include <QPrintPreviewDialog>
#include <QPrinter>

using namespace skerrow;

extern "C" Q_DECL_EXPORT bool skerrowOpenPrintPreviewV1(const PrintPreviewRequest& request) {
    // Nothing may unwind into the caller's C frame.
    try {
        auto* printer = new QPrinter(QPrinter::HighResolution);
        printer->setDocName(request.title);
        printer->setPageLayout(request.layout);
        auto* dialog = new QPrintPreviewDialog(printer, request.parent);
        dialog->setWindowTitle(request.title);
        dialog->setAccessibleName(request.accessibleName);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog,
                         [paint = request.paint](QPrinter* p) { paint(*p, p->resolution()); });
        QObject::connect(dialog, &QObject::destroyed, [printer] { delete printer; });
        dialog->open();
        return true;
    } catch (...) {
        return false;
    }
}
