#pragma once

// Printing the open note. The rich mode prints the editor's blocks as they look (the print
// renderer, points as logical pixels: a 14 px body prints at 14 pt) under the print header of
// the note's header style; pictures, drawings, diagrams and formulas are made before the pages
// are laid out. The Markdown mode prints its source rendered like the preview (print colours)
// as a rich text document in screen pixels (96 per inch), cut into as many pages as it needs.
// Paper, orientation and margins start from the page settings and change in the preview.

#include "config/app_settings.h"
#include "core/editor/model/nodes.h"
#include "core/decoration/decoration.h"
#include "models/ink_canvas/ink_entity.h"
#include "export/print/print_header.h"
#include "export/print/print_pagination.h"
#include "export/print_settings.h"
#include "ui/editor_pane/source_preview.h"
#include "utils/app_api.h"
#include "widgets/dialogs/print_preview_dialog.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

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

// What a note prints: its blocks (rich mode) or its source document, with the page settings it
// starts from.
struct PrintContent {
    QString title;  // the job's and the header's; never empty
    PageMargins margins;
    QString orientation;
    QString paperPreset;
    bool rich = false;
    std::vector<kit::NodePtr> nodes;
    QHash<QString, qint64> startNumbers;  // the lists' kept start numbers by node id
    print::PrintInputs inputs;
    print::PrintHeaderInfo header;
    // A drawing's strokes and other entities by its blob id (the vault's drawing store); none:
    // the drawings print on their paper only.
    std::function<QCoro::Task<std::pair<QList<InkStroke>, QList<InkEntity>>>(QString blobId)> loadInk;
    QList<Decoration> decorations;  // placed on the pages when showDecorations
    bool showDecorations = true;
    QString paperHex = QStringLiteral("#FFFFFF");
    std::shared_ptr<QTextDocument> source;
};

// The settings the preview opens with.
SKERROW_APP_API PrintSettings printSettingsOf(const PrintContent& content);
SKERROW_APP_API print::PrintPagination paginatePrintContent(const PrintContent& content, const PrintSettings& settings);
// How long the header's cover band waits for its picture before it prints empty.
inline constexpr qint64 kPrintCoverWaitMs = 5000;
// Bytes of a resource of the note ("att://" ids), or none.
using PrintResolver = std::function<QCoro::Task<std::optional<QByteArray>>(QString resourceId)>;
// Makes what the blocks draw from: pictures, drawings, diagrams, typeset formulas, table values,
// the cover picture. Each one that fails is left out (and logged); the block then prints its
// placeholder or its source.
SKERROW_APP_API QCoro::Task<void> preparePrintContent(std::shared_ptr<PrintContent> content, PrintResolver resolve);
// The pages through the system print dialog (the printing module, loaded now).
SKERROW_APP_API PrintOutcome printWithSystemDialog(QWidget* parent, const QString& title, const PrintSettings& settings,
                                                   const print::PrintPagination& pagination, QString* error = nullptr);

}  // namespace skerrow
