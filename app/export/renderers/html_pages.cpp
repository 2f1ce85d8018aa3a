// The two HTML pages around the shared body: their heads, style sheets and headers.

#include "export/renderers/html_renderer.h"

#include "export/layout/page_layout.h"
#include "export/theme/export_theme.h"

namespace skerrow {

using html::escapeHtml;

namespace {

QString head(const QString& title, HtmlOutputMode mode, bool generator) {
    QString out = QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh\">\n<head>\n  <meta charset=\"UTF-8\">\n");
    out += QStringLiteral("  <meta http-equiv=\"Content-Security-Policy\" content=\"") + html::contentSecurityPolicy(mode) +
           QStringLiteral("\">\n");
    out += QStringLiteral("  <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n");
    if (generator) out += QStringLiteral("  <meta name=\"generator\" content=\"Skerrow Notes\">\n");
    out += QStringLiteral("  <title>") + escapeHtml(title) + QStringLiteral("</title>\n");
    return out;
}

QString pt(double v) { return exportNumber(v) + QStringLiteral("pt"); }
QString px(double v) { return exportNumber(v) + QStringLiteral("px"); }

QString quotedFamily(const QString& family) {
    QString f = family;
    f.remove(u'\'').remove(u'"').remove(u'<').remove(u'>').remove(u';').remove(u'{').remove(u'}').remove(u'\\');
    return u'\'' + f + u'\'';
}

QString inkOf(const ExportOptions& options) { return exportHex(exportThemeFor(options).colors.text); }

QString blockCss(const BlockStyleMap& s) {
    QString out = QStringLiteral("/* Block styles */\n");
    out += QStringLiteral("p { margin: %1 0 %2 0; }\n").arg(pt(s.body.spaceBefore), pt(s.body.spaceAfter));
    if (s.body.firstLineIndent) out += QStringLiteral("p { text-indent: %1; }\n").arg(pt(*s.body.firstLineIndent));
    for (int level = 1; level <= 6; ++level) {
        const TextBlockStyle& h = s.heading(level);
        out += QStringLiteral("h%1 { font-family: var(--font-heading); font-size: var(--font-size-h%1); font-weight: %2; "
                              "line-height: var(--line-height-heading); color: var(--color-heading); margin: %3 0 %4 0; }\n")
                   .arg(level)
                   .arg(h.fontWeight)
                   .arg(pt(h.spaceBefore), pt(h.spaceAfter));
    }
    out += QStringLiteral("pre { background: var(--color-code-bg); border: %1 solid var(--color-code-border); border-radius: %2; "
                          "padding: %3; margin: %4 0 %5 0; overflow-x: auto; line-height: var(--line-height-code); }\n")
               .arg(pt(s.code.borderWidth), pt(s.code.borderRadius), pt(s.code.padding), pt(s.code.spaceBefore), pt(s.code.spaceAfter));
    out += QStringLiteral("pre code { background: none; padding: 0; color: var(--color-code-text); }\n");
    out += QStringLiteral("blockquote { border-left: %1 solid var(--color-quote-border); padding-left: %2; margin: %3 0 %4 0; "
                          "color: var(--color-text-secondary); }\n")
               .arg(pt(s.quote.borderWidth), pt(s.quote.paddingLeft), pt(s.quote.spaceBefore), pt(s.quote.spaceAfter));
    out += QStringLiteral("table { border-collapse: collapse; width: 100%; margin: %1 0 %2 0; }\n").arg(pt(s.table.spaceBefore), pt(s.table.spaceAfter));
    out += QStringLiteral("th, td { border: %1 solid var(--color-table-border); padding: %2 %3; text-align: left; }\n")
               .arg(pt(s.table.borderWidth), pt(s.table.cellPaddingV), pt(s.table.cellPaddingH));
    out += QStringLiteral("th { background: var(--color-table-header); font-weight: %1; }\n").arg(s.table.headerFontWeight);
    out += QStringLiteral("tr:nth-child(even) td { background: var(--color-table-alt); }\n");
    out += QStringLiteral("hr { border: none; border-top: %1 solid var(--color-divider); margin: %2 0 %3 0; }\n")
               .arg(pt(s.hr.thickness), pt(s.hr.spaceBefore), pt(s.hr.spaceAfter));
    out += QStringLiteral(".embed-block, .ref-block, .asset-block, .raw-block { background: var(--color-surface-alt); "
                          "border-radius: var(--border-radius); padding: var(--spacing-sm) var(--spacing-md); margin: var(--spacing-sm) 0; }\n");
    out += QStringLiteral(".asset-block.missing { opacity: 0.6; }\n.diagram-block { text-align: center; margin: var(--spacing-md) 0; }\n");
    out += QStringLiteral(".diagram-block img { max-width: 100%; height: auto; }\nimg.math { display: inline-block; }\n");
    out += QStringLiteral(".math-block img.math { display: block; margin: 0 auto; }\n");
    return out;
}

const char* const kBasePaged = R"(* { box-sizing: border-box; }
html { background-color: var(--color-background); }
body { font-family: var(--font-body); font-size: var(--font-size-body); line-height: var(--line-height-body); color: var(--color-text); background-color: var(--color-background); max-width: 800px; margin: 0 auto; padding: 2rem; }
.note-content { margin: 0 auto; }
/* Meta */
.note-meta { display: flex; justify-content: space-between; align-items: center; margin-bottom: var(--spacing-md); }
.note-tags { display: flex; flex-wrap: wrap; gap: var(--spacing-xs); }
.note-date { color: var(--color-text-muted); font-size: var(--font-size-sm); white-space: nowrap; }
.tag { display: inline-block; background: var(--color-code-bg); color: var(--color-text-secondary); padding: 2px var(--spacing-sm); border-radius: var(--border-radius); margin-right: var(--spacing-xs); font-size: var(--font-size-sm); }
/* Links, code, lists, tasks */
a { color: var(--color-link); text-decoration: none; }
a:hover { text-decoration: underline; }
.wikilink { color: var(--color-accent); }
code { font-family: var(--font-mono); font-size: 0.9em; background: var(--color-code-bg); padding: 0.1em 0.3em; border-radius: calc(var(--border-radius) / 2); }
ul, ol, .task-list { padding-left: var(--list-indent); margin-left: 0; }
.task-list { list-style: none; }
.task-item { display: flex; align-items: flex-start; gap: 0.4em; }
.task-item.completed span { color: var(--color-text-muted); }
strong { font-weight: 600; }
em { font-style: italic; }
sub, sup { font-size: 0.75em; }
/* Math */
.math-inline { font-family: var(--font-mono); }
.math-block { text-align: center; margin: var(--spacing-md) 0; font-family: var(--font-mono); }
/* Headers */
.note-header { margin-bottom: var(--spacing-lg); }
.note-header .header-title { font-family: var(--font-heading); color: var(--color-heading); margin: 0; line-height: var(--line-height-heading); }
.note-header .header-subtitle { color: #555; margin: 0.3em 0 0 0; }
.note-header .header-author { color: #333; margin: 0.3em 0 0 0; }
.header-default .header-title { font-size: var(--font-size-h1); }
.header-minimal .header-title { font-size: var(--font-size-h1); }
.header-classic .header-title { font-size: var(--font-size-h1); }
.header-classic { text-align: center; }
.header-magazine .header-title { font-size: 2em; font-weight: 700; }
.header-magazine .header-subtitle { font-size: 1.15em; font-style: italic; }
.header-magazine .header-divider { width: 60px; height: 3px; background: var(--color-border); border-radius: 2px; margin: var(--spacing-md) 0; }
.header-newspaper { text-align: center; }
.header-newspaper .header-title { font-size: 1.9em; font-weight: 800; text-transform: uppercase; letter-spacing: -0.5px; font-family: Georgia, 'Times New Roman', serif; }
.header-newspaper .header-subtitle { font-size: 1.05em; font-style: italic; }
.header-newspaper .header-rule { height: 1px; background: #333; margin: var(--spacing-sm) 0; }
.header-newspaper .header-rule-thick { height: 3px; background: #333; margin-top: 2px; }
.header-academic { text-align: center; }
.header-academic .header-title { font-size: 1.4em; }
.header-academic .header-subtitle { font-size: 1.1em; color: #444; }
.header-academic .header-author { font-size: 0.95em; }
.header-academic .abstract-box { text-align: justify; border-top: 1px solid #ccc; border-bottom: 1px solid #ccc; padding: var(--spacing-md); margin: var(--spacing-md) var(--spacing-lg); }
.header-academic .abstract-box .abstract-label { font-weight: 600; font-size: 0.9em; margin-bottom: 0.3em; }
.header-academic .abstract-box .abstract-text { font-size: 0.9em; line-height: 1.5; }
.header-cover { width: 100%; object-fit: cover; display: block; }
.header-cover-magazine { height: 200px; margin-bottom: var(--spacing-md); }
.header-cover-newspaper { height: 160px; margin-bottom: var(--spacing-sm); }
)";

void colourVariables(QString& out, const ExportColorScheme& c) {
    const std::pair<const char*, QColor> colours[] = {
        {"--color-text", c.text},           {"--color-text-secondary", c.textSecondary}, {"--color-text-muted", c.textMuted},
        {"--color-heading", c.heading},     {"--color-background", c.background},        {"--color-surface-alt", c.surfaceAlt},
        {"--color-accent", c.accent},       {"--color-link", c.link},                    {"--color-code-bg", c.codeBackground},
        {"--color-code-border", c.codeBorder}, {"--color-code-text", c.codeText},        {"--color-table-header", c.tableHeader},
        {"--color-table-alt", c.tableAlt},  {"--color-table-border", c.tableBorder},     {"--color-border", c.border},
        {"--color-divider", c.divider},     {"--color-quote-border", c.quoteBorder}};
    for (const auto& [name, colour] : colours) out += QStringLiteral("  %1: %2;\n").arg(QLatin1String(name), exportHex(colour));
}

QString metaLine(const ExportMetadata& m, bool centred) {
    QString out = centred ? QStringLiteral("  <div class=\"note-meta\" style=\"justify-content:center\">\n") : QStringLiteral("  <div class=\"note-meta\">\n");
    if (!m.tags.isEmpty()) {
        out += QStringLiteral("    <div class=\"note-tags\">\n");
        for (const QString& t : m.tags) out += QStringLiteral("      <span class=\"tag\">") + escapeHtml(t) + QStringLiteral("</span>\n");
        out += QStringLiteral("    </div>\n");
    }
    out += QStringLiteral("    <div class=\"note-date\">") + html::formatDate(m.updated) + QStringLiteral("</div>\n  </div>\n");
    return out;
}

QString pagedHeader(const ExportDocument& doc, const ExportOptions& options, html::BodyWriter& body) {
    const ExportMetadata& m = doc.metadata;
    const QString preset = m.headerPresetId.value_or(QStringLiteral("defaultStyle"));
    const bool meta = options.html.showMetadata;
    const QString title = QStringLiteral("  <h1 class=\"header-title\">") + escapeHtml(m.title) + QStringLiteral("</h1>\n");
    const QString subtitle = m.subtitle && !m.subtitle->isEmpty()
                                 ? QStringLiteral("  <p class=\"header-subtitle\">") + escapeHtml(*m.subtitle) + QStringLiteral("</p>\n")
                                 : QString();
    auto cover = [&](const QString& variant) -> QString {
        if (!m.coverImageId || m.coverImageId->isEmpty()) return {};
        const ResolvedResource* r = doc.resources.find(*m.coverImageId);
        if (!r || !r->isImage()) return {};
        return QStringLiteral("  <img class=\"header-cover header-cover-") + variant + QStringLiteral("\" src=\"") +
               body.imageSource(*r, false) + QStringLiteral("\" alt=\"Cover\">\n");
    };
    QString id = QStringLiteral("default");
    QString inner;
    if (preset == QLatin1String("minimal")) {
        id = preset;
        inner = title;
    } else if (preset == QLatin1String("classic")) {
        id = preset;
        inner = title + (meta ? metaLine(m, true) : QString());
    } else if (preset == QLatin1String("magazine")) {
        id = preset;
        inner = cover(preset) + title + subtitle + (meta ? metaLine(m, false) : QString()) +
                QStringLiteral("  <div class=\"header-divider\"></div>\n");
    } else if (preset == QLatin1String("newspaper")) {
        id = preset;
        inner = cover(preset) + QStringLiteral("  <div class=\"header-rule\"></div>\n") + title + subtitle +
                QStringLiteral("  <div class=\"header-rule\"></div>\n  <div class=\"header-rule-thick\"></div>\n") +
                (meta ? metaLine(m, true) : QString());
    } else if (preset == QLatin1String("academic")) {
        id = preset;
        inner = title + subtitle;
        if (m.authorLine && !m.authorLine->isEmpty())
            inner += QStringLiteral("  <p class=\"header-author\">") + escapeHtml(*m.authorLine) + QStringLiteral("</p>\n");
        if (meta) inner += metaLine(m, true);
        if (m.abstractText && !m.abstractText->isEmpty())
            inner += QStringLiteral("  <div class=\"abstract-box\">\n    <div class=\"abstract-label\">Abstract</div>\n    <div class=\"abstract-text\">") +
                     escapeHtml(*m.abstractText) + QStringLiteral("</div>\n  </div>\n");
    } else {
        inner = title + (meta ? metaLine(m, false) : QString());
    }
    return QStringLiteral("<header class=\"note-header header-") + id + QStringLiteral("\">\n") + inner + QStringLiteral("</header>\n");
}

}  // namespace

// ---- Basic page ----

QString HtmlRenderer::styles(const std::optional<QString>& family, std::optional<double> size, std::optional<double> lineHeight) {
    const QString fallback = QStringLiteral("-apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, sans-serif");
    const QString families = family && !family->isEmpty() ? quotedFamily(*family) + QStringLiteral(", ") + fallback : fallback;
    QString out = QStringLiteral("  <style>\n");
    out += QStringLiteral(":root {\n  --bg-color: #ffffff;\n  --text-color: #333333;\n  --border-color: #e0e0e0;\n  --code-bg: #f5f5f5;\n}\n");
    out += QStringLiteral("@media (prefers-color-scheme: dark) {\n  :root {\n    --bg-color: #1e1e1e;\n    --text-color: #d4d4d4;\n"
                          "    --border-color: #444444;\n    --code-bg: #2d2d2d;\n  }\n}\n");
    out += QStringLiteral("body {\n  font-family: %1;\n  line-height: %2;\n  color: var(--text-color);\n  background-color: var(--bg-color);\n"
                          "  max-width: 800px;\n  margin: 0 auto;\n  padding: 2rem;\n}\n")
               .arg(families, exportNumber(lineHeight.value_or(1.6)));
    out += QStringLiteral(".note-content {\n  font-size: %1;\n}\n").arg(size ? exportNumber(*size) + QStringLiteral("px") : QStringLiteral("16px"));
    out += QStringLiteral(R"(.note-title {
  font-size: 2rem;
  margin-bottom: 1rem;
  border-bottom: 1px solid var(--border-color);
  padding-bottom: 0.5rem;
}
.note-tags { margin-bottom: 1rem; }
.tag { display: inline-block; background: var(--code-bg); padding: 2px 8px; border-radius: 4px; margin-right: 4px; font-size: 0.875rem; }
h1, h2, h3, h4, h5, h6 { margin-top: 1.5rem; margin-bottom: 0.5rem; }
p { margin: 0.5rem 0; }
pre { background: var(--code-bg); padding: 1rem; border-radius: 4px; overflow-x: auto; }
code { font-family: 'Consolas', 'Monaco', monospace; font-size: 0.9rem; }
blockquote { border-left: 4px solid var(--border-color); margin: 1rem 0; padding: 0.5rem 1rem; color: #666; }
table { width: 100%; border-collapse: collapse; margin: 1rem 0; }
th, td { border: 1px solid var(--border-color); padding: 8px 12px; text-align: left; }
th { background: var(--code-bg); font-weight: 600; }
.image-block { margin: 1rem 0; }
.image-block img { max-width: 100%; height: auto; }
.image-block figcaption { color: #666; font-size: 0.875rem; margin-top: 0.5rem; }
.task-list { list-style: none; padding-left: 1.5rem; }
.task-item { display: flex; align-items: flex-start; gap: 0.5rem; }
.task-item.completed span { text-decoration: line-through; color: #888; }
.math-block { margin: 1rem 0; text-align: center; }
.math-block img.math { display: block; margin: 0 auto; }
.embed-block, .ref-block { background: var(--code-bg); padding: 1rem; border-radius: 4px; margin: 1rem 0; }
.asset-block { display: flex; align-items: center; gap: 0.5rem; padding: 0.5rem 1rem; background: var(--code-bg); border-radius: 4px; margin: 0.5rem 0; }
.asset-block.missing { opacity: 0.6; }
details { margin: 1rem 0; border: 1px solid var(--border-color); border-radius: 4px; padding: 0.5rem 1rem; }
summary { cursor: pointer; font-weight: 500; }
hr { border: none; border-top: 1px solid var(--border-color); margin: 1.5rem 0; }
.wikilink { color: #0066cc; text-decoration: none; }
.wikilink:hover { text-decoration: underline; }
.diagram-block img { max-width: 100%; height: auto; }
)");
    out += QStringLiteral("  </style>\n");
    return out;
}

QCoro::Task<QString> HtmlRenderer::renderToString(ExportDocument doc, ExportContext ctx) {
    const ExportOptions options = ctx.options();
    QCoro::Task<html::HtmlPictures> preparing = html::prepareHtmlPictures(doc, sources_, QStringLiteral("#333333"));
    const html::HtmlPictures pictures = co_await std::move(preparing);
    QString out = head(doc.metadata.title, options.html.mode, false);
    out += styles(options.editorFontFamily, options.editorFontSize, options.editorLineHeight);
    out += QStringLiteral("  <style>\n") + html::overlayCss() + QStringLiteral("  </style>\n");
    out += QStringLiteral("</head>\n<body>\n<article class=\"note-content\">\n");
    if (!doc.metadata.tags.isEmpty()) {
        out += QStringLiteral("<div class=\"note-tags\">\n");
        for (const QString& t : doc.metadata.tags) out += QStringLiteral("  <span class=\"tag\">") + escapeHtml(t) + QStringLiteral("</span>\n");
        out += QStringLiteral("</div>\n");
    }
    out += QStringLiteral("<h1 class=\"note-title\">") + escapeHtml(doc.metadata.title) + QStringLiteral("</h1>\n");
    // Single-file pictures only: the basic page carries its images inside.
    ExportOptions inlined = options;
    inlined.html.mode = HtmlOutputMode::singleFile;
    html::BodyWriter body(doc, inlined, pictures, html::Flavor::basic);
    // A decoration that cannot be drawn is left out; the page is still written.
    html::AnchoredDecorations anchored;
    const QString overlay = doc.decorations.isEmpty()
                                ? QString()
                                : html::buildDecorationHtmlOverlay(doc.decorations, options.decorationFontScale.value_or(1.0), {}, &anchored);
    body.setAnchoredDecorations(std::move(anchored));
    out += body.write();
    out += overlay;
    out += QStringLiteral("</article>\n</body>\n</html>\n");
    co_return out;
}

// ---- Paged page ----

QString HtmlPagedRenderer::cssVariables(const ExportTheme& theme, const ExportOptions& options) {
    const double base = theme.typeScale.base;
    QString out = QStringLiteral(":root {\n  /* Fonts */\n");
    out += QStringLiteral("  --font-heading: %1, system-ui, sans-serif;\n").arg(quotedFamily(theme.headingFontFamily));
    out += QStringLiteral("  --font-body: %1, Georgia, serif;\n").arg(quotedFamily(theme.bodyFontFamily));
    out += QStringLiteral("  --font-mono: %1, 'Courier New', monospace;\n\n").arg(quotedFamily(theme.monoFontFamily));
    out += QStringLiteral("  /* Type scale: headings use the editor's factors 2.0, 1.5, 1.25, 1.125, 1.0 and 1.0,\n"
                          "     not powers of the ratio; the ratio gives only the extra-small and small sizes.\n"
                          "     Sizes in points. */\n");
    const std::pair<const char*, double> sizes[] = {{"--font-size-xs", theme.typeScale.extraSmall()},
                                                    {"--font-size-sm", theme.typeScale.small()},
                                                    {"--font-size-body", base},
                                                    {"--font-size-h6", base},
                                                    {"--font-size-h5", base},
                                                    {"--font-size-h4", 1.125 * base},
                                                    {"--font-size-h3", 1.25 * base},
                                                    {"--font-size-h2", 1.5 * base},
                                                    {"--font-size-h1", base * 2}};
    for (const auto& [name, v] : sizes) out += QStringLiteral("  %1: %2;\n").arg(QLatin1String(name), pt(v));
    out += QStringLiteral("\n  /* Line Heights */\n  --line-height-body: %1;\n  --line-height-heading: %2;\n  --line-height-code: %3;\n\n")
               .arg(exportNumber(theme.baseLineHeight), exportNumber(theme.headingLineHeight), exportNumber(theme.codeLineHeight));
    out += QStringLiteral("  /* Colors */\n");
    colourVariables(out, theme.colors);
    const SpacingScale& s = theme.spacing;
    out += QStringLiteral("\n  /* Spacing */\n  --spacing-xs: %1;\n  --spacing-sm: %2;\n  --spacing-md: %3;\n  --spacing-lg: %4;\n"
                          "  --spacing-xl: %5;\n  --spacing-xxl: %6;\n\n")
               .arg(px(s.xs), px(s.sm), px(s.md), px(s.lg), px(s.xl), px(s.xxl));
    out += QStringLiteral("  /* Decorations */\n  --border-radius: %1;\n  --border-width: %2;\n  --list-indent: %3;\n}\n")
               .arg(px(theme.borderRadius), px(theme.borderWidth), px(theme.listIndentPerLevel));
    if (options.colorMode == ExportColorMode::asEditor && options.paperColorHex) {
        out += QStringLiteral(":root {\n");
        colourVariables(out, editorColorScheme(*options.paperColorHex, options.inkColorHex));
        if (options.editorFontFamily && !options.editorFontFamily->isEmpty()) {
            out += QStringLiteral("  --font-body: %1, system-ui, sans-serif;\n").arg(quotedFamily(*options.editorFontFamily));
            out += QStringLiteral("  --font-heading: %1, system-ui, sans-serif;\n").arg(quotedFamily(*options.editorFontFamily));
        }
        if (options.editorFontSize) out += QStringLiteral("  --font-size-body: %1;\n").arg(pt(*options.editorFontSize * 72.0 / 96.0));
        if (options.editorLineHeight) out += QStringLiteral("  --line-height-body: %1;\n").arg(exportNumber(*options.editorLineHeight));
        out += QStringLiteral("}\n");
    }
    return out;
}

QString HtmlPagedRenderer::pagedMediaStyles(const LayoutSpec& layout) {
    const QSizeF page = layout.pageSize();
    const MarginSpec& m = layout.margins;
    QString out = QStringLiteral("/* CSS Paged Media */\n");
    out += QStringLiteral("@page { size: %1 %2; margin: %3 %4 %5 %6; }\n").arg(pt(page.width()), pt(page.height()), pt(m.top), pt(m.outer), pt(m.bottom), pt(m.inner));
    out += QStringLiteral("@page :left { margin-left: %1; margin-right: %2; }\n").arg(pt(m.outer), pt(m.inner));
    out += QStringLiteral("@page :right { margin-left: %1; margin-right: %2; }\n").arg(pt(m.inner), pt(m.outer));
    out += QStringLiteral("@page :first { margin-top: %1; }\n").arg(pt(m.top * 1.5));
    out += QStringLiteral("/* Page break control */\nh1, h2, h3, h4, h5, h6 { break-after: avoid; break-inside: avoid; }\n"
                          "p, li, blockquote { orphans: 2; widows: 2; }\nfigure, table, pre { break-inside: avoid; }\n"
                          ".image-block { margin: 1rem 0; }\n.image-block img { max-width: 100%; height: auto; display: block; margin: 0 auto; }\n"
                          ".image-block figcaption { color: #666; font-size: 0.875rem; margin-top: 0.4rem; text-align: center; }\n"
                          "/* Ensure colors are preserved in print */\n"
                          "* { -webkit-print-color-adjust: exact !important; print-color-adjust: exact !important; }\n"
                          "@media print {\n  html, body { max-width: none; padding: 0; }\n  .note-content { max-width: none; }\n}\n");
    return out;
}

QString HtmlPagedRenderer::styleSheet(const ExportTheme& theme, const ExportOptions& options) {
    QString out = cssVariables(theme, options) + u'\n';
    out += QLatin1String(kBasePaged) + u'\n';
    out += blockCss(BlockStyleMap::fromTheme(theme)) + u'\n';
    out += pagedMediaStyles(a4StandardLayout()) + u'\n';
    out += html::overlayCss();
    return out;
}

QCoro::Task<std::pair<QString, QList<ExportAsset>>> HtmlPagedRenderer::renderPage(ExportDocument doc, ExportContext ctx) const {
    const ExportOptions options = ctx.options();
    const ExportTheme theme = withEditorTypography(ExportTheme::professional(), options);
    QCoro::Task<html::HtmlPictures> preparing = html::prepareHtmlPictures(doc, sources_, inkOf(options));
    const html::HtmlPictures pictures = co_await std::move(preparing);
    QString out = head(doc.metadata.title, options.html.mode, true);
    out += QStringLiteral("  <style>\n") + styleSheet(theme, options) + QStringLiteral("  </style>\n");
    out += QStringLiteral("</head>\n<body>\n<article class=\"note-content\">\n");
    html::BodyWriter body(doc, options, pictures, html::Flavor::paged);
    html::AnchoredDecorations anchored;
    const QString overlay =
        doc.decorations.isEmpty()
            ? QString()
            : html::buildDecorationHtmlOverlay(doc.decorations, options.decorationFontScale.value_or(1.0), stickers_, &anchored);
    body.setAnchoredDecorations(std::move(anchored));
    out += pagedHeader(doc, options, body);
    out += body.write();
    out += overlay;
    out += QStringLiteral("</article>\n</body>\n</html>\n");
    co_return std::pair<QString, QList<ExportAsset>>{out, body.assets()};
}

QCoro::Task<QString> HtmlPagedRenderer::renderToString(ExportDocument doc, ExportContext ctx) {
    QCoro::Task<std::pair<QString, QList<ExportAsset>>> rendering = renderPage(std::move(doc), std::move(ctx));
    const std::pair<QString, QList<ExportAsset>> page = co_await std::move(rendering);
    QString text = page.first;
    co_return text;
}

QCoro::Task<ExportArtifact> HtmlPagedRenderer::renderDocument(ExportDocument doc, ExportContext ctx) {
    ExportArtifact a;
    a.title = doc.metadata.title;
    a.fileName = suggestFileName(doc);
    QCoro::Task<std::pair<QString, QList<ExportAsset>>> rendering = renderPage(std::move(doc), std::move(ctx));
    std::pair<QString, QList<ExportAsset>> page = co_await std::move(rendering);
    a.text = std::move(page.first);
    a.assets = std::move(page.second);
    co_return a;
}

}  // namespace skerrow
