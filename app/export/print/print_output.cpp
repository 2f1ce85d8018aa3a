#include "export/print/print_output.h"

#include "config/s.h"
#include "export/pdf_post_pass.h"
#include "export/typography/pdf_fonts.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QDir>

namespace skerrow::print {

namespace {
constexpr int kPdfResolution = 1200;
constexpr double kScreenDpi = 96.0;
}  // namespace

QPageLayout printPageLayout(const PrintSettings& settings) {
    const PageMargins m = settings.effectiveMargins();
    const QSizeF page = settings.copyWith(std::nullopt, PrintOrientation::portrait).pageSize();
    return QPageLayout(QPageSize(page, QPageSize::Point), settings.orientation() == PrintOrientation::landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(m.left * kPointsPerMm, m.top * kPointsPerMm, m.right * kPointsPerMm, m.bottom * kPointsPerMm),
                       QPageLayout::Point);
}

void paintPrintPages(QPagedPaintDevice& device, const PrintPagination& pagination, int resolution) {
    QPainter painter(&device);
    if (!painter.isActive()) throw StateError(QStringLiteral("the printer could not be painted on"));
    const double scale = resolution / 72.0;
    for (int i = 0; i < pagination.pageCount(); ++i) {
        if (i > 0) device.newPage();
        painter.save();
        // The painter starts at the margins' corner; the body is in points.
        painter.scale(scale, scale);
        paintPrintPage(painter, pagination, i);
        painter.restore();
    }
}

QByteArray printPdfBytes(const PrintPagination& pagination, const PrintSettings& settings, const QString& title) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(kPdfResolution);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Skerrow Notes"));
        writer.setPageLayout(printPageLayout(settings));
        paintPrintPages(writer, pagination, kPdfResolution);
    }
    PdfInfoFields info;
    info.title = title;
    info.creator = QStringLiteral("Skerrow Notes");
    return pdfPostPass(buffer.data(), {}, info, PdfFontService::instance().ideographEquivalents());
}

bool writePrintPdf(const PrintPagination& pagination, const PrintSettings& settings, const QString& title,
                   const QString& path, QString* error) {
    const QFileInfo target(path);
    if (!target.absoluteDir().exists()) {
        if (error) *error = localized(QStringLiteral("The folder does not exist: %1"), QStringLiteral("文件夹不存在：%1")).arg(target.absolutePath());
        return false;
    }
    try {
        fileio::writeAtomicSync(path, printPdfBytes(pagination, settings, title));
    } catch (const std::exception& e) {
        log::error(QStringLiteral("PrintService"), QStringLiteral("PDF write failed: ") + errorText(e));
        if (error) *error = localized(QStringLiteral("Cannot write %1"), QStringLiteral("无法写入 %1")).arg(path);
        return false;
    }
    return true;
}

void repairPrintedPdf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.readAll();
    file.close();
    PdfInfoFields info;
    const QByteArray repaired = pdfPostPass(bytes, {}, info, PdfFontService::instance().ideographEquivalents());
    if (repaired == bytes) return;
    try {
        fileio::writeAtomicSync(path, repaired);
    } catch (const std::exception& e) {
        log::error(QStringLiteral("PrintService"), QStringLiteral("text map repair failed: ") + errorText(e));
    }
}

PrintPagination paginateTextDocument(std::shared_ptr<QTextDocument> document, QSizeF body, double inset) {
    PrintPagination out;
    out.body = body;
    out.inset = inset;
    // The document is laid out in screen pixels and drawn scaled to points.
    const double toPoints = 72.0 / kScreenDpi;
    const QSizeF page(out.columnWidth() / toPoints, out.columnHeight() / toPoints);
    document->setPageSize(page);
    const int pages = std::max(1, document->pageCount());
    for (int i = 0; i < pages; ++i) {
        auto block = std::make_shared<PrintBlock>();
        block->id = QStringLiteral("page-%1").arg(i);
        block->height = out.columnHeight();
        block->box = QRectF(0, 0, out.columnWidth(), out.columnHeight());
        block->painter = [document, i, page, toPoints](QPainter& p) {
            p.save();
            p.scale(toPoints, toPoints);
            const QRectF view(0, i * page.height(), page.width(), page.height());
            p.translate(0, -view.top());
            p.setClipRect(view, Qt::IntersectClip);
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = view;
            context.palette.setColor(QPalette::Text, Qt::black);
            document->documentLayout()->draw(&p, context);
            p.restore();
        };
        out.pages.push_back({{PrintSlice{block, 0, block->height, 0}}});
    }
    return out;
}

}  // namespace skerrow::print
