#include "export/renderers/html_renderer.h"

#include "export/print/print_document_renderer.h"
#include "utils/json.h"
#include "utils/log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <map>

namespace skerrow::html {

namespace {

const QString kTag = QStringLiteral("HtmlExport");

QString clean(QString s) { return s.remove(QChar(0x200B)).trimmed(); }

QString formulaKey(const QString& latex, bool display) {
    return (display ? QStringLiteral("block:") : QStringLiteral("inline:")) + clean(latex);
}

// An SVG picture's data URI with the page's ink in place of "currentColor" (an image has no
// colour of its own to inherit).
QString svgDataUri(QByteArray svg, const QString& ink) {
    svg.replace("currentColor", ink.toLatin1());
    return QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(svg.toBase64());
}

std::optional<Decoration> parseDecoration(const QVariantMap& m) {
    try {
        const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(m)).toJson(QJsonDocument::Compact);
        return Decoration::fromJson(json::parseUtf8(text).as_object());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool isNumber(const QVariant& v) {
    const int t = v.typeId();
    return t == QMetaType::Double || t == QMetaType::Float || t == QMetaType::Int || t == QMetaType::LongLong ||
           t == QMetaType::UInt || t == QMetaType::ULongLong;
}

void closeLists(std::vector<std::pair<QString, int>>& stack, QString& out) {
    while (!stack.empty()) {
        out += stack.back().first == QLatin1String("ol") ? QStringLiteral("</ol>\n") : QStringLiteral("</ul>\n");
        stack.pop_back();
    }
}

void openList(QString& out, const QString& kind, int start) {
    if (kind == QLatin1String("task")) out += QStringLiteral("<ul class=\"task-list\">\n");
    else if (kind == QLatin1String("ol")) out += start < 2 ? QStringLiteral("<ol>\n") : QStringLiteral("<ol start=\"%1\">\n").arg(start);
    else out += QStringLiteral("<ul>\n");
}

}  // namespace

QString escapeHtml(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (QChar c : text) {
        switch (c.unicode()) {
            case u'&': out += QStringLiteral("&amp;"); break;
            case u'<': out += QStringLiteral("&lt;"); break;
            case u'>': out += QStringLiteral("&gt;"); break;
            case u'"': out += QStringLiteral("&quot;"); break;
            case u'\'': out += QStringLiteral("&#39;"); break;
            default: out += c;
        }
    }
    return out;
}

std::optional<QString> safeHref(const QString& url) {
    const QString u = url.trimmed();
    if (u.startsWith(u'#')) return u;
    // Control characters and blanks inside a scheme hide it from a simple reading.
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const auto m = scheme.match(u);
    if (!m.hasMatch()) return std::nullopt;
    const QString s = m.captured(1).toLower();
    if (s != QLatin1String("http") && s != QLatin1String("https") && s != QLatin1String("mailto")) return std::nullopt;
    for (QChar c : u)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return std::nullopt;
    return u;
}

QString safeColor(const std::optional<QString>& color, const QString& fallback) {
    if (!color) return fallback;
    QString c = color->trimmed();
    if (!c.startsWith(u'#')) c.prepend(u'#');
    // Anchored whole: "$" alone also matches before a final line break.
    static const QRegularExpression hex(QRegularExpression::anchoredPattern(QStringLiteral("#[0-9A-Fa-f]{6}")));
    return hex.match(c).hasMatch() ? c : fallback;
}

QString safeAlign(const std::optional<QString>& align, const QString& fallback) {
    if (!align) return fallback;
    const QString a = align->trimmed().toLower();
    for (const char* ok : {"left", "center", "right", "justify"})
        if (a == QLatin1String(ok)) return a;
    return fallback;
}

QString safeLanguage(const QString& name) {
    for (QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'+' && c != u'-' && c != u'_') return {};
    return name;
}

QString fmtNum(double v) {
    if (std::abs(v - std::round(v)) < 1e-9) return QString::number(qint64(std::llround(v)));
    return QString::number(v, 'f', 2);
}

QString fmtPx(double v) { return fmtNum(v) + QStringLiteral("px"); }

QString contentSecurityPolicy(HtmlOutputMode mode) {
    return mode == HtmlOutputMode::folder ? QStringLiteral("default-src 'none'; img-src data: 'self'; style-src 'unsafe-inline'")
                                          : QStringLiteral("default-src 'none'; img-src data:; style-src 'unsafe-inline'");
}

bool shouldInline(const ResolvedResource& r) { return r.bytes.size() < 204800; }

QString formatDate(const QDateTime& t) {
    const QDate d = t.date();
    return QStringLiteral("%1.%2.%3").arg(d.year()).arg(d.month(), 2, 10, QLatin1Char('0')).arg(d.day(), 2, 10, QLatin1Char('0'));
}

QCoro::Task<HtmlPictures> prepareHtmlPictures(ExportDocument doc, HtmlPictureSources sources, QString ink) {
    HtmlPictures out;
    out.ink = ink;
    QStringList inlineFormulas, blockFormulas;
    QList<QPair<QString, QString>> diagrams;
    for (const ExportBlock& b : doc.blocks) {
        if (b.type == ExportBlockType::mathBlock) {
            const QString latex = clean(b.latex().value_or(b.content.text));
            if (!latex.isEmpty() && !blockFormulas.contains(latex)) blockFormulas << latex;
        } else if (b.type == ExportBlockType::diagram) {
            const QString code = clean(b.diagramCode().value_or(b.content.text));
            if (!code.isEmpty()) diagrams.append({code, b.diagramLanguage().value_or(QStringLiteral("mermaid"))});
        }
        for (const ExportSpan& s : b.content.spans)
            if (s.type == ExportSpanType::mathInline)
                if (const QString latex = clean(s.latex().value_or(QString())); !latex.isEmpty() && !inlineFormulas.contains(latex))
                    inlineFormulas << latex;
    }
    for (const auto& [list, display] : {std::pair{&inlineFormulas, false}, std::pair{&blockFormulas, true}}) {
        for (const QString& latex : *list) {
            if (!sources.formulas) break;
            QCoro::Task<MathTypesetPtr> typesetting = sources.formulas(latex, display);
            MathTypesetPtr typeset = co_await std::move(typesetting);
            if (typeset && typeset->ok() && !typeset->svg().isEmpty()) out.formulas.insert(formulaKey(latex, display), typeset);
        }
    }
    for (const auto& [code, language] : diagrams) {
        if (!sources.diagrams || out.diagrams.contains(code)) continue;
        QCoro::Task<std::optional<PdfDiagramPicture>> rendering = sources.diagrams(code, language);
        const std::optional<PdfDiagramPicture> picture = co_await std::move(rendering);
        if (picture && !picture->png.isEmpty()) out.diagrams.insert(code, picture->png);
    }
    co_return out;
}

// ---- The decoration overlay ----

QString overlayCss() {
    return QStringLiteral(
        ".note-content { position: relative; }\n"
        ".skerrow-decoration-overlay { position: absolute; inset: 0; pointer-events: none; z-index: 10; }\n"
        ".skerrow-decoration-overlay img { position: absolute; display: block; }\n"
        ".skerrow-decoration-anchor { position: relative; height: 0; pointer-events: none; z-index: 10; }\n"
        ".skerrow-decoration-anchor img { position: absolute; display: block; }\n");
}

QString renderDecorationImgTag(const DecorationImageEntry& e, double left, double top) {
    QStringList style{QStringLiteral("left: ") + fmtPx(left), QStringLiteral("top: ") + fmtPx(top),
                      QStringLiteral("width: ") + fmtPx(e.size.width()), QStringLiteral("height: ") + fmtPx(e.size.height())};
    // The picture carries the opacity already; a second one in CSS would square it.
    const double degrees = e.rotation * 180.0 / M_PI;
    if (std::abs(degrees) > 0.001) style << QStringLiteral("transform: rotate(") + fmtNum(degrees) + QStringLiteral("deg)");
    return QStringLiteral("<img src=\"data:image/png;base64,") + QString::fromLatin1(e.png.toBase64()) +
           QStringLiteral("\" style=\"") + style.join(QStringLiteral("; ")) + QStringLiteral("\" alt=\"\">");
}

QString buildDecorationHtmlOverlay(const QList<QVariantMap>& maps, double scale, const DecorationPictureSource& pictures,
                                   AnchoredDecorations* anchored) {
    if (maps.isEmpty()) return {};
    QList<Decoration> decorations;
    QHash<QString, QPointF> positions;
    for (const QVariantMap& m : maps) {
        const std::optional<Decoration> d = parseDecoration(m);
        if (!d) continue;
        decorations.append(*d);
        const QVariant pos = m.value(QStringLiteral("_export_doc_pos"));
        if (m.value(QStringLiteral("id")).typeId() == QMetaType::QString && pos.typeId() == QMetaType::QVariantMap) {
            const QVariantMap p = pos.toMap();
            if (isNumber(p.value(QStringLiteral("x"))) && isNumber(p.value(QStringLiteral("y"))))
                positions.insert(d->id, QPointF(p.value(QStringLiteral("x")).toDouble(), p.value(QStringLiteral("y")).toDouble()));
        }
    }
    if (decorations.isEmpty()) return {};
    PdfDecorationImageCache cache(pictures);
    try {
        cache.preRender(decorations, QStringLiteral("#FFFFFF"), scale);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("[Export][Deco] decorations not drawn"), e);
    }
    QString out = QStringLiteral("<div class=\"skerrow-decoration-overlay\" aria-hidden=\"true\">\n");
    for (const Decoration& d : decorations) {
        const DecorationImageEntry* e = cache.entry(d.id);
        if (!e) continue;
        QPointF at;
        if (positions.contains(d.id)) {
            at = positions.value(d.id);
        } else if (d.anchor.rel == AnchorRelation::free) {
            at = QPointF(d.anchor.dx, d.anchor.dy);
        } else {
            // Anchored to a block and placed by no layout: beside the block in the page's flow,
            // as the PDF places it (below the block's bottom for "after", else above its top).
            if (!anchored || !d.anchor.blockId) continue;
            const double sx = (e->size.width() - e->baseSize.width()) / 2, sy = (e->size.height() - e->baseSize.height()) / 2;
            const bool after = d.anchor.rel == AnchorRelation::after;
            QString& html = after ? (*anchored)[*d.anchor.blockId].after : (*anchored)[*d.anchor.blockId].before;
            html += QStringLiteral("  ") + renderDecorationImgTag(*e, d.anchor.dx - sx, (after ? d.anchor.dy : -d.anchor.dy) - sy) + u'\n';
            continue;
        }
        const double left = at.x() - (e->size.width() - e->baseSize.width()) / 2;
        const double top = at.y() - (e->size.height() - e->baseSize.height()) / 2 - 45;
        out += QStringLiteral("  ") + renderDecorationImgTag(*e, left, top) + u'\n';
    }
    out += QStringLiteral("</div>\n");
    return out;
}

// ---- The body ----

QString BodyWriter::formula(const QString& latex, bool display) const {
    const MathTypesetPtr t = pictures_.formulas.value(formulaKey(latex, display));
    if (!t) return QStringLiteral("<code class=\"math-source\">") + escapeHtml(latex) + QStringLiteral("</code>");
    // Sized in em so it follows the text; the depth sets it on the baseline.
    const QString style = QStringLiteral("width:%1em;height:%2em;vertical-align:%3em")
                              .arg(t->widthEm(), 0, 'f', 3)
                              .arg(t->heightEm(), 0, 'f', 3)
                              .arg(-t->depthEm(), 0, 'f', 3);
    return QStringLiteral("<img class=\"math\" src=\"") + svgDataUri(t->svg(), pictures_.ink) + QStringLiteral("\" alt=\"") +
           escapeHtml(latex) + QStringLiteral("\" style=\"") + style + QStringLiteral("\">");
}

QString BodyWriter::imageSource(const ResolvedResource& r, bool alwaysInline) {
    if (alwaysInline || options_.html.mode == HtmlOutputMode::singleFile || shouldInline(r)) return r.dataUri();
    const QString name = r.suggestedFileName();
    bool have = false;
    for (const ExportAsset& a : assets_) have = have || a.path == QStringLiteral("assets/") + name;
    if (!have) assets_.append({QStringLiteral("assets/") + name, r.bytes});
    return QStringLiteral("assets/") + escapeHtml(QString::fromUtf8(QUrl::toPercentEncoding(name)));
}

QString BodyWriter::textRun(const ExportTextRun& run) const {
    if (run.spans.isEmpty()) return escapeHtml(run.text);
    struct Range {
        int start, end;
    };
    std::vector<Range> formulaRanges;
    for (const ExportSpan& s : run.spans)
        if (s.type == ExportSpanType::mathInline && s.latex()) formulaRanges.push_back({s.start, s.end + 1});
    auto inFormula = [&](int at) {
        return std::any_of(formulaRanges.begin(), formulaRanges.end(), [at](const Range& r) { return at >= r.start && at < r.end; });
    };
    struct Marker {
        const ExportSpan* span;
        bool open;
    };
    std::map<int, std::vector<Marker>> markers;
    // Which link spans made a tag: an unsafe link is written as its text only.
    QHash<const ExportSpan*, bool> linked;
    for (const ExportSpan& s : run.spans) {
        markers[s.start].push_back({&s, true});
        markers[s.end + 1].push_back({&s, false});
    }
    auto openTag = [&](const ExportSpan& s) -> QString {
        switch (s.type) {
            case ExportSpanType::bold: return QStringLiteral("<strong>");
            case ExportSpanType::italic: return QStringLiteral("<em>");
            case ExportSpanType::underline: return QStringLiteral("<u>");
            case ExportSpanType::strikethrough: return QStringLiteral("<s>");
            case ExportSpanType::code: return QStringLiteral("<code>");
            case ExportSpanType::superscript: return QStringLiteral("<sup>");
            case ExportSpanType::subscript: return QStringLiteral("<sub>");
            case ExportSpanType::link: {
                const std::optional<QString> href = safeHref(s.url().value_or(QString()));
                linked.insert(&s, href.has_value());
                return href ? QStringLiteral("<a href=\"") + escapeHtml(*href) + QStringLiteral("\">") : QString();
            }
            case ExportSpanType::wikilink:
                return QStringLiteral("<a class=\"wikilink\" href=\"#") + escapeHtml(s.wikiTarget().value_or(QString())) +
                       QStringLiteral("\">");
            case ExportSpanType::mathInline: {
                QString tag = QStringLiteral("<span class=\"math-inline\">");
                const QString latex = s.latex().value_or(QString());
                if (!latex.isEmpty()) tag += formula(latex, false);
                return tag;
            }
            case ExportSpanType::highlight:
                return QStringLiteral("<mark style=\"background-color:") + safeColor(s.highlightColor(), QStringLiteral("yellow")) +
                       QStringLiteral("\">");
            case ExportSpanType::textColor:
                return QStringLiteral("<span style=\"color:") + safeColor(s.textColor(), QStringLiteral("inherit")) +
                       QStringLiteral("\">");
            case ExportSpanType::fontSize:
                return QStringLiteral("<span style=\"font-size:%1%\">").arg(qint64(std::trunc(s.fontScale().value_or(1.0) * 100)));
        }
        return {};
    };
    auto closeTag = [&](const ExportSpan& s) -> QString {
        switch (s.type) {
            case ExportSpanType::bold: return QStringLiteral("</strong>");
            case ExportSpanType::italic: return QStringLiteral("</em>");
            case ExportSpanType::underline: return QStringLiteral("</u>");
            case ExportSpanType::strikethrough: return QStringLiteral("</s>");
            case ExportSpanType::code: return QStringLiteral("</code>");
            case ExportSpanType::superscript: return QStringLiteral("</sup>");
            case ExportSpanType::subscript: return QStringLiteral("</sub>");
            case ExportSpanType::link: return linked.value(&s, false) ? QStringLiteral("</a>") : QString();
            case ExportSpanType::wikilink: return QStringLiteral("</a>");
            case ExportSpanType::mathInline: return QStringLiteral("</span>");
            case ExportSpanType::highlight: return QStringLiteral("</mark>");
            case ExportSpanType::textColor:
            case ExportSpanType::fontSize: return QStringLiteral("</span>");
        }
        return {};
    };
    QString out;
    int cursor = 0;
    const int length = int(run.text.size());
    for (const auto& [at, list] : markers) {
        if (cursor < at && cursor < length && !inFormula(cursor)) out += escapeHtml(run.text.mid(cursor, std::min(at, length) - cursor));
        for (const Marker& m : list)
            if (!m.open) out += closeTag(*m.span);
        for (const Marker& m : list)
            if (m.open) out += openTag(*m.span);
        cursor = std::max(cursor, at);
    }
    if (cursor < length && !inFormula(cursor)) out += escapeHtml(run.text.mid(cursor));
    return out;
}

int BodyWriter::olStart(int index, int level) {
    for (int i = index - 1; i >= 0; --i) {
        const ExportBlock& b = doc_.blocks[i];
        if (b.type != ExportBlockType::listItem) continue;
        if (b.level < level) break;
        if (b.level == level) {
            if (b.isOrderedList()) return counts_.value(level, 0) + 1;
            break;
        }
    }
    counts_[level] = 0;
    return 1;
}

QString BodyWriter::write() {
    QString out;
    std::vector<std::pair<QString, int>> stack;
    int previousLevel = -1;
    bool previousWasList = false;
    for (int i = 0; i < int(doc_.blocks.size()); ++i) {
        const ExportBlock& b = doc_.blocks[i];
        const bool isList = b.type == ExportBlockType::listItem || b.type == ExportBlockType::todoItem;
        if (!isList) {
            closeLists(stack, out);
            previousLevel = -1;
            previousWasList = false;
            block(b, out);
            continue;
        }
        const bool ordered = b.type == ExportBlockType::listItem && b.isOrderedList();
        const QString kind = b.type == ExportBlockType::todoItem ? QStringLiteral("task") : ordered ? QStringLiteral("ol") : QStringLiteral("ul");
        const int level = b.level;
        auto open = [&] {
            openList(out, kind, ordered ? olStart(i, level) : 1);
            stack.emplace_back(kind, level);
        };
        if (!previousWasList || stack.empty()) {
            open();
        } else if (level > previousLevel) {
            open();
        } else if (level < previousLevel) {
            while (!stack.empty() && stack.back().second > level) {
                out += stack.back().first == QLatin1String("ol") ? QStringLiteral("</ol>\n") : QStringLiteral("</ul>\n");
                stack.pop_back();
            }
            if (stack.empty()) open();
        }
        if (ordered) counts_[level] = counts_.value(level, 0) + 1;
        previousLevel = stack.empty() ? level : stack.back().second;
        previousWasList = true;
        block(b, out);
    }
    closeLists(stack, out);
    return out;
}

void BodyWriter::block(const ExportBlock& b, QString& out) {
    const auto anchors = anchored_.constFind(b.id);
    const auto wrap = [&out](const QString& images) {
        if (!images.isEmpty())
            out += QStringLiteral("<div class=\"skerrow-decoration-anchor\" aria-hidden=\"true\">\n") + images + QStringLiteral("</div>\n");
    };
    if (anchors != anchored_.constEnd()) wrap(anchors->before);
    blockElement(b, out);
    if (anchors != anchored_.constEnd()) wrap(anchors->after);
}

void BodyWriter::blockElement(const ExportBlock& b, QString& out) {
    const QString run = textRun(b.content);
    switch (b.type) {
        case ExportBlockType::paragraph: out += QStringLiteral("<p>") + run + QStringLiteral("</p>\n"); return;
        case ExportBlockType::heading: {
            const int n = std::clamp(b.headingLevel(), 1, 6);
            const QString id = flavor_ == Flavor::paged ? QStringLiteral(" id=\"") + escapeHtml(b.id) + u'"' : QString();
            out += QStringLiteral("<h%1%2>").arg(n).arg(id) + run + QStringLiteral("</h%1>\n").arg(n);
            return;
        }
        case ExportBlockType::codeBlock:
            out += QStringLiteral("<pre><code class=\"language-") + safeLanguage(b.codeLanguage().value_or(QString())) +
                   QStringLiteral("\">") + escapeHtml(b.content.text) + QStringLiteral("</code></pre>\n");
            return;
        case ExportBlockType::mathBlock:
            out += QStringLiteral("<div class=\"math-block\">") + formula(b.latex().value_or(b.content.text), true) +
                   QStringLiteral("</div>\n");
            return;
        case ExportBlockType::blockquote: out += QStringLiteral("<blockquote>") + run + QStringLiteral("</blockquote>\n"); return;
        case ExportBlockType::listItem: out += QStringLiteral("<li>") + run + QStringLiteral("</li>\n"); return;
        case ExportBlockType::todoItem:
            out += b.isChecked() ? QStringLiteral("<li class=\"task-item completed\">\n") : QStringLiteral("<li class=\"task-item \">\n");
            out += b.isChecked() ? QStringLiteral("  <input type=\"checkbox\" checked disabled>\n")
                                 : QStringLiteral("  <input type=\"checkbox\"  disabled>\n");
            out += QStringLiteral("  <span>") + run + QStringLiteral("</span>\n</li>\n");
            return;
        case ExportBlockType::table: table(b, out); return;
        case ExportBlockType::image:
        case ExportBlockType::canvas:
        case ExportBlockType::inkCanvas: image(b, out); return;
        case ExportBlockType::asset: asset(b, out); return;
        case ExportBlockType::hr: out += QStringLiteral("<hr>\n"); return;
        case ExportBlockType::collapsible: {
            const std::optional<ExportTextRun> title = b.collapsibleTitle();
            out += b.isExpanded() ? QStringLiteral("<details open>\n") : QStringLiteral("<details >\n");
            out += QStringLiteral("<summary>") + escapeHtml(title ? title->text : QStringLiteral("Details")) + QStringLiteral("</summary>\n");
            out += QStringLiteral("<div>") + run + QStringLiteral("</div>\n</details>\n");
            return;
        }
        case ExportBlockType::embed:
            out += QStringLiteral("<div class=\"embed-block\">\n  <span class=\"embed-icon\">📄</span>\n  <span class=\"embed-target\">") +
                   escapeHtml(b.embedTarget().value_or(QString())) + QStringLiteral("</span>\n</div>\n");
            return;
        case ExportBlockType::refBlock:
            out += QStringLiteral("<div class=\"ref-block\">\n  <div class=\"ref-header\">\n    <span class=\"ref-icon\">🔗</span>\n"
                                  "    <span class=\"ref-title\">") +
                   escapeHtml(b.data.value(QStringLiteral("targetTitle")).toString()) +
                   QStringLiteral("</span>\n  </div>\n  <div class=\"ref-content\">") +
                   escapeHtml(b.refPreview().value_or(b.content.text)) + QStringLiteral("</div>\n</div>\n");
            return;
        case ExportBlockType::raw:
            out += QStringLiteral("<div class=\"raw-block\">") + escapeHtml(b.rawMarkdown().value_or(b.content.text)) +
                   QStringLiteral("</div>\n");
            return;
        case ExportBlockType::diagram: {
            const QString code = b.diagramCode().value_or(b.content.text);
            const auto png = pictures_.diagrams.constFind(clean(code));
            if (png == pictures_.diagrams.constEnd()) {
                // Not drawn: its source as code.
                out += QStringLiteral("<pre class=\"diagram-source\"><code>") + escapeHtml(code) + QStringLiteral("</code></pre>\n");
                return;
            }
            out += QStringLiteral("<figure class=\"diagram-block\">\n  <img src=\"data:image/png;base64,") +
                   QString::fromLatin1(png->toBase64()) + QStringLiteral("\" alt=\"") + escapeHtml(code) +
                   QStringLiteral("\">\n</figure>\n");
            return;
        }
    }
}

void BodyWriter::image(const ExportBlock& b, QString& out) {
    const QString alt = escapeHtml(b.altText().value_or(QString()));
    const ResolvedResource* r = b.resourceId() ? doc_.resources.find(*b.resourceId()) : nullptr;
    const QString align = safeAlign(b.imageAlign(), QStringLiteral("center"));
    out += QStringLiteral("<figure class=\"image-block\" style=\"text-align:") + align + QStringLiteral("\">\n");
    if (!r || !r->isImage()) {
        // Not in the export: a link to it (nothing is fetched when the page opens).
        const QString url = b.data.value(QStringLiteral("url")).toString();
        const QString label = alt.isEmpty() ? escapeHtml(url) : alt;
        if (const std::optional<QString> href = safeHref(url))
            out += QStringLiteral("  <a class=\"image-link\" href=\"") + escapeHtml(*href) + QStringLiteral("\">") + label + QStringLiteral("</a>\n");
        else
            out += QStringLiteral("  <span class=\"image-missing\">") + label + QStringLiteral("</span>\n");
        out += QStringLiteral("</figure>\n");
        return;
    }
    QString size;
    const std::optional<int> asked = b.imageWidth();
    if (r->width && r->height && *r->width > 0) {
        const int w = asked ? *asked : std::min(*r->width, 800);
        size = QStringLiteral(" width=\"%1\" height=\"%2\"").arg(w).arg(qint64(std::llround(double(w) * *r->height / *r->width)));
    } else if (asked) {
        size = QStringLiteral(" width=\"%1\"").arg(*asked);
    }
    out += QStringLiteral("  <img src=\"") + imageSource(*r, false) + QStringLiteral("\" alt=\"") + alt + u'"' + size + QStringLiteral(">\n");
    if (!alt.isEmpty()) out += QStringLiteral("  <figcaption>") + alt + QStringLiteral("</figcaption>\n");
    out += QStringLiteral("</figure>\n");
}

void BodyWriter::asset(const ExportBlock& b, QString& out) {
    const QString id = b.resourceId().value_or(QString());
    const QString label = escapeHtml(b.content.text.isEmpty() ? id : b.content.text);
    const ResolvedResource* r = doc_.resources.find(id);
    if (r && r->isImage()) {
        out += QStringLiteral("<figure class=\"asset-block\">\n  <img src=\"") + imageSource(*r, true) + QStringLiteral("\" alt=\"") +
               label + QStringLiteral("\">\n");
        if (!b.content.text.isEmpty()) out += QStringLiteral("  <figcaption>") + label + QStringLiteral("</figcaption>\n");
        out += QStringLiteral("</figure>\n");
        return;
    }
    if (r) {
        out += QStringLiteral("<div class=\"asset-block\">\n  <span class=\"asset-icon\">📎</span>\n  <a href=\"") + r->dataUri() +
               QStringLiteral("\" download=\"") + escapeHtml(r->suggestedFileName()) + QStringLiteral("\">\n    ") + label +
               QStringLiteral("\n  </a>\n  <span class=\"asset-size\">") + escapeHtml(r->formattedSize()) +
               QStringLiteral("</span>\n</div>\n");
        return;
    }
    out += QStringLiteral("<div class=\"asset-block missing\">\n  <span class=\"asset-icon\">📎</span>\n  <span class=\"asset-label\">") +
           label + QStringLiteral("</span>\n  <span class=\"asset-type\">") +
           escapeHtml(b.mimeType().value_or(QStringLiteral("application/octet-stream"))) + QStringLiteral("</span>\n</div>\n");
}

void BodyWriter::table(const ExportBlock& b, QString& out) const {
    const std::optional<QList<QList<ExportTableCell>>> cells = b.tableCells();
    if (!cells || cells->isEmpty()) return;
    out += QStringLiteral("<table>\n");
    for (int r = 0; r < cells->size(); ++r) {
        out += QStringLiteral("<tr>\n");
        const QString tag = r == 0 ? QStringLiteral("th") : QStringLiteral("td");
        for (const ExportTableCell& c : (*cells)[r]) {
            const QString align = safeAlign(c.align, QString());
            const QString style = align.isEmpty() ? QString() : QStringLiteral(" style=\"text-align:") + align + u'"';
            out += QStringLiteral("  <") + tag + style + u'>' + textRun(c.content) + QStringLiteral("</") + tag + QStringLiteral(">\n");
        }
        out += QStringLiteral("</tr>\n");
    }
    out += QStringLiteral("</table>\n");
}

}  // namespace skerrow::html
