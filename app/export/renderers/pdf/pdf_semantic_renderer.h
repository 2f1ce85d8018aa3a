#pragma once

// The vector PDF writer: text drawn as text (QPdfWriter and QPainter), laid out by the page
// flow, one run of pages per note with its title block, a running header and a numbered
// footer; headings become outline entries and web links link annotations.

#include <QByteArray>
#include <QList>
#include <functional>

#include "export/models/export_options.h"
#include "export/renderers/export_renderer.h"

namespace skerrow {

class PdfSemanticRenderer : public BinaryExportRenderer {
public:
    ExportFormat format() const override { return ExportFormat::pdf; }
    bool supportsBatch() const override { return true; }
    QCoro::Task<QByteArray> renderToBytes(ExportDocument doc, ExportContext ctx) override;
    QCoro::Task<std::optional<ExportArtifact>> renderBatch(QList<ExportDocument> docs, ExportContext ctx) override;

    // The whole output for the notes in order, on the calling thread. The token is asked before
    // each note and each page; a cancelled run throws CancelledException. pageLaidOut hears the
    // count of pages laid out so far (progress).
    static QByteArray renderDocuments(const QList<ExportDocument>& docs, const ExportOptions& options,
                                      const CancelToken& cancel, const std::function<void(int)>& pageLaidOut = {});
};

// Only these schemes become link annotations; any other link stays plain text.
bool isSafeLinkUrl(const QString& url);

}  // namespace skerrow
