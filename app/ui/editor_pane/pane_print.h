#pragma once

// Printing the open note. The Markdown mode prints its source rendered like the preview (print
// colours, formulas typeset as in the preview) as a rich text document, which is cut into pages
// of the chosen paper; until the print layout of rich documents exists, the rich mode prints
// its Markdown export the same way, under a header of the note's title and header data, in the
// editor's font family. Pixel sizes print at their size on a 96 dpi screen (a 14 px body is
// 10.5 pt on paper), whatever the printer's resolution. The note's pictures are resolved before
// the document is laid out, scaled down to the page's width. Paper, orientation and margins
// come from the page settings.

#include "config/app_settings.h"
#include "ui/editor_pane/source_preview.h"
#include "utils/app_api.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <memory>

class QPagedPaintDevice;
class QWidget;

namespace skerrow {

struct PrintSetup {
    QPageSize pageSize = QPageSize(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF marginsMm = QMarginsF(25.4, 25.4, 25.4, 25.4);  // left, top, right, bottom
    QString title;
};

// What the first page starts with: the title and the note's header data (empty parts left out).
struct PrintHeader {
    QString title;
    QString subtitle;
    QString authorLine;
    QString abstractText;
    QStringList tags;
    QDateTime updatedAt;
};

// Pictures of the note by resource id.
using PrintPictures = QHash<QString, QImage>;

// Screen pixels per inch that the document's pixel sizes are laid out in.
inline constexpr double kPrintSourceDpi = 96.0;
// The document's inset inside the page's margins, in document pixels.
inline constexpr double kPrintDocumentInset = 16.0;

// "Untitled Note" / "未命名笔记" for an empty title.
SKERROW_APP_API QString printTitleFor(const QString& noteTitle);
SKERROW_APP_API PrintSetup printSetupFrom(const AppSettings& settings, const QString& noteTitle);
// The width of the page's text in document pixels (inside the margins and the document's inset).
SKERROW_APP_API double printTextWidth(const PrintSetup& setup);
// The document a Markdown source prints as; "No content" / "暂无内容" centred when it is empty.
// A header with a title starts the document; its title is left out when the source starts with
// the same title as a level-1 heading. An empty family: the default font family.
SKERROW_APP_API std::unique_ptr<PreviewDocument> markdownPrintDocument(const QString& source, const AppSettings& settings,
                                                                       const PrintHeader& header = {},
                                                                       const QString& fontFamily = {});
// The resource ids of the note pictures ("att://", "attachment://") the document shows, each once.
SKERROW_APP_API QStringList printPictureIds(const QTextDocument& document);
// Gives the document its pictures, each no wider than maxWidth (the proportions kept); a
// picture not given stays the grey placeholder.
SKERROW_APP_API void placePrintPictures(PreviewDocument& document, const PrintPictures& pictures, double maxWidth);
// The resolution a PDF is written at: a printer's high resolution.
inline constexpr int kPrintPdfDpi = 1200;
// Paints the document over as many of the device's pages as it needs, as they are set up
// (paper, margins) at `resolution` dots per inch.
SKERROW_APP_API void paintPrintPages(QTextDocument& document, QPagedPaintDevice& device, int resolution);
// The same into a PDF file; false (with the reason) when the file cannot be written.
SKERROW_APP_API bool printDocumentToPdf(QTextDocument& document, const PrintSetup& setup, const QString& path, QString* error);
// Opens the print preview dialog (paper, orientation, margins; prints through the system's
// service). False, with the reason logged, when its module cannot be loaded.
SKERROW_APP_API bool showPrintPreview(QWidget* parent, std::shared_ptr<QTextDocument> document, const PrintSetup& setup);

}  // namespace skerrow
