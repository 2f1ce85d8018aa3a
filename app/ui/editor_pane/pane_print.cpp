#include "ui/editor_pane/pane_print.h"
#include "config/s.h"
#include "core/editor/blocks/block_kinds.h"
#include "markdown/preview_html.h"
#include "models/document/resource_urls.h"
#include "ui/editor_pane/print_preview_driver.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "export/print/print_decorations.h"
#include "export/print/print_output.h"
#include "export/typography/pdf_fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QUrl>

namespace skerrow {

QString printTitleFor(const QString& noteTitle) {
    return noteTitle.trimmed().isEmpty() ? localized(QStringLiteral("Untitled Note"), QStringLiteral("未命名笔记")) : noteTitle;
}

PrintSetup printSetupFrom(const AppSettings& s, const QString& noteTitle) {
    PrintSetup setup;
    const QString preset = s.pagePaperPreset.trimmed().toLower();
    if (preset == QLatin1String("letter"))
        setup.pageSize = QPageSize(QPageSize::Letter);
    else if (preset == QLatin1String("legal"))
        setup.pageSize = QPageSize(QPageSize::Legal);
    else if (preset == QLatin1String("a5"))
        setup.pageSize = QPageSize(QPageSize::A5);
    else if (preset == QLatin1String("custom") && s.pageWidthMm >= 50 && s.pageHeightMm >= 50 && s.pageWidthMm <= 2000 &&
             s.pageHeightMm <= 2000)
        setup.pageSize = QPageSize(QSizeF(s.pageWidthMm, s.pageHeightMm), QPageSize::Millimeter);
    else
        setup.pageSize = QPageSize(QPageSize::A4);
    setup.orientation = s.pageOrientation == QLatin1String("landscape") ? QPageLayout::Landscape : QPageLayout::Portrait;
    auto margin = [](double mm) { return std::clamp(mm, 0.0, 100.0); };
    setup.marginsMm = QMarginsF(margin(s.pageMarginLeftMm), margin(s.pageMarginTopMm), margin(s.pageMarginRightMm),
                                margin(s.pageMarginBottomMm));
    setup.title = printTitleFor(noteTitle);
    return setup;
}

double printTextWidth(const PrintSetup& setup) {
    const QPageLayout layout(setup.pageSize, setup.orientation, setup.marginsMm, QPageLayout::Millimeter);
    return std::max(40.0, layout.paintRect(QPageLayout::Inch).width() * kPrintSourceDpi - 2 * kPrintDocumentInset);
}

namespace {

bool startsWithTitleHeading(const QString& source, const QString& title) {
    for (const QString& line : source.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.isEmpty()) continue;
        return t.startsWith(QLatin1String("# ")) && t.mid(2).trimmed() == title.trimmed();
    }
    return false;
}

// The header block: title, subtitle, author line, date and tags, abstract, a rule under them.
QString headerHtml(const PrintHeader& h, bool withTitle) {
    auto esc = [](const QString& t) { return t.trimmed().toHtmlEscaped(); };
    QString out;
    if (withTitle && !h.title.trimmed().isEmpty())
        out += QStringLiteral("<p style=\"font-size:28px;font-weight:700;color:#000000;margin-bottom:8px;\">%1</p>").arg(esc(h.title));
    if (!h.subtitle.trimmed().isEmpty())
        out += QStringLiteral("<p style=\"font-size:18px;color:#555555;margin-top:0px;\">%1</p>").arg(esc(h.subtitle));
    if (!h.authorLine.trimmed().isEmpty())
        out += QStringLiteral("<p style=\"font-size:14px;color:#555555;\">%1</p>").arg(esc(h.authorLine));
    QStringList facts;
    if (h.updatedAt.isValid()) facts << QLocale().toString(h.updatedAt, QStringLiteral("yyyy-MM-dd HH:mm"));
    for (const QString& tag : h.tags)
        if (!tag.trimmed().isEmpty()) facts << QLatin1Char('#') + tag.trimmed();
    if (!facts.isEmpty())
        out += QStringLiteral("<p style=\"font-size:12px;color:#777777;\">%1</p>").arg(esc(facts.join(QStringLiteral("  "))));
    if (!h.abstractText.trimmed().isEmpty())
        out += QStringLiteral("<p style=\"font-size:14px;font-style:italic;color:#444444;\">%1</p>").arg(esc(h.abstractText));
    if (!out.isEmpty()) out += QStringLiteral("<hr/>");
    return out;
}

QString withHeader(const QString& html, const QString& header) {
    if (header.isEmpty()) return html;
    const qsizetype body = html.indexOf(QLatin1String("<body>"));
    if (body < 0) return header + html;
    return html.left(body + 6) + header + html.mid(body + 6);
}

// The resource id an image format names, read as the document reads its resources.
std::optional<QString> pictureIdOf(const QTextImageFormat& format) {
    return doc::resourceIdFromAttachmentUrl(QUrl(format.name()).toString(QUrl::FullyEncoded));
}

struct PictureAt {
    int position = 0;
    int length = 0;
    QTextImageFormat format;
    QString id;
};

std::vector<PictureAt> picturesIn(const QTextDocument& document) {
    std::vector<PictureAt> out;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid() || !f.charFormat().isImageFormat()) continue;
            const QTextImageFormat format = f.charFormat().toImageFormat();
            if (const std::optional<QString> id = pictureIdOf(format))
                out.push_back({f.position(), f.length(), format, *id});
            else if (format.name().startsWith(QLatin1String("data:image/"), Qt::CaseInsensitive))
                out.push_back({f.position(), f.length(), format, {}});  // carried in the text
        }
    return out;
}

}  // namespace

std::unique_ptr<PreviewDocument> markdownPrintDocument(const QString& source, const AppSettings& s, const PrintHeader& header,
                                                       const QString& fontFamily) {
    auto doc = std::make_unique<PreviewDocument>();
    doc->inlineData = true;  // a picture pasted from a page prints as its own pixels
    doc->setDocumentMargin(kPrintDocumentInset);
    // The outline emoji face ahead of the colour one the font configuration adds: a printer's PDF
    // device draws nothing for the colour face (and, given it first, leaves that face drawing
    // nothing on the screen afterwards).
    static const QStringList installed = QFontDatabase::families();
    QFont base = doc->defaultFont();
    const QString family = fontFamily.isEmpty() ? base.family() : fontFamily;
    base.setFamilies(PdfFontService::buildFontSet(family, family, family, installed).bodyFamilies);
    doc->setDefaultFont(base);
    const QString top = headerHtml(header, !startsWithTitleHeading(source, header.title));
    if (source.trimmed().isEmpty()) {
        doc->setHtml(top + QStringLiteral("<p align=\"center\">%1</p>").arg(localized(QStringLiteral("No content"), QStringLiteral("暂无内容"))));
        return doc;
    }
    markdown::PreviewStyle style;
    style.forPrint = true;
    // The family is the document's default font's first (a family in the page's style would
    // stand alone, without the emoji face behind it).
    if (s.editorFontSize > 0) style.fontSize = s.editorFontSize;
    if (s.editorLineHeight > 0) style.lineHeight = s.editorLineHeight;
    style.ink = QColor(0, 0, 0, 222);
    doc->ink = style.ink;
    doc->fontSize = style.fontSize;
    // The rich export names the note's pictures "qv://asset/<id>": the same resources as "att://<id>".
    QString text = source;
    text.replace(QLatin1String("](qv://asset/"), QLatin1String("](att://"));
    doc->setHtml(withHeader(markdown::renderPreviewHtml(text, style).html, top));
    return doc;
}

QStringList printPictureIds(const QTextDocument& document) {
    QStringList ids;
    for (const PictureAt& p : picturesIn(document))
        if (!p.id.isEmpty() && !ids.contains(p.id)) ids << p.id;
    return ids;
}

void placePrintPictures(PreviewDocument& document, const PrintPictures& pictures, double maxWidth) {
    document.lookup = [pictures](const QString& id) -> std::optional<QImage> {
        const auto it = pictures.constFind(id);
        if (it == pictures.constEnd()) return std::nullopt;
        return *it;
    };
    for (PictureAt& p : picturesIn(document)) {
        QImage image;
        if (p.id.isEmpty()) {
            image = document.resource(QTextDocument::ImageResource, QUrl(p.format.name())).value<QImage>();
        } else if (const auto it = pictures.constFind(p.id); it != pictures.constEnd()) {
            image = *it;
        }
        if (image.isNull()) continue;
        // Never wider than asked, than the page, or than the picture itself.
        const double asked = p.format.width() > 0 ? p.format.width() : image.width();
        const double width = std::min({asked, double(image.width()), maxWidth});
        p.format.setWidth(width);
        p.format.setHeight(width * image.height() / std::max(1, image.width()));
        QTextCursor c(&document);
        c.setPosition(p.position);
        c.setPosition(p.position + p.length, QTextCursor::KeepAnchor);
        c.setCharFormat(p.format);
    }
}

void paintPrintPages(QTextDocument& document, QPagedPaintDevice& device, int resolution) {
    QPainter painter(&device);
    if (!painter.isActive()) return;
    // The document is laid out in screen pixels and drawn scaled to the device's resolution.
    const double scale = resolution / kPrintSourceDpi;
    const QRectF paint = device.pageLayout().paintRectPixels(resolution);
    const QSizeF page(paint.width() / scale, paint.height() / scale);
    document.setPageSize(page);
    const int pages = std::max(1, document.pageCount());
    for (int i = 0; i < pages; ++i) {
        if (i > 0) device.newPage();
        const QRectF view(0, i * page.height(), page.width(), page.height());
        painter.save();
        painter.scale(scale, scale);
        painter.translate(0, -view.top());
        painter.setClipRect(view);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = view;
        context.palette.setColor(QPalette::Text, Qt::black);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
    }
}

QPageLayout printPageLayout(const PrintSetup& setup) {
    return QPageLayout(setup.pageSize, setup.orientation, setup.marginsMm, QPageLayout::Millimeter);
}

bool printDocumentToPdf(QTextDocument& document, const PrintSetup& setup, const QString& path, QString* error) {
    const QFileInfo target(path);
    if (!target.absoluteDir().exists()) {
        if (error) *error = localized(QStringLiteral("The folder does not exist: %1"), QStringLiteral("文件夹不存在：%1")).arg(target.absolutePath());
        return false;
    }
    {
        // The printer's high resolution; written when the writer goes.
        QPdfWriter writer(path);
        writer.setResolution(kPrintPdfDpi);
        writer.setTitle(setup.title);
        writer.setPageLayout(printPageLayout(setup));
        paintPrintPages(document, writer, kPrintPdfDpi);
    }
    if (!QFileInfo::exists(path) || QFileInfo(path).size() == 0) {
        if (error) *error = localized(QStringLiteral("Cannot write %1"), QStringLiteral("无法写入 %1")).arg(path);
        return false;
    }
    return true;
}

PrintSettings printSettingsOf(const PrintContent& content) {
    return PrintPreviewDialog::initialSettings(content.margins, content.orientation, content.paperPreset);
}

print::PrintPagination paginatePrintContent(const PrintContent& content, const PrintSettings& settings) {
    if (!content.rich) {
        if (!content.source) return print::PrintPagination{settings.contentSize(), 0, {print::PrintPage{}}};
        // The document keeps its own inset (its margin).
        return print::paginateTextDocument(content.source, settings.contentSize(), 0);
    }
    print::PrintInputs inputs = content.inputs;
    const QSizeF body = settings.contentSize();
    inputs.maxPictureHeight = body.height() - 32;
    const print::PrintDocumentRenderer renderer(inputs);
    print::PaginationInput input;
    input.nodes = content.nodes;
    input.body = body;
    input.header = print::buildPrintHeader(content.header, renderer, body.width() - 32);
    const QHash<QString, qint64> starts = content.startNumbers;
    input.startNumber = [starts](const QString& id) -> std::optional<qint64> {
        const auto it = starts.constFind(id);
        return it == starts.constEnd() ? std::nullopt : std::optional<qint64>(*it);
    };
    print::PrintPagination pages = print::paginate(input, renderer);
    if (!content.showDecorations || content.decorations.isEmpty()) return pages;
    std::vector<std::vector<print::DecorationPlacement>> placed =
        print::notePlacementsByPage(pages, content.decorations, print::firstLineBlocks(content.nodes));
    for (int i = 0; i < pages.pageCount(); ++i) {
        if (placed[std::size_t(i)].empty()) continue;
        auto placements = std::make_shared<std::vector<print::DecorationPlacement>>(std::move(placed[std::size_t(i)]));
        const QString paper = content.paperHex;
        pages.pages[std::size_t(i)].overlay = [placements, paper](QPainter& p) { print::paintDecorationPlacements(p, *placements, paper); };
    }
    return pages;
}

PrintOutcome printWithSystemDialog(QWidget* parent, const QString& title, const PrintSettings& settings,
                                   const print::PrintPagination& pagination, QString* error) {
    PrintPagesRequest request{
        .parent = parent,
        .title = title,
        .layout = print::printPageLayout(settings),
        .pageCount = pagination.pageCount(),
        .paint = [&pagination](QPagedPaintDevice& device, int resolution) { print::paintPrintPages(device, pagination, resolution); },
        .printedToFile = [](const QString& path) { print::repairPrintedPdf(path); },
    };
    try {
        QString reason;
        const auto result = PrintPagesResult(printPagesEntry()(request, &reason));
        if (result == PrintPagesResult::printed) return PrintOutcome::printed;
        if (result == PrintPagesResult::cancelled) return PrintOutcome::cancelled;
        log::error(QStringLiteral("PrintService"), QStringLiteral("printPages error: ") + reason);
        if (error) *error = reason;
    } catch (const StateError& e) {
        log::swallowed(QStringLiteral("PrintService"), QStringLiteral("loading the printing module"), e);
        if (error) *error = errorText(e);
    }
    return PrintOutcome::failed;
}

}  // namespace skerrow
