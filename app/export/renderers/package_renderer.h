#pragma once

// The notes package (".qvn"): an unencrypted ZIP holding "index.partial.json" (format 2), each
// note's stored document as "notes/<id>.json" (or its Markdown as "notes/<id>.md" when none
// loads) and its resources under "notes/attachments/<id>/", which the package import reads back
// into another vault. The index and documents are gathered on the UI thread; the archive is
// compressed on a worker straight into a file of the run, attachments read into it in chunks,
// so no archive or large attachment is held in memory whole.

#include <QByteArray>
#include <QList>
#include <QSet>
#include <memory>
#include <QString>
#include <utility>

#include "export/renderers/export_renderer.h"
#include "export/renderers/markdown_renderer.h"
#include "utils/json.h"

namespace skerrow {

// One file of an archive the export writers make: its bytes, or a file of the run read in chunks.
struct ZipEntry {
    QString name;
    QByteArray bytes;
    std::shared_ptr<ExportRunFile> file;
};

// The entries in order as a ZIP: Deflate at the fastest level, UTF-8 names, no directory
// entries. IoError when the archive cannot be written.
QByteArray writeZipArchive(const QList<ZipEntry>& entries);
// The same into the file at path (a file of the run), replacing what it held. A cancel token,
// when given, is checked before each entry and each chunk (CancelledException).
void writeZipArchiveInto(const QString& path, const QList<ZipEntry>& entries, const CancelToken* cancel = nullptr);
// The same into a new file of the run.
std::shared_ptr<ExportRunFile> writeZipArchiveFile(const QList<ZipEntry>& entries);

class PackageRenderer : public BinaryExportRenderer {
public:
    ExportFormat format() const override { return ExportFormat::notesPackage; }
    bool supportsBatch() const override { return true; }
    bool takesResourcesInFiles() const override { return true; }
    // The archive read back from its file; renderDocument and renderBatch carry the file itself.
    QCoro::Task<QByteArray> renderToBytes(ExportDocument doc, ExportContext ctx) override;
    QCoro::Task<ExportArtifact> renderDocument(ExportDocument doc, ExportContext ctx) override;
    QCoro::Task<std::optional<ExportArtifact>> renderBatch(QList<ExportDocument> docs, ExportContext ctx) override;
    QString suggestBatchFileName(const QList<ExportDocument>& docs, const ExportContext& ctx) const override;

    QCoro::Task<std::shared_ptr<ExportRunFile>> renderPackage(QList<ExportDocument> docs, ExportContext ctx);
    // {"items": [...]} in export order, each item's keys in the reader's order.
    static json::Object generateIndex(const QList<ExportDocument>& docs);
    // The stored document a package carries for a loaded map: a stored note document as it is
    // (without the draft reader's payload member), a draft envelope as a note document.
    static json::Object packageDocument(const json::Object& loaded, const QString& noteId);
    // A resource's suggested name as one entry segment: no separators, drive colons, control
    // characters or dot names.
    static QString safeAttachmentName(const QString& suggested);
    // "name (1).ext", "name (2).ext", ... until the name is not among taken.
    static QString uniqueName(const QString& name, const QSet<QString>& taken);

private:
    MarkdownRenderer markdown_;
};

}  // namespace skerrow
