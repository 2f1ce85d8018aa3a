#pragma once

// The raster PDF writer: pages that look like the printed note. Every note goes back to editor
// nodes, each node is measured by the print page renderer, the nodes are grouped into pages
// (headings kept with what follows), and each page is painted at 4 device pixels per logical
// pixel into an opaque picture that becomes the PDF page's body, framed by a header and a footer
// written as PDF text. One page picture is in memory at a time.

#include "core/math/math_render_service.h"
#include "export/models/export_options.h"
#include "export/renderers/export_renderer.h"
#include "export/renderers/pdf/pdf_semantic_renderer.h"
#include "export/print/print_document_renderer.h"

#include <QSizeF>
#include <vector>

namespace skerrow {

// A formula typeset for the page pictures; nothing (or a failed typeset) prints its source.
using PdfFormulaSource = std::function<QCoro::Task<MathTypesetPtr>(QString latex, bool display)>;

namespace raster {

// The page's geometry from the PDF options: points for the PDF page, logical pixels for the
// picture (the content less the 64 points of the header and footer frame, x 4/3).
struct PageGeometry {
    QSizeF pageSize;     // points
    QMarginsF margins;   // points: left, top, right, bottom
    QSizeF content;      // points
    QSizeF picture;      // logical pixels; empty when the margins leave no room
};
PageGeometry pageGeometryOf(const PdfExportOptions& pdf);

// One node as measured: its height, whether it is a heading, and where it may be cut.
struct MeasuredNode {
    double height = 0;
    bool heading = false;
    std::vector<double> breaks;
};

// One node, or the part [from, to) of it, on a page.
struct PagePiece {
    int node = 0;
    double from = 0;
    double to = 0;
    friend bool operator==(const PagePiece&, const PagePiece&) = default;
};

// Nodes into pages of height H: a node that does not fit ends the page before it; a heading
// goes on when the next node would not fit by a look-ahead (0.3 x its height held within
// 20..100); a node taller than a page is cut at its breaks (or the page bottom) over as many
// pages as it needs, so nothing is cut off. Never empty.
std::vector<std::vector<PagePiece>> groupNodesIntoPages(const std::vector<MeasuredNode>& nodes, double pageHeight);

bool isHeadingNode(const kit::Node& node);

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

private:
    QCoro::Task<QByteArray> renderAll(QList<ExportDocument> docs, ExportContext ctx) const;

    PdfDiagramSource diagrams_;
    PdfFormulaSource formulas_;
};

}  // namespace skerrow
