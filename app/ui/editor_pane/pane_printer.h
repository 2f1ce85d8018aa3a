#pragma once

// The open note's printout: Print opens the print preview at once (it says it is preparing),
// makes the note's pictures, drawings, diagrams and formulas, then lays the pages out; the
// preview prints through the system's print dialog. Nothing is printed for a pane that went to
// another note (or away) meanwhile.

#include "ui/editor_pane/pane_state.h"
#include "utils/app_api.h"
#include "widgets/dialogs/print_preview_dialog.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace skerrow {

struct PrintContent;

// Whether a note's printout carries its decorations: its own style's switch, else its kind
// theme's, else shown.
SKERROW_APP_API bool printShowsDecorations(const AppSettings& settings, NoteKind kind,
                                           const std::optional<NoteStyleOverride>& own);

class SKERROW_APP_API PanePrinter {
public:
    // markdown: the text the note prints as in source mode, or none when it has nothing to print
    // (locked, unreadable, no document yet). window: the preview's host, asked when it opens.
    PanePrinter(PaneState& state, std::function<std::optional<QString>()> markdown, std::function<QWidget*()> window);
    ~PanePrinter();
    PanePrinter(const PanePrinter&) = delete;
    PanePrinter& operator=(const PanePrinter&) = delete;

    // The print preview; returns at once. With SKERROW_PRINT_PDF set to a file path, the note
    // prints into that PDF file with its page settings instead; with SKERROW_PRINT_PREVIEW set
    // as well, the preview opens and its Print writes that file with the preview's settings.
    void print();
    // The same pages printed into a PDF file without the dialog; false with the reason.
    QCoro::Task<bool> printToPdf(QString path, QString* error = nullptr);
    // The preview last opened, while it is open.
    PrintPreviewDialog* preview() const { return preview_; }

private:
    // What the note prints as, made ready; none when there is nothing to print or the pane went
    // to another note meanwhile.
    std::shared_ptr<PrintContent> content();
    QCoro::Task<bool> prepare(std::shared_ptr<PrintContent> content);
    QCoro::Task<void> run();

    PaneState& state_;
    std::function<std::optional<QString>()> markdown_;
    std::function<QWidget*()> window_;
    QPointer<PrintPreviewDialog> preview_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
