#include "widgets/dialogs/export_panel_state.h"

#include "config/app_settings.h"
#include "config/s.h"
#include "widgets/common/margin_preset_chips.h"

#include <QRegularExpression>

namespace skerrow {

const QList<ExportFormat>& ExportPanelState::chipFormats() {
    static const QList<ExportFormat> formats = {ExportFormat::pdf, ExportFormat::html, ExportFormat::doc,
                                                ExportFormat::markdownFolder, ExportFormat::notesPackage};
    return formats;
}

QString ExportPanelState::chipLabel(ExportFormat format) {
    switch (format) {
        case ExportFormat::pdf:
            return QStringLiteral("PDF");
        case ExportFormat::html:
            return QStringLiteral("HTML");
        case ExportFormat::doc:
            return QStringLiteral("Word");
        case ExportFormat::markdownFolder:
        case ExportFormat::markdownZip:
            return QStringLiteral("Markdown");
        case ExportFormat::notesPackage:
            return localized(QStringLiteral("Notes Package"), QStringLiteral("笔记包"));
    }
    return {};
}

ExportPanelState::ExportPanelState(ExportPanelInputs inputs) : inputs_(std::move(inputs)) {
    options_ = ExportOptions::defaults();
    options_.paperColorHex = inputs_.paperColorHex;
    options_.inkColorHex = inputs_.inkColorHex;
    options_.editorFontFamily = inputs_.editorFontFamily;
    options_.editorFontSize = inputs_.editorFontSize;
    options_.editorLineHeight = inputs_.editorLineHeight;
    options_.decorationFontScale = inputs_.decorationFontScale;
    options_.editorFirstLineIndent.reset();
    if (!offers(format_)) {
        for (ExportFormat f : chipFormats())
            if (offers(f)) {
                format_ = f;
                break;
            }
    }
}

void ExportPanelState::seed(const AppSettings& settings) {
    const ListBreakBehavior listBreak = listBreakBehaviorFromName(settings.listBreakBehavior);
    const PageMargins margins{inputs_.pageMarginTopMm.value_or(settings.pageMarginTopMm),
                              inputs_.pageMarginRightMm.value_or(settings.pageMarginRightMm),
                              inputs_.pageMarginBottomMm.value_or(settings.pageMarginBottomMm),
                              inputs_.pageMarginLeftMm.value_or(settings.pageMarginLeftMm)};
    const std::optional<PrintMargin> matched = MarginPresetChips::matchPreset(margins);
    const PaperSize paper = PaperSize::fromPresetId(inputs_.pagePaperPreset.value_or(settings.pagePaperPreset));
    const PrintOrientation orientation = inputs_.pageOrientation.value_or(settings.pageOrientation) ==
                                                 QLatin1String("landscape")
                                             ? PrintOrientation::landscape
                                             : PrintOrientation::portrait;
    editorMargins_ = margins;

    PdfExportOptions::Changes pdf;
    pdf.paperSize = paper;
    pdf.orientation = orientation;
    pdf.listBreakBehavior = listBreak;
    pdf.orderedListStyle = settings.orderedListStyle;
    pdf.margin = matched.value_or(PrintMargin::standard);
    WordExportOptions::Changes word;
    word.paperSize = paper;
    word.orientation = orientation;
    word.margin = pdf.margin;
    if (matched) {
        pdf.clearCustomMargins = true;
        word.clearCustomMargins = true;
    } else {
        pdf.customMargins = margins;
        word.customMargins = margins;
    }
    ExportOptions::Changes all;
    all.pdf = options_.pdf.copyWith(pdf);
    all.word = options_.word.copyWith(word);
    all.editorFirstLineIndent = settings.editorFirstLineIndent;
    options_ = options_.copyWith(all);
}

bool ExportPanelState::offers(ExportFormat format) const {
    if (inputs_.offeredFormats.empty()) return true;  // the opener did not say: every chip
    if (format == ExportFormat::markdownZip) format = ExportFormat::markdownFolder;
    return inputs_.offeredFormats.count(format) > 0;
}

void ExportPanelState::setFormat(ExportFormat format) {
    if (format == ExportFormat::markdownZip) format = ExportFormat::markdownFolder;
    if (offers(format)) format_ = format;
}

void ExportPanelState::setPdfRenderer(PdfRendererType type) {
    if (type == PdfRendererType::visual && !offersRasterPdf()) return;
    pdfRenderer_ = type;
}

void ExportPanelState::setColorMode(ExportColorMode mode) {
    ExportOptions::Changes c;
    c.colorMode = mode;
    c.paperColorHex = inputs_.paperColorHex;
    c.inkColorHex = inputs_.inkColorHex;
    options_ = options_.copyWith(c);
}

void ExportPanelState::changePdf(const PdfExportOptions::Changes& changes) {
    ExportOptions::Changes c;
    c.pdf = options_.pdf.copyWith(changes);
    options_ = options_.copyWith(c);
}

void ExportPanelState::changeWord(const WordExportOptions::Changes& changes) {
    ExportOptions::Changes c;
    c.word = options_.word.copyWith(changes);
    options_ = options_.copyWith(c);
}

void ExportPanelState::changeHtml(const HtmlExportOptions::Changes& changes) {
    ExportOptions::Changes c;
    c.html = options_.html.copyWith(changes);
    options_ = options_.copyWith(c);
}

void ExportPanelState::changeMarkdown(const MarkdownExportOptions::Changes& changes) {
    ExportOptions::Changes c;
    c.markdown = options_.markdown.copyWith(changes);
    options_ = options_.copyWith(c);
}

void ExportPanelState::setCompressAsZip(bool on) {
    ExportOptions::Changes c;
    c.compressAsZip = on;
    options_ = options_.copyWith(c);
}

void ExportPanelState::setIncludeAttachments(bool on) {
    ExportOptions::Changes c;
    c.includeAttachments = on;
    options_ = options_.copyWith(c);
}

PrintMargin ExportPanelState::presetForChips(const PageMargins& reported) {
    return MarginPresetChips::matchPreset(reported).value_or(PrintMargin::standard);
}

bool ExportPanelState::showsColorModeRow() const {
    return format_ == ExportFormat::pdf || format_ == ExportFormat::html || format_ == ExportFormat::doc;
}

QString ExportPanelState::ownPasswordNotice() const {
    const int n = ownPasswordCount();
    if (n == 0) return {};
    return n == 1 ? localized(QStringLiteral("1 note has its own password; exported files are not encrypted."),
                              QStringLiteral("有 1 篇笔记设有独立密码，导出的文件不加密。"))
                  : localized(QStringLiteral("%1 notes have their own password; exported files are not encrypted."),
                              QStringLiteral("有 %1 篇笔记设有独立密码，导出的文件不加密。"))
                        .arg(n);
}

QStringList ExportPanelState::exportedNoteIds() const {
    if (!leaveOut_ || inputs_.ownPasswordNoteIds.isEmpty()) return inputs_.noteIds;
    QStringList ids;
    for (const QString& id : inputs_.noteIds)
        if (!inputs_.ownPasswordNoteIds.contains(id)) ids.append(id);
    return ids;
}

QString ExportPanelState::summaryText() const {
    const qsizetype n = inputs_.noteIds.size();
    return n == 1 ? localized(QStringLiteral("1 note selected"), QStringLiteral("已选择 1 篇笔记"))
                  : localized(QStringLiteral("%1 notes selected"), QStringLiteral("已选择 %1 篇笔记")).arg(n);
}

std::optional<QString> ExportPanelState::startError() const {
    if (!offers(format_))
        return localized(QStringLiteral("Export to %1 is not available in this version"),
                         QStringLiteral("此版本尚不能导出为 %1"))
            .arg(chipLabel(format_));
    if (exportedNoteIds().isEmpty())
        return inputs_.noteIds.isEmpty()
                   ? localized(QStringLiteral("No notes to export"), QStringLiteral("没有可导出的笔记"))
                   : localized(QStringLiteral("Every selected note has its own password and is left out"),
                               QStringLiteral("所选笔记都设有独立密码，已全部不导出"));
    return std::nullopt;
}

bool ExportPanelState::asksForFolder() const {
    return format_ == ExportFormat::markdownFolder && !options_.compressAsZip;
}

QString ExportPanelState::saveExtension() const {
    if (options_.compressAsZip) return QStringLiteral(".zip");
    switch (format_) {
        case ExportFormat::pdf:
            return QStringLiteral(".pdf");
        case ExportFormat::html:
            return QStringLiteral(".html");
        case ExportFormat::doc:
            return QStringLiteral(".docx");
        case ExportFormat::notesPackage:
            return QStringLiteral(".qvn");
        case ExportFormat::markdownZip:
            return QStringLiteral(".zip");
        case ExportFormat::markdownFolder:
            return {};
    }
    return {};
}

QString ExportPanelState::timeStamp(const QDateTime& at) {
    QString iso = at.toLocalTime().toString(Qt::ISODateWithMs);
    if (const qsizetype dot = iso.indexOf(u'.'); dot >= 0) iso.truncate(dot);
    return iso.replace(u':', u'-').replace(u'T', u'_');
}

QString ExportPanelState::titleAsFileName(const QString& title) {
    static const QRegularExpression unsafe(QStringLiteral("[<>:\"/\\\\|?*\\r\\n]"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString name = title;
    name.replace(unsafe, QStringLiteral("_"));
    name.replace(spaces, QStringLiteral(" "));
    return name.trimmed();
}

QString ExportPanelState::proposedFileName(const QDateTime& now) const {
    const QStringList ids = exportedNoteIds();
    QString base;
    if (ids.size() == 1) {
        const QString title = inputs_.noteTitle ? titleAsFileName(*inputs_.noteTitle) : QString();
        base = title.isEmpty() ? QStringLiteral("note_") + timeStamp(now) : title;
    } else {
        base = QStringLiteral("%1_%2notes_%3").arg(titleAsFileName(inputs_.vaultName)).arg(ids.size()).arg(timeStamp(now));
    }
    return base + saveExtension();
}

ExportContextBuilder ExportPanelState::contextBuilder(ExportContextBuilder loaders) const {
    loaders.noteIds = exportedNoteIds();
    loaders.format = format_;
    loaders.options = options_;
    loaders.vaultPath = inputs_.vaultPath;
    loaders.vaultName = inputs_.vaultName;
    return loaders;
}

}  // namespace skerrow
