#include "widgets/ai/chat/chat_answer_export.h"

#include "markdown/cmark_setup.h"
#include "platform/libcmark.h"

#include <QRegularExpression>
#include <QStringList>

#include <cstdlib>
#include <memory>

namespace skerrow::chat_export {

QString leftCodePoints(const QString& text, int n) {
    int units = 0;
    for (int points = 0; units < text.size() && points < n; ++points)
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate()) ? 2 : 1;
    return text.left(units);
}

namespace {
qsizetype codePointCount(const QString& text) { return text.toUcs4().size(); }
}  // namespace

QString wordTitle(const QString& answer) {
    static const QRegularExpression heading(QStringLiteral("^#{1,6}\\s+(.+)$"));
    for (const QString& raw : answer.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        if (const QRegularExpressionMatch m = heading.match(line); m.hasMatch()) return m.captured(1).trimmed();
        return codePointCount(line) > 60 ? leftCodePoints(line, 60) : line;
    }
    return QStringLiteral("AI Response");
}

QString wordFileName(const QString& title) {
    static const QRegularExpression reserved(QStringLiteral("[\\\\/:*?\"<>|]"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString name = title;
    name.replace(reserved, QStringLiteral("_")).replace(spaces, QStringLiteral("_"));
    name = leftCodePoints(name, 80);
    for (qsizetype i = 0; i < name.size() && name.at(i) == QLatin1Char('.'); ++i) name[i] = QLatin1Char('_');
    return name + QStringLiteral(".doc");
}

QString safeHtml(const QString& markdown) {
    markdown::ensureCmarkExtensionsRegistered();
    // No CMARK_OPT_UNSAFE: raw HTML is left out and javascript:/vbscript:/file: links emptied.
    const int options = CMARK_OPT_DEFAULT | CMARK_OPT_FOOTNOTES;
    std::unique_ptr<cmark_parser, void (*)(cmark_parser*)> parser(libcmark().cmark_parser_new(options),
                                                             libcmark().cmark_parser_free);
    for (const char* name : {"table", "strikethrough", "autolink", "tasklist", "tagfilter"})
        if (cmark_syntax_extension* ext = libcmark().cmark_find_syntax_extension(name))
            libcmark().cmark_parser_attach_syntax_extension(parser.get(), ext);
    const QByteArray utf8 = markdown.toUtf8();
    libcmark().cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    std::unique_ptr<cmark_node, void (*)(cmark_node*)> doc(libcmark().cmark_parser_finish(parser.get()),
                                                         libcmark().cmark_node_free);
    if (!doc) return {};
    char* html = libcmark().cmark_render_html(doc.get(), options, libcmark().cmark_parser_get_syntax_extensions(parser.get()));
    if (!html) return {};
    QString out = QString::fromUtf8(html);
    std::free(html);
    return out;
}

QString wordDocument(const QString& answer) {
    static const QString styles = QStringLiteral(
        "@page { size: A4; margin: 2cm; }\n"
        "body { font-family: \"Microsoft YaHei\", \"Calibri\", sans-serif; font-size: 12pt; line-height: 1.6; margin: 2cm; }\n"
        "h1 { font-size: 18pt; font-weight: bold; margin: 16pt 0 8pt; }\n"
        "h2 { font-size: 15pt; font-weight: bold; margin: 14pt 0 7pt; }\n"
        "h3 { font-size: 13pt; font-weight: bold; margin: 12pt 0 6pt; }\n"
        "p { margin: 0 0 10pt; }\n"
        "pre { font-family: Consolas, monospace; background: #f5f5f5; border: 1px solid #ddd; padding: 8pt; margin: 8pt 0; "
        "white-space: pre-wrap; word-wrap: break-word; }\n"
        "code { font-family: Consolas, monospace; background: #f5f5f5; padding: 1pt 3pt; }\n"
        "blockquote { border-left: 3pt solid #ccc; margin: 0; padding: 4pt 12pt; color: #555; }\n"
        "table { border-collapse: collapse; width: 100%; margin: 8pt 0; }\n"
        "th, td { border: 1pt solid #ccc; padding: 6pt 8pt; word-wrap: break-word; }\n"
        "th { background: #f5f5f5; font-weight: bold; }\n"
        "ul { list-style-type: disc; padding-left: 24pt; margin: 8pt 0; }\n"
        "ol { list-style-type: decimal; padding-left: 24pt; margin: 8pt 0; }\n"
        "li { margin: 2pt 0; display: list-item; }\n");
    return QStringLiteral("<html xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
                          "xmlns:w=\"urn:schemas-microsoft-com:office:word\" xmlns=\"http://www.w3.org/TR/REC-html40\">\n"
                          "<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
                          "<title>") +
           wordTitle(answer).toHtmlEscaped() +
           QStringLiteral("</title>\n<!--[if gte mso 9]><xml><w:WordDocument><w:View>Print</w:View><w:Zoom>100</w:Zoom>"
                          "<w:DoNotOptimizeForBrowser/></w:WordDocument></xml><![endif]-->\n<style>\n") +
           styles + QStringLiteral("</style>\n</head>\n<body>\n") + safeHtml(answer) + QStringLiteral("\n</body></html>");
}

QString reminderTitle(const QString& answer) {
    static const QRegularExpression hashes(QStringLiteral("^#+\\s*"));
    static const QRegularExpression stars(QStringLiteral("^\\*+\\s*"));
    static const QRegularExpression number(QStringLiteral("^\\d+\\.\\s*"));
    static const QRegularExpression bold(QStringLiteral("\\*\\*([^*]+)\\*\\*"));
    static const QRegularExpression sentenceEnd(QStringLiteral("[.。!！?？]"));
    for (QString line : answer.split(QLatin1Char('\n'))) {
        line.remove(hashes);
        // Bold spans first: a line opening in bold ("**Pay rent** on Friday") would otherwise
        // lose its opening stars to the bullet rule and keep its closing ones.
        line.replace(bold, QStringLiteral("\\1"));
        line.remove(stars);
        line.remove(number);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QStringLiteral("---"))) continue;
        if (codePointCount(line) <= 80) return line;
        const QList<uint> points = line.toUcs4();
        for (qsizetype i = 0; i < points.size(); ++i) {
            const QString ch = QString::fromUcs4(reinterpret_cast<const char32_t*>(&points[i]), 1);
            if (!sentenceEnd.match(ch).hasMatch()) continue;
            if (i >= 1 && i <= 79) return leftCodePoints(line, int(i) + 1);
            break;
        }
        return leftCodePoints(line, 77) + QStringLiteral("\u2026");
    }
    return codePointCount(answer) <= 50 ? answer : leftCodePoints(answer, 50) + QStringLiteral("\u2026");
}

}  // namespace skerrow::chat_export
