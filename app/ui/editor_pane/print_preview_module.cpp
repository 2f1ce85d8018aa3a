// The print preview module: built on its own and loaded when the preview first opens (see
// print_preview_driver.h). It links only Qt's widgets and printing.

#include "ui/editor_pane/print_preview_driver.h"

#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRect>
#include <QWidget>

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
        // Placed by hand, fitted to the window and centred on it: left to a window manager (or to
        // none) it came up at the screen's corner, over the sidebar.
        if (QWidget* host = request.parent ? request.parent->window() : nullptr) {
            const QRect frame = host->geometry();
            const QSize size = dialog->sizeHint().expandedTo(QSize(640, 480)).boundedTo(frame.size() * 0.9);
            dialog->resize(size);
            dialog->move(frame.center() - QPoint(size.width() / 2, size.height() / 2));
        }
        dialog->open();
        return true;
    } catch (...) {
        return false;
    }
}
