#pragma once

// The vector PDF writer: text drawn as text (QPdfWriter and QPainter), laid out by the page
// flow, one run of pages per note with its title block, a running header and a numbered
// footer; headings become outline entries and web links link annotations.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <functional>

#include "core/decoration/export/decoration_export.h"
#include "export/models/export_options.h"
#include "export/renderers/export_renderer.h"
#include "export/typography/math_image_renderer.h"

namespace skerrow {

// A diagram's picture: PNG bytes (none when the backend gave only a vector picture) and its
// logical size when the backend recorded one.
struct PdfDiagramPicture {
    QByteArray png;
    std::optional<double> width, height;
};
// Makes a diagram's picture from its source and language; the layer that knows the diagram
// backends supplies it (the writer sits below them). Nothing when the diagram does not render.
using PdfDiagramSource = std::function<QCoro::Task<std::optional<PdfDiagramPicture>>(QString code, QString language)>;

// Formula and diagram pictures made before layout, once per distinct text of the output.
struct PdfPictures {
    QHash<QString, typography::MathImageResult> formulas;  // "block:" or "inline:" + trimmed LaTeX
    QHash<QString, PdfDiagramPicture> diagrams;             // trimmed source
};

// The distinct texts the pictures are made for, in the order first met.
struct PdfPictureRequests {
    QStringList blockFormulas;
    QStringList inlineFormulas;
    QList<QPair<QString, QString>> diagrams;  // source, language (a later one of the same source wins)
};
PdfPictureRequests collectPictureRequests(const QList<ExportDocument>& docs);

class PdfSemanticRenderer : public BinaryExportRenderer {
public:
    // Sticker pictures come from the layer that knows the packs; without one, stickers are left
    // out and the other decorations drawn.
    // Without a diagram source, diagrams are drawn as their source.
    explicit PdfSemanticRenderer(DecorationPictureSource stickerPictures = {}, PdfDiagramSource diagrams = {})
        : stickerPictures_(std::move(stickerPictures)), diagrams_(std::move(diagrams)) {}

    // Hears the count of pages laid out so far while a render runs, on the writer's worker
    // thread (a listener on the UI thread posts itself there).
    void setPageProgress(std::function<void(int)> pageLaidOut) { pageProgress_ = std::move(pageLaidOut); }

    ExportFormat format() const override { return ExportFormat::pdf; }
    bool supportsBatch() const override { return true; }
    QCoro::Task<QByteArray> renderToBytes(ExportDocument doc, ExportContext ctx) override;
    QCoro::Task<std::optional<ExportArtifact>> renderBatch(QList<ExportDocument> docs, ExportContext ctx) override;

    // The whole output for the notes in order, on the calling thread. The token is asked before
    // each note and each page; a cancelled run throws CancelledException. pageLaidOut hears the
    // count of pages laid out so far (progress).
    static QByteArray renderDocuments(const QList<ExportDocument>& docs, const ExportOptions& options,
                                      const CancelToken& cancel, const std::function<void(int)>& pageLaidOut = {},
                                      const PdfPictures& pictures = {},
                                      const DecorationPictureSource& stickerPictures = {});

    // The pictures of the documents, on the UI thread: formulas in the theme's text colour on its
    // background (blocks at 1.2 times the body size in display style, inline at the body size),
    // diagrams one after another from the source given (none without one). A picture that fails
    // is left out; its source is drawn instead.
    static QCoro::Task<PdfPictures> preparePictures(QList<ExportDocument> docs, ExportOptions options,
                                                    typography::MathImageRenderer* math = nullptr,
                                                    PdfDiagramSource diagrams = {});

private:
    DecorationPictureSource stickerPictures_;
    PdfDiagramSource diagrams_;
    std::function<void(int)> pageProgress_;
};

// Divides a run's text over `pieces` rows of a merged cell by an estimate of characters per line
// (0.6 times the size wide), a cut inside a word moved back to the blank before it; spans are
// cut to each piece. Exposed for the tests.
QList<ExportTextRun> splitExportTextRun(const ExportTextRun& run, int pieces, double width, double size);

// Only these schemes become link annotations; any other link stays plain text.
bool isSafeLinkUrl(const QString& url);

}  // namespace skerrow
