#include "export/service/export_service.h"

#include <QLoggingCategory>
#include <QTimer>

#include "core/decoration/export/decoration_export.h"
#include "export/converters/canvas_pre_render.h"
#include "export/converters/markdown_export_document.h"

namespace skerrow {

namespace exporting {
Q_DECLARE_LOGGING_CATEGORY(lcExport)
}
using exporting::lcExport;

namespace {

constexpr qint64 kMinBytesInFile = 64 * 1024;

QString errorText(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

std::optional<QString> optText(const json::Object& o, std::string_view key) {
    const auto it = o.find(key);
    if (it == o.end() || !it->value().is_string()) return std::nullopt;
    return json::toQString(it->value().get_string());
}

// Re-sends the last step's event each second while a writer works, so a listener sees the run
// is alive; stops with the scope.
class Heartbeat {
public:
    Heartbeat(ExportRun* run, std::function<void()> beat) {
        timer_.setInterval(1000);
        QObject::connect(&timer_, &QTimer::timeout, run, std::move(beat));
        timer_.start();
    }

private:
    QTimer timer_;
};

// Large resources moved into files of the run on a worker, so a run of many notes holds
// no more than one note's attachments in memory at a time.
QCoro::Task<ExportResources> keepResourcesInFiles(ExportResources resources) {
    auto keep = [resources = std::move(resources)] {
        ExportResources kept;
        for (const ResolvedResource& r : resources.items())
            kept.insert(r.byteCount() >= kMinBytesInFile ? r.keptInFile() : r);
        return kept;
    };
    ExportResources kept = co_await ExportRenderer::onWorker(std::move(keep));
    co_return kept;
}

// Every user sticker a note's draft holds, wherever it sits: the note's own decorations and those
// of its drawings (their pictures are painted while the note converts).
void collectUserStickers(const json::Value& v, QList<Decoration>& out, int depth = 0) {
    if (depth > 64) return;
    if (v.is_array()) {
        for (const json::Value& item : v.get_array()) collectUserStickers(item, out, depth + 1);
        return;
    }
    if (!v.is_object()) return;
    const json::Object& o = v.get_object();
    if (const std::optional<QString> id = json::optString(o, "resource_id"); id && id->startsWith(QLatin1String("user-"))) {
        try {
            out.append(Decoration::fromJson(o));
        } catch (const std::exception&) {
            // Not a decoration the painters would draw either.
        }
        return;
    }
    for (const auto& member : o) collectUserStickers(member.value(), out, depth + 1);
}

// The note's user sticker pictures loaded before anything paints them: writers and the drawings'
// pictures paint off the UI thread or without the note, reading only pictures loaded already. A
// picture found nowhere draws as its placeholder.
QCoro::Task<void> preloadStickerPictures(const json::Object& draft, QString noteId, UserStickerPreloader preloader) {
    QList<Decoration> stickers;
    for (const auto& member : draft) collectUserStickers(member.value(), stickers);
    if (stickers.isEmpty()) co_return;
    QCoro::Task<int> loading = preloadDecorationPictures(std::move(stickers), std::move(noteId), std::move(preloader));
    co_await std::move(loading);
}

}  // namespace

ExportMetadata exportMetadataOf(const std::optional<ExportNoteRecord>& record, const json::Object& meta,
                                const ExportOptions& options) {
    ExportMetadata m = exporting::metadataFromRecord(record);
    if (record) m.kind = record->kind;
    m.headerPresetId = optText(meta, "header_preset_id");
    m.coverImageId = optText(meta, "cover_image_id");
    m.subtitle = optText(meta, "subtitle");
    m.authorLine = optText(meta, "author_line");
    m.abstractText = optText(meta, "abstract_text");
    m.dropCapEnabled = json::isTrue(meta, "drop_cap_enabled");
    m.firstLineIndent = options.editorFirstLineIndent;
    if (const json::Object* style = json::optObject(meta, "style_override")) {
        const auto it = style->find("first_line_indent");
        if (it != style->end() && it->value().is_bool()) m.firstLineIndent = it->value().get_bool();
    }
    return m;
}

ExportRun::ExportRun(ExportContext ctx, ExportRunSettings settings, ExportRendererFactory factory,
                     exporting::ConverterHooks hooks)
    : ctx_(std::move(ctx)), settings_(settings), factory_(std::move(factory)), hooks_(std::move(hooks)) {}

QCoro::Task<std::optional<ExportDocument>> ExportRun::loadNote(const QString& noteId, int i, int n,
                                                               ExportResult& result,
                                                               exporting::DraftToExportConverter& converter) {
    std::optional<ExportNoteRecord> record = co_await ctx_.getMetadata()(noteId);
    const QString title = record ? record->title : QStringLiteral("Untitled");
    if (!listening()) co_return std::nullopt;
    emit processing(i, n, title, QStringLiteral("Converting..."));
    std::optional<json::Object> draft = co_await ctx_.loadDraftJson()(noteId);
    if (draft && !draft->empty()) {
        QCoro::Task<void> loading = preloadStickerPictures(*draft, noteId, ctx_.preloadStickers());
        co_await std::move(loading);
        const json::Object* meta = json::optObject(*draft, "meta");
        ExportMetadata metadata = exportMetadataOf(record, meta ? *meta : json::Object(), ctx_.options());
        ExportDocument doc = co_await converter.convert(std::move(*draft), std::move(metadata), noteId);
        qCDebug(lcExport).noquote()
            << QStringLiteral("[Export] Converted ExportDocument blocks: %1").arg(doc.blocks.size());
        co_return doc;
    }
    std::optional<QString> markdown = co_await ctx_.loadMarkdown()(noteId);
    if (!markdown || markdown->isEmpty()) throw std::runtime_error("Exception: No content found for note");
    result.warnings.append(ExportWarning{title});
    co_return exporting::exportDocumentFromMarkdown(*markdown, noteId, record);
}

QCoro::Task<void> ExportRun::start(QObject* listener) {
    if (started_) co_return;
    started_ = true;
    listener_ = listener;
    if (!listening()) co_return;
    emit preparing();
    std::unique_ptr<ExportRenderer> writer = factory_ ? factory_(settings_) : nullptr;
    if (!writer) {
        if (listening()) emit failed(QStringLiteral("Unsupported format: ") + exportFormatLabel(ctx_.format()));
        co_return;
    }
    ExportResult result;
    QList<ExportDocument> docs;
    ResourceResolver resolver(ctx_.resolveResource());
    exporting::DraftToExportConverter converter(resolver, hooks_);
    const QStringList ids = ctx_.noteIds();
    const int n = int(ids.size());
    for (int i = 0; i < n; ++i) {
        if (!listening()) co_return;
        if (ctx_.cancelToken().isCancelled()) {
            emit cancelled();
            co_return;
        }
        emit processing(i, n, QString(), QStringLiteral("Loading note..."));
        std::exception_ptr error;
        try {
            std::optional<ExportDocument> doc = co_await loadNote(ids[i], i, n, result, converter);
            if (!listening()) co_return;
            if (doc && writer->takesResourcesInFiles() && !doc->resources.isEmpty()) {
                QCoro::Task<ExportResources> keeping = keepResourcesInFiles(doc->resources);
                doc->resources = co_await std::move(keeping);
                if (!listening()) co_return;
            }
            if (doc) docs.append(std::move(*doc));
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            std::optional<ExportNoteRecord> record = co_await ctx_.getMetadata()(ids[i]);
            result.failures.append(ExportFailure{record ? record->title : ids[i], errorText(error)});
        }
    }
    if (!listening()) co_return;
    if (docs.isEmpty() && result.hasFailures()) {
        emit completed(result);
        co_return;
    }
    if (hooks_.renderBoard) {
        try {
            co_await exporting::preRenderCanvases(&docs, ctx_, hooks_.renderBoard);
        } catch (const std::exception& e) {
            qCDebug(lcExport).noquote() << QStringLiteral("[Export] Canvas pre-render failed: ") +
                                               QString::fromUtf8(e.what());
        }
        if (!listening()) co_return;
    }
    const QString renderMessage =
        QStringLiteral("Rendering ") + exportFormatLabel(ctx_.format()) + QStringLiteral("...");
    emit processing(n, n, QString(), renderMessage);
    {
        QString lastTitle;
        Heartbeat beat(this, [this, n, &lastTitle, renderMessage] {
            if (listening()) emit processing(n, n, lastTitle, renderMessage);
        });
        std::exception_ptr batchError;
        try {
            if (!writer->supportsBatch() || docs.size() < 2) {
                for (const ExportDocument& doc : docs) {
                    if (!listening()) co_return;
                    if (ctx_.cancelToken().isCancelled()) {
                        emit cancelled();
                        co_return;
                    }
                    lastTitle = doc.metadata.title;
                    std::exception_ptr renderError;
                    try {
                        ExportArtifact artifact = co_await writer->renderDocument(doc, ctx_);
                        result.artifacts.append(std::move(artifact));
                    } catch (...) {
                        renderError = std::current_exception();
                    }
                    if (renderError)
                        result.failures.append(ExportFailure{
                            doc.metadata.title, QStringLiteral("Render failed: ") + errorText(renderError)});
                }
            } else {
                std::optional<ExportArtifact> artifact = co_await writer->renderBatch(docs, ctx_);
                if (artifact) result.artifacts.append(std::move(*artifact));
            }
        } catch (...) {
            batchError = std::current_exception();
        }
        if (!listening()) co_return;
        if (batchError) {
            emit failed(QStringLiteral("Rendering failed: ") + errorText(batchError));
            co_return;
        }
    }
    for (const ExportDocument& doc : docs)
        if (!doc.resources.isEmpty()) result.resources[doc.noteId] = doc.resources;
    emit completed(result);
}

void ExportService::registerRenderer(ExportFormat format, ExportRendererFactory factory) {
    factories_[format] = std::move(factory);
}

std::unique_ptr<ExportRun> ExportService::createRun(ExportContext ctx) const {
    return createRun(std::move(ctx), ExportRunSettings{pdfRenderer_});
}

std::unique_ptr<ExportRun> ExportService::createRun(ExportContext ctx, ExportRunSettings settings) const {
    const auto it = factories_.find(ctx.format());
    ExportRendererFactory factory = it == factories_.end() ? ExportRendererFactory() : it->second;
    return std::make_unique<ExportRun>(std::move(ctx), settings, std::move(factory), hooks_);
}

QCoro::Task<ExportResult> ExportService::exportSingle(ExportContext ctx, QString noteId,
                                                      std::optional<ExportRunSettings> settings) const {
    std::unique_ptr<ExportRun> run =
        createRun(ctx.forSingleNote(noteId), settings.value_or(ExportRunSettings{pdfRenderer_}));
    QObject listener;
    ExportResult result;
    QObject::connect(run.get(), &ExportRun::completed, &listener, [&result](const ExportResult& r) { result = r; });
    QObject::connect(run.get(), &ExportRun::failed, &listener, [&result, noteId](const QString& message) {
        result = ExportResult{};
        result.failures.append(ExportFailure{noteId, message});
    });
    co_await run->start(&listener);
    co_return result;
}

}  // namespace skerrow
