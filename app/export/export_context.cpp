#include "export/export_context.h"

namespace skerrow {

QString exportFormatLabel(ExportFormat f) {
    switch (f) {
        case ExportFormat::markdownFolder:
            return QStringLiteral("Markdown Folder");
        case ExportFormat::markdownZip:
            return QStringLiteral("Markdown ZIP");
        case ExportFormat::pdf:
            return QStringLiteral("PDF");
        case ExportFormat::html:
            return QStringLiteral("HTML");
        case ExportFormat::doc:
            return QStringLiteral("Word Document");
        case ExportFormat::notesPackage:
            return QStringLiteral("Notes Package");
    }
    return {};
}

QString exportFormatExtension(ExportFormat f) {
    switch (f) {
        case ExportFormat::markdownFolder:
            return QStringLiteral(".md");
        case ExportFormat::markdownZip:
            return QStringLiteral(".zip");
        case ExportFormat::pdf:
            return QStringLiteral(".pdf");
        case ExportFormat::html:
            return QStringLiteral(".html");
        case ExportFormat::doc:
            return QStringLiteral(".docx");
        case ExportFormat::notesPackage:
            return QStringLiteral(".qvn");
    }
    return {};
}

QString valueName(ExportFormat f) {
    switch (f) {
        case ExportFormat::markdownFolder:
            return QStringLiteral("markdownFolder");
        case ExportFormat::markdownZip:
            return QStringLiteral("markdownZip");
        case ExportFormat::pdf:
            return QStringLiteral("pdf");
        case ExportFormat::html:
            return QStringLiteral("html");
        case ExportFormat::doc:
            return QStringLiteral("doc");
        case ExportFormat::notesPackage:
            return QStringLiteral("notesPackage");
    }
    return {};
}

QString valueName(PdfRendererType t) {
    return t == PdfRendererType::semantic ? QStringLiteral("semantic") : QStringLiteral("visual");
}

ExportContext ExportContext::forSingleNote(const QString& noteId) const {
    ExportContext c = *this;
    c.noteIds_ = QStringList{noteId};
    return c;
}

ExportContext ExportContextBuilder::build() const {
    const auto fail = [](const char* message) { throw std::invalid_argument(message); };
    if (!noteIds || noteIds->isEmpty()) fail("noteIds is required and must not be empty");
    if (!format) fail("format is required");
    if (!vaultPath || vaultPath->isEmpty()) fail("vaultPath is required");
    if (!vaultName || vaultName->isEmpty()) fail("vaultName is required");
    if (!loadDraftJson) fail("loadDraftJson callback is required");
    if (!loadMarkdown) fail("loadMarkdown callback is required");
    if (!resolveResource) fail("resolveResource callback is required");
    if (!getMetadata) fail("getMetadata callback is required");
    if (!listAttachments) fail("listAttachments callback is required");
    ExportContext c;
    c.noteIds_ = *noteIds;
    c.format_ = *format;
    c.options_ = options;
    c.vaultPath_ = *vaultPath;
    c.vaultName_ = *vaultName;
    c.loadDraftJson_ = loadDraftJson;
    c.loadMarkdown_ = loadMarkdown;
    c.resolveResource_ = resolveResource;
    c.getMetadata_ = getMetadata;
    c.listAttachments_ = listAttachments;
    c.preloadStickers_ = preloadStickers;
    return c;
}

}  // namespace skerrow
