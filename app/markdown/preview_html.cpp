#include "markdown/preview_html.h"

#include "markdown/cmark_setup.h"
#include "markdown/source_math.h"
#include "markdown/tex_block_syntax.h"
#include "platform/libcmark.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <vector>

namespace skerrow::markdown {

namespace {

// Inline syntaxes are lifted out of the source before the parser sees it and stand in its text
// as a private-use marker pair around their number.
constexpr char16_t kOpen = 0xE000;
constexpr char16_t kClose = 0xE001;

QString esc(const QString& s) { return s.toHtmlEscaped(); }

QString cssColor(const QColor& c, double alpha = 1.0) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF() * alpha, 0, 'f', 3);
}

bool safeHref(const QString& href) {
    const QString lower = href.trimmed().toLower();
    return lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://")) ||
           lower.startsWith(QLatin1String("mailto:")) || lower.startsWith(QLatin1String("att://")) ||
           lower.startsWith(QLatin1String("attachment://")) || lower.startsWith(QLatin1Char('#'));
}

struct Renderer {
    const PreviewStyle& style;
    TexNumberingController& numbering;
    QStringList fragments;  // lifted inline pieces, already HTML
    int equations = 0;  // display formulas drawn
    int detailsSeen = 0;  // <details> blocks drawn so far
    int codeBoxes = 0;    // code boxes drawn so far

    QString lift(const QString& html) {
        fragments << html;
        return QString(QChar(kOpen)) + QString::number(fragments.size() - 1) + QChar(kClose);
    }

    QString mathImage(const QString& latex, bool display) {
        return QStringLiteral("<img src=\"%1\" alt=\"%2\" />").arg(esc(formulaImageUrl(latex, display)), esc(latex));
    }

    static bool bulletListWithTasks(cmark_node* list) {
        if (!list || libcmark().cmark_node_get_type(list) != CMARK_NODE_LIST ||
            libcmark().cmark_node_get_list_type(list) == CMARK_ORDERED_LIST)
            return false;
        for (cmark_node* c = libcmark().cmark_node_first_child(list); c; c = libcmark().cmark_node_next(c))
            if (typeIs(c, "tasklist")) return true;
        return false;
    }

    QString pictureHtml(const QString& alt, const QString& given) {
        // The note's own pictures as the block writer exports them ("qv://asset/<id>") are
        // its attachments too.
        QString src = given.trimmed();
        if (src.startsWith(QLatin1String("qv://asset/"), Qt::CaseInsensitive) && src.size() > 11)
            src = QStringLiteral("att://") + src.mid(11);
        const QString lower = src.toLower();
        if (lower.startsWith(QLatin1String("att://")) || lower.startsWith(QLatin1String("attachment://"))) {
            // Options only when the alternative text holds a semicolon (either width): a number
            // is the width (the last wins), "align=" the alignment, the rest the caption.
            int width = 0;
            QString align;
            QString caption = alt;
            if (alt.contains(QLatin1Char(';')) || alt.contains(QChar(0xFF1B))) {
                static const QRegularExpression number(QStringLiteral("^\\d+(\\.\\d+)?$"));
                QStringList kept;
                for (const QString& part : alt.split(QRegularExpression(QStringLiteral("[;\\x{FF1B}]")))) {
                    const QString p = part.trimmed();
                    if (p.isEmpty()) continue;
                    if (number.match(p).hasMatch())
                        width = std::max(1, int(p.toDouble()));
                    else if (p.toLower().startsWith(QLatin1String("align=")))
                        align = p.mid(p.indexOf(QLatin1Char('=')) + 1).trimmed().toLower();
                    else
                        kept << part;
                }
                caption = kept.join(QLatin1Char(';')).trimmed();
            }
            // Without a width the view draws the picture at its own size, at most 800 wide.
            const QString img = width > 0 ? QStringLiteral("<img src=\"%1\" width=\"%2\" alt=\"%3\" />")
                                                .arg(esc(src.trimmed()))
                                                .arg(width)
                                                .arg(esc(caption))
                                          : QStringLiteral("<img src=\"%1\" alt=\"%2\" />").arg(esc(src.trimmed()), esc(caption));
            // A click on the picture opens it full-window (the view's "att://" link).
            QString html = QStringLiteral("<a href=\"%1\">%2</a>").arg(esc(src.trimmed()), img);
            if (!caption.isEmpty())
                html += QStringLiteral("<br/><span style=\"color:%1;font-size:%2px;\">%3</span>")
                            .arg(cssColor(style.ink, 0.8))
                            .arg(0.9 * (style.fontSize > 0 ? style.fontSize : 14))
                            .arg(esc(caption));
            // A row of its own, at its own height: the text's line height would stretch the
            // picture's line by as much again (and the empty paragraphs left beside it vanish).
            const QString side = align == QLatin1String("center") || align == QLatin1String("right") ? align : QStringLiteral("left");
            return QStringLiteral("</p><p align=\"%1\" style=\"line-height:100%;\">%2</p><p>").arg(side, html);
        }
        // A picture carried in the text (pasted from a page) is printed at its own size, which
        // the document may narrow to the page; the preview never loads one.
        if (style.forPrint && lower.startsWith(QLatin1String("data:image/")))
            return QStringLiteral("<img src=\"%1\" alt=\"%2\" />").arg(esc(src.trimmed()), esc(alt.trimmed()));
        // Anything else is never fetched: a placeholder box with its alternative text or address.
        const QString label = alt.trimmed().isEmpty() ? src.trimmed() : alt.trimmed();
        return QStringLiteral("<span style=\"background-color:%1;\">&nbsp;🖼 %2&nbsp;</span>")
            .arg(cssColor(style.ink, 0.08), esc(label));
    }

    QString wikiHtml(const QString& inner) {
        // Without a bar the text is target and label as written, blanks kept.
        QString target = inner;
        QString label = inner;
        if (const qsizetype bar = inner.indexOf(QLatin1Char('|')); bar >= 0) {
            target = inner.left(bar).trimmed();
            label = inner.mid(bar + 1).trimmed();
        }
        return QStringLiteral("<a href=\"wiki:%1\" title=\"%2\" style=\"color:#448AFF;text-decoration:underline;\">%3</a>")
            .arg(esc(QString::fromLatin1(QUrl::toPercentEncoding(target))), esc(label), esc(label));
    }

    // Lifts the inline syntaxes out of one line of Markdown, leaving code spans and escapes
    // alone; formulas are paired by the scan the source field's card uses.
    QString liftInline(const QString& text) {
        static const QRegularExpression mark(QStringLiteral("==(.+?)=="));
        static const QRegularExpression image(QStringLiteral("!\\[([^\\]]*)\\]\\s*\\(([\\s\\S]*?)\\)"));
        static const QRegularExpression wiki(QStringLiteral("\\[\\[(.*?)\\]\\]"));
        const std::vector<InlineSpan> spans = scanInlineSpans(text);
        size_t next = 0;
        QString out;
        out.reserve(text.size());
        qsizetype i = 0;
        const qsizetype n = text.size();
        auto at = [&](const QRegularExpression& re) {
            return re.match(text, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        };
        while (i < n) {
            while (next < spans.size() && spans[next].start < i) ++next;
            if (next < spans.size() && spans[next].start == i) {
                const InlineSpan& span = spans[next++];
                if (span.kind == InlineSpanKind::Math)
                    out += lift(mathImage(text.mid(span.contentStart, span.contentEnd - span.contentStart), span.display));
                else
                    out += QStringView(text).mid(span.start, span.end - span.start);
                i = span.end;
                continue;
            }
            const QChar c = text.at(i);
            QRegularExpressionMatch m;
            if (c == QLatin1Char('=') && (m = at(mark)).hasMatch()) {
                out += lift(QStringLiteral("<span style=\"background-color:rgba(255,255,0,0.6);color:#000000;\">%1</span>")
                                .arg(esc(m.captured(1))));
            } else if (c == QLatin1Char('!') && (m = at(image)).hasMatch()) {
                out += lift(pictureHtml(m.captured(1), m.captured(2)));
            } else if (c == QLatin1Char('[') && (m = at(wiki)).hasMatch()) {
                out += lift(wikiHtml(m.captured(1)));
            } else {
                out += c;
                ++i;
                continue;
            }
            i = m.capturedEnd();
        }
        return out;
    }

    QString restore(const QString& escapedText) const {
        static const QRegularExpression marker(QStringLiteral("\\x{E000}(\\d+)\\x{E001}"));
        if (!escapedText.contains(QChar(kOpen))) return escapedText;
        QString out;
        qsizetype last = 0;
        for (auto it = marker.globalMatch(escapedText); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            out += QStringView(escapedText).mid(last, m.capturedStart() - last);
            const int index = m.captured(1).toInt();
            out += index < fragments.size() ? fragments.at(index) : QString();
            last = m.capturedEnd();
        }
        out += QStringView(escapedText).mid(last);
        return out;
    }

    static QString literal(cmark_node* node) {
        const char* t = libcmark().cmark_node_get_literal(node);
        return t ? QString::fromUtf8(t) : QString();
    }

    static bool typeIs(cmark_node* node, const char* name) {
        const char* t = libcmark().cmark_node_get_type_string(node);
        return t && qstrcmp(t, name) == 0;
    }

    // A lifted marker inside code (a literal "\uE000" the user typed) is shown as it is.
    static QString plain(const QString& s) { return esc(s); }

    QString children(cmark_node* node) {
        QString out;
        for (cmark_node* c = libcmark().cmark_node_first_child(node); c; c = libcmark().cmark_node_next(c))
            out += render(c);
        return out;
    }

    QString allowedInlineHtml(const QString& raw) {
        static const QRegularExpression tag(QStringLiteral("^</?(u|sup|sub|s|del|mark|br|b|i|em|strong|kbd)\\s*/?>$"),
                                            QRegularExpression::CaseInsensitiveOption);
        const QString t = raw.trimmed();
        if (tag.match(t).hasMatch()) {
            QString lower = t.toLower();
            lower.remove(QLatin1Char(' '));
            if (lower == QLatin1String("<mark>")) return QStringLiteral("<span style=\"background-color:rgba(255,255,0,0.6);\">");
            if (lower == QLatin1String("</mark>")) return QStringLiteral("</span>");
            return lower;
        }
        return restore(esc(raw));
    }

    QString render(cmark_node* node) {
        switch (libcmark().cmark_node_get_type(node)) {
        case CMARK_NODE_DOCUMENT:
            return children(node);
        case CMARK_NODE_PARAGRAPH: {
            // Items of a tight list hold their text without paragraph spacing.
            cmark_node* item = libcmark().cmark_node_parent(node);
            cmark_node* list = item ? libcmark().cmark_node_parent(item) : nullptr;
            if (item && list && libcmark().cmark_node_get_type(item) == CMARK_NODE_ITEM &&
                libcmark().cmark_node_get_list_tight(list))
                return children(node);
            return QStringLiteral("<p>") + children(node) + QStringLiteral("</p>");
        }
        case CMARK_NODE_HEADING: {
            const int level = libcmark().cmark_node_get_heading_level(node);
            return QStringLiteral("<h%1>%2</h%1>").arg(level).arg(children(node));
        }
        case CMARK_NODE_BLOCK_QUOTE:
            return QStringLiteral("<blockquote>") + children(node) + QStringLiteral("</blockquote>");
        case CMARK_NODE_LIST: {
            const bool ordered = libcmark().cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
            const bool tasks = bulletListWithTasks(node);
            if (ordered)
                return QStringLiteral("<ol start=\"%1\">").arg(libcmark().cmark_node_get_list_start(node)) +
                       children(node) + QStringLiteral("</ol>");
            return (tasks ? QStringLiteral("<ul style=\"list-style-type:none;\">") : QStringLiteral("<ul>")) + children(node) +
                   QStringLiteral("</ul>");
        }
        case CMARK_NODE_ITEM: {
            QString box;
            if (typeIs(node, "tasklist"))
                box = libcmarkExtensions().cmark_gfm_extensions_get_tasklist_item_checked(node) ? QStringLiteral("☑ ")
                                                                                                : QStringLiteral("☐ ");
            else if (bulletListWithTasks(libcmark().cmark_node_parent(node)))
                box = QStringLiteral("• ");  // the list hides its markers for the boxes; a plain item keeps one
            QString inner = children(node);
            // A loose item's paragraph: the box goes inside it.
            if (!box.isEmpty() && inner.startsWith(QLatin1String("<p>"))) return QStringLiteral("<li><p>") + box + inner.mid(3) + QStringLiteral("</li>");
            return QStringLiteral("<li>") + box + inner + QStringLiteral("</li>");
        }
        case CMARK_NODE_CODE_BLOCK: {
            QString code = literal(node);
            if (code.endsWith(QLatin1Char('\n'))) code.chop(1);
            return QStringLiteral("<pre class=\"code\" style=\"-qt-user-state:%1\">").arg(kCodeBoxUserState + codeBoxes++) + plain(code) +
                   QStringLiteral("</pre>");
        }
        case CMARK_NODE_HTML_BLOCK:
            return QStringLiteral("<p>") + restore(esc(literal(node))).replace(QLatin1Char('\n'), QStringLiteral("<br/>")) +
                   QStringLiteral("</p>");
        case CMARK_NODE_THEMATIC_BREAK:
            return QStringLiteral("<hr/>");
        case CMARK_NODE_FOOTNOTE_DEFINITION: {
            const char* label = libcmark().cmark_node_get_literal(node);
            const QString name = label ? QString::fromUtf8(label) : QString();
            return QStringLiteral("<div class=\"footnote\"><a name=\"fn-%1\"></a><sup>%2</sup> %3</div>")
                .arg(esc(name), esc(name), children(node));
        }
        case CMARK_NODE_TEXT:
            return restore(esc(literal(node)));
        case CMARK_NODE_SOFTBREAK:
            return style.forPrint ? QStringLiteral(" ") : QStringLiteral("<br/>");
        case CMARK_NODE_LINEBREAK:
            return QStringLiteral("<br/>");
        case CMARK_NODE_CODE:
            return QStringLiteral("<code>") + plain(literal(node)) + QStringLiteral("</code>");
        case CMARK_NODE_HTML_INLINE:
            return allowedInlineHtml(literal(node));
        case CMARK_NODE_EMPH:
            return QStringLiteral("<i>") + children(node) + QStringLiteral("</i>");
        case CMARK_NODE_STRONG:
            return QStringLiteral("<b>") + children(node) + QStringLiteral("</b>");
        case CMARK_NODE_LINK: {
            const char* url = libcmark().cmark_node_get_url(node);
            const QString href = url ? QString::fromUtf8(url) : QString();
            if (!safeHref(href)) return children(node);
            return QStringLiteral("<a href=\"%1\">").arg(esc(href.trimmed())) + children(node) + QStringLiteral("</a>");
        }
        case CMARK_NODE_IMAGE: {
            // Images the lifting did not catch (reference images): the same rules.
            const char* url = libcmark().cmark_node_get_url(node);
            QString alt;
            for (cmark_node* c = libcmark().cmark_node_first_child(node); c; c = libcmark().cmark_node_next(c))
                alt += literal(c);
            return pictureHtml(alt, url ? QString::fromUtf8(url) : QString());
        }
        case CMARK_NODE_FOOTNOTE_REFERENCE: {
            const QString name = literal(node);
            return QStringLiteral("<sup><a href=\"#fn-%1\">%2</a></sup>").arg(esc(name), esc(name));
        }
        default:
            break;
        }
        if (typeIs(node, "table"))
            return QStringLiteral("<table class=\"grid\" border=\"1\" cellspacing=\"0\" cellpadding=\"8\" style=\"border-collapse:collapse;border-color:%1;\">")
                       .arg(cssColor(style.forPrint ? QColor(0, 0, 0) : style.ink, 0.2)) +
                   children(node) + QStringLiteral("</table>");
        if (typeIs(node, "table_header") ||
            (typeIs(node, "table_row") && libcmarkExtensions().cmark_gfm_extensions_get_table_row_is_header(node))) {
            QString cells;
            for (cmark_node* c = libcmark().cmark_node_first_child(node); c; c = libcmark().cmark_node_next(c))
                cells += QStringLiteral("<th>") + children(c) + QStringLiteral("</th>");
            return QStringLiteral("<tr class=\"head\">") + cells + QStringLiteral("</tr>");
        }
        if (typeIs(node, "table_row")) return QStringLiteral("<tr>") + children(node) + QStringLiteral("</tr>");
        if (typeIs(node, "table_cell")) return QStringLiteral("<td>") + children(node) + QStringLiteral("</td>");
        if (typeIs(node, "strikethrough")) return QStringLiteral("<s>") + children(node) + QStringLiteral("</s>");
        return children(node);
    }

    QString markdownChunk(const QString& text) {
        if (text.trimmed().isEmpty()) return {};
        ensureCmarkExtensionsRegistered();
        std::unique_ptr<cmark_parser, void (*)(cmark_parser*)> parser(libcmark().cmark_parser_new(CMARK_OPT_FOOTNOTES),
                                                                 libcmark().cmark_parser_free);
        for (const char* name : {"table", "strikethrough", "autolink", "tasklist"})
            if (cmark_syntax_extension* ext = libcmark().cmark_find_syntax_extension(name))
                libcmark().cmark_parser_attach_syntax_extension(parser.get(), ext);
        const QByteArray utf8 = text.toUtf8();
        libcmark().cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
        std::unique_ptr<cmark_node, void (*)(cmark_node*)> doc(libcmark().cmark_parser_finish(parser.get()),
                                                             libcmark().cmark_node_free);
        return doc ? render(doc.get()) : QString();
    }

    QString displayMath(const QString& latex) {
        const TexLabelled labelled = labelTexBlock(latex, numbering);
        ++equations;
        return QStringLiteral("<table width=\"100%\" class=\"math\" border=\"0\"><tr><td align=\"center\">%1</td>"
                              "<td width=\"56\" align=\"right\">%2</td></tr></table>")
            .arg(mathImage(labelled.latex, true), esc(labelled.label));
    }

    // The lines after the opening one; the first summary (across lines) is the title, the rest
    // the body, rendered with the GitHub syntaxes alone.
    QString details(const QStringList& content) {
        static const QRegularExpression summary(QStringLiteral("<summary>(.*?)</summary>"),
                                                QRegularExpression::DotMatchesEverythingOption);
        QString body = content.join(QLatin1Char('\n'));
        QString title = QStringLiteral("点击展开详情");
        if (const QRegularExpressionMatch m = summary.match(body); m.hasMatch()) {
            title = m.captured(1).trimmed();
            body.remove(m.capturedStart(), m.capturedLength());
        }
        body = body.trimmed();
        const int index = detailsSeen++;
        const bool open = style.forPrint || style.expandedDetails.contains(index);
        const QString arrow = open ? QStringLiteral("▾") : QStringLiteral("▸");
        QString head = QStringLiteral("<span class=\"details-arrow\">%1</span>&nbsp;<b>%2</b>").arg(arrow, esc(title));
        if (!style.forPrint)
            head = QStringLiteral("<a class=\"details-head\" href=\"details:%1\">%2</a>").arg(index).arg(head);
        if (!open)
            return QStringLiteral("<table width=\"100%\" class=\"details\" cellpadding=\"6\"><tr><td>%1</td></tr></table>").arg(head);
        return QStringLiteral("<table width=\"100%\" class=\"details-open\" cellpadding=\"6\" style=\"background-color:%1;\"><tr><td>%2</td></tr>"
                              "<tr><td><table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr>"
                              "<td width=\"14\"></td><td width=\"2\" style=\"background-color:%3;\"></td><td class=\"details-body\">%4</td>"
                              "</tr></table></td></tr></table>")
            .arg(cssColor(style.ink, 0.03), head, cssColor(style.ink, 0.3), body.isEmpty() ? QStringLiteral("&nbsp;") : markdownChunk(body));
    }

    QString document(const QString& source) {
        // Block syntaxes first, line by line: display math and <details> blocks outside fences.
        const QStringList lines = source.split(QLatin1Char('\n'));
        QString out;
        QStringList pending;
        bool inFence = false;
        QString fence;
        auto flush = [&] {
            out += markdownChunk(pending.join(QLatin1Char('\n')));
            pending.clear();
        };
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString& line = lines.at(i);
            const QString trimmed = line.trimmed();
            if (inFence) {
                pending << line;
                if (trimmed.startsWith(fence)) inFence = false;
                continue;
            }
            const auto liftedLine = [&] { return liftInline(line); };
            if (trimmed.startsWith(QLatin1String("```")) || trimmed.startsWith(QLatin1String("~~~"))) {
                inFence = true;
                fence = trimmed.left(3);
                pending << line;
                continue;
            }
            if (TexBlockSyntax::canParse(line)) {
                const TexBlock block = TexBlockSyntax::parse(lines, i);
                flush();
                out += displayMath(block.latex);
                i = block.next - 1;
                continue;
            }
            // The first closing line ends the block; without one it runs to the end.
            if (trimmed.startsWith(QLatin1String("<details>"), Qt::CaseInsensitive)) {
                qsizetype j = i + 1;
                while (j < lines.size() && !lines.at(j).trimmed().startsWith(QLatin1String("</details>"), Qt::CaseInsensitive)) ++j;
                flush();
                out += details(lines.mid(i + 1, j - i - 1));
                i = j;
                continue;
            }
            pending << liftedLine();
        }
        flush();
        return out;
    }

    QString styleSheet() const {
        const double s = style.fontSize > 0 ? style.fontSize : 16;
        const QColor ink = style.forPrint ? QColor(0, 0, 0, 222) : style.ink;
        const QString family = style.fontFamily.isEmpty() ? QString() : QStringLiteral("font-family:'%1';").arg(style.fontFamily);
        QString css;
        css += QStringLiteral("body{color:%1;font-size:%2px;%3}").arg(cssColor(ink)).arg(s).arg(family);
        css += QStringLiteral("p,li{line-height:%1%;}").arg(int(style.lineHeight * 100));
        if (style.forPrint) {
            css += QStringLiteral("h1{font-size:24px;font-weight:700;color:#000;}h2{font-size:20px;font-weight:700;color:#000;}"
                                  "h3{font-size:18px;font-weight:700;color:#000;}");
            css += QStringLiteral("code{font-family:monospace;background-color:#EEEEEE;}pre.code{font-family:monospace;background-color:#F5F5F5;}");
        } else {
            css += QStringLiteral("h1{font-size:%1px;font-weight:800;color:%2;}h2{font-size:%3px;font-weight:700;color:%2;}"
                                  "h3{font-size:%4px;font-weight:600;color:%2;}h4{font-size:%5px;font-weight:600;}"
                                  "h5,h6{font-size:%6px;font-weight:600;}")
                       .arg(s + 10)
                       .arg(cssColor(ink, 0.95))
                       .arg(s + 6)
                       .arg(s + 4)
                       .arg(s + 2)
                       .arg(s);
            css += QStringLiteral("code{font-family:monospace;font-size:%1px;background-color:%2;font-weight:500;}")
                       .arg(s * 0.9)
                       .arg(cssColor(ink, 0.04));
            // The box's fill and frame are drawn by the preview; the margins leave room inside it.
            css += QStringLiteral("pre.code{font-family:monospace;font-size:13.5px;line-height:150%;color:%1;"
                                  "margin-top:20px;margin-bottom:20px;margin-left:14px;margin-right:14px;}")
                       .arg(cssColor(ink, 0.9));
            css += QStringLiteral("blockquote{color:%1;font-style:italic;margin-left:16px;}").arg(cssColor(ink, 0.8));
        }
        css += QStringLiteral("a{color:#1565C0;text-decoration:underline;}");
        css += QStringLiteral("tr.head{background-color:%1;font-weight:700;}").arg(cssColor(ink, 0.05));
        css += QStringLiteral("table.details,table.details-open{margin-top:6px;margin-bottom:6px;}");
        css += QStringLiteral("a.details-head{color:%1;text-decoration:none;}span.details-arrow{color:%2;}")
                   .arg(cssColor(ink), cssColor(ink, 0.6));
        return css;
    }
};

}  // namespace

QString wrapMarkOutsideCode(const QString& text, const QString& query) {
    if (query.trimmed().isEmpty()) return text;
    const QRegularExpression re(QRegularExpression::escape(query), QRegularExpression::CaseInsensitiveOption);
    QStringList lines = text.split(QLatin1Char('\n'));
    bool inFence = false;
    for (QString& line : lines) {
        if (line.trimmed().startsWith(QLatin1String("```"))) {
            inFence = !inFence;
            continue;
        }
        if (inFence) continue;
        QStringList pieces = line.split(QLatin1Char('`'));
        for (qsizetype i = 0; i < pieces.size(); i += 2) {
            QString marked;
            qsizetype last = 0;
            for (auto it = re.globalMatch(pieces[i]); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                marked += QStringView(pieces[i]).mid(last, m.capturedStart() - last);
                marked += QStringLiteral("==") + m.captured() + QStringLiteral("==");
                last = m.capturedEnd();
            }
            marked += QStringView(pieces[i]).mid(last);
            pieces[i] = marked;
        }
        line = pieces.join(QLatin1Char('`'));
    }
    return lines.join(QLatin1Char('\n'));
}

QColor parseHexColor(const QString& text) {
    if (text.isEmpty()) return QColor(0, 0, 0);
    QString t = text;
    if (t.size() == 6 || t.size() == 7) t.prepend(QStringLiteral("ff"));
    if (const qsizetype hash = t.indexOf(QLatin1Char('#')); hash >= 0) t.remove(hash, 1);
    bool ok = false;
    const quint64 v = t.toULongLong(&ok, 16);
    if (!ok || t.isEmpty() || t.size() > 8) return QColor(0, 0, 0);
    return QColor::fromRgba(QRgb(v));
}

QString formulaImageUrl(const QString& latex, bool display) {
    return (display ? QStringLiteral("formula:block?") : QStringLiteral("formula:inline?")) +
           QString::fromLatin1(QUrl::toPercentEncoding(latex));
}

bool parseFormulaImageUrl(const QString& url, QString* latex, bool* display) {
    QString rest;
    if (url.startsWith(QLatin1String("formula:block?"))) {
        *display = true;
        rest = url.mid(14);
    } else if (url.startsWith(QLatin1String("formula:inline?"))) {
        *display = false;
        rest = url.mid(15);
    } else {
        return false;
    }
    *latex = QUrl::fromPercentEncoding(rest.toLatin1());
    return true;
}

PreviewHtml renderPreviewHtml(const QString& source, const PreviewStyle& style, TexNumberingController& numbering,
                              const QString& findQuery) {
    numbering.reset();
    Renderer r{style, numbering, {}, 0, 0};
    QString text = findQuery.trimmed().isEmpty() ? source : wrapMarkOutsideCode(source, findQuery.trimmed());
    const QString body = r.document(text);
    PreviewHtml out;
    out.html = QStringLiteral("<html><head><style>") + r.styleSheet() + QStringLiteral("</style></head><body>") + body +
               QStringLiteral("</body></html>");
    out.displayEquations = r.equations;
    return out;
}

PreviewHtml renderPreviewHtml(const QString& source, const PreviewStyle& style, const QString& findQuery) {
    TexNumberingController numbering;
    return renderPreviewHtml(source, style, numbering, findQuery);
}

}  // namespace skerrow::markdown
