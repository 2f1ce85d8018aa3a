#pragma once

// The open note's printout: the note's Markdown under its header, its pictures read through the
// pane's owner before the layout, shown in the print preview or written into a PDF file.
// Nothing is printed for a pane that went to another note (or away) while its pictures loaded.

#include "ui/editor_pane/pane_state.h"
#include "utils/app_api.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace skerrow {

struct PrintJob;

class SKERROW_APP_API PanePrinter {
public:
    // markdown: the text the note prints as, or none when it has nothing to print (locked,
    // unreadable, no document yet). window: the preview's parent, asked when it opens.
    PanePrinter(PaneState& state, std::function<std::optional<QString>()> markdown, std::function<QWidget*()> window);
    ~PanePrinter();
    PanePrinter(const PanePrinter&) = delete;
    PanePrinter& operator=(const PanePrinter&) = delete;

    // The print preview, once the pictures are read; returns at once. With SKERROW_PRINT_PDF set
    // to a file path, the note prints into that PDF file instead.
    void print();
    // The same content printed into a PDF file without the dialog; false with the reason.
    QCoro::Task<bool> printToPdf(QString path, QString* error = nullptr);

private:
    // The document and page set-up, its pictures in; none when there is nothing to print or the
    // pane went to another note meanwhile.
    QCoro::Task<std::shared_ptr<PrintJob>> prepare();
    QCoro::Task<void> run();

    PaneState& state_;
    std::function<std::optional<QString>()> markdown_;
    std::function<QWidget*()> window_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
