// What a note's printed blocks draw from, made before the pages are laid out: the pictures, the
// drawings (at their own size, on their paper), the diagrams, the typeset formulas, the values
// of table formulas and the header's cover picture.

#include "ui/editor_pane/pane_print.h"

#include "core/diagram/service/diagram_render_service.h"
#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/table_node.h"
#include "core/ink_canvas/ink_raster_exporter.h"
#include "core/math/math_render_service.h"
#include "core/table/table_formula_evaluator.h"
#include "export/print/print_text.h"
#include "models/ink_canvas/ink_entity_codec.h"
#include "utils/clock.h"
#include "utils/completion.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QSet>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("PrintPreview");

std::optional<QImage> decodeDataUrl(const QString& url) {
    if (!url.startsWith(QLatin1String("data:image/"), Qt::CaseInsensitive)) return std::nullopt;
    const qsizetype comma = url.indexOf(u',');
    if (comma < 0 || !url.left(comma).endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)) return std::nullopt;
    QImage image;
    if (!image.loadFromData(QByteArray::fromBase64(url.mid(comma + 1).toLatin1()))) return std::nullopt;
    return image;
}

std::optional<QString> evaluateCell(const QString& text, const print::CellReader& read, int cols, int col, int row, int rows) {
    table::FormulaPass pass(read, rows, cols);
    pass.setStepBudget(200'000);
    return pass.evaluate(text, row, col);
}

QCoro::Task<std::optional<QByteArray>> fetchResource(PrintResolver resolve, QString id) {
    if (!resolve || id.isEmpty()) co_return std::nullopt;
    try {
        auto loading = resolve(id);
        std::optional<QByteArray> bytes = co_await std::move(loading);
        co_return bytes;
    } catch (const std::exception& e) {
        log::error(QStringLiteral("Print"), QStringLiteral("image resolve failed: ") + errorText(e));
    }
    co_return std::nullopt;
}

using Bytes = std::optional<QByteArray>;

QCoro::Task<void> deliver(QCoro::Task<Bytes> loading, Completion<Bytes> done) {
    Bytes bytes = co_await std::move(loading);
    done.complete(std::move(bytes));
}

// The fetch, or none once limitMs have passed on the clock; a late answer is dropped.
QCoro::Task<Bytes> fetchWithin(PrintResolver resolve, QString id, qint64 limitMs) {
    Completion<Bytes> done;
    Timer limit;
    limit.start(limitMs, [done]() mutable { done.complete(Bytes()); });
    auto delivering = deliver(fetchResource(std::move(resolve), std::move(id)), done);
    Q_UNUSED(delivering);  // runs on by itself when the limit passes first
    Bytes bytes = co_await done;
    co_return bytes;
}

}  // namespace

QCoro::Task<void> preparePrintContent(std::shared_ptr<PrintContent> content, PrintResolver resolve) {
    if (!content->rich) co_return;
    auto fetch = [resolve](const QString& id) { return fetchResource(resolve, id); };
    QSet<QString> inlineFormulas, blockFormulas;
    QStringList diagrams;
    for (kit::NodePtr& node : content->nodes) {
        if (const auto* t = dynamic_cast<const QVTableNode*>(node.get())) {
            node = print::preEvaluateTableFormulas(std::static_pointer_cast<const QVTableNode>(node), evaluateCell);
            for (const auto& row : static_cast<const QVTableNode&>(*node).cells())
                for (const kit::AttributedText& cell : row) print::collectInlineFormulas(cell, inlineFormulas);
            Q_UNUSED(t);
            continue;
        }
        if (node->kind() == kit::NodeKind::image) {
            const auto& image = static_cast<const kit::ImageNode&>(*node);
            const QString url = image.imageUrl();
            if (url.isEmpty() || content->inputs.images.contains(url)) continue;
            if (const std::optional<QImage> data = decodeDataUrl(url)) {
                content->inputs.images.insert(url, *data);
                continue;
            }
            QString id = print::imageResourceId(url).value_or(QString());
            if (id.isEmpty()) id = rich::ImageMeta::read(image).resourceId;
            auto loading = fetch(id);
            const std::optional<QByteArray> bytes = co_await std::move(loading);
            QImage decoded;
            if (bytes && decoded.loadFromData(*bytes)) content->inputs.images.insert(url, decoded);
            else if (bytes) log::error(QStringLiteral("Print"), QStringLiteral("image resolve failed: not a picture: ") + id);
            continue;
        }
        if (const kit::AttributedText* text = node->text()) print::collectInlineFormulas(*text, inlineFormulas);
        if (node->kind() != kit::NodeKind::paragraph) continue;
        if (rich::MathBlockMeta::marks(*node)) {
            QString latex = node->text()->text();
            latex = latex.remove(QChar(0x200B)).trimmed();
            if (!latex.isEmpty()) blockFormulas.insert(latex);
        } else if (rich::DiagramMeta::marks(*node)) {
            QString source = node->text()->text();
            source = source.remove(QChar(0x200B)).trimmed();
            if (!source.isEmpty() && !diagrams.contains(source)) diagrams << source;
        } else if (rich::InkCanvasMeta::marks(*node)) {
            const InkCanvasAttrs attrs = InkCanvasAttrs::fromJson(rich::InkCanvasMeta::read(*node).attrs);
            QList<InkStroke> strokes;
            QList<InkEntity> entities;
            if (attrs.strokeBlobId && !attrs.strokeBlobId->isEmpty() && content->loadInk) {
                auto loading = content->loadInk(*attrs.strokeBlobId);
                std::pair<QList<InkStroke>, QList<InkEntity>> drawing = co_await std::move(loading);
                strokes = std::move(drawing.first);
                entities = std::move(drawing.second);
            } else if (attrs.strokeBlobId && !attrs.strokeBlobId->isEmpty()) {
                auto loading = fetch(*attrs.strokeBlobId);
                const std::optional<QByteArray> blob = co_await std::move(loading);
                try {
                    if (blob && !blob->isEmpty()) strokes = decodeStrokeBlob(*blob);
                } catch (const std::exception& e) {
                    log::error(kTag, QStringLiteral("ink blob fetch failed: ") + errorText(e));
                }
            }
            try {
                InkRasterExporter::Input input;
                input.attrs = attrs;
                input.strokes = strokes;
                input.decorations = attrs.decorations;
                input.extraEntities = entities;
                QImage image;
                image.loadFromData(InkRasterExporter::exportToPng(input, false));
                if (!image.isNull()) content->inputs.ink.insert(node->id(), image);
            } catch (const std::exception& e) {
                log::error(kTag, QStringLiteral("ink rasterize failed: ") + errorText(e));
            }
        }
    }
    for (const QString& source : diagrams) {
        auto rendering = diagram::DiagramRenderService::shared().render(source, QStringLiteral("mermaid"));
        const diagram::DiagramRenderResult result = co_await std::move(rendering);
        QImage image;
        if (result.png && image.loadFromData(*result.png))
            content->inputs.diagrams.insert(source, print::PrintPicture{image, result.scale.value_or(1.0)});
        else if (!result.diagnostics.isEmpty())
            log::info(kTag, QStringLiteral("diagram pre-render error: no picture for a diagram"));
    }
    for (const auto& [set, display] : {std::pair{&inlineFormulas, false}, std::pair{&blockFormulas, true}})
        for (const QString& latex : *set) {
            auto rendering = MathRenderService::shared().render(latex, display);
            MathTypesetPtr typeset = co_await std::move(rendering);
            if (typeset && typeset->ok()) content->inputs.formulas.insert(print::formulaKey(latex, display), typeset);
        }
    if (content->header.hasCover && !content->header.title.isEmpty()) {
        // The cover band waits for its picture a while; without one it stays empty.
        auto loading = fetchWithin(resolve, content->header.coverId, kPrintCoverWaitMs);
        const std::optional<QByteArray> bytes = co_await std::move(loading);
        if (bytes) content->header.cover.loadFromData(*bytes);
    }
}

}  // namespace skerrow
