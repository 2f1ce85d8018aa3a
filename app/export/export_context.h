#pragma once

// One export run described: which notes, which format and options, which vault, the loaders
// that read the notes (they never prompt), and the run's cancellation flag.

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/decoration/export/decoration_export.h"
#include "export/models/export_options.h"
#include "utils/json.h"

namespace skerrow {

enum class ExportFormat { markdownFolder, markdownZip, pdf, html, doc, notesPackage };
inline constexpr ExportFormat kExportFormats[] = {
    ExportFormat::markdownFolder, ExportFormat::markdownZip, ExportFormat::pdf,
    ExportFormat::html,           ExportFormat::doc,         ExportFormat::notesPackage};
// "Markdown Folder", "Markdown ZIP", "PDF", "HTML", "Word Document", "Notes Package": the names
// the service's messages carry.
QString exportFormatLabel(ExportFormat f);
// ".md", ".zip", ".pdf", ".html", ".docx", ".qvn".
QString exportFormatExtension(ExportFormat f);
QString valueName(ExportFormat f);

enum class PdfRendererType { visual, semantic };
QString valueName(PdfRendererType t);

class CancelledException : public std::runtime_error {
public:
    CancelledException() : std::runtime_error("Export was cancelled") {}
};

// Set once, never reset; shared by every context copied from one run.
class CancelToken {
public:
    CancelToken() : state_(std::make_shared<std::atomic_bool>(false)) {}
    void cancel() const { state_->store(true); }
    bool isCancelled() const { return state_->load(); }
    void throwIfCancelled() const {
        if (isCancelled()) throw CancelledException();
    }
    bool sharesStateWith(const CancelToken& other) const { return state_ == other.state_; }

private:
    std::shared_ptr<std::atomic_bool> state_;
};

// What an export reads of a note's index record.
struct ExportNoteRecord {
    QString id;
    QString title;
    QString kind = QStringLiteral("note");
    QStringList tags;
    QStringList aliases;
    bool pinned = false;
    qint64 createdMs = 0;
    qint64 updatedMs = 0;
};

using LoadDraftJsonFn = std::function<QCoro::Task<std::optional<json::Object>>(QString noteId)>;
using LoadMarkdownFn = std::function<QCoro::Task<std::optional<QString>>(QString noteId)>;
using ResolveResourceBytesFn = std::function<QCoro::Task<std::optional<QByteArray>>(QString noteId, QString ref)>;
using GetMetadataFn = std::function<QCoro::Task<std::optional<ExportNoteRecord>>(QString noteId)>;
using ListAttachmentsFn = std::function<QCoro::Task<QStringList>(QString noteId)>;

class ExportContext {
public:
    const QStringList& noteIds() const { return noteIds_; }
    ExportFormat format() const { return format_; }
    const ExportOptions& options() const { return options_; }
    const QString& vaultPath() const { return vaultPath_; }
    const QString& vaultName() const { return vaultName_; }
    const CancelToken& cancelToken() const { return cancelToken_; }
    const LoadDraftJsonFn& loadDraftJson() const { return loadDraftJson_; }
    const LoadMarkdownFn& loadMarkdown() const { return loadMarkdown_; }
    const ResolveResourceBytesFn& resolveResource() const { return resolveResource_; }
    const GetMetadataFn& getMetadata() const { return getMetadata_; }
    const ListAttachmentsFn& listAttachments() const { return listAttachments_; }
    // The vault's sticker pictures loaded before a note paints; none: the machine's library alone.
    const UserStickerPreloader& preloadStickers() const { return preloadStickers_; }

    // The same run narrowed to one note; the cancel token is shared with this one.
    ExportContext forSingleNote(const QString& noteId) const;

private:
    friend struct ExportContextBuilder;
    ExportContext() = default;

    QStringList noteIds_;
    ExportFormat format_ = ExportFormat::markdownFolder;
    ExportOptions options_;
    QString vaultPath_;
    QString vaultName_;
    CancelToken cancelToken_;
    LoadDraftJsonFn loadDraftJson_;
    LoadMarkdownFn loadMarkdown_;
    ResolveResourceBytesFn resolveResource_;
    GetMetadataFn getMetadata_;
    ListAttachmentsFn listAttachments_;
    UserStickerPreloader preloadStickers_;
};

struct ExportContextBuilder {
    std::optional<QStringList> noteIds;
    std::optional<ExportFormat> format;
    ExportOptions options = ExportOptions::defaults();
    std::optional<QString> vaultPath;
    std::optional<QString> vaultName;
    LoadDraftJsonFn loadDraftJson;
    LoadMarkdownFn loadMarkdown;
    ResolveResourceBytesFn resolveResource;
    GetMetadataFn getMetadata;
    ListAttachmentsFn listAttachments;
    UserStickerPreloader preloadStickers;  // optional

    // A context with a fresh token; std::invalid_argument naming the first missing field.
    ExportContext build() const;
};

}  // namespace skerrow
