#pragma once

// What the export panel edits, without a widget: the format, the options seeded from the
// settings and the opener, the PDF engine, the notes left out, the proposed save path and the
// checks before a run starts.

#include "utils/app_api.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <set>

#include "export/export_context.h"
#include "export/models/export_options.h"

namespace skerrow {

class AppSettings;

// What the opener knows of the notes and the editor; every optional field falls back to the
// settings (page layout) or stays unset (typography, colours).
struct SKERROW_APP_API ExportPanelInputs {
    QStringList noteIds;            // in export order
    QStringList ownPasswordNoteIds;  // those among them locked by a password of their own
    std::optional<QString> noteTitle;
    std::optional<QString> paperColorHex;
    std::optional<QString> inkColorHex;
    std::optional<QString> editorFontFamily;
    std::optional<double> editorFontSize;
    std::optional<double> editorLineHeight;
    std::optional<QString> pagePaperPreset;
    std::optional<QString> pageOrientation;
    std::optional<double> pageMarginTopMm;
    std::optional<double> pageMarginRightMm;
    std::optional<double> pageMarginBottomMm;
    std::optional<double> pageMarginLeftMm;
    std::optional<double> decorationFontScale;
    QString vaultPath;
    QString vaultName;
    // The formats the export service has a writer for; PDF's raster engine apart.
    std::set<ExportFormat> offeredFormats;
    bool rasterPdfOffered = false;
};

class SKERROW_APP_API ExportPanelState {
public:
    // The chips in their order; the ZIP switch turns Markdown into one archive.
    static const QList<ExportFormat>& chipFormats();
    static QString chipLabel(ExportFormat format);

    explicit ExportPanelState(ExportPanelInputs inputs);

    // The page layout, list and indent settings: the opener's values first, then the settings'.
    // Options the user changed meanwhile stay.
    void seed(const AppSettings& settings);

    const ExportPanelInputs& inputs() const { return inputs_; }
    ExportFormat format() const { return format_; }
    const ExportOptions& options() const { return options_; }
    PdfRendererType pdfRenderer() const { return pdfRenderer_; }
    const std::optional<PageMargins>& editorMargins() const { return editorMargins_; }
    bool isExporting() const { return exporting_; }
    void setExporting(bool on) { exporting_ = on; }

    // A format without a writer is not offered; the first offered chip is chosen instead of
    // PDF when PDF has none.
    bool offers(ExportFormat format) const;
    bool offersRasterPdf() const { return inputs_.rasterPdfOffered; }
    void setFormat(ExportFormat format);
    void setPdfRenderer(PdfRendererType type);
    // The colour mode also takes the opener's paper and ink colours.
    void setColorMode(ExportColorMode mode);
    void changePdf(const PdfExportOptions::Changes& changes);
    void changeWord(const WordExportOptions::Changes& changes);
    void changeHtml(const HtmlExportOptions::Changes& changes);
    void changeMarkdown(const MarkdownExportOptions::Changes& changes);
    void setCompressAsZip(bool on);
    void setIncludeAttachments(bool on);
    // The margin chips' report: the matching preset (standard when none), custom margins cleared.
    static PrintMargin presetForChips(const PageMargins& reported);

    // Rows shown only in some states.
    bool showsHeaderOnFirstPageRow() const { return options_.pdf.showHeader; }
    bool showsPageBreakRow() const { return exportedNoteIds().size() >= 2; }
    bool showsColorModeRow() const;

    // Notes with a password of their own leave the vault unencrypted when exported: the panel
    // says so once, and leaves them out unless the user says otherwise.
    int ownPasswordCount() const { return int(inputs_.ownPasswordNoteIds.size()); }
    bool leavesOutOwnPasswordNotes() const { return leaveOut_; }
    void setLeaveOutOwnPasswordNotes(bool on) { leaveOut_ = on; }
    QString ownPasswordNotice() const;  // empty when no such note is selected
    QStringList exportedNoteIds() const;

    // "3 notes selected" / "已选择 3 篇笔记".
    QString summaryText() const;
    // The reason the run cannot start (nothing left to export, a format without a writer);
    // none when it can.
    std::optional<QString> startError() const;

    // The save question: a folder for Markdown without ZIP, else a file of one extension.
    bool asksForFolder() const;
    QString saveExtension() const;  // with its dot
    QString proposedFileName(const QDateTime& now = QDateTime::currentDateTime()) const;
    // Local time in ISO form without the fraction, ":" as "-" and "T" as "_".
    static QString timeStamp(const QDateTime& at);
    // A title as a file name: < > : " / \ | ? * and line breaks as "_", white space runs as
    // one space, trimmed.
    static QString titleAsFileName(const QString& title);

    // The run's description over the opener's loaders.
    ExportContextBuilder contextBuilder(ExportContextBuilder loaders) const;

private:
    ExportPanelInputs inputs_;
    ExportFormat format_ = ExportFormat::pdf;
    ExportOptions options_;
    PdfRendererType pdfRenderer_ = PdfRendererType::semantic;
    std::optional<PageMargins> editorMargins_;
    bool exporting_ = false;
    bool leaveOut_ = true;
};

}  // namespace skerrow
