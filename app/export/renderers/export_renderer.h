#pragma once

// The interface every export writer implements, the artifact it produces and the file-name
// rules all writers share. A writer is made per run (its per-document state never crosses
// runs); one instance writes one document at a time.

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QDateTime>
#include <QException>
#include <QList>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <optional>
#include <type_traits>

#include "export/export_context.h"
#include "export/models/export_run_file.h"
#include "export/models/export_document.h"

namespace skerrow {

// A file that goes beside an artifact (a page's "assets/" pictures), by its relative path.
struct ExportAsset {
    QString path;
    QByteArray bytes;
};

struct ExportArtifact {
    QString title;  // the note's title, or "N Notes" for a combined artifact
    std::optional<QByteArray> bytes;
    std::optional<QString> text;
    QString fileName;
    QList<ExportAsset> assets;
    // A large archive stays in a file of the run in place of bytes; the saver moves it into place.
    std::shared_ptr<ExportRunFile> file;

    // The content whichever way it is carried (read from the file when there is one).
    QByteArray content() const;
};

class ExportRenderer {
public:
    virtual ~ExportRenderer() = default;

    virtual ExportFormat format() const = 0;
    virtual QCoro::Task<ExportArtifact> renderDocument(ExportDocument doc, ExportContext ctx) = 0;
    // Several notes in one artifact; the base makes none.
    virtual QCoro::Task<std::optional<ExportArtifact>> renderBatch(QList<ExportDocument> docs, ExportContext ctx);
    virtual QString suggestFileName(const ExportDocument& doc) const;
    virtual QString suggestBatchFileName(const QList<ExportDocument>& docs, const ExportContext& ctx) const;
    virtual bool supportsBatch() const { return false; }
    // Whether the run hands this writer large resources in files of the run rather than in memory
    // (an archive writer that only copies them).
    virtual bool takesResourcesInFiles() const { return false; }

    // A title as a file base: forbidden characters and control characters "_", runs of white
    // space one space, trimmed, a leading dot "_", at most 120 UTF-16 units (cut between code
    // points); an empty result gives the fallback (the note id).
    static QString sanitizeFileName(const QString& title, const QString& fallback = {});
    // The same rules without folding white space runs (the word processor's names).
    static QString sanitizeKeepingSpaces(const QString& title, const QString& fallback = {});
    // Local time as YYYY-MM-DD_HH-MM-SS.
    static QString timestamp(const QDateTime& at = QDateTime::currentDateTime());

    static constexpr qsizetype kMaxBaseLength = 120;

    // A writer's heavy work (layout, painting, encoding) on a worker thread, awaited, so the UI
    // thread keeps turning: fn holds its documents by copy and touches no UI-thread object.
    // The worker's exception reaches the caller as itself (QtConcurrent wraps every other kind
    // than QException in a QUnhandledException that says only "std::exception").
    template <class Fn>
    static QCoro::Task<std::invoke_result_t<Fn>> onWorker(Fn fn) {
        std::exception_ptr thrown;
        try {
            co_return co_await QtConcurrent::run(std::move(fn));
        } catch (const QUnhandledException& e) {
            thrown = e.exception();
            if (!thrown) throw;
        }
        std::rethrow_exception(thrown);
    }
};

class BinaryExportRenderer : public ExportRenderer {
public:
    virtual QCoro::Task<QByteArray> renderToBytes(ExportDocument doc, ExportContext ctx) = 0;
    QCoro::Task<ExportArtifact> renderDocument(ExportDocument doc, ExportContext ctx) override;
};

class TextExportRenderer : public ExportRenderer {
public:
    virtual QCoro::Task<QString> renderToString(ExportDocument doc, ExportContext ctx) = 0;
    QCoro::Task<ExportArtifact> renderDocument(ExportDocument doc, ExportContext ctx) override;
};

}  // namespace skerrow
