#include "export/renderers/pdf_visual_renderer.h"

#include "export/models/export_run_file.h"

#include "config/s.h"
#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/block_writer.h"
#include "export/converters/export_to_editor_nodes.h"
#include "export/print/print_pagination.h"
#include "export/print/print_text.h"
#include "export/print_settings.h"
#include "export/renderers/offscreen_decoration_layer.h"
#include "export/pdf_post_pass.h"
#include "export/typography/pdf_fonts.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QFile>
#include <QPdfWriter>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("PdfVisualRenderer");
constexpr double kBand = 24;       // points
constexpr double kGap = 8;         // points
constexpr double kInset = 16;      // print's column inside the body, points
constexpr double kPixelRatio = 4;  // device pixels per point

QString cleanSource(QString s) { return s.remove(QChar(0x200B)).trimmed(); }

// Every form a note's image URL takes for one resource id.
void insertImageForms(QHash<QString, QImage>& images, const QString& id, const QImage& image) {
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(id));
    for (const QString& key : {id, QStringLiteral("qv://asset/") + id, QStringLiteral("att://") + encoded,
                               QStringLiteral("att://") + id, QStringLiteral("attachment://") + encoded})
        images.insert(key, image);
}

QColor hex(const char* text) { return QColor(QLatin1String(text)); }

// Header and footer bands in the margins above and below the body (pulled inside the page when
// a margin is narrower than a band).
void drawFrame(QPainter& painter, const raster::PageGeometry& g, const ExportDocument& doc, const QImage& picture,
               int page, int count, const PdfExportOptions& pdf, const QStringList& families) {
    const double w = g.content.width();
    const double x0 = g.margins.left();
    const double bodyTop = g.margins.top();
    const double headerTop = std::max(0.0, bodyTop - kGap - kBand);
    const double footerTop = std::min(g.pageSize.height() - kBand, bodyTop + g.content.height() + kGap);
    painter.drawImage(QRectF(x0, bodyTop, w, g.content.height()), picture);
    QFont font;
    font.setFamilies(families);
    font.setPointSizeF(9);
    painter.setFont(font);
    const bool header = pdf.showHeader && (page > 1 || pdf.showHeaderOnFirstPage);
    if (header) {
        painter.setPen(hex("#616161"));
        double dateWidth = 0;
        if (pdf.showMetadata && doc.metadata.updated.isValid()) {
            const QString date = raster::headerDate(doc.metadata.updated);
            dateWidth = QFontMetricsF(font).horizontalAdvance(date) + 8;
            painter.drawText(QRectF(x0, headerTop, w, kBand), Qt::AlignRight | Qt::AlignBottom, date);
        }
        const QRectF titleBox(x0, headerTop, std::max(0.0, w - dateWidth), kBand);
        const QString title = QFontMetricsF(font).elidedText(doc.metadata.title, Qt::ElideRight, titleBox.width());
        // An emoji the outline face lacks comes from the colour face: drawn as a picture.
        print::drawPrintedLine(painter, titleBox, Qt::AlignLeft | Qt::AlignBottom, title);
        painter.setPen(QPen(hex("#E0E0E0"), 0.5));
        painter.drawLine(QPointF(x0, headerTop + kBand), QPointF(x0 + w, headerTop + kBand));
    }
    painter.setPen(QPen(hex("#E0E0E0"), 0.5));
    painter.drawLine(QPointF(x0, footerTop), QPointF(x0 + w, footerTop));
    const QRectF band(x0, footerTop, w, kBand);
    QFont brand = font;
    brand.setPointSizeF(8);
    painter.setFont(brand);
    painter.setPen(hex("#BDBDBD"));
    painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Skerrow Notes"));
    const double brandWidth = QFontMetricsF(brand).horizontalAdvance(QStringLiteral("Skerrow Notes"));
    painter.setFont(font);
    painter.setPen(hex("#757575"));
    const QString number = raster::footerPageText(page, count);
    const double numberWidth = QFontMetricsF(font).horizontalAdvance(number);
    // Spread like a row of three: the brand, the number, an empty box 60 points wide.
    const double x = x0 + brandWidth + std::max(0.0, (w - brandWidth - numberWidth - 60) / 2);
    painter.drawText(QRectF(x, band.top(), numberWidth + 2, kBand), Qt::AlignLeft | Qt::AlignVCenter, number);
}

}  // namespace

namespace raster {

PageGeometry pageGeometryOf(const PdfExportOptions& pdf) {
    const PrintSettings settings(pdf.paperSize, pdf.orientation, pdf.margin, pdf.customMargins);
    PageGeometry g;
    g.pageSize = settings.pageSize();
    const PageMargins m = settings.effectiveMargins();
    constexpr double k = 72.0 / 25.4;
    g.margins = QMarginsF(m.left * k, m.top * k, m.right * k, m.bottom * k);
    g.content = settings.contentSize();
    // Print's column sits 16 points inside the body on every side; it needs a point of its own.
    if (g.content.width() > 2 * kInset + 1 && g.content.height() > 2 * kInset + 1) g.picture = g.content;
    return g;
}

print::PrintHeaderInfo printHeaderInfoOf(const ExportMetadata& m) {
    print::PrintHeaderInfo h;
    h.title = m.title;
    h.presetId = m.headerPresetId.value_or(QStringLiteral("defaultStyle"));
    h.subtitle = m.subtitle.value_or(QString()).trimmed();
    h.authorLine = m.authorLine.value_or(QString()).trimmed();
    h.abstractText = m.abstractText.value_or(QString()).trimmed();
    h.tags = m.tags;
    h.updated = m.updated.date();
    return h;
}

QString footerPageText(int page, int count) { return QString::number(page) + QStringLiteral(" / ") + QString::number(count); }

QString headerDate(const QDateTime& t) {
    const QDate d = t.date();
    return QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month(), 2, 10, QLatin1Char('0')).arg(d.day(), 2, 10, QLatin1Char('0'));
}

}  // namespace raster

QCoro::Task<std::vector<PdfVisualRenderer::PreparedNote>> PdfVisualRenderer::prepare(QList<ExportDocument> docs,
                                                                                     ExportOptions options) const {
    std::vector<PreparedNote> out;
    const exporting::DocumentConverter converter;
    const raster::PageGeometry geometry = raster::pageGeometryOf(options.pdf);
    for (ExportDocument& doc : docs) {
        PreparedNote note;
        note.nodes = converter.convert(doc);
        print::PrintInputs& in = note.inputs;
        in.fontFamily = options.editorFontFamily.value_or(QString());
        in.fontSize = options.editorFontSize.value_or(14.0);
        in.lineHeight = options.editorLineHeight.value_or(1.6);
        in.color = QColor(0, 0, 0, 0xDD);
        in.orderedListStyle = options.pdf.orderedListStyle;
        in.maxPictureHeight = std::max(0.0, geometry.content.height() - 2 * kInset);
        for (const ResolvedResource& r : doc.resources.items()) {
            if (!r.isImage()) continue;
            QImage image;
            if (image.loadFromData(r.bytes)) insertImageForms(in.images, r.id, image);
            else log::info(kTag, QStringLiteral("[PdfVisualRenderer] image not decoded: ") + r.id);
        }
        QHash<QString, QString> languages;
        for (const ExportBlock& b : doc.blocks)
            if (b.type == ExportBlockType::diagram)
                languages.insert(cleanSource(b.diagramCode().value_or(b.content.text)),
                                 b.diagramLanguage().value_or(QStringLiteral("mermaid")));
        QSet<QString> inlineFormulas, blockFormulas;
        QStringList diagrams;
        for (const kit::NodePtr& node : note.nodes) {
            if (const kit::AttributedText* text = node->text()) print::collectInlineFormulas(*text, inlineFormulas);
            if (node->kind() != kit::NodeKind::paragraph) continue;
            const QString source = node->text() ? cleanSource(node->text()->text()) : QString();
            if (source.isEmpty()) continue;
            if (rich::MathBlockMeta::marks(*node)) blockFormulas.insert(source);
            else if (rich::DiagramMeta::marks(*node) && !diagrams.contains(source)) diagrams << source;
        }
        for (const QString& source : diagrams) {
            if (!diagrams_) break;
            QCoro::Task<std::optional<PdfDiagramPicture>> rendering =
                diagrams_(source, languages.value(source, QStringLiteral("mermaid")));
            const std::optional<PdfDiagramPicture> picture = co_await std::move(rendering);
            QImage image;
            if (!picture || !image.loadFromData(picture->png)) continue;
            const double scale = picture->width && *picture->width > 0 ? image.width() / *picture->width : 1.0;
            in.diagrams.insert(source, print::PrintPicture{image, scale});
        }
        for (const auto& [set, display] : {std::pair{&inlineFormulas, false}, std::pair{&blockFormulas, true}}) {
            for (const QString& latex : *set) {
                if (!formulas_) break;
                QCoro::Task<MathTypesetPtr> typesetting = formulas_(latex, display);
                MathTypesetPtr typeset = co_await std::move(typesetting);
                if (typeset && typeset->ok()) in.formulas.insert(print::formulaKey(latex, display), typeset);
            }
        }
        note.document = std::move(doc);
        out.push_back(std::move(note));
    }
    co_return out;
}

QByteArray PdfVisualRenderer::renderPrepared(const std::vector<PreparedNote>& notes, const ExportOptions& options,
                                             const CancelToken& cancel) {
    return renderPreparedToFile(notes, options, cancel)->readAll();
}

std::shared_ptr<ExportRunFile> PdfVisualRenderer::renderPreparedToFile(const std::vector<PreparedNote>& notes,
                                                                       const ExportOptions& options, const CancelToken& cancel) {
    const raster::PageGeometry g = raster::pageGeometryOf(options.pdf);
    if (g.picture.isEmpty())
        throw ArgumentError(
                         localizedOrEnglish(QStringLiteral("The page margins leave no room for the page body"),
                                   QStringLiteral("页边距过大，页面没有正文空间")));
    const double width = g.picture.width();
    const double height = g.picture.height();
    const QSize pixels(int(std::ceil(width * kPixelRatio)), int(std::ceil(height * kPixelRatio)));
    // The PDF goes to a file of the run as it is written, a page at a time: a long note's
    // pictures are never held together in memory.
    std::shared_ptr<ExportRunFile> file = ExportRunFile::create();
    QFile buffer(file->path());
    if (!buffer.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw IoError(QStringLiteral("Cannot write the temporary file ") + file->path());
    const QString title = notes.size() == 1 ? notes.front().document.metadata.title
                                            : QString::number(notes.size()) + QStringLiteral(" Notes");
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Skerrow Notes"));
        // The whole page is painted on: the bands sit in the margins.
        QPageLayout layout(QPageSize(g.pageSize, QPageSize::Point), QPageLayout::Portrait, QMarginsF(), QPageLayout::Point);
        layout.setMode(QPageLayout::FullPageMode);
        writer.setPageLayout(layout);
        QPainter pdf(&writer);
        if (!pdf.isActive())
            throw StateError(ErrorCode::internal, localizedOrEnglish(QStringLiteral("The PDF could not be started"),
                                                            QStringLiteral("无法开始写入 PDF")));
        pdf.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::LosslessImageRendering);
        // The bands are PDF text: the outline emoji face draws a title's emoji, the colour one nothing.
        static const QStringList installed = QFontDatabase::families();
        bool firstPage = true;
        for (const PreparedNote& note : notes) {
            cancel.throwIfCancelled();
            const print::PrintDocumentRenderer renderer(note.inputs);
            const ExportDocument& doc = note.document;
            // Print preview's own pagination of the same body, so both count the same pages.
            print::PaginationInput input;
            input.body = g.content;
            input.header = print::buildPrintHeader(raster::printHeaderInfoOf(doc.metadata), renderer, g.content.width() - 2 * kInset);
            // With the header the title is said once, as print preview says it.
            for (const kit::NodePtr& node : note.nodes)
                if (!input.header || node->id() != exporting::kExportTitleNodeId) input.nodes.push_back(node);
            const print::PrintPagination pagination = print::paginate(input, renderer);
            const QHash<QString, QPointF> positions = raster::extractDocPositions(doc.decorations);
            const raster::PageDecorationGeometry decoGeometry{doc.editorMarginLeftPx, doc.editorMarginTopPx,
                                                              doc.editorPageHeightPx, QPointF(g.margins.left(), g.margins.top())};
            // Those the editor recorded no position for are placed as print places them.
            std::vector<std::vector<print::DecorationPlacement>> unrecorded;
            try {
                unrecorded = raster::placeUnrecordedDecorations(doc.decorations, positions, doc.editorPageHeightPx,
                                                                pagination, print::firstLineBlocks(input.nodes));
            } catch (const std::exception& e) {
                log::error(kTag, QStringLiteral("[PdfVisualRenderer] decoration placement error: ") + errorText(e));
            }
            const int count = pagination.pageCount();
            for (int p = 0; p < count; ++p) {
                cancel.throwIfCancelled();
                const std::vector<print::PrintSlice>& slices = pagination.pages[std::size_t(p)].slices;
                QStringList ids;
                for (const print::PrintSlice& slice : slices)
                    if (!slice.block->id.isEmpty()) ids << slice.block->id;
                QImage picture(pixels, QImage::Format_RGB32);
                if (picture.isNull())
                    throw StateError(ErrorCode::internal,
                                     localizedOrEnglish(QStringLiteral("Page %1 of \"%2\" could not be drawn (%3 x %4 pixels)"),
                                               QStringLiteral("“%2”的第 %1 页无法绘制（%3 × %4 像素）"))
                                         .arg(p + 1)
                                         .arg(doc.metadata.title)
                                         .arg(pixels.width())
                                         .arg(pixels.height()));
                picture.fill(Qt::white);
                {
                    QPainter painter(&picture);
                    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
                    painter.scale(kPixelRatio, kPixelRatio);
                    print::paintPrintPage(painter, pagination, p);
                    try {
                        QList<Decoration> chosen = raster::selectDecorationsForPage(
                            doc.decorations, positions, ids, p, doc.editorMarginTopPx, doc.editorPageHeightPx, height);
                        chosen.removeIf([&](const Decoration& d) { return doc.editorPageHeightPx <= 0 || !positions.contains(d.id); });
                        std::vector<print::DecorationPlacement> extra =
                            std::size_t(p) < unrecorded.size() ? unrecorded[std::size_t(p)] : std::vector<print::DecorationPlacement>{};
                        if (!chosen.isEmpty() || !extra.empty()) {
                            // Block rectangles in body coordinates (the column sits inside the inset).
                            QHash<QString, QRectF> rects;
                            const QHash<QString, QRectF> keyed = print::PrintDocumentRenderer::rectsOf(slices);
                            for (auto it = keyed.begin(); it != keyed.end(); ++it)
                                rects.insert(it.key().mid(6), it.value().translated(pagination.inset, pagination.inset));
                            std::vector<print::DecorationPlacement> placed =
                                raster::placeDecorationsOnPage(chosen, positions, rects, p, height, decoGeometry);
                            placed.insert(placed.end(), std::make_move_iterator(extra.begin()), std::make_move_iterator(extra.end()));
                            std::stable_sort(placed.begin(), placed.end(), [](const print::DecorationPlacement& x, const print::DecorationPlacement& y) {
                                return x.decoration.transform.zIndex() < y.decoration.transform.zIndex();
                            });
                            const raster::OffscreenDecorationLayer layer(std::move(placed), QStringLiteral("#FFFFFF"));
                            log::info(kTag, QStringLiteral("[Export][Deco] page %1 render: decorations=%2, blockRects=%3, placements=%4")
                                                 .arg(p).arg(chosen.size()).arg(rects.size()).arg(layer.placements().size()));
                            painter.setClipRect(QRectF(0, 0, width, height));
                            layer.paint(painter);
                        }
                    } catch (const std::exception& e) {
                        // A decoration never costs the page.
                        log::error(kTag, QStringLiteral("[PdfVisualRenderer] decoration capture error: ") + errorText(e));
                    }
                }
                if (!firstPage && !writer.newPage())
                    throw StateError(ErrorCode::internal, localizedOrEnglish(QStringLiteral("The PDF could not take another page"),
                                                                    QStringLiteral("PDF 无法再添加页面")));
                firstPage = false;
                const QString family = renderer.bodyFont().family();
                drawFrame(pdf, g, doc, picture, p + 1, count, options.pdf,
                          PdfFontService::buildFontSet(family, family, family, installed).bodyFamilies);
            }
        }
        pdf.end();
    }
    buffer.close();
    if (buffer.error() != QFileDevice::NoError) throw IoError(QStringLiteral("Cannot write the temporary file ") + file->path());
    PdfInfoFields info;
    info.title = title;
    info.creator = QStringLiteral("Skerrow Notes");
    // The post pass reads the file through a mapping and its update is appended to it.
    QFile written(file->path());
    if (!written.open(QIODevice::ReadWrite)) throw IoError(QStringLiteral("Cannot read the temporary file ") + file->path());
    const qint64 size = written.size();
    uchar* mapped = size > 0 ? written.map(0, size) : nullptr;
    if (!mapped) throw IoError(QStringLiteral("Cannot read the temporary file ") + file->path());
    const QByteArray update =
        pdfPostPassUpdate(QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(size)), {}, info,
                          PdfFontService::instance().ideographEquivalents(), PdfFontService::emojiFamilies());
    written.unmap(mapped);
    if (!update.isEmpty() && (!written.seek(size) || written.write(update) != update.size() || !written.flush()))
        throw IoError(QStringLiteral("Cannot write the temporary file ") + file->path());
    return file;
}

namespace {

struct WorkerOutcome {
    std::shared_ptr<ExportRunFile> file;
    std::exception_ptr error;
};

}  // namespace

QCoro::Task<std::shared_ptr<ExportRunFile>> PdfVisualRenderer::renderAll(QList<ExportDocument> docs, ExportContext ctx) const {
    QCoro::Task<std::vector<PreparedNote>> preparing = prepare(std::move(docs), ctx.options());
    std::vector<PreparedNote> notes = co_await std::move(preparing);
    auto work = [notes = std::move(notes), options = ctx.options(), cancel = ctx.cancelToken()]() -> WorkerOutcome {
        try {
            return {renderPreparedToFile(notes, options, cancel), nullptr};
        } catch (...) {
            return {{}, std::current_exception()};
        }
    };
    WorkerOutcome outcome = co_await onWorker(std::move(work));
    if (outcome.error) std::rethrow_exception(outcome.error);
    co_return std::shared_ptr<ExportRunFile>(outcome.file);
}

QCoro::Task<QByteArray> PdfVisualRenderer::renderToBytes(ExportDocument doc, ExportContext ctx) {
    QList<ExportDocument> docs{std::move(doc)};
    QCoro::Task<std::shared_ptr<ExportRunFile>> rendering = renderAll(std::move(docs), std::move(ctx));
    const std::shared_ptr<ExportRunFile> file = co_await std::move(rendering);
    co_return file->readAll();
}

QCoro::Task<ExportArtifact> PdfVisualRenderer::renderDocument(ExportDocument doc, ExportContext ctx) {
    ExportArtifact artifact{doc.metadata.title, std::nullopt, std::nullopt, suggestFileName(doc)};
    QList<ExportDocument> docs{std::move(doc)};
    QCoro::Task<std::shared_ptr<ExportRunFile>> rendering = renderAll(std::move(docs), std::move(ctx));
    artifact.file = co_await std::move(rendering);
    co_return artifact;
}

QCoro::Task<std::optional<ExportArtifact>> PdfVisualRenderer::renderBatch(QList<ExportDocument> docs, ExportContext ctx) {
    ExportArtifact artifact{QString::number(docs.size()) + QStringLiteral(" Notes"), std::nullopt, std::nullopt,
                            suggestBatchFileName(docs, ctx)};
    QCoro::Task<std::shared_ptr<ExportRunFile>> rendering = renderAll(std::move(docs), std::move(ctx));
    artifact.file = co_await std::move(rendering);
    co_return artifact;
}

}  // namespace skerrow
