#include "services/tabs/export_hooks.h"

#include "config/s.h"
#include "core/canvas/board_renderer.h"
#include "core/diagram/service/diagram_render_service.h"
#include "core/editor/blocks/block_kind.h"
#include "core/editor/blocks/draft_reader.h"
#include "core/ink_canvas/ink_raster_exporter.h"
#include "core/table/table_formula_evaluator.h"
#include "export/renderers/docx_renderer.h"
#include "export/renderers/markdown_renderer.h"
#include "export/renderers/package_renderer.h"
#include "export/renderers/pdf_semantic_renderer.h"
#include "export/renderers/pdf_visual_renderer.h"
#include "export/renderers/html_renderer.h"
#include "core/math/math_render_service.h"
#include "models/ink_canvas/ink_canvas_attrs.h"
#include "models/ink_canvas/ink_entity_codec.h"
#include "services/notes/file_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "core/sticker/user_sticker_image.h"
#include "services/store/enc_store.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace skerrow::tabs {

namespace {

const QString kTag = QStringLiteral("HeadlessExport");

}  // namespace

HeadlessFormat headlessFormat(const QString& name) {
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("docx") || n == QLatin1String("word") || n == QLatin1String("doc"))
        return HeadlessFormat::doc;
    if (n == QLatin1String("html")) return HeadlessFormat::html;
    if (n == QLatin1String("markdown") || n == QLatin1String("md")) return HeadlessFormat::markdownFolder;
    return HeadlessFormat::pdf;
}

QString headlessExtension(HeadlessFormat format) {
    switch (format) {
        case HeadlessFormat::pdf:
            return QStringLiteral(".pdf");
        case HeadlessFormat::doc:
            return QStringLiteral(".docx");
        case HeadlessFormat::html:
            return QStringLiteral(".html");
        case HeadlessFormat::markdownFolder:
            return QStringLiteral(".md");
    }
    return QStringLiteral(".pdf");
}

QString exportBaseName(const QString& title, const QString& noteId) {
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    QString base = title;
    for (QChar& c : base)
        if (forbidden.contains(c) || c.category() == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029))
            c = QLatin1Char('_');
    base = base.trimmed();
    // A name of dots only would point at the folder itself or its parent.
    if (base.isEmpty() || base.count(QLatin1Char('.')) == base.size()) return noteId;
    return base.left(200);
}

QString freeExportPath(const QString& folder, const QString& base, const QString& extension) {
    const QDir dir(folder);
    QString path = dir.filePath(base + extension);
    for (int n = 1; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = dir.filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(extension));
    return path;
}

QString downloadsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty()) {
        QString home = qEnvironmentVariable("USERPROFILE");
        if (home.isEmpty()) home = qEnvironmentVariable("HOME");
        if (home.isEmpty()) home = QStringLiteral(".");
        folder = QDir(home).filePath(QStringLiteral("Downloads"));
    }
    QDir().mkpath(folder);
    return folder;
}

QCoro::Task<QString> noteMarkdown(std::shared_ptr<VaultSession> session, QString noteId,
                                  std::optional<QString> notePassword) {
    NoteCatalogue& notes = session->notes();
    notes::ReadRequest read{noteId, std::move(notePassword)};
    const std::optional<json::Object> doc = co_await notes.read(read);
    if (!doc) {
        QString plain = co_await notes.readPlain(read);
        co_return plain;
    }
    const json::Object* body = json::optObject(*doc, "doc");
    if (!body) co_return QString();
    // The stored blocks as the editor's draft form, read with the notes' own Markdown reader.
    json::Object draft;
    draft["format"] = "qvnote.draft";
    draft["schema_version"] = 1;
    draft["payload_kind"] = "blocks_v1_sub";
    draft["updated_at"] = Clock::current().nowMs();
    draft["doc"] = *body;
    doc::NodeIdSource ids;
    const std::optional<std::vector<json::Object>> blocks = rich::readDraftBlocks(draft, ids);
    co_return blocks ? rich::blocks::writeMarkdown(*blocks) : QString();
}

namespace {

// The note door's stored document, lent the draft reader's payload member so the converter reads
// its blocks; the package writer stores it without that member.
QCoro::Task<std::optional<json::Object>> loadExportDraft(std::weak_ptr<VaultSession> weak, QString noteId) {
    std::shared_ptr<VaultSession> session = weak.lock();
    if (!session || !session->isOpen()) co_return std::nullopt;
    notes::ReadRequest read{noteId, std::nullopt};
    std::optional<json::Object> doc = co_await session->notes().read(read);
    if (!doc || !json::optObject(*doc, "doc")) co_return std::nullopt;
    (*doc)["payload_kind"] = "blocks_v1_sub";
    co_return doc;
}

QCoro::Task<std::optional<QString>> loadExportMarkdown(std::weak_ptr<VaultSession> weak, QString noteId) {
    std::shared_ptr<VaultSession> session = weak.lock();
    if (!session || !session->isOpen()) co_return std::nullopt;
    notes::ReadRequest read{noteId, std::nullopt};
    QString plain = co_await session->notes().readPlain(read);
    if (plain.isEmpty()) co_return std::nullopt;
    co_return plain;
}

QCoro::Task<std::optional<QByteArray>> loadExportResource(std::weak_ptr<VaultSession> weak, QString noteId,
                                                          QString ref) {
    std::shared_ptr<VaultSession> session = weak.lock();
    if (!session || !session->isOpen()) co_return std::nullopt;
    std::optional<ResolvedResource> r;
    try {
        r = co_await session->files().resolveResource(noteId, ref);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("[Export] resource unreadable"), e);
    }
    if (!r) co_return std::nullopt;
    co_return QByteArray(r->bytes);
}

QCoro::Task<std::optional<ExportNoteRecord>> loadExportRecord(std::weak_ptr<VaultSession> weak, QString noteId) {
    std::shared_ptr<VaultSession> session = weak.lock();
    if (!session || !session->isOpen()) co_return std::nullopt;
    const std::optional<IndexRecord> record = session->store().findRecord(noteId);
    if (!record) co_return std::nullopt;
    ExportNoteRecord out;
    out.id = record->id;
    out.title = record->title;
    out.kind = record->kind;
    out.tags = record->tags;
    out.aliases = record->aliases;
    out.pinned = record->pinned;
    out.createdMs = record->created;
    out.updatedMs = record->updated;
    co_return out;
}

QCoro::Task<QStringList> loadExportAttachments(std::weak_ptr<VaultSession> weak, QString noteId) {
    std::shared_ptr<VaultSession> session = weak.lock();
    if (!session || !session->isOpen()) co_return QStringList();
    co_return session->store().listAttachmentNames(noteId);
}

// The board's attachments read first, then the board painted with the board's own painters at
// pixel ratio 3: no widget, no frame waits.
QCoro::Task<std::optional<exporting::BoardPicture>> renderExportBoard(QVariantMap canvasData, QString noteId,
                                                                      exporting::BoardPaint paint,
                                                                      ResolveResourceBytesFn resolve) {
    const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(canvasData)).toJson(QJsonDocument::Compact);
    std::optional<CanvasData> board;
    try {
        board = CanvasData::fromJson(json::parseObject(QString::fromUtf8(text)));
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("[Export] whiteboard unreadable"), e);
    }
    if (!board || board->nodes.isEmpty()) co_return std::nullopt;
    QHash<QString, QByteArray> bytes;
    for (const CanvasNode& node : board->nodes) {
        for (const std::optional<QString>& id : {node.resourceId, node.embedThumbnailResourceId}) {
            if (!id || id->isEmpty() || bytes.contains(*id) || !resolve) continue;
            std::optional<QByteArray> got = co_await resolve(noteId, *id);
            if (got) bytes.insert(*id, *got);
        }
    }
    BoardImageOptions options;
    options.scale = 3;
    options.context.paperColor = QColor(paint.paperColor);
    options.context.fontFamily = paint.fontFamily;
    options.context.fontSize = paint.fontSize;
    options.context.loadResource = [bytes](const QString& id) -> std::optional<QByteArray> {
        if (!bytes.contains(id)) return std::nullopt;
        return bytes.value(id);
    };
    options.context.picture = [bytes](const QString& id) -> std::optional<QImage> {
        if (!bytes.contains(id)) return std::nullopt;
        return QImage::fromData(bytes.value(id));
    };
    options.context.isResourceMissing = [bytes](const QString& id) { return !bytes.contains(id); };
    const QImage image = renderBoardImage(*board, options);
    if (image.isNull()) co_return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) co_return std::nullopt;
    co_return exporting::BoardPicture{png, int(std::lround(image.width() / 3.0)),
                                      int(std::lround(image.height() / 3.0))};
}

// The PDF's diagram pictures from the diagram service: its PNG and logical size.
QCoro::Task<std::optional<PdfDiagramPicture>> renderPdfDiagram(QString code, QString language) {
    const diagram::DiagramRenderResult r =
        co_await diagram::DiagramRenderService::shared().render(std::move(code), std::move(language));
    if (!r.png || r.png->isEmpty()) co_return std::nullopt;
    co_return PdfDiagramPicture{*r.png, r.width, r.height};
}

// A formula typeset by the shared math service (a hidden web page on the UI thread).
QCoro::Task<MathTypesetPtr> typesetFormula(QString latex, bool display) {
    QCoro::Task<MathTypesetPtr> rendering = MathRenderService::shared().render(latex, display);
    MathTypesetPtr typeset = co_await std::move(rendering);
    co_return typeset;
}

// Diagram pictures from the diagram service, at their logical size.
QCoro::Task<std::optional<DocxPicture>> renderExportDiagram(QString code, QString language) {
    const diagram::DiagramRenderResult r = co_await diagram::DiagramRenderService::shared().render(std::move(code), std::move(language));
    if (!r.png || r.png->isEmpty()) co_return std::nullopt;
    const double scale = r.scale.value_or(1.0) > 0 ? r.scale.value_or(1.0) : 1.0;
    const QImage image = QImage::fromData(*r.png);
    DocxPicture p;
    p.png = *r.png;
    p.width = r.width.value_or(image.width() / scale);
    p.height = r.height.value_or(image.height() / scale);
    co_return p;
}

DocxServices docxServices() {
    DocxServices s;
    s.renderDiagram = [](QString code, QString language) { return renderExportDiagram(std::move(code), std::move(language)); };
    s.highlight = [](QString code, QString language) { return docxHighlight(code, language); };
    return s;
}

}  // namespace

ExportContextBuilder exportContextFor(std::shared_ptr<VaultSession> session, QStringList noteIds, ExportFormat format) {
    const std::weak_ptr<VaultSession> weak = session;
    ExportContextBuilder b;
    b.noteIds = std::move(noteIds);
    b.format = format;
    b.vaultPath = session->vaultPath();
    b.vaultName = QFileInfo(session->vaultPath()).fileName();
    b.loadDraftJson = [weak](QString id) { return loadExportDraft(weak, std::move(id)); };
    b.loadMarkdown = [weak](QString id) { return loadExportMarkdown(weak, std::move(id)); };
    b.resolveResource = [weak](QString id, QString ref) {
        return loadExportResource(weak, std::move(id), std::move(ref));
    };
    b.getMetadata = [weak](QString id) { return loadExportRecord(weak, std::move(id)); };
    b.listAttachments = [weak](QString id) { return loadExportAttachments(weak, std::move(id)); };
    b.preloadStickers = session->stickerPictures().preloader();
    return b;
}

exporting::ConverterHooks exportConverterHooks() {
    exporting::ConverterHooks h;
    h.evaluateFormula = [](const QString& formula, const exporting::ConverterHooks::CellTextAt& at, int cols, int col,
                           int row, int rows) {
        return table::TableFormulaEvaluator::evaluate(formula, at, cols, col, row, rows);
    };
    h.rasterizeInk = [](const json::Object& attrs, const std::optional<QByteArray>& blob) -> std::optional<QByteArray> {
        try {
            InkRasterExporter::Input in;
            in.attrs = InkCanvasAttrs::fromJson(attrs);
            in.decorations = in.attrs.decorations;
            if (blob) {
                try {
                    in.strokes = decodeStrokeBlob(*blob);
                } catch (const std::exception&) {
                    in.strokes.clear();  // unreadable strokes: the paper alone
                }
            }
            return InkRasterExporter::exportToPng(in, false);
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("[Export] ink canvas not drawn"), e);
            return std::nullopt;
        }
    };
    h.renderBoard = [](QVariantMap data, QString noteId, exporting::BoardPaint paint, ResolveResourceBytesFn resolve) {
        return renderExportBoard(std::move(data), std::move(noteId), std::move(paint), std::move(resolve));
    };
    return h;
}

ExportService makeExportService() {
    ExportService service;
    service.setConverterHooks(exportConverterHooks());
    service.registerRenderer(ExportFormat::pdf, [](const ExportRunSettings& s) -> std::unique_ptr<ExportRenderer> {
        if (s.pdfRenderer == PdfRendererType::visual)
            return std::make_unique<PdfVisualRenderer>(
                [](QString code, QString language) { return renderPdfDiagram(std::move(code), std::move(language)); },
                [](QString latex, bool display) { return typesetFormula(std::move(latex), display); });
        return std::make_unique<PdfSemanticRenderer>(DecorationPictureSource{}, [](QString code, QString language) {
            return renderPdfDiagram(std::move(code), std::move(language));
        });
    });
    for (ExportFormat f : {ExportFormat::markdownFolder, ExportFormat::markdownZip})
        service.registerRenderer(f, [](const ExportRunSettings&) { return std::make_unique<MarkdownRenderer>(); });
    service.registerRenderer(ExportFormat::notesPackage,
                             [](const ExportRunSettings&) { return std::make_unique<PackageRenderer>(); });
    service.registerRenderer(ExportFormat::doc,
                             [](const ExportRunSettings&) { return std::make_unique<DocxRenderer>(docxServices()); });
    service.registerRenderer(ExportFormat::html, [](const ExportRunSettings&) {
        html::HtmlPictureSources sources;
        sources.formulas = [](QString latex, bool display) { return typesetFormula(std::move(latex), display); };
        sources.diagrams = [](QString code, QString language) { return renderPdfDiagram(std::move(code), std::move(language)); };
        return std::make_unique<HtmlPagedRenderer>(std::move(sources));
    });
    return service;
}

ExportFormat exportFormatOf(HeadlessFormat format) {
    switch (format) {
        case HeadlessFormat::pdf:
            return ExportFormat::pdf;
        case HeadlessFormat::doc:
            return ExportFormat::doc;
        case HeadlessFormat::html:
            return ExportFormat::html;
        case HeadlessFormat::markdownFolder:
            return ExportFormat::markdownFolder;
    }
    return ExportFormat::pdf;
}

QCoro::Task<QString> headlessExportNote(std::shared_ptr<VaultSession> session, QString noteId, QString formatName,
                                        QString folder) {
    if (!session || !session->isOpen()) throw StateError(ErrorCode::locked, QStringLiteral("No vault is open"));
    const std::optional<IndexRecord> record = session->store().findRecord(noteId);
    if (!record || record->trashed) throw StateError(ErrorCode::notFound, QStringLiteral("Note not found: ") + noteId);
    const HeadlessFormat format = headlessFormat(formatName);
    const ExportService service = makeExportService();
    if (!service.hasRenderer(exportFormatOf(format)))
        throw StateError(ErrorCode::unavailable,
                         localized(QStringLiteral("Export to %1 is not available in this version"),
                                   QStringLiteral("此版本尚不能导出为 %1"))
                             .arg(headlessExtension(format).mid(1).toUpper()));
    // The vector engine for this run alone: other runs keep their own choice. The awaited tasks
    // are made first: a temporary inside a co_await in a branch broke the frame (GCC 12).
    ExportContext ctx = exportContextFor(session, {noteId}, exportFormatOf(format)).build();
    QCoro::Task<ExportResult> exporting =
        service.exportSingle(std::move(ctx), noteId, ExportRunSettings{PdfRendererType::semantic});
    const ExportResult result = co_await std::move(exporting);
    if (result.artifacts.isEmpty())
        throw StateError(ErrorCode::unavailable, result.failures.isEmpty() ? QStringLiteral("Nothing was exported")
                                                                           : result.failures[0].message);
    const ExportArtifact& artifact = result.artifacts.constFirst();
    if (!QDir().mkpath(folder)) throw IoError(QStringLiteral("Cannot create ") + folder);
    const QString path = freeExportPath(folder, exportBaseName(record->title, noteId), headlessExtension(format));
    QByteArray bytes = artifact.content();
    QCoro::Task<void> writing = fileio::writeAtomic(path, std::move(bytes));
    co_await std::move(writing);
    log::info(kTag, QStringLiteral("[HeadlessExport] Wrote ") + QFileInfo(path).fileName());
    co_return path;
}

}  // namespace skerrow::tabs
