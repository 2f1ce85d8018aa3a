#pragma once

// The HTML writers: a paged page that reads like the note and prints as A4, and a basic page with
// a light and a dark scheme. Both are self-contained and run nothing: no script element, no
// address outside the page (a content security policy says so too), formulas and diagrams as
// pictures made at export time, decorations as positioned pictures over the article. Links keep
// only http, https, mailto and in-page "#" targets; colours, alignments and language names that
// reach a style or class are checked first.

#include "core/decoration/export/decoration_export.h"
#include "core/math/math_render_service.h"
#include "export/renderers/export_renderer.h"
#include "export/renderers/pdf_semantic_renderer.h"
#include "export/renderers/pdf_visual_renderer.h"
#include "export/layout/page_layout.h"
#include "export/theme/export_theme.h"

#include <QColor>
#include <QHash>

namespace skerrow {

namespace html {

QString escapeHtml(const QString& text);
// The target when it may become an href (http, https, mailto, "#..."), else none.
std::optional<QString> safeHref(const QString& url);
// "#RRGGBB" (a leading "#" added when missing) or the fallback.
QString safeColor(const std::optional<QString>& color, const QString& fallback);
// left, center, right or justify (any case), or the fallback.
QString safeAlign(const std::optional<QString>& align, const QString& fallback);
// Letters, digits, "+", "-" and "_" only; anything else gives the empty name.
QString safeLanguage(const QString& name);
// Whole numbers without decimals, others with exactly two.
QString fmtNum(double v);
QString fmtPx(double v);
QString contentSecurityPolicy(HtmlOutputMode mode);
// true when the resource is smaller than 200 KiB.
bool shouldInline(const ResolvedResource& r);
// 2024.03.07
QString formatDate(const QDateTime& t);

// Formula and diagram pictures for one page, made before writing.
struct HtmlPictures {
    QHash<QString, MathTypesetPtr> formulas;  // "block:" / "inline:" + trimmed LaTeX
    QHash<QString, QByteArray> diagrams;      // trimmed source -> PNG
    QString ink = QStringLiteral("#1a1a1a");
};
struct HtmlPictureSources {
    PdfFormulaSource formulas;
    PdfDiagramSource diagrams;
};
QCoro::Task<HtmlPictures> prepareHtmlPictures(ExportDocument doc, HtmlPictureSources sources, QString ink);

// Pictures of decorations anchored to a block that no layout placed, by block id: written just
// before the block's element (above its top) or just after it (below its bottom).
struct AnchoredDecorationHtml {
    QString before, after;
};
using AnchoredDecorations = QHash<QString, AnchoredDecorationHtml>;

// The decoration layer over the article (empty text when no map reads as a decoration); the
// block-anchored ones without a position go to anchored when it is given, else nowhere.
QString buildDecorationHtmlOverlay(const QList<QVariantMap>& decorations, double scale,
                                   const DecorationPictureSource& pictures = {}, AnchoredDecorations* anchored = nullptr);
QString renderDecorationImgTag(const DecorationImageEntry& entry, double left, double top);
QString overlayCss();

enum class Flavor { basic, paged };

// The note's blocks as HTML, lists nested, pictures inlined or put in "assets/".
class BodyWriter {
public:
    BodyWriter(const ExportDocument& doc, const ExportOptions& options, const HtmlPictures& pictures, Flavor flavor)
        : doc_(doc), options_(options), pictures_(pictures), flavor_(flavor) {}
    QString write();
    void setAnchoredDecorations(AnchoredDecorations anchored) { anchored_ = std::move(anchored); }
    QString textRun(const ExportTextRun& run) const;
    // Files the page refers to under "assets/", by relative path.
    const QList<ExportAsset>& assets() const { return assets_; }
    // An image resource's source: its data URI, or "assets/NAME" (the file recorded).
    QString imageSource(const ResolvedResource& r, bool alwaysInline);

private:
    void block(const ExportBlock& b, QString& out);
    void blockElement(const ExportBlock& b, QString& out);
    void image(const ExportBlock& b, QString& out);
    void asset(const ExportBlock& b, QString& out);
    void table(const ExportBlock& b, QString& out) const;
    QString formula(const QString& latex, bool display) const;
    int olStart(int index, int level);

    const ExportDocument& doc_;
    const ExportOptions& options_;
    const HtmlPictures& pictures_;
    Flavor flavor_;
    QHash<int, int> counts_;
    QList<ExportAsset> assets_;
    AnchoredDecorations anchored_;
};

}  // namespace html

// The basic page, light and dark by the reader's preference.
class HtmlRenderer : public TextExportRenderer {
public:
    explicit HtmlRenderer(html::HtmlPictureSources sources = {}) : sources_(std::move(sources)) {}
    ExportFormat format() const override { return ExportFormat::html; }
    QCoro::Task<QString> renderToString(ExportDocument doc, ExportContext ctx) override;
    static QString styles(const std::optional<QString>& family, std::optional<double> size, std::optional<double> lineHeight);

private:
    html::HtmlPictureSources sources_;
};

// The paged page: the export theme's look, header presets, paged-media rules for print.
class HtmlPagedRenderer : public TextExportRenderer {
public:
    explicit HtmlPagedRenderer(html::HtmlPictureSources sources = {}, DecorationPictureSource stickers = {})
        : sources_(std::move(sources)), stickers_(std::move(stickers)) {}
    ExportFormat format() const override { return ExportFormat::html; }
    QCoro::Task<QString> renderToString(ExportDocument doc, ExportContext ctx) override;
    // The page with the "assets/" files it refers to (folder mode).
    QCoro::Task<ExportArtifact> renderDocument(ExportDocument doc, ExportContext ctx) override;

    static QString cssVariables(const ExportTheme& theme, const ExportOptions& options);
    static QString pagedMediaStyles(const LayoutSpec& layout);
    static QString styleSheet(const ExportTheme& theme, const ExportOptions& options);

private:
    QCoro::Task<std::pair<QString, QList<ExportAsset>>> renderPage(ExportDocument doc, ExportContext ctx) const;

    html::HtmlPictureSources sources_;
    DecorationPictureSource stickers_;
};

}  // namespace skerrow
