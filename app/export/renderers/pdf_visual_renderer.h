#pragma once

// The raster PDF writer: pages that look like the printed note. Every note goes back to editor
// nodes, which print preview's own pagination lays out on the same content box (so both count
// the same pages), and each page is painted at 4 device pixels per point into an opaque picture
// that becomes the PDF page's body, framed by a header and a footer written as PDF text in the
// margins. One page picture is in memory at a time.

#include "core/math/math_render_service.h"
#include "export/models/export_options.h"
#include "export/renderers/export_renderer.h"
#include "export/renderers/pdf_semantic_renderer.h"
#include "export/print/print_document_renderer.h"
#include "export/print/print_header.h"

#include <QSizeF>
#include <vector>

namespace skerrow {

class ExportRunFile;

// A formula typeset for the page pictures; nothing (or a failed typeset) prints its source.
using PdfFormulaSource = std::function<QCoro::Task<MathTypesetPtr>(QString latex, bool display)>;

namespace raster {

// The page's geometry from the PDF options, in points. The body is the content box print
// preview lays a note out in (page less margins), so the raster PDF has the preview's pages; the
// header and footer bands are drawn in the margins above and below it.
struct PageGeometry {
    QSizeF pageSize;     // points
    QMarginsF margins;   // points: left, top, right, bottom
    QSizeF content;      // points
    QSizeF picture;      // the body, points; empty when the margins leave no room for a column
};
PageGeometry pageGeometryOf(const PdfExportOptions& pdf);

// The note's header on its first page as print preview shows it, from the export metadata.
print::PrintHeaderInfo printHeaderInfoOf(const ExportMetadata& metadata);

// The footer's and header's texts.
QString footerPageText(int page, int count);  // "2 / 5"
QString headerDate(const QDateTime& t);      // 2024-03-05

}  // namespace raster

class PdfVisualRenderer : public BinaryExportRenderer {
public:
    explicit PdfVisualRenderer(PdfDiagramSource diagrams = {}, PdfFormulaSource formulas = {})
        : diagrams_(std::move(diagrams)), formulas_(std::move(formulas)) {}

    ExportFormat format() const override { return ExportFormat::pdf; }
    bool supportsBatch() const override { return true; }
    QCoro::Task<QByteArray> renderToBytes(ExportDocument doc, ExportContext ctx) override;
    // The artifacts carry the PDF in a file of the run, not in memory.
    QCoro::Task<ExportArtifact> renderDocument(ExportDocument doc, ExportContext ctx) override;
    QCoro::Task<std::optional<ExportArtifact>> renderBatch(QList<ExportDocument> docs, ExportContext ctx) override;

    // A note made ready for its pages: its nodes and what they draw from.
    struct PreparedNote {
        ExportDocument document;
        std::vector<kit::NodePtr> nodes;
        print::PrintInputs inputs;
    };
    // Pictures, diagrams and formulas for the notes, on the UI thread.
    QCoro::Task<std::vector<PreparedNote>> prepare(QList<ExportDocument> docs, ExportOptions options) const;
    // The PDF of the prepared notes, on any thread (QTextLayout and QPainter only). A page that
    // cannot be painted fails the call with the reason; a cancelled run throws CancelledException.
    static QByteArray renderPrepared(const std::vector<PreparedNote>& notes, const ExportOptions& options,
                                     const CancelToken& cancel);
    // The same written to a file of the run as the pages are drawn: one page picture in memory
    // at a time, each stored losslessly compressed.
    static std::shared_ptr<ExportRunFile> renderPreparedToFile(const std::vector<PreparedNote>& notes,
                                                               const ExportOptions& options, const CancelToken& cancel);

private:
    QCoro::Task<std::shared_ptr<ExportRunFile>> renderAll(QList<ExportDocument> docs, ExportContext ctx) const;

    PdfDiagramSource diagrams_;
    PdfFormulaSource formulas_;
};

}  // namespace skerrow
