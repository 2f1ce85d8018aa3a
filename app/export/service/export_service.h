#pragma once

// The one way notes leave as documents: a run reads each note through the context's loaders,
// converts it to the export model (or from its Markdown), and hands the documents to a writer
// made for this run alone by the factory of its format. Progress arrives as the run's signals.

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "export/converters/draft_to_export_converter.h"
#include "export/export_context.h"
#include "export/renderers/export_renderer.h"

namespace skerrow {

struct ExportFailure {
    QString noteTitle;
    QString message;
};

struct ExportWarning {
    QString noteTitle;  // exported from its Markdown: the note had no block document
};

struct ExportResult {
    QList<ExportArtifact> artifacts;
    QList<ExportFailure> failures;
    QList<ExportWarning> warnings;
    std::map<QString, ExportResources> resources;  // note id -> its resolved resources

    int successCount() const { return int(artifacts.size()); }
    int failureCount() const { return int(failures.size()); }
    int warningCount() const { return int(warnings.size()); }
    bool hasFailures() const { return !failures.isEmpty(); }
    bool hasWarnings() const { return !warnings.isEmpty(); }
};

// What a writer factory knows of its run.
struct ExportRunSettings {
    PdfRendererType pdfRenderer = PdfRendererType::semantic;
};

using ExportRendererFactory = std::function<std::unique_ptr<ExportRenderer>(const ExportRunSettings&)>;

class ExportService;

// One export run. Its events go to one listener; when the listener is destroyed the run ends at
// its next event, silently. Ends with exactly one of completed, failed or cancelled otherwise.
class ExportRun : public QObject {
    Q_OBJECT
public:
    ExportRun(ExportContext ctx, ExportRunSettings settings, ExportRendererFactory factory,
              exporting::ConverterHooks hooks);

    // The work, started once for its one listener; later calls return at once.
    QCoro::Task<void> start(QObject* listener);
    const ExportContext& context() const { return ctx_; }
    const ExportRunSettings& settings() const { return settings_; }

signals:
    void preparing();
    void processing(int current, int total, const QString& title, const QString& message);
    void completed(const skerrow::ExportResult& result);
    void failed(const QString& message);
    void cancelled();

private:
    bool listening() const { return !listener_.isNull(); }
    QCoro::Task<std::optional<ExportDocument>> loadNote(const QString& noteId, int index, int total,
                                                        ExportResult& result,
                                                        exporting::DraftToExportConverter& converter);

    ExportContext ctx_;
    ExportRunSettings settings_;
    ExportRendererFactory factory_;
    exporting::ConverterHooks hooks_;
    QPointer<QObject> listener_;
    bool started_ = false;
};

class ExportService {
public:
    // A value the caller owns: it holds factories only, so no run state is process-wide.
    ExportService() = default;

    // The factory of a format's writers, replacing any earlier one.
    void registerRenderer(ExportFormat format, ExportRendererFactory factory);
    bool hasRenderer(ExportFormat format) const { return factories_.count(format) > 0; }
    // The PDF engine later runs start with; a run keeps the one it was made with.
    void setPdfRenderer(PdfRendererType type) { pdfRenderer_ = type; }
    PdfRendererType pdfRendererType() const { return pdfRenderer_; }
    // Formula, ink and board pictures come from layers above the export.
    void setConverterHooks(exporting::ConverterHooks hooks) { hooks_ = std::move(hooks); }

    std::unique_ptr<ExportRun> createRun(ExportContext ctx) const;
    std::unique_ptr<ExportRun> createRun(ExportContext ctx, ExportRunSettings settings) const;
    // One note's run folded into its result: an error gives one failure named by the note id,
    // a cancellation the empty result.
    QCoro::Task<ExportResult> exportSingle(ExportContext ctx, QString noteId,
                                           std::optional<ExportRunSettings> settings = std::nullopt) const;

private:
    std::map<ExportFormat, ExportRendererFactory> factories_;
    PdfRendererType pdfRenderer_ = PdfRendererType::semantic;
    exporting::ConverterHooks hooks_;
};

// The note's metadata from its index record and the block document's "meta".
ExportMetadata exportMetadataOf(const std::optional<ExportNoteRecord>& record, const json::Object& meta,
                                const ExportOptions& options);

}  // namespace skerrow
