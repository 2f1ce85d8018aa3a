// The Word writer's body: each export block as paragraphs or a table, block texts as runs
// following their spans, and code as monospace runs coloured by a highlighter when one is given.

#include <QHash>
#include <algorithm>
#include <cmath>
#include <set>

#include "export/highlight/code_highlighter.h"
#include "export/renderers/docx_renderer.h"
#include "export/renderers/markdown_renderer.h"

namespace skerrow {

namespace {

QString dataText(const ExportBlock& b, const char* key) {
    const QVariant v = b.data.value(QLatin1String(key));
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

std::optional<QString> optDataText(const ExportBlock& b, const char* key) {
    const QVariant v = b.data.value(QLatin1String(key));
    if (v.typeId() != QMetaType::QString) return std::nullopt;
    return v.toString();
}

const QString kConsolasRun = QStringLiteral(
    "<w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\" w:cs=\"Consolas\"/>\n<w:sz w:val=\"18\"/>\n<w:szCs w:val=\"18\"/>\n");

// A colour the reader takes: six hexadecimal digits, else the fallback.
QString colorOf(const std::optional<QString>& data, const QString& fallback) {
    QString c = data.value_or(QString());
    c.remove(u'#');
    return isPlainHexColor(u'#' + c) ? c : fallback;
}

QString diagramKey(const QString& language, const QString& source) { return language + u'\n' + source; }

QString diagramSource(const ExportBlock& b) { return optDataText(b, "code").value_or(b.content.text); }
QString diagramLanguage(const ExportBlock& b) { return optDataText(b, "language").value_or(QStringLiteral("mermaid")); }

}  // namespace

QString DocxRenderer::normalizeLanguage(const QString& language) {
    static const QHash<QString, QString> aliases = {
        {QStringLiteral("js"), QStringLiteral("javascript")},  {QStringLiteral("ts"), QStringLiteral("typescript")},
        {QStringLiteral("py"), QStringLiteral("python")},      {QStringLiteral("rb"), QStringLiteral("ruby")},
        {QStringLiteral("sh"), QStringLiteral("bash")},        {QStringLiteral("shell"), QStringLiteral("bash")},
        {QStringLiteral("zsh"), QStringLiteral("bash")},       {QStringLiteral("yml"), QStringLiteral("yaml")},
        {QStringLiteral("md"), QStringLiteral("markdown")},    {QStringLiteral("objc"), QStringLiteral("objectivec")},
        {QStringLiteral("objective-c"), QStringLiteral("objectivec")}, {QStringLiteral("c++"), QStringLiteral("cpp")},
        {QStringLiteral("c#"), QStringLiteral("csharp")},      {QStringLiteral("f#"), QStringLiteral("fsharp")},
        {QStringLiteral("ps"), QStringLiteral("powershell")},  {QStringLiteral("ps1"), QStringLiteral("powershell")},
        {QStringLiteral("dockerfile"), QStringLiteral("docker")}, {QStringLiteral("tex"), QStringLiteral("latex")},
    };
    const QString l = language.trimmed().toLower();
    return aliases.value(l, l);
}

std::optional<QList<DocxHlNode>> docxHighlight(const QString& code, const QString& language) {
    const std::optional<std::vector<highlight::HighlightToken>> tokens = highlight::highlight(code, language);
    if (!tokens) return std::nullopt;
    QList<DocxHlNode> nodes;
    nodes.reserve(qsizetype(tokens->size()));
    for (const highlight::HighlightToken& t : *tokens) {
        if (t.className.isEmpty())
            nodes.append(DocxHlNode{true, t.text, std::nullopt, std::nullopt, std::nullopt});
        else
            nodes.append(DocxHlNode{false, {}, t.className, t.text, std::nullopt});
    }
    return nodes;
}

QString DocxRenderer::hlColor(const QString& className) {
    static const QHash<QString, QString> colors = {
        {QStringLiteral("keyword"), QStringLiteral("0000FF")},        {QStringLiteral("selector-tag"), QStringLiteral("0000FF")},
        {QStringLiteral("built_in"), QStringLiteral("267F99")},       {QStringLiteral("type"), QStringLiteral("267F99")},
        {QStringLiteral("literal"), QStringLiteral("098658")},        {QStringLiteral("number"), QStringLiteral("098658")},
        {QStringLiteral("string"), QStringLiteral("A31515")},         {QStringLiteral("regexp"), QStringLiteral("A31515")},
        {QStringLiteral("title"), QStringLiteral("795E26")},          {QStringLiteral("title.class_"), QStringLiteral("795E26")},
        {QStringLiteral("title.function_"), QStringLiteral("795E26")}, {QStringLiteral("comment"), QStringLiteral("008000")},
        {QStringLiteral("doctag"), QStringLiteral("008000")},         {QStringLiteral("meta"), QStringLiteral("AF00DB")},
        {QStringLiteral("meta-keyword"), QStringLiteral("AF00DB")},   {QStringLiteral("meta-string"), QStringLiteral("AF00DB")},
        {QStringLiteral("attr"), QStringLiteral("FF0000")},           {QStringLiteral("attribute"), QStringLiteral("FF0000")},
        {QStringLiteral("variable"), QStringLiteral("001080")},       {QStringLiteral("template-variable"), QStringLiteral("001080")},
        {QStringLiteral("params"), QStringLiteral("001080")},         {QStringLiteral("symbol"), QStringLiteral("0451A5")},
        {QStringLiteral("bullet"), QStringLiteral("0451A5")},         {QStringLiteral("tag"), QStringLiteral("800000")},
        {QStringLiteral("name"), QStringLiteral("800000")},           {QStringLiteral("section"), QStringLiteral("800000")},
        {QStringLiteral("selector-id"), QStringLiteral("800000")},    {QStringLiteral("selector-class"), QStringLiteral("800000")},
        {QStringLiteral("addition"), QStringLiteral("098658")},       {QStringLiteral("deletion"), QStringLiteral("A31515")},
    };
    return colors.value(className.section(u' ', 0, 0));
}

QCoro::Task<void> DocxRenderer::preRenderDiagrams(const ExportDocument& doc) {
    if (!services_.renderDiagram) co_return;
    for (const ExportBlock& b : doc.blocks) {
        if (b.type != ExportBlockType::diagram) continue;
        const QString source = diagramSource(b);
        const QString language = diagramLanguage(b);
        const QString key = diagramKey(language, source);
        if (diagrams_.contains(key)) continue;
        std::optional<DocxPicture> picture = co_await services_.renderDiagram(source, language);
        if (picture && !picture->png.isEmpty()) diagrams_.insert(key, *picture);
    }
}

void DocxRenderer::renderBlocks(QString& out, const ExportDocument& doc, const ExportOptions& options) {
    for (const ExportBlock& b : doc.blocks) renderBlock(out, b, doc, options);
}

void DocxRenderer::renderBlock(QString& out, const ExportBlock& b, const ExportDocument& doc,
                               const ExportOptions& options) {
    switch (b.type) {
        case ExportBlockType::paragraph: {
            const bool indent = doc.metadata.firstLineIndent.value_or(options.editorFirstLineIndent.value_or(false));
            out += QStringLiteral("<w:p>\n<w:pPr>\n<w:pStyle w:val=\"Normal\"/>\n");
            if (indent) out += QStringLiteral("<w:ind w:firstLine=\"480\"/>\n");
            out += QStringLiteral("</w:pPr>\n") + renderTextRun(b.content) + QStringLiteral("</w:p>\n");
            return;
        }
        case ExportBlockType::heading: {
            const int level = std::clamp(b.headingLevel(), 1, 6);
            out += QStringLiteral("<w:p>\n<w:pPr>\n<w:pStyle w:val=\"Heading%1\"/>\n<w:keepNext/>\n<w:keepLines/>\n</w:pPr>\n")
                       .arg(level) +
                   renderTextRun(b.content) + QStringLiteral("</w:p>\n");
            return;
        }
        case ExportBlockType::codeBlock:
            renderCodeBlock(out, b.content.text, b.codeLanguage().value_or(QString()));
            return;
        case ExportBlockType::mathBlock:
            renderMathBlock(out, b);
            return;
        case ExportBlockType::blockquote:
            out += QStringLiteral("<w:p>\n<w:pPr>\n<w:pStyle w:val=\"Quote\"/>\n<w:pBdr>\n"
                                  "<w:left w:val=\"single\" w:sz=\"18\" w:space=\"8\" w:color=\"BDBDBD\"/>\n</w:pBdr>\n"
                                  "<w:ind w:left=\"360\"/>\n<w:rPr>\n<w:color w:val=\"555555\"/>\n</w:rPr>\n</w:pPr>\n") +
                   renderTextRun(b.content, QStringLiteral("555555")) + QStringLiteral("</w:p>\n");
            return;
        case ExportBlockType::listItem: {
            const int level = std::clamp(b.level, 0, 8);
            out += QStringLiteral("<w:p>\n<w:pPr>\n<w:pStyle w:val=\"ListParagraph\"/>\n<w:numPr>\n<w:ilvl w:val=\"%1\"/>\n"
                                  "<w:numId w:val=\"%2\"/>\n</w:numPr>\n</w:pPr>\n")
                       .arg(level)
                       .arg(b.listType() == QStringLiteral("ordered") ? 2 : 1) +
                   renderTextRun(b.content) + QStringLiteral("</w:p>\n");
            return;
        }
        case ExportBlockType::todoItem: {
            const int level = std::clamp(b.level, 0, 8);
            const bool done = b.isChecked();
            out += QStringLiteral("<w:p>\n<w:pPr>\n<w:ind w:left=\"%1\" w:hanging=\"360\"/>\n</w:pPr>\n"
                                  "<w:r>\n<w:sym w:font=\"Wingdings\" w:char=\"%2\"/>\n</w:r>\n"
                                  "<w:r>\n<w:t xml:space=\"preserve\"> </w:t>\n</w:r>\n")
                       .arg(720 + 360 * level)
                       .arg(done ? QStringLiteral("F0FE") : QStringLiteral("F0A8"));
            out += done ? renderTextRun(b.content, QStringLiteral("888888"), {}, true) : renderTextRun(b.content);
            out += QStringLiteral("</w:p>\n");
            return;
        }
        case ExportBlockType::table:
            renderTable(out, b, options.word);
            return;
        case ExportBlockType::image:
        case ExportBlockType::canvas:
        case ExportBlockType::inkCanvas:
            renderImageBlock(out, b, doc, options.word);
            return;
        case ExportBlockType::asset: {
            const QString id = b.resourceId().value_or(QString());
            const QString label = esc(b.content.text.isEmpty() ? id : b.content.text);
            const ResolvedResource* r = doc.resources.find(id);
            if (!r) {
                writeBoxParagraph(out, QStringLiteral("\U0001F4CE ") + label, QStringLiteral("E0E0E0"),
                                  QStringLiteral("F5F5F5"), false, QStringLiteral("888888"));
            } else if (r->isImage()) {
                renderImageBlock(out, b, doc, options.word);
            } else {
                writeBoxParagraph(out, QStringLiteral("\U0001F4CE ") + label + QStringLiteral(" (") + r->formattedSize() + u')',
                                  QStringLiteral("E0E0E0"), QStringLiteral("F5F5F5"));
            }
            return;
        }
        case ExportBlockType::hr:
            writeHr(out);
            return;
        case ExportBlockType::collapsible: {
            const std::optional<ExportTextRun> title = b.collapsibleTitle();
            writeBoxParagraph(out, esc(title ? title->text : QStringLiteral("Details")), QStringLiteral("DDDDDD"),
                              QStringLiteral("FAFAFA"), true);
            out += QStringLiteral("<w:p>\n<w:pPr>\n<w:pBdr>\n"
                                  "<w:left w:val=\"single\" w:sz=\"4\" w:space=\"8\" w:color=\"DDDDDD\"/>\n"
                                  "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"4\" w:color=\"DDDDDD\"/>\n"
                                  "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"8\" w:color=\"DDDDDD\"/>\n</w:pBdr>\n"
                                  "<w:ind w:left=\"180\" w:right=\"180\"/>\n</w:pPr>\n") +
                   renderTextRun(b.content) + QStringLiteral("</w:p>\n");
            return;
        }
        case ExportBlockType::embed:
            writeBoxParagraph(out, QStringLiteral("\U0001F4C4 Embedded: ") + esc(dataText(b, "target")),
                              QStringLiteral("E0E0E0"), QStringLiteral("F9F9F9"), false, QStringLiteral("666666"));
            return;
        case ExportBlockType::refBlock: {
            const QString preview = optDataText(b, "refPreview").value_or(b.content.text);
            const QString title = dataText(b, "targetTitle");
            const QString pPr = QStringLiteral(
                "<w:pPr>\n<w:pBdr>\n<w:left w:val=\"single\" w:sz=\"18\" w:space=\"8\" w:color=\"4A90D9\"/>\n</w:pBdr>\n"
                "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"F5F8FC\"/>\n<w:ind w:left=\"180\"/>\n</w:pPr>\n");
            if (!title.isEmpty())
                out += QStringLiteral("<w:p>\n") + pPr +
                       QStringLiteral("<w:r>\n<w:rPr>\n<w:b/>\n<w:color w:val=\"4A90D9\"/>\n<w:sz w:val=\"20\"/>\n"
                                      "<w:szCs w:val=\"20\"/>\n</w:rPr>\n<w:t xml:space=\"preserve\">\U0001F517 ") +
                       esc(title) + QStringLiteral("</w:t>\n</w:r>\n</w:p>\n");
            out += QStringLiteral("<w:p>\n") + pPr +
                   QStringLiteral("<w:r>\n<w:rPr>\n<w:color w:val=\"555555\"/>\n<w:sz w:val=\"20\"/>\n<w:szCs w:val=\"20\"/>\n"
                                  "</w:rPr>\n<w:t xml:space=\"preserve\">") +
                   esc(preview) + QStringLiteral("</w:t>\n</w:r>\n</w:p>\n");
            return;
        }
        case ExportBlockType::raw: {
            const QString text = optDataText(b, "raw").value_or(b.content.text);
            out += QStringLiteral("<w:p>\n<w:pPr>\n<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"F5F5F5\"/>\n<w:pBdr>\n"
                                  "<w:top w:val=\"single\" w:sz=\"4\" w:space=\"4\" w:color=\"E0E0E0\"/>\n"
                                  "<w:left w:val=\"single\" w:sz=\"4\" w:space=\"4\" w:color=\"E0E0E0\"/>\n"
                                  "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"4\" w:color=\"E0E0E0\"/>\n"
                                  "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"4\" w:color=\"E0E0E0\"/>\n"
                                  "</w:pBdr>\n</w:pPr>\n");
            const QStringList lines = text.split(u'\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (i > 0) out += QStringLiteral("<w:r>\n<w:br/>\n</w:r>\n");
                out += QStringLiteral("<w:r>\n<w:rPr>\n<w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\"/>\n"
                                      "<w:sz w:val=\"18\"/>\n</w:rPr>\n<w:t xml:space=\"preserve\">") +
                       esc(lines[i]) + QStringLiteral("</w:t>\n</w:r>\n");
            }
            out += QStringLiteral("</w:p>\n");
            return;
        }
        case ExportBlockType::diagram:
            renderDiagram(out, b);
            return;
    }
}

void DocxRenderer::renderCodeBlock(QString& out, const QString& code, const QString& language) {
    if (!language.isEmpty()) {
        ParaStyle s;
        s.color = QStringLiteral("888888");
        s.fontFamily = QStringLiteral("Consolas");
        s.spaceAfter = 40;
        writeParagraph(out, esc(language), 16, s);
    }
    out += QStringLiteral("<w:p>\n<w:pPr>\n<w:pStyle w:val=\"Code\"/>\n<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"F5F5F5\"/>\n"
                          "<w:pBdr>\n<w:top w:val=\"single\" w:sz=\"4\" w:space=\"4\" w:color=\"E0E0E0\"/>\n"
                          "<w:left w:val=\"single\" w:sz=\"4\" w:space=\"4\" w:color=\"E0E0E0\"/>\n"
                          "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"4\" w:color=\"E0E0E0\"/>\n"
                          "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"4\" w:color=\"E0E0E0\"/>\n</w:pBdr>\n"
                          "<w:spacing w:line=\"280\" w:lineRule=\"exact\"/>\n</w:pPr>\n") +
           highlightCodeToRuns(code, language) + QStringLiteral("</w:p>\n");
}

QString DocxRenderer::highlightCodeToRuns(const QString& code, const QString& language) const {
    if (code.isEmpty()) return {};
    std::optional<QList<DocxHlNode>> nodes;
    if (services_.highlight) {
        try {
            nodes = services_.highlight(code, language.isEmpty() ? QString() : normalizeLanguage(language));
        } catch (const std::exception&) {
            nodes.reset();  // uncoloured below
        }
    }
    QString out;
    if (nodes && !nodes->isEmpty()) {
        renderHlNodes(out, *nodes);
        return out;
    }
    writeCodeText(out, code, QString());
    return out;
}

void DocxRenderer::writeCodeText(QString& out, const QString& text, const QString& color) const {
    const QStringList pieces = text.split(u'\n');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) out += QStringLiteral("<w:r>\n<w:br/>\n</w:r>\n");
        if (pieces[i].isEmpty()) continue;
        out += QStringLiteral("<w:r>\n<w:rPr>\n") + kConsolasRun;
        if (!color.isEmpty()) out += QStringLiteral("<w:color w:val=\"") + color + QStringLiteral("\"/>\n");
        out += QStringLiteral("</w:rPr>\n<w:t xml:space=\"preserve\">") + esc(pieces[i]) + QStringLiteral("</w:t>\n</w:r>\n");
    }
}

void DocxRenderer::renderHlNodes(QString& out, const QList<DocxHlNode>& nodes) const {
    for (const DocxHlNode& n : nodes) {
        if (n.isText) {
            writeCodeText(out, n.text, QString());
            continue;
        }
        if (!n.className) {
            if (n.value) writeCodeText(out, *n.value, QString());
            else if (n.children) renderHlNodes(out, *n.children);
            continue;
        }
        const QString own = hlColor(*n.className);
        if (n.children) {
            for (const DocxHlNode& c : *n.children) {
                if (c.isText) {
                    writeCodeText(out, c.text, own);
                } else if (!c.value) {
                    if (c.children) renderHlNodes(out, {c});
                } else {
                    const QString childColor = c.className ? hlColor(*c.className) : QString();
                    writeCodeText(out, *c.value, childColor.isEmpty() ? own : childColor);
                }
            }
        } else if (n.value) {
            writeCodeText(out, *n.value, own);
        }
    }
}

void DocxRenderer::renderTable(QString& out, const ExportBlock& b, const WordExportOptions& word) {
    const std::optional<QList<QList<ExportTableCell>>> rows = b.tableCells();
    if (!rows || rows->isEmpty()) return;
    qsizetype columns = 0;
    for (const QList<ExportTableCell>& row : *rows) columns = std::max(columns, row.size());
    out += QStringLiteral("<w:tbl>\n<w:tblPr>\n<w:tblW w:w=\"0\" w:type=\"auto\"/>\n<w:tblBorders>\n");
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        out += QStringLiteral("<w:%1 w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"DDDDDD\"/>\n").arg(QLatin1String(side));
    out += QStringLiteral("</w:tblBorders>\n<w:tblLayout w:type=\"autofit\"/>\n</w:tblPr>\n<w:tblGrid>\n");
    // The grid is a required part of a table: readers refuse a table without one. The columns
    // share the text width; autofit lets the reader size them to their cells.
    const qint64 column = columns > 0 ? qint64(contentWidthPx(word)) * 15 / columns : 0;
    for (qsizetype c = 0; c < columns; ++c) out += QStringLiteral("<w:gridCol w:w=\"%1\"/>\n").arg(column);
    out += QStringLiteral("</w:tblGrid>\n");
    for (qsizetype i = 0; i < rows->size(); ++i) {
        const bool head = i == 0;
        out += QStringLiteral("<w:tr>\n");
        if (head) out += QStringLiteral("<w:trPr>\n<w:tblHeader/>\n</w:trPr>\n");
        for (const ExportTableCell& cell : rows->at(i)) {
            out += QStringLiteral("<w:tc>\n<w:tcPr>\n");
            if (head) out += QStringLiteral("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"F0F0F0\"/>\n");
            else if (i % 2 == 0) out += QStringLiteral("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"FAFAFA\"/>\n");
            out += QStringLiteral("<w:tcMar>\n<w:top w:w=\"40\" w:type=\"dxa\"/>\n<w:left w:w=\"80\" w:type=\"dxa\"/>\n"
                                  "<w:bottom w:w=\"40\" w:type=\"dxa\"/>\n<w:right w:w=\"80\" w:type=\"dxa\"/>\n</w:tcMar>\n"
                                  "</w:tcPr>\n<w:p>\n<w:pPr>\n");
            if (const std::optional<QString> jc = cell.align ? justification(*cell.align) : std::nullopt)
                out += QStringLiteral("<w:jc w:val=\"") + *jc + QStringLiteral("\"/>\n");
            const QString size = QStringLiteral("<w:sz w:val=\"20\"/>\n");
            out += QStringLiteral("<w:rPr>\n") + (head ? QStringLiteral("<w:b/>\n") : QString()) + size +
                   QStringLiteral("</w:rPr>\n</w:pPr>\n");
            out += renderTextRun(cell.content, std::nullopt, (head ? QStringLiteral("<w:b/>\n") : QString()) + size);
            out += QStringLiteral("</w:p>\n</w:tc>\n");
        }
        out += QStringLiteral("</w:tr>\n");
    }
    out += QStringLiteral("</w:tbl>\n<w:p>\n<w:pPr>\n<w:spacing w:after=\"0\"/>\n</w:pPr>\n</w:p>\n");
}

void DocxRenderer::renderDiagram(QString& out, const ExportBlock& b) {
    const QString source = diagramSource(b);
    const QString language = diagramLanguage(b);
    const auto it = diagrams_.constFind(diagramKey(language, source));
    const QString label = u'[' + language + QStringLiteral(" diagram]");
    if (it != diagrams_.constEnd()) {
        const QString rel = addMedia(QStringLiteral("diagram_"), QStringLiteral("png"), it->png);
        const double w = it->width > 0 ? it->width : 600;
        const double h = it->height > 0 ? it->height : 400;
        out += QStringLiteral("<w:p>\n<w:pPr>\n<w:jc w:val=\"center\"/>\n</w:pPr>\n") +
               drawingXml(rel, std::lround(w * 9525), std::lround(h * 9525), label) + QStringLiteral("</w:p>\n");
        return;
    }
    ParaStyle s;
    s.color = QStringLiteral("888888");
    writeParagraph(out, esc(label), 16, s);
    renderCodeBlock(out, source, language);
}

QString DocxRenderer::renderTextRun(const ExportTextRun& run, const std::optional<QString>& defaultColor,
                                    const QString& extraRpr, bool strikethrough) {
    const QString& text = run.text;
    if (text.isEmpty()) return {};
    const QString leading = (defaultColor ? QStringLiteral("<w:color w:val=\"") + *defaultColor + QStringLiteral("\"/>\n")
                                          : QString()) +
                            (strikethrough ? QStringLiteral("<w:strike/>\n") : QString()) + extraRpr;
    if (run.spans.isEmpty()) {
        QString out = QStringLiteral("<w:r>\n");
        if (!leading.isEmpty()) out += QStringLiteral("<w:rPr>\n") + leading + QStringLiteral("</w:rPr>\n");
        return out + QStringLiteral("<w:t xml:space=\"preserve\">") + esc(text) + QStringLiteral("</w:t>\n</w:r>\n");
    }
    const qint64 length = text.size();
    std::set<qint64> cuts{0, length};
    for (const ExportSpan& s : run.spans) {
        cuts.insert(std::clamp<qint64>(s.start, 0, length));
        cuts.insert(std::clamp<qint64>(qint64(s.end) + 1, 0, length));
    }
    const std::vector<qint64> points(cuts.begin(), cuts.end());
    QString out;
    bool linkOpen = false;
    for (size_t k = 0; k + 1 < points.size(); ++k) {
        const qint64 from = points[k];
        const qint64 to = points[k + 1];
        if (from >= to || from >= length) continue;
        QList<const ExportSpan*> active;
        for (const ExportSpan& s : run.spans)
            if (s.start <= from && from <= s.end) active << &s;
        // Only web and mail addresses become hyperlinks: a file or share address would make the
        // reader fetch from it. Other links stay their text.
        const ExportSpan* link = nullptr;
        for (const ExportSpan* s : active)
            if (s->type == ExportSpanType::link && isSafeLinkTarget(s->url().value_or(QString()))) {
                link = s;
                break;
            }
        if (link && !linkOpen) {
            const QString id = nextRId();
            rels_.append(Rel{id, QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink"),
                             link->url().value_or(QString()).trimmed(), true});
            out += QStringLiteral("<w:hyperlink r:id=\"") + id + QStringLiteral("\">\n");
            linkOpen = true;
        } else if (!link && linkOpen) {
            out += QStringLiteral("</w:hyperlink>\n");
            linkOpen = false;
        }
        const ExportSpan* math = nullptr;
        for (const ExportSpan* s : active)
            if (s->type == ExportSpanType::mathInline) {
                math = s;
                break;
            }
        if (math) {
            const std::optional<QString> latex = math->latex();
            if (latex && !latex->isEmpty()) {
                const auto it = mathCache_.constFind(*latex);
                if (it != mathCache_.constEnd())
                    out += drawingXml(it->relId, it->cx, it->cy, QStringLiteral("Math: ") + *latex);
                else
                    out += QStringLiteral("<w:r>\n<w:rPr>\n<w:rFonts w:ascii=\"Cambria Math\" w:hAnsi=\"Cambria Math\"/>\n"
                                          "</w:rPr>\n<w:t xml:space=\"preserve\">") +
                           esc(*latex) + QStringLiteral("</w:t>\n</w:r>\n");
            }
            continue;
        }
        QString rpr = leading;
        for (const ExportSpan* s : active) {
            switch (s->type) {
                case ExportSpanType::bold:
                    rpr += QStringLiteral("<w:b/>\n");
                    break;
                case ExportSpanType::italic:
                    rpr += QStringLiteral("<w:i/>\n");
                    break;
                case ExportSpanType::underline:
                    rpr += QStringLiteral("<w:u w:val=\"single\"/>\n");
                    break;
                case ExportSpanType::strikethrough:
                    rpr += QStringLiteral("<w:strike/>\n");
                    break;
                case ExportSpanType::code:
                    rpr += kConsolasRun + QStringLiteral("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"F0F0F0\"/>\n");
                    break;
                case ExportSpanType::superscript:
                    rpr += QStringLiteral("<w:vertAlign w:val=\"superscript\"/>\n");
                    break;
                case ExportSpanType::subscript:
                    rpr += QStringLiteral("<w:vertAlign w:val=\"subscript\"/>\n");
                    break;
                case ExportSpanType::link:
                    if (s == link || (linkOpen && isSafeLinkTarget(s->url().value_or(QString()))))
                        rpr += QStringLiteral("<w:color w:val=\"0563C1\"/>\n<w:u w:val=\"single\"/>\n");
                    break;
                case ExportSpanType::wikilink:
                    rpr += QStringLiteral("<w:color w:val=\"0563C1\"/>\n");
                    break;
                case ExportSpanType::mathInline:
                    break;
                case ExportSpanType::highlight:
                    rpr += QStringLiteral("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"") +
                           colorOf(s->highlightColor(), QStringLiteral("FFFF00")) + QStringLiteral("\"/>\n");
                    break;
                case ExportSpanType::textColor:
                    rpr += QStringLiteral("<w:color w:val=\"") + colorOf(s->textColor(), QStringLiteral("000000")) +
                           QStringLiteral("\"/>\n");
                    break;
                case ExportSpanType::fontSize: {
                    const double scale = s->fontScale().value_or(1.0);
                    const qint64 size = std::isfinite(scale) ? std::lround(scale * 22) : 22;
                    rpr += QStringLiteral("<w:sz w:val=\"%1\"/>\n<w:szCs w:val=\"%1\"/>\n").arg(size);
                    break;
                }
            }
        }
        out += QStringLiteral("<w:r>\n<w:rPr>\n") + rpr + QStringLiteral("</w:rPr>\n<w:t xml:space=\"preserve\">") +
               esc(text.mid(from, to - from)) + QStringLiteral("</w:t>\n</w:r>\n");
    }
    if (linkOpen) out += QStringLiteral("</w:hyperlink>\n");
    return out;
}

}  // namespace skerrow
