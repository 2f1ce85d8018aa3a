#pragma once

// Printing the open note. The Markdown mode prints its source rendered like the preview (print
// colours, formulas typeset as in the preview) as a rich text document, which is cut into pages
// of the chosen paper; until the print layout of rich documents exists, the rich mode prints
// its Markdown export the same way. Paper, orientation and margins come from the page settings.

#include "config/app_settings.h"
#include "ui/editor_pane/source_preview.h"
#include "utils/app_api.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <memory>

class QPrinter;
class QWidget;

namespace skerrow {

struct PrintSetup {
    QPageSize pageSize = QPageSize(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF marginsMm = QMarginsF(25.4, 25.4, 25.4, 25.4);  // left, top, right, bottom
    QString title;
};

// "Untitled Note" / "未命名笔记" for an empty title.
SKERROW_APP_API QString printTitleFor(const QString& noteTitle);
SKERROW_APP_API PrintSetup printSetupFrom(const AppSettings& settings, const QString& noteTitle);
// The document a Markdown source prints as; "No content" / "暂无内容" centred when it is empty.
SKERROW_APP_API std::unique_ptr<PreviewDocument> markdownPrintDocument(const QString& source, const AppSettings& settings);
// Sets the printer up and prints the document over as many pages as it needs.
SKERROW_APP_API void printDocument(QTextDocument& document, QPrinter& printer, const PrintSetup& setup);
// The same into a PDF file; false (with the reason) when the file cannot be written.
SKERROW_APP_API bool printDocumentToPdf(QTextDocument& document, const PrintSetup& setup, const QString& path, QString* error);
// The print preview dialog (paper, orientation, margins; prints through the system's service).
SKERROW_APP_API void showPrintPreview(QWidget* parent, std::shared_ptr<QTextDocument> document, const PrintSetup& setup);

}  // namespace skerrow
