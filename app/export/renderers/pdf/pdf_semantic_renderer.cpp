#include "export/renderers/pdf/pdf_semantic_renderer.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <QUrl>
#include <algorithm>
#include <memory>

#include "export/layout/page_flow.h"
#include "export/layout/page_layout.h"
#include "export/renderers/pdf/pdf_post_pass.h"
#include "export/theme/export_theme.h"
#include "export/typography/pdf_fonts.h"

namespace skerrow {

namespace {

// Device units per point: text is laid out at the output's resolution.
constexpr int kDpi = 720;
constexpr double kUnit = kDpi / 72.0;

const QColor kHeaderTitle(0x2C, 0x2C, 0x2C);
const QColor kPageNumber(0x77, 0x77, 0x77);
const QColor kSeparator(0xDD, 0xDD, 0xDD);
const QColor kDateColor(0x75, 0x75, 0x75);

QString lineBreaks(QString text) {
    text.replace(QLatin1String("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    text.replace(QLatin1Char('\t'), QStringLiteral("    "));
    return text;
}

QString dateText(const QDateTime& t) { return t.isValid() ? t.toString(QStringLiteral("yyyy.MM.dd")) : QString(); }

struct TextStyle {
    QStringList families;
    double size = 11;  // points
    double lineHeight = 1.45;
    bool bold = false;
    bool italic = false;
    QColor color;
    Qt::Alignment align = Qt::AlignLeft;
};

// Everything one note's blocks are built from.
class NoteBuilder {
public:
    NoteBuilder(QPaintDevice* device, const ExportTheme& theme, const BlockStyleMap& styles, const PdfFontSet& fonts,
                double contentWidth)
        : device_(device), theme_(theme), styles_(styles), fonts_(fonts), width_(contentWidth * kUnit) {}

    std::vector<flow::Block> build(const ExportDocument& doc, bool showMetadata) {
        addTitleBlock(doc.metadata, showMetadata);
        for (const ExportBlock& b : doc.blocks) addBlock(b, doc.resources);
        return std::move(blocks_);
    }

private:
    TextStyle bodyStyle() const {
        return {fonts_.bodyFamilies, styles_.body.fontSize, styles_.body.lineHeight, false, false, theme_.colors.text};
    }

    QFont fontOf(const TextStyle& s) const { return PdfFontSet::face(s.families, s.size, s.bold, s.italic); }

    QList<QTextLayout::FormatRange> formatsOf(const ExportTextRun& run, int offset, const TextStyle& base) const {
        QList<QTextLayout::FormatRange> out;
        const int n = int(run.text.size());
        for (const ExportSpan& span : run.spans) {
            const int start = std::clamp(span.start, 0, n);
            const int end = std::clamp(span.end + 1, start, n);  // spans include their last unit
            if (end <= start) continue;
            QTextCharFormat f;
            switch (span.type) {
                case ExportSpanType::bold:
                    f.setFontWeight(QFont::Bold);
                    break;
                case ExportSpanType::italic:
                    f.setFontItalic(true);
                    break;
                case ExportSpanType::underline:
                    f.setFontUnderline(true);
                    break;
                case ExportSpanType::strikethrough:
                    f.setFontStrikeOut(true);
                    break;
                case ExportSpanType::code:
                case ExportSpanType::mathInline:
                    f.setFontFamilies(fonts_.codeFamilies);
                    f.setFontPointSize(base.size * 0.9);
                    f.setBackground(theme_.colors.codeBackground);
                    f.setForeground(theme_.colors.codeText);
                    break;
                case ExportSpanType::superscript:
                    f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
                    break;
                case ExportSpanType::subscript:
                    f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
                    break;
                case ExportSpanType::link: {
                    const QString url = span.url().value_or(QString());
                    if (!isSafeLinkUrl(url)) continue;  // stays plain text
                    f.setAnchor(true);
                    f.setAnchorHref(QUrl(url.trimmed()).toString(QUrl::FullyEncoded));
                    f.setForeground(theme_.colors.link);
                    f.setFontUnderline(true);
                    break;
                }
                case ExportSpanType::wikilink:
                    f.setForeground(theme_.colors.link);
                    break;
                case ExportSpanType::highlight:
                    f.setBackground(QColor(span.highlightColor().value_or(QStringLiteral("#fff3a0"))));
                    break;
                case ExportSpanType::textColor:
                    if (const auto c = span.textColor(); c && QColor(*c).isValid()) f.setForeground(QColor(*c));
                    break;
                case ExportSpanType::fontSize:
                    if (const auto s = span.fontScale(); s && *s > 0) f.setFontPointSize(base.size * *s);
                    break;
            }
            out.append({offset + start, end - start, f});
        }
        return out;
    }

    // A laid-out text: an optional marker (list bullet) before the run, hanging lines after it.
    flow::TextBox textBox(const QString& marker, const ExportTextRun& run, const TextStyle& s, double x, double width,
                          double firstIndent = 0) const {
        const QString text = marker + lineBreaks(run.text);
        auto layout = std::make_shared<QTextLayout>(text, fontOf(s), device_);
        QList<QTextLayout::FormatRange> formats;
        QTextCharFormat colour;
        colour.setForeground(s.color);
        formats.append({0, int(text.size()), colour});
        formats += formatsOf(run, int(marker.size()), s);
        layout->setFormats(formats);
        const double hang = marker.isEmpty() ? 0 : QFontMetricsF(fontOf(s), device_).horizontalAdvance(marker);
        flow::TextBox box = flow::layoutText(layout, width, firstIndent, hang, s.size * s.lineHeight * kUnit);
        if (s.align & (Qt::AlignHCenter | Qt::AlignRight)) {
            const double share = (s.align & Qt::AlignRight) ? 1.0 : 0.5;
            for (int i = 0; i < layout->lineCount(); ++i) {
                QTextLine line = layout->lineAt(i);
                line.setPosition(QPointF((width - line.naturalTextWidth()) * share, line.position().y()));
            }
        }
        (void)x;
        return box;
    }

    flow::Block textBlock(const ExportTextRun& run, const TextStyle& s, double spaceBefore, double spaceAfter,
                          double x = 0, const QString& marker = {}, double firstIndent = 0) {
        flow::Block b;
        b.kind = flow::Block::Kind::text;
        b.x = x;
        b.width = width_;
        b.text = textBox(marker, run, s, x, width_ - x, firstIndent);
        b.spaceBefore = spaceBefore * kUnit;
        b.spaceAfter = spaceAfter * kUnit;
        return b;
    }

    void addTitleBlock(const ExportMetadata& m, bool showMetadata) {
        const QString preset = m.headerPresetId.value_or(QStringLiteral("defaultStyle"));
        const bool centred = preset == QLatin1String("classic") || preset == QLatin1String("newspaper") ||
                             preset == QLatin1String("academic");
        const double titleSize = preset == QLatin1String("magazine")    ? 28
                                 : preset == QLatin1String("newspaper") ? 26
                                 : preset == QLatin1String("academic")  ? 18
                                                                        : 22;
        TextStyle title{fonts_.headingFamilies, titleSize, styles_.heading(1).lineHeight, true, false,
                        theme_.colors.heading};
        if (centred) title.align = Qt::AlignHCenter;
        flow::Block t = textBlock({m.title.isEmpty() ? QStringLiteral(" ") : m.title, {}}, title, 0, 8);
        blocks_.push_back(std::move(t));
        auto line = [&](const std::optional<QString>& text, double size, const QColor& colour, bool italic,
                        double after) {
            if (!text || text->trimmed().isEmpty()) return;
            TextStyle s{fonts_.bodyFamilies, size, 1.3, false, italic, colour};
            if (centred) s.align = Qt::AlignHCenter;
            blocks_.push_back(textBlock({*text, {}}, s, 0, after));
        };
        if (preset != QLatin1String("minimal") && preset != QLatin1String("defaultStyle")) {
            line(m.subtitle, preset == QLatin1String("academic") ? 13 : 14, QColor(0x55, 0x55, 0x55),
                 preset == QLatin1String("newspaper"), 8);
            if (preset == QLatin1String("academic")) line(m.authorLine, 11, QColor(0x33, 0x33, 0x33), false, 4);
        }
        if (showMetadata && preset != QLatin1String("minimal")) {
            QStringList parts;
            for (const QString& tag : m.tags) parts << tag;
            const QString date = dateText(m.updated);
            if (!date.isEmpty()) parts << date;
            if (!parts.isEmpty()) {
                TextStyle s{fonts_.bodyFamilies, styles_.body.fontSize * 0.8, 1.3, false, false, kDateColor};
                if (centred) s.align = Qt::AlignHCenter;
                blocks_.push_back(textBlock({parts.join(QStringLiteral("  ·  ")), {}}, s, 0, 0));
            }
        }
        if (preset == QLatin1String("academic") && m.abstractText && !m.abstractText->trimmed().isEmpty()) {
            TextStyle s{fonts_.bodyFamilies, 10, 1.4, false, false, theme_.colors.text};
            blocks_.push_back(textBlock({QStringLiteral("Abstract"), {}},
                                        {fonts_.bodyFamilies, 10, 1.4, true, false, theme_.colors.text}, 12, 4));
            blocks_.push_back(textBlock({*m.abstractText, {}}, s, 0, 0));
        }
        blocks_.back().spaceAfter += 16 * kUnit;
    }

    void addHeading(const ExportBlock& b) {
        const TextBlockStyle& hs = styles_.heading(b.headingLevel());
        TextStyle s{fonts_.headingFamilies, hs.fontSize, hs.lineHeight, true, false, theme_.colors.heading};
        flow::Block blk = textBlock(b.content, s, hs.spaceBefore, hs.spaceAfter);
        blk.keepWithNext = true;
        blk.outlineLevel = std::clamp(b.headingLevel(), 1, 6);
        blk.outlineTitle = b.content.text.simplified();
        blocks_.push_back(std::move(blk));
    }

    void addCode(const QString& code, double spaceBefore, double spaceAfter) {
        const CodeBlockStyle& cs = styles_.code;
        TextStyle s{fonts_.codeFamilies, cs.fontSize, cs.lineHeight, false, false, theme_.colors.codeText};
        flow::Block blk;
        blk.kind = flow::Block::Kind::text;
        blk.width = width_;
        blk.padding = cs.padding * kUnit;
        blk.x = blk.padding;
        blk.text = textBox({}, {code.isEmpty() ? QStringLiteral(" ") : code, {}}, s, 0, width_ - 2 * blk.padding);
        blk.background = cs.background;
        blk.border = cs.borderColor;
        blk.spaceBefore = spaceBefore * kUnit;
        blk.spaceAfter = spaceAfter * kUnit;
        blocks_.push_back(std::move(blk));
    }

    bool addImage(const ExportBlock& b, const ExportResources& resources) {
        const std::optional<QString> id = b.resourceId();
        if (!id) return false;
        const ResolvedResource* r = resources.find(*id);
        if (!r || !r->isImage()) return false;
        QImage image;
        if (!image.loadFromData(r->bytes) || image.isNull()) return false;
        flow::Block blk;
        blk.kind = flow::Block::Kind::image;
        blk.image = image;
        // Pixels at 96 per inch; a width the note gave wins; never wider than the content.
        double w = b.imageWidth().value_or(image.width()) * 72.0 / 96.0 * kUnit;
        double h = w * image.height() / std::max(1, image.width());
        if (w > width_) {
            h = h * width_ / w;
            w = width_;
        }
        blk.imageSize = QSizeF(w, h);
        blk.spaceBefore = blk.spaceAfter = styles_.image.spacing * kUnit;
        blocks_.push_back(std::move(blk));
        return true;
    }

    void addTable(const ExportBlock& b) {
        const std::optional<QList<QList<ExportTableCell>>> cells = b.tableCells();
        if (!cells || cells->isEmpty()) return;
        const TableBlockStyle& ts = styles_.table;
        int cols = 0;
        for (const auto& row : *cells) cols = std::max(cols, int(row.size()));
        if (cols == 0) return;
        flow::Block blk;
        blk.kind = flow::Block::Kind::table;
        blk.width = width_;
        blk.cellPaddingH = ts.cellPaddingH * kUnit;
        blk.cellPaddingV = ts.cellPaddingV * kUnit;
        blk.tableBorder = ts.borderColor;
        blk.headerBackground = ts.headerBackground;
        blk.stripe = ts.stripeColor;
        // Column widths in proportion to the note's, else equal.
        QList<double> weights(cols, 1.0);
        if (const auto given = b.columnWidths(); given && given->size() == cols) {
            double sum = 0;
            for (double w : *given) sum += std::max(0.0, w);
            if (sum > 0)
                for (int c = 0; c < cols; ++c) weights[c] = std::max(0.0, (*given)[c]) / sum * cols;
        }
        double x = 0;
        for (int c = 0; c < cols; ++c) {
            blk.columnX.push_back(x);
            x += width_ * weights[c] / cols;
        }
        blk.columnX.push_back(width_);
        for (int r = 0; r < cells->size(); ++r) {
            flow::TableRow row;
            row.header = r == 0 && cells->size() > 1;
            double tallest = 0;
            for (int c = 0; c < cols; ++c) {
                const ExportTableCell cell = c < (*cells)[r].size() ? (*cells)[r][c] : ExportTableCell{};
                TextStyle s = bodyStyle();
                s.bold = row.header;
                if (cell.align == QLatin1String("center")) s.align = Qt::AlignHCenter;
                if (cell.align == QLatin1String("right")) s.align = Qt::AlignRight;
                const double cw = blk.columnX[c + 1] - blk.columnX[c] - 2 * blk.cellPaddingH;
                row.cells.push_back(textBox({}, cell.content, s, 0, std::max(1.0, cw)));
                tallest = std::max(tallest, row.cells.back().height);
            }
            row.height = tallest + 2 * blk.cellPaddingV;
            blk.rows.push_back(std::move(row));
        }
        blk.spaceBefore = ts.spaceBefore * kUnit;
        blk.spaceAfter = ts.spaceAfter * kUnit;
        blocks_.push_back(std::move(blk));
    }

    void addBlock(const ExportBlock& b, const ExportResources& resources) {
        const TextBlockStyle& body = styles_.body;
        switch (b.type) {
            case ExportBlockType::heading:
                addHeading(b);
                return;
            case ExportBlockType::codeBlock:
                addCode(b.content.text, styles_.code.spaceBefore, styles_.code.spaceAfter);
                return;
            case ExportBlockType::mathBlock:
                addCode(b.latex().value_or(b.content.text).trimmed(), styles_.mathSpacing, styles_.mathSpacing);
                return;
            case ExportBlockType::diagram:
                addCode(b.diagramCode().value_or(b.content.text), styles_.code.spaceBefore, styles_.code.spaceAfter);
                return;
            case ExportBlockType::hr: {
                flow::Block r;
                r.kind = flow::Block::Kind::rule;
                r.thickness = styles_.hr.thickness * kUnit;
                r.ruleColor = styles_.hr.color;
                r.spaceBefore = styles_.hr.spaceBefore * kUnit;
                r.spaceAfter = styles_.hr.spaceAfter * kUnit;
                blocks_.push_back(std::move(r));
                return;
            }
            case ExportBlockType::table:
                addTable(b);
                return;
            case ExportBlockType::blockquote: {
                const QuoteBlockStyle& q = styles_.quote;
                TextStyle s{fonts_.bodyFamilies, q.fontSize, q.lineHeight, false, false, theme_.colors.textSecondary};
                flow::Block blk =
                    textBlock(b.content, s, q.spaceBefore, q.spaceAfter, (q.borderWidth + q.paddingLeft) * kUnit);
                blk.barColor = q.borderColor;
                blk.barWidth = q.borderWidth * kUnit;
                blocks_.push_back(std::move(blk));
                return;
            }
            case ExportBlockType::listItem:
            case ExportBlockType::todoItem: {
                const ListBlockStyle& ls = styles_.list;
                QString marker;
                if (b.type == ExportBlockType::todoItem)
                    marker = b.isChecked() ? QStringLiteral("☑ ") : QStringLiteral("☐ ");
                else if (b.isOrderedList())
                    marker = QString::number(b.listNumber.value_or(1)) + QStringLiteral(". ");
                else
                    marker = QStringLiteral("• ");
                const double indent = (std::max(0, b.level) + 1) * ls.indentPerLevel * kUnit;
                blocks_.push_back(textBlock(b.content, bodyStyle(), ls.itemSpacing, ls.itemSpacing, indent, marker));
                return;
            }
            case ExportBlockType::collapsible: {
                TextStyle s = bodyStyle();
                s.bold = true;
                const ExportTextRun title = b.collapsibleTitle().value_or(ExportTextRun{});
                blocks_.push_back(textBlock(title, s, 0, 4, 0, QStringLiteral("▸ ")));
                if (b.content.isNotEmpty())
                    blocks_.push_back(textBlock(b.content, bodyStyle(), 0, body.spaceAfter, 18 * kUnit));
                return;
            }
            case ExportBlockType::image:
            case ExportBlockType::asset:
            case ExportBlockType::canvas:
            case ExportBlockType::inkCanvas:
                if (addImage(b, resources)) return;
                if (b.content.isEmpty()) {
                    const QString name = b.altText().value_or(b.resourceId().value_or(QString()));
                    if (!name.isEmpty())
                        blocks_.push_back(textBlock({QStringLiteral("[") + name + QStringLiteral("]"), {}}, bodyStyle(),
                                                    0, body.spaceAfter));
                    return;
                }
                break;
            case ExportBlockType::paragraph:
            case ExportBlockType::embed:
            case ExportBlockType::refBlock:
            case ExportBlockType::raw:
                break;
        }
        if (b.content.isEmpty()) {
            // An empty paragraph keeps its line of space.
            blocks_.push_back(textBlock({QStringLiteral(" "), {}}, bodyStyle(), 0, 0));
            return;
        }
        blocks_.push_back(textBlock(b.content, bodyStyle(), body.spaceBefore, body.spaceAfter, 0, {},
                                    body.firstLineIndent.value_or(0) * kUnit));
    }

    QPaintDevice* device_;
    const ExportTheme& theme_;
    const BlockStyleMap& styles_;
    const PdfFontSet& fonts_;
    double width_;
    std::vector<flow::Block> blocks_;
};

struct NoteRun {
    QString title;
    QString date;
    std::vector<flow::Block> blocks;  // the pages' painters point into these
    flow::Paginated pages;
};

void drawText(QPainter& p, const QString& text, const QFont& font, const QColor& colour, const QRectF& box,
              Qt::Alignment align) {
    p.save();
    p.setFont(font);
    p.setPen(colour);
    QFontMetricsF fm(font, p.device());
    p.drawText(box, int(align | Qt::AlignVCenter), fm.elidedText(text, Qt::ElideRight, box.width()));
    p.restore();
}

}  // namespace

bool isSafeLinkUrl(const QString& url) {
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    if (!u.isValid()) return false;
    const QString scheme = u.scheme().toLower();
    if (scheme == QLatin1String("mailto")) return !u.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !u.host().isEmpty();
}

QByteArray PdfSemanticRenderer::renderDocuments(const QList<ExportDocument>& docs, const ExportOptions& options,
                                                const CancelToken& cancel,
                                                const std::function<void(int)>& pageLaidOut) {
    // Fonts and the PDF device need the GUI application; a console process gets an error, not a crash.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw std::runtime_error("The PDF writer needs a graphical application for its fonts");
    const ExportTheme theme = exportThemeFor(options);
    const LayoutSpec spec = layoutSpecFor(options.pdf);
    const ResolvedLayout layout = resolvePageLayout(spec);
    const PdfFontSet fonts = PdfFontService::instance().fontsForTheme(theme);
    const BlockStyleMap shared = BlockStyleMap::fromTheme(theme);
    const double baseSize = shared.body.fontSize * 0.8;
    const QFont headerFont = PdfFontSet::face(fonts.bodyFamilies, baseSize * 0.8, true);
    QFont footerFont = PdfFontSet::face(fonts.bodyFamilies, baseSize * 0.8);
    footerFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5 * kUnit);

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(kDpi);
    writer.setPageSize(QPageSize(QSizeF(layout.pageFormat.width, layout.pageFormat.height), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    writer.setTitle(docs.size() == 1 ? docs.front().metadata.title : QStringLiteral("Exported Notes"));
    writer.setCreator(QStringLiteral("Skerrow Notes Export"));

    const PageFormat& pf = layout.pageFormat;
    const double lineOf = [&] { return QFontMetricsF(headerFont, &writer).height(); }();
    // Header: text, 5 above a hairline, 12 below; footer: 8 above, hairline, 10, the number.
    const double headerHeight = spec.header ? lineOf + (5 + 0.4 + 12) * kUnit : 0;
    const double footerHeight = (8 + (spec.footer.showSeparator ? 0.4 + 10 : 0)) * kUnit + lineOf;
    const double contentWidth = layout.contentSize.width() * kUnit;
    const double contentHeight =
        std::max(kUnit * 36, layout.contentSize.height() * kUnit - headerHeight - footerHeight);

    std::vector<NoteRun> runs;
    int laidOut = 0;
    runs.reserve(size_t(docs.size()));
    for (const ExportDocument& doc : docs) {
        cancel.throwIfCancelled();
        const BlockStyleMap styles =
            doc.metadata.firstLineIndent ? BlockStyleMap::fromTheme(theme, *doc.metadata.firstLineIndent) : shared;
        NoteRun run;
        run.title = doc.metadata.title;
        run.date = dateText(doc.metadata.updated);
        run.blocks =
            NoteBuilder(&writer, theme, styles, fonts, layout.contentSize.width()).build(doc, options.pdf.showMetadata);
        runs.push_back(std::move(run));
        const auto beforePage = [&cancel, &pageLaidOut, &laidOut] {
            if (pageLaidOut) pageLaidOut(++laidOut);
            cancel.throwIfCancelled();
        };
        runs.back().pages = flow::paginate(runs.back().blocks, contentWidth, contentHeight, beforePage);
        if (pageLaidOut) pageLaidOut(++laidOut);
    }

    const std::optional<QColor> paper =
        options.colorMode == ExportColorMode::asEditor ? std::optional<QColor>(theme.colors.background) : std::nullopt;
    std::vector<PdfOutlineItem> outline;
    QPainter painter;
    if (!painter.begin(&writer)) throw std::runtime_error("The PDF could not be started");
    int pageNumber = 0;
    const double left = pf.marginLeft * kUnit, top = pf.marginTop * kUnit;
    const double pageW = pf.width * kUnit, pageH = pf.height * kUnit;
    for (const NoteRun& run : runs) {
        for (const flow::OutlineEntry& e : run.pages.outline)
            outline.push_back({e.level, e.title, pageNumber + e.page, (top + headerHeight + e.y) / kUnit});
        for (const flow::Page& page : run.pages.pages) {
            cancel.throwIfCancelled();
            if (pageNumber > 0) writer.newPage();
            ++pageNumber;
            if (paper) painter.fillRect(QRectF(0, 0, pageW, pageH), *paper);
            if (spec.header && (pageNumber > 1 || spec.header->showOnFirstPage)) {
                const QString text = QString(spec.header->templateText)
                                         .replace(QLatin1String("{title}"), run.title)
                                         .replace(QLatin1String("{date}"), run.date);
                drawText(painter, text, headerFont, kHeaderTitle, QRectF(left, top, contentWidth, lineOf),
                         Qt::AlignLeft);
                painter.fillRect(QRectF(left, top + lineOf + 5 * kUnit, contentWidth, 0.4 * kUnit), kSeparator);
            }
            const double footerTop = top + headerHeight + contentHeight + 8 * kUnit;
            double numberTop = footerTop;
            if (spec.footer.showSeparator) {
                painter.fillRect(QRectF(left, footerTop, contentWidth, 0.4 * kUnit), kSeparator);
                numberTop += (0.4 + 10) * kUnit;
            }
            drawText(painter, QString::number(pageNumber), footerFont, kPageNumber,
                     QRectF(left, numberTop, contentWidth, lineOf), Qt::AlignHCenter);
            painter.save();
            painter.translate(left, top + headerHeight);
            for (const auto& paint : page.painters) paint(painter);
            painter.restore();
        }
    }
    painter.end();
    buffer.close();
    PdfInfoFields info;
    info.title = docs.size() == 1 ? docs.front().metadata.title : QStringLiteral("Exported Notes");
    info.author = QStringLiteral("Skerrow Notes");
    info.creator = QStringLiteral("Skerrow Notes Export");
    return pdfPostPass(buffer.data(), outline, info, PdfFontService::instance().ideographEquivalents());
}

QCoro::Task<QByteArray> PdfSemanticRenderer::renderToBytes(ExportDocument doc, ExportContext ctx) {
    QList<ExportDocument> docs{std::move(doc)};
    auto work = [docs = std::move(docs), options = ctx.options(), cancel = ctx.cancelToken()] {
        return renderDocuments(docs, options, cancel);
    };
    QByteArray bytes = co_await onWorker(std::move(work));
    co_return bytes;
}

QCoro::Task<std::optional<ExportArtifact>> PdfSemanticRenderer::renderBatch(QList<ExportDocument> docs,
                                                                            ExportContext ctx) {
    const QString fileName = suggestBatchFileName(docs, ctx);
    const QString title = QString::number(docs.size()) + QStringLiteral(" Notes");
    auto work = [docs, options = ctx.options(), cancel = ctx.cancelToken()] {
        return renderDocuments(docs, options, cancel);
    };
    QByteArray bytes = co_await onWorker(std::move(work));
    co_return ExportArtifact{title, std::move(bytes), std::nullopt, fileName};
}

}  // namespace skerrow
