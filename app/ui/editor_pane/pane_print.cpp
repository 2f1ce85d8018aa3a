#include "ui/editor_pane/pane_print.h"

#include "config/s.h"
#include "markdown/preview_html.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPrinter>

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

std::unique_ptr<PreviewDocument> markdownPrintDocument(const QString& source, const AppSettings& s) {
    auto doc = std::make_unique<PreviewDocument>();
    if (source.trimmed().isEmpty()) {
        doc->setHtml(QStringLiteral("<p align=\"center\">%1</p>").arg(localized(QStringLiteral("No content"), QStringLiteral("暂无内容"))));
        return doc;
    }
    markdown::PreviewStyle style;
    style.forPrint = true;
    if (s.editorFontSize > 0) style.fontSize = s.editorFontSize;
    if (s.editorLineHeight > 0) style.lineHeight = s.editorLineHeight;
    style.ink = QColor(0, 0, 0, 222);
    doc->ink = style.ink;
    doc->fontSize = style.fontSize;
    doc->setDocumentMargin(16);
    doc->setHtml(markdown::renderPreviewHtml(source, style).html);
    return doc;
}

void printDocument(QTextDocument& document, QPrinter& printer, const PrintSetup& setup) {
    printer.setDocName(setup.title);
    printer.setPageLayout(QPageLayout(setup.pageSize, setup.orientation, setup.marginsMm, QPageLayout::Millimeter));
    document.print(&printer);
}

bool printDocumentToPdf(QTextDocument& document, const PrintSetup& setup, const QString& path, QString* error) {
    const QFileInfo target(path);
    if (!target.absoluteDir().exists()) {
        if (error) *error = localized(QStringLiteral("The folder does not exist: %1"), QStringLiteral("文件夹不存在：%1")).arg(target.absolutePath());
        return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printDocument(document, printer, setup);
    if (!QFileInfo::exists(path) || QFileInfo(path).size() == 0) {
        if (error) *error = localized(QStringLiteral("Cannot write %1"), QStringLiteral("无法写入 %1")).arg(path);
        return false;
    }
    return true;
}

void showPrintPreview(QWidget* parent, std::shared_ptr<QTextDocument> document, const PrintSetup& setup) {
    auto* printer = new QPrinter(QPrinter::HighResolution);
    printer->setDocName(setup.title);
    printer->setPageLayout(QPageLayout(setup.pageSize, setup.orientation, setup.marginsMm, QPageLayout::Millimeter));
    auto* dialog = new QPrintPreviewDialog(printer, parent);
    dialog->setWindowTitle(setup.title);
    dialog->setAccessibleName(localized(QStringLiteral("Print preview"), QStringLiteral("打印预览")));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog, [document](QPrinter* p) { document->print(p); });
    QObject::connect(dialog, &QObject::destroyed, [printer] { delete printer; });
    dialog->open();
}

}  // namespace skerrow
