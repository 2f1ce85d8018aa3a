#include "export/renderers/pdf_semantic_renderer.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QGlyphRun>
#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <memory>

#include "config/s.h"
#include "utils/log.h"

#include "export/highlight/code_highlighter.h"
#include "utils/json.h"
#include "export/layout/page_flow.h"
#include "export/layout/page_layout.h"
#include "export/print/print_text.h"
#include "export/pdf_post_pass.h"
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

// Invisible characters a run may carry; never drawn.
QString sanitize(QString text) {
    for (char16_t c : {u'\u200B', u'\u200C', u'\u200D', u'\uFEFF', u'\u00AD'}) text.remove(QChar(c));
    return text;
}

// Only "#" and six hexadecimal digits make a colour.
std::optional<QColor> parseHexColor(const std::optional<QString>& text) {
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!text || !hex.match(*text).hasMatch()) return std::nullopt;
    return QColor(*text);
}

QImage decodePng(const QByteArray& bytes) {
    QImage img;
    img.loadFromData(bytes);
    return img;
}

// A run with its inline formulas replaced: by a placeholder the picture is drawn over, or by
// "$LaTeX$" when there is no picture; invisible characters dropped. Other spans follow the text
// they covered.
struct InlineMathRun {
    ExportTextRun run;
    struct Formula {
        int position = 0;
        int length = 0;
        const typography::MathImageResult* picture = nullptr;  // none: shown as text
    };
    std::vector<Formula> formulas;
};

InlineMathRun substituteInlineMath(const ExportTextRun& run, const PdfPictures& pictures) {
    InlineMathRun out;
    const int n = int(run.text.size());
    std::vector<int> claimed(size_t(n), -1);  // index of the formula span claiming each offset
    for (int k = 0; k < run.spans.size(); ++k) {
        const ExportSpan& sp = run.spans[k];
        if (sp.type != ExportSpanType::mathInline || !sp.latex()) continue;
        const int a = std::clamp(sp.start, 0, n), b = std::clamp(sp.end + 1, 0, n);
        for (int i = a; i < b; ++i) claimed[size_t(i)] = k;
    }
    const auto invisible = [](QChar c) {
        const char16_t u = c.unicode();
        return u == 0x200B || u == 0x200C || u == 0x200D || u == 0xFEFF || u == 0x00AD;
    };
    if (std::all_of(claimed.begin(), claimed.end(), [](int c) { return c < 0; }) &&
        std::none_of(run.text.begin(), run.text.end(), invisible)) {
        out.run = run;
        return out;
    }
    std::vector<int> map(size_t(n) + 1, 0);  // old offset -> new offset
    QString text;
    for (int i = 0; i < n;) {
        const int k = claimed[size_t(i)];
        if (k < 0) {
            map[size_t(i)] = int(text.size());
            if (!invisible(run.text[i])) text += run.text[i];  // never drawn
            ++i;
            continue;
        }
        int j = i;
        while (j < n && claimed[size_t(j)] == k) ++j;
        const QString latex = run.spans[k].latex()->trimmed();
        const auto it = pictures.formulas.constFind(QStringLiteral("inline:") + latex);
        InlineMathRun::Formula f;
        f.position = int(text.size());
        if (it != pictures.formulas.constEnd() && !decodePng(it->pngBytes).isNull() && it->height > 0) {
            f.picture = &*it;
            text += QChar(0x00A0);
        } else {
            text += QLatin1Char('$') + latex + QLatin1Char('$');
        }
        f.length = int(text.size()) - f.position;
        for (int x = i; x < j; ++x) map[size_t(x)] = f.position;
        out.formulas.push_back(f);
        i = j;
    }
    map[size_t(n)] = int(text.size());
    out.run.text = text;
    for (int k = 0; k < run.spans.size(); ++k) {
        ExportSpan sp = run.spans[k];
        if (sp.type == ExportSpanType::mathInline && sp.latex()) continue;
        const int a = std::clamp(sp.start, 0, n), b = std::clamp(sp.end, 0, n - 1);
        if (b < a) continue;
        sp.start = map[size_t(a)];
        sp.end = map[size_t(b) + 1] - 1;
        if (sp.end >= sp.start) out.run.spans.append(sp);
    }
    return out;
}

// A character the colour emoji face may be asked for (emoji, symbols, their selectors); others
// never need the check.
bool mayBeColourEmoji(QChar c) {
    const char16_t u = c.unicode();
    return c.isSurrogate() || (u >= 0x2000 && u < 0x3000) || u == 0x3030 || u == 0x303D || u == 0x3297 ||
           u == 0x3299 || u == 0xFE0F || u == 0x00A9 || u == 0x00AE;
}

// A run with the emoji its faces lack (drawn from the colour face) each replaced by one
// placeholder the emoji's picture is drawn over; spans follow the text they covered.
struct ColourEmojiRun {
    ExportTextRun run;
    struct Emoji {
        int position = 0;
        QString text;
    };
    std::vector<Emoji> emoji;
    std::vector<int> map;  // old offset -> new offset; empty when nothing changed
};

// The length of the text's first grapheme cluster (what a reader takes for one character).
qsizetype firstCluster(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? end : text.size();
}

struct TextStyle {
    QStringList families;
    double size = 11;  // points
    double lineHeight = 1.45;
    bool bold = false;
    bool italic = false;
    QColor color;
    Qt::Alignment align = Qt::AlignLeft;
    bool justify = false;
};

// Everything one note's blocks are built from.
class NoteBuilder {
public:
    NoteBuilder(QPaintDevice* device, const ExportTheme& theme, const BlockStyleMap& styles, const PdfFontSet& fonts,
                QSizeF contentSize, const PdfPictures& pictures)
        : device_(device),
          theme_(theme),
          styles_(styles),
          fonts_(fonts),
          width_(contentSize.width() * kUnit),
          contentHeight_(contentSize.height()),
          pictures_(pictures) {}

    std::vector<flow::Block> build(const ExportDocument& doc, bool showMetadata) {
        addTitleBlock(doc.metadata, doc.resources, showMetadata);
        bool dropCapPlaced = !doc.metadata.dropCapEnabled;
        for (qsizetype i = 0; i < doc.blocks.size(); ++i) {
            const ExportBlock& b = doc.blocks[i];
            const size_t before = blocks_.size();
            // The first paragraph of two units or more not joined to a heading above it.
            const bool afterHeading = i > 0 && doc.blocks[i - 1].type == ExportBlockType::heading;
            if (!dropCapPlaced && !afterHeading && b.type == ExportBlockType::paragraph &&
                firstCluster(b.content.text) < b.content.text.size()) {
                addDropCap(b);
                dropCapPlaced = true;
            } else {
                addBlock(b, doc.resources);
            }
            if (blocks_.size() > before && blocks_[before].id.isEmpty()) blocks_[before].id = b.id;
        }
        return std::move(blocks_);
    }

    // The first letter large and bold beside the rest, which takes the remaining width.
    void addDropCap(const ExportBlock& b) {
        const double body = styles_.body.fontSize;
        // The first character as written: an emoji's two units or a letter with its accents.
        const int cut = int(firstCluster(b.content.text));
        const QString initial = b.content.text.left(cut);
        ExportTextRun rest{b.content.text.mid(cut), {}};
        for (ExportSpan sp : b.content.spans) {
            sp.start = std::clamp(sp.start - cut, 0, int(rest.text.size()));
            sp.end = std::clamp(sp.end - cut, 0, int(rest.text.size()) - 1);
            if (sp.end >= sp.start) rest.spans.append(sp);
        }
        TextStyle big{fonts_.bodyFamilies, 3.2 * body, 0.85, true, false, theme_.colors.text};
        const double initialWidth =
            QFontMetricsF(fontOf(big), device_).horizontalAdvance(initial) + 4 * kUnit;
        flow::Block row;
        row.kind = flow::Block::Kind::table;
        row.width = width_;
        row.cellBoxes = false;
        row.tableBorder = Qt::transparent;
        row.columnX = {0, std::min(initialWidth, width_ / 2), width_};
        row.spaceAfter = styles_.body.spaceAfter * kUnit;
        flow::TableRow r;
        flow::TableCell left, right;
        left.column = 0;
        right.column = 1;
        left.rightLine = right.rightLine = false;
        left.bottomLine = right.bottomLine = 0;
        left.text = textBox({}, {initial, {}}, big, 0, row.columnX[1]);
        right.text = textBox({}, rest, bodyStyle(), 0, width_ - row.columnX[1]);
        r.height = std::max(left.text.height, right.text.height);
        r.cells = {std::move(left), std::move(right)};
        row.rows.push_back(std::move(r));
        blocks_.push_back(std::move(row));
    }

private:
    TextStyle bodyStyle() const {
        return {fonts_.bodyFamilies, styles_.body.fontSize, styles_.body.lineHeight, false, false, theme_.colors.text};
    }

    QFont fontOf(const TextStyle& s) const { return PdfFontSet::face(s.families, s.size, s.bold, s.italic); }

    QList<QTextLayout::FormatRange> formatsOf(const ExportTextRun& run, int offset, const TextStyle& base) const {
        QList<QTextLayout::FormatRange> out;
        const int n = int(run.text.size());
        // The first background over a letter wins: later ones colour only what is still bare.
        std::vector<bool> backed(size_t(n), false);
        auto background = [&](int start, int end, const QColor& colour) {
            for (int i = start; i < end;) {
                if (backed[size_t(i)]) {
                    ++i;
                    continue;
                }
                int j = i;
                while (j < end && !backed[size_t(j)]) backed[size_t(j++)] = true;
                QTextCharFormat bg;
                bg.setBackground(colour);
                out.append({offset + i, j - i, bg});
                i = j;
            }
        };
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
                    background(start, end, QColor(0xF0, 0xF0, 0xF0));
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
                    f.setFontUnderline(true);
                    break;
                case ExportSpanType::highlight:
                    background(start, end, parseHexColor(span.highlightColor()).value_or(QColor(0xFF, 0xF3, 0xCD)));
                    continue;
                case ExportSpanType::textColor:
                    if (const auto c = parseHexColor(span.textColor())) f.setForeground(*c);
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
    // Inline formulas are drawn as their pictures, 1.2 times the size high, inside the line.
    // Letter spacing that makes one no-break space of the font `width` wide. The spacing's unit
    // is the layout's own, so it is measured once per font from two laid-out probes.
    void widenPlaceholder(QTextCharFormat& f, const QFont& font, double width) const {
        const QString key = font.key();
        auto it = spacingProbe_.constFind(key);
        if (it == spacingProbe_.constEnd()) {
            auto advance = [&](double spacing) {
                QTextLayout probe(QString(QChar(0x00A0)) + QLatin1Char('x'), font, device_);
                QTextCharFormat g;
                g.setFontLetterSpacingType(QFont::AbsoluteSpacing);
                g.setFontLetterSpacing(spacing);
                probe.setFormats({{0, 1, g}});
                QTextOption o;
                o.setUseDesignMetrics(true);
                probe.setTextOption(o);
                probe.beginLayout();
                QTextLine line = probe.createLine();
                line.setLineWidth(1e6);
                probe.endLayout();
                return line.cursorToX(1);
            };
            const double bare = advance(0);
            const double per = (advance(100) - bare) / 100;
            it = spacingProbe_.insert(key, {bare, per > 0 ? per : 1});
        }
        f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        f.setFontLetterSpacing((width - it->first) / it->second);
    }

    // Whether the cluster's glyphs in the font come from the colour emoji face (none of the
    // font's families has it).
    bool drawnByColourFace(const QString& cluster, const QFont& font) const {
        const QString key = font.key() + QLatin1Char('|') + cluster;
        if (const auto it = colourClusters_.constFind(key); it != colourClusters_.constEnd()) return *it;
        QTextLayout probe(cluster, font, device_);
        probe.beginLayout();
        QTextLine line = probe.createLine();
        line.setLineWidth(1e6);
        probe.endLayout();
        const QList<QGlyphRun> runs = probe.glyphRuns();
        const bool pictures = std::any_of(runs.begin(), runs.end(), print::isPictureGlyphRun);
        colourClusters_.insert(key, pictures);
        return pictures;
    }

    // The PDF device draws nothing for the colour face and, once it has drawn one of its glyphs,
    // leaves page pictures of the process drawing that glyph blank: such emoji never reach it.
    ColourEmojiRun substituteColourEmoji(const ExportTextRun& source, const QFont& font) const {
        ColourEmojiRun out;
        out.run = source;
        if (std::none_of(source.text.begin(), source.text.end(), mayBeColourEmoji)) return out;
        const int n = int(source.text.size());
        std::vector<int> map(size_t(n) + 1, 0);
        QString text;
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, source.text);
        for (int start = 0; start < n;) {
            int end = int(clusters.toNextBoundary());
            if (end <= start || end > n) end = n;
            const QString cluster = source.text.mid(start, end - start);
            const bool picture =
                std::any_of(cluster.begin(), cluster.end(), mayBeColourEmoji) && drawnByColourFace(cluster, font);
            for (int i = start; i < end; ++i) map[size_t(i)] = int(text.size()) + (picture ? 0 : i - start);
            if (picture) {
                out.emoji.push_back({int(text.size()), cluster});
                text += QChar(0x00A0);
            } else {
                text += cluster;
            }
            start = end;
        }
        if (out.emoji.empty()) return out;
        map[size_t(n)] = int(text.size());
        out.run.text = text;
        out.run.spans.clear();
        for (ExportSpan sp : source.spans) {
            const int a = std::clamp(sp.start, 0, n), b = std::clamp(sp.end, 0, n - 1);
            if (b < a) continue;
            sp.start = map[size_t(a)];
            sp.end = map[size_t(b) + 1] - 1;
            if (sp.end >= sp.start) out.run.spans.append(sp);
        }
        out.map = std::move(map);
        return out;
    }

    // A marker drawn in a box before the first line (bullets, checkboxes): the text hangs after it.
    struct DrawnMarker {
        double boxWidth = 0;  // the room it takes, its right margin included
        QSizeF size;          // of the drawing, at the box's left, centred on the first line
        std::function<void(QPainter&, const QRectF&)> draw;
    };

    flow::TextBox textBox(const QString& marker, const ExportTextRun& source, const TextStyle& s, double x,
                          double width, double firstIndent = 0,
                          const QList<QTextLayout::FormatRange>& extra = {},
                          const std::optional<DrawnMarker>& drawn = std::nullopt) const {
        const InlineMathRun math = substituteInlineMath(source, pictures_);
        const QFont font = fontOf(s);
        const ColourEmojiRun colourEmoji = substituteColourEmoji(math.run, font);
        const ExportTextRun& run = colourEmoji.run;
        auto moved = [&colourEmoji](int at) { return colourEmoji.map.empty() ? at : colourEmoji.map[size_t(at)]; };
        const QString text = marker + lineBreaks(run.text);
        auto layout = std::make_shared<QTextLayout>(text, font, device_);
        QList<QTextLayout::FormatRange> formats;
        QTextCharFormat colour;
        colour.setForeground(s.color);
        formats.append({0, int(text.size()), colour});
        formats += formatsOf(run, int(marker.size()), s);
        std::vector<flow::InlineImage> images;
        for (InlineMathRun::Formula f : math.formulas) {
            const int end = moved(f.position + f.length);
            f.position = moved(f.position);
            f.length = end - f.position;
            QTextCharFormat ff;
            if (f.picture) {
                const double h = 1.2 * s.size * kUnit;
                const double w = f.picture->width * (h / f.picture->height);
                // The placeholder is widened to the picture plus 1 on each side.
                widenPlaceholder(ff, font, w + 2 * kUnit);
                images.push_back(
                    {int(marker.size()) + f.position, decodePng(f.picture->pngBytes), QSizeF(w, h), 1 * kUnit});
            } else {
                ff.setFontFamilies(fonts_.codeFamilies);
                ff.setFontPointSize(s.size * 0.9);
                ff.setForeground(QColor(0x61, 0x61, 0x61));
            }
            formats.append({int(marker.size()) + f.position, f.length, ff});
        }
        struct EmojiPicture {
            size_t image = 0;
            QFont face;
            QString text;
            double ascent = 0;
        };
        std::vector<EmojiPicture> emojiPictures;
        for (const ColourEmojiRun::Emoji& e : colourEmoji.emoji) {
            // The face its spans give it (a larger size, code, bold).
            const int at = int(marker.size()) + e.position;
            QFont face = font;
            for (const QTextLayout::FormatRange& r : formats)
                if (r.start <= at && at < r.start + r.length) face = r.format.font().resolve(face);
            QTextLayout probe(e.text, face, device_);
            QTextOption designed;
            designed.setUseDesignMetrics(true);
            probe.setTextOption(designed);
            probe.beginLayout();
            QTextLine line = probe.createLine();
            line.setLineWidth(1e6);
            probe.endLayout();
            QTextCharFormat room;
            widenPlaceholder(room, face, line.naturalTextWidth());
            formats.append({at, 1, room});
            emojiPictures.push_back({images.size(), face, e.text, line.ascent()});
            images.push_back({at, QImage(), QSizeF(line.naturalTextWidth(), line.height()), 0, {}});
        }
        formats += extra;
        double hang = marker.isEmpty() ? 0 : QFontMetricsF(font, device_).horizontalAdvance(marker);
        if (drawn && !marker.isEmpty()) {
            // The marker's one placeholder is widened to the box; the drawing goes over it.
            QTextCharFormat room;
            widenPlaceholder(room, font, drawn->boxWidth);
            formats.append({0, int(marker.size()), room});
            images.push_back({0, QImage(), drawn->size, 0, drawn->draw});
            hang = drawn->boxWidth;
        }
        layout->setFormats(formats);
        double minLine = s.size * s.lineHeight * kUnit;
        if (!images.empty()) minLine = std::max(minLine, 1.2 * s.size * kUnit);
        flow::TextBox box = flow::layoutText(layout, width, firstIndent, hang, minLine, s.justify);
        if (s.align & (Qt::AlignHCenter | Qt::AlignRight)) {
            const double share = (s.align & Qt::AlignRight) ? 1.0 : 0.5;
            for (int i = 0; i < layout->lineCount(); ++i) {
                QTextLine line = layout->lineAt(i);
                line.setPosition(QPointF((width - line.naturalTextWidth()) * share, line.position().y()));
            }
        }
        // Each emoji picture on its line's baseline (the flow centres a picture on its line).
        for (const EmojiPicture& e : emojiPictures) {
            flow::InlineImage& img = images[e.image];
            const QTextLine line = layout->lineForTextPosition(img.position);
            double lift = 0;
            if (line.isValid() && size_t(line.lineNumber()) < box.lineTops.size()) {
                const size_t i = size_t(line.lineNumber());
                const double centredTop = box.lineTops[i] + (box.lineHeights[i] - img.size.height()) / 2;
                lift = line.y() + line.ascent() - e.ascent - centredTop;
            }
            img.draw = [face = e.face, emoji = e.text, lift](QPainter& p, const QRectF& r) {
                p.save();
                p.setFont(face);
                print::drawPrintedLine(p, r.translated(0, lift), Qt::AlignLeft | Qt::AlignTop, emoji);
                p.restore();
            };
        }
        box.images = std::move(images);
        (void)x;
        return box;
    }

    flow::Block textBlock(const ExportTextRun& run, const TextStyle& s, double spaceBefore, double spaceAfter,
                          double x = 0, const QString& marker = {}, double firstIndent = 0,
                          const QList<QTextLayout::FormatRange>& extra = {},
                          const std::optional<DrawnMarker>& drawn = std::nullopt) {
        flow::Block b;
        b.kind = flow::Block::Kind::text;
        b.x = x;
        b.width = width_;
        b.text = textBox(marker, run, s, x, width_ - x, firstIndent, extra, drawn);
        b.spaceBefore = spaceBefore * kUnit;
        b.spaceAfter = spaceAfter * kUnit;
        return b;
    }

    // Empty room of a height: a rule nobody sees.
    void addGap(double height) {
        if (height <= 0) return;
        flow::Block g;
        g.kind = flow::Block::Kind::rule;
        g.thickness = height * kUnit;
        g.ruleColor = Qt::transparent;
        blocks_.push_back(std::move(g));
    }

    void addRule(double height, const QColor& colour, double after = 0) {
        flow::Block r;
        r.kind = flow::Block::Kind::rule;
        r.thickness = height * kUnit;
        r.ruleColor = colour;
        r.spaceAfter = after * kUnit;
        blocks_.push_back(std::move(r));
    }

    void addText(const QString& text, const TextStyle& s, double after) {
        blocks_.push_back(textBlock({text, {}}, s, 0, after));
    }

    // The cover: the picture scaled to cover the content width by `height`, centred and cropped;
    // an empty box of that height when the resource is not a picture.
    void addCover(const std::optional<QString>& id, const ExportResources& resources, double height) {
        const ResolvedResource* r = id ? resources.find(*id) : nullptr;
        QImage img = r && r->isImage() ? decodePng(r->bytes) : QImage();
        if (img.isNull()) {
            addGap(height);
            return;
        }
        const double W = width_ / kUnit;
        const double want = W / height;  // width over height of the box
        if (double(img.width()) / img.height() > want) {
            const int w = std::max(1, int(std::round(img.height() * want)));
            img = img.copy((img.width() - w) / 2, 0, w, img.height());
        } else {
            const int h = std::max(1, int(std::round(img.width() / want)));
            img = img.copy(0, (img.height() - h) / 2, img.width(), h);
        }
        flow::Block blk;
        blk.kind = flow::Block::Kind::image;
        blk.image = img;
        blk.imageSize = QSizeF(width_, height * kUnit);
        blocks_.push_back(std::move(blk));
    }

    // Tags as chips on the code background, then the date at the row's end (or, centred, the
    // chips and under them the date).
    // The text colour left unnamed (title, tag chips, bullets): black, or the theme's ink on a
    // dark paper, where black could not be read.
    QColor defaultInk() const { return paperIsDark() ? theme_.colors.text : QColor(Qt::black); }
    bool paperIsDark() const { return theme_.colors.background.lightnessF() < 0.5; }
    // A fixed light fill (code, table header, boxes) is the theme's own on a dark paper, where the
    // ink's light text could not be read on it.
    QColor lightFill(const QColor& fixed, const QColor& themed) const { return paperIsDark() ? themed : fixed; }

    void addMetadataRow(const ExportMetadata& m, bool centred) {
        const double size = styles_.body.fontSize * 0.8;
        const QString date = dateText(m.updated);
        TextStyle s{fonts_.bodyFamilies, size, 1.6, false, false, QColor(0x75, 0x75, 0x75)};
        QString chips;
        QList<QTextLayout::FormatRange> formats;
        QTextCharFormat chip;
        chip.setBackground(theme_.colors.codeBackground);
        chip.setForeground(defaultInk());
        for (const QString& tag : m.tags) {
            if (!chips.isEmpty()) chips += QStringLiteral("  ");
            const int at = int(chips.size());
            chips += QChar(0x2002) + tag + QChar(0x2002);  // en spaces: the chip's padding
            formats.append({at, int(chips.size()) - at, chip});
        }
        if (centred) {
            s.align = Qt::AlignHCenter;
            if (!chips.isEmpty())
                blocks_.push_back(textBlock({chips, {}}, s, 0, 4, 0, {}, 0, formats));
            addText(date, s, 0);
            return;
        }
        if (chips.isEmpty()) {
            s.align = Qt::AlignRight;
            addText(date, s, 0);
            return;
        }
        // A row of two borderless cells: the chips taking the room, the date at the end.
        const double dateWidth = QFontMetricsF(fontOf(s), device_).horizontalAdvance(date) + 2 * kUnit;
        const double gap = 12 * kUnit;
        flow::Block row;
        row.kind = flow::Block::Kind::table;
        row.width = width_;
        row.cellBoxes = false;
        row.tableBorder = Qt::transparent;
        row.columnX = {0, std::max(kUnit, width_ - dateWidth - gap), width_};
        flow::TableRow r;
        flow::TableCell left, right;
        left.column = 0;
        right.column = 1;
        left.rightLine = right.rightLine = false;
        left.bottomLine = right.bottomLine = 0;
        left.valign = right.valign = flow::TableCell::VAlign::middle;
        left.text = textBox({}, {chips, {}}, s, 0, row.columnX[1], 0, formats);
        TextStyle ds = s;
        ds.align = Qt::AlignRight;
        right.text = textBox({}, {date, {}}, ds, 0, width_ - row.columnX[1]);
        r.height = std::max(left.text.height, right.text.height);
        r.cells = {std::move(left), std::move(right)};
        row.rows.push_back(std::move(r));
        blocks_.push_back(std::move(row));
    }

    void addTitleBlock(const ExportMetadata& m, const ExportResources& resources, bool showMetadata) {
        const QString preset = m.headerPresetId.value_or(QStringLiteral("defaultStyle"));
        const auto present = [](const std::optional<QString>& t) { return t && !t->isEmpty(); };
        auto title = [&](double size, bool centred) {
            TextStyle t{fonts_.headingFamilies, size, styles_.heading(1).lineHeight, true, false, defaultInk()};
            if (centred) t.align = Qt::AlignHCenter;
            addText(m.title.isEmpty() ? QStringLiteral(" ") : m.title, t, 0);
        };
        auto line = [&](const std::optional<QString>& text, double size, const QColor& colour, bool italic,
                        bool centred, double after) {
            if (!present(text)) return;
            TextStyle t{fonts_.bodyFamilies, size, 1.3, false, italic, colour};
            if (centred) t.align = Qt::AlignHCenter;
            addText(*text, t, after);
        };
        if (preset == QLatin1String("minimal")) {
            title(22, false);
            addGap(16);
        } else if (preset == QLatin1String("classic")) {
            title(22, true);
            if (showMetadata) {
                addGap(8);
                addMetadataRow(m, true);
            }
            addGap(16);
        } else if (preset == QLatin1String("magazine")) {
            if (m.coverImageId) {
                addCover(m.coverImageId, resources, 150);
                addGap(12);
            }
            title(28, false);
            addGap(4);
            line(m.subtitle, 14, QColor(0x55, 0x55, 0x55), false, false, 8);
            if (showMetadata) {
                addMetadataRow(m, false);
                addGap(8);
            }
            QImage bar(60, 3, QImage::Format_RGB32);
            bar.fill(theme_.colors.divider);
            flow::Block blk;
            blk.kind = flow::Block::Kind::image;
            blk.image = bar;
            blk.imageSize = QSizeF(60 * kUnit, 3 * kUnit);
            blocks_.push_back(std::move(blk));
            addGap(16);
        } else if (preset == QLatin1String("newspaper")) {
            const QColor rule(0x33, 0x33, 0x33);
            if (m.coverImageId) {
                addCover(m.coverImageId, resources, 120);
                addGap(8);
            }
            addRule(1, rule, 8);
            title(26, true);
            addGap(4);
            line(m.subtitle, 12, QColor(0x55, 0x55, 0x55), true, true, 8);
            addRule(1, rule, 2);
            addRule(2, rule);
            if (showMetadata) {
                addGap(8);
                addMetadataRow(m, true);
            }
            addGap(16);
        } else if (preset == QLatin1String("academic")) {
            title(18, true);
            addGap(8);
            line(m.subtitle, 13, QColor(0x44, 0x44, 0x44), false, true, 4);
            line(m.authorLine, 11, QColor(0x33, 0x33, 0x33), false, true, 4);
            if (showMetadata) addMetadataRow(m, true);
            addGap(12);
            if (present(m.abstractText)) {
                const QColor rule(0xBD, 0xBD, 0xBD);
                addRule(1, rule, 8);
                addText(QStringLiteral("Abstract"), {fonts_.bodyFamilies, 10, 1.3, true, false, defaultInk()}, 4);
                TextStyle body{fonts_.bodyFamilies, 10, 1.5, false, false, defaultInk()};
                body.justify = true;
                addText(*m.abstractText, body, 8);
                addRule(1, rule);
            }
            addGap(16);
        } else {
            title(22, false);
            if (showMetadata) {
                addGap(8);
                addMetadataRow(m, false);
            }
            addGap(16);
        }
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

    // A code box: monospaced lines, coloured by class when the language is known.
    void addCode(const QString& source, const QString& language, double spaceBefore, double spaceAfter) {
        const CodeBlockStyle& cs = styles_.code;
        const QString code = sanitize(source);
        TextStyle s{fonts_.codeFamilies, cs.fontSize, cs.lineHeight, false, false, theme_.colors.codeText};
        flow::Block blk;
        blk.kind = flow::Block::Kind::text;
        blk.width = width_;
        blk.padding = cs.padding * kUnit;
        blk.x = blk.padding;
        // An empty line keeps its height as one blank; tabs are four blanks before colouring so
        // that the classes' offsets are the laid-out text's.
        QStringList lines = QString(code).replace(QLatin1Char('\t'), QStringLiteral("    ")).split(QLatin1Char('\n'));
        for (QString& l : lines)
            if (l.isEmpty()) l = QStringLiteral(" ");
        const QString shown = lines.join(QLatin1Char('\n'));
        const QList<QTextLayout::FormatRange> colours =
            language.isEmpty() ? QList<QTextLayout::FormatRange>{} : codeColours(shown, language);
        blk.text = textBox({}, ExportTextRun{shown, {}}, s, 0, width_ - 2 * blk.padding, 0, colours);
        blk.background = lightFill(QColor(0xFA, 0xFA, 0xFA), theme_.colors.codeBackground);
        blk.border = lightFill(QColor(0xE0, 0xE0, 0xE0), theme_.colors.codeBorder);
        blk.spaceBefore = spaceBefore * kUnit;
        blk.spaceAfter = spaceAfter * kUnit;
        blocks_.push_back(std::move(blk));
    }

    // Colours from the highlighter over the laid-out code; the text and its lines stay as they
    // are (colour changes no width). A language the highlighter does not know leaves it plain.
    static QList<QTextLayout::FormatRange> codeColours(const QString& code, const QString& language) {
        const QString lang = highlight::normalizeLanguage(language);
        const auto tokens = highlight::highlight(code, lang);
        QList<QTextLayout::FormatRange> formats;
        if (!tokens) {
            log::info(QStringLiteral("PdfSemanticRenderer"),
                       QStringLiteral("Syntax highlight failed: unknown language: ") + lang);
            return formats;
        }
        int at = 0;
        for (const highlight::HighlightToken& t : *tokens) {
            const int start = at;
            at += int(t.text.size());
            if (const auto colour = highlight::highlightColor(t.className)) {
                QTextCharFormat f;
                f.setForeground(QColor(*colour));
                formats.append({start, at - start, f});
            }
        }
        return formats;
    }

    void addMath(const ExportBlock& b) {
        const QString latex = b.latex().value_or(b.content.text).trimmed();
        const auto it = pictures_.formulas.constFind(QStringLiteral("block:") + latex);
        if (it != pictures_.formulas.constEnd()) {
            const QImage img = decodePng(it->pngBytes);
            if (!img.isNull()) {
                flow::Block blk;
                blk.kind = flow::Block::Kind::image;
                blk.image = img;
                blk.imageSize = QSizeF(it->width * kUnit, it->height * kUnit);
                blk.spaceBefore = blk.spaceAfter = 8 * kUnit;
                blocks_.push_back(std::move(blk));
                return;
            }
            log::info(QStringLiteral("PdfSemanticRenderer"),
                       QStringLiteral("Failed to load math image: the picture does not decode"));
        }
        // The source in a grey box under a "LaTeX:" label, both centred.
        const double body = styles_.body.fontSize;
        ExportTextRun shown{QStringLiteral("LaTeX:\n") + latex, {}};
        TextStyle s{fonts_.codeFamilies, body, 1.3, false, false, theme_.colors.text, Qt::AlignHCenter};
        flow::Block blk;
        blk.kind = flow::Block::Kind::text;
        blk.width = width_;
        blk.padding = 8 * kUnit;
        blk.x = blk.padding;
        QTextCharFormat label;
        label.setFontFamilies(fonts_.bodyFamilies);
        label.setFontPointSize(body * 0.8);
        label.setForeground(QColor(0x75, 0x75, 0x75));
        blk.text = textBox({}, shown, s, 0, width_ - 2 * blk.padding, 0, {{0, 6, label}});
        blk.background = lightFill(QColor(0xF5, 0xF5, 0xF5), theme_.colors.codeBackground);
        blk.border = lightFill(QColor(0xE0, 0xE0, 0xE0), theme_.colors.codeBorder);
        blk.spaceBefore = blk.spaceAfter = 8 * kUnit;
        blocks_.push_back(std::move(blk));
    }

    void addDiagram(const ExportBlock& b) {
        const QString source = b.diagramCode().value_or(b.content.text);
        const auto it = pictures_.diagrams.constFind(source.trimmed());
        if (it != pictures_.diagrams.constEnd() && !it->png.isEmpty()) {
            const QImage img = decodePng(it->png);
            if (!img.isNull()) {
                const double W = width_ / kUnit, H = contentHeight_;
                const double r = it->width.value_or(0.9 * W);
                const double w = std::clamp(r, 80.0, 0.95 * W);
                double limit = 0.7 * H;
                if (it->height && r > 0) limit = std::clamp(*it->height * w / r, 40.0, 0.7 * H);
                // Fitted inside w by limit, the aspect kept.
                const double aspect = double(img.height()) / std::max(1, img.width());
                double dw = w, dh = w * aspect;
                if (dh > limit) {
                    dh = limit;
                    dw = limit / aspect;
                }
                flow::Block blk;
                blk.kind = flow::Block::Kind::image;
                blk.image = img;
                blk.imageSize = QSizeF(dw * kUnit, dh * kUnit);
                blk.spaceBefore = blk.spaceAfter = 6 * kUnit;
                blocks_.push_back(std::move(blk));
                return;
            }
            log::info(QStringLiteral("PdfSemanticRenderer"),
                       QStringLiteral("Failed to load diagram image: the picture does not decode"));
        }
        addCode(source, b.diagramLanguage().value_or(QStringLiteral("mermaid")), styles_.code.spaceBefore,
                styles_.code.spaceAfter);
    }

    bool addImage(const ExportBlock& b, const ExportResources& resources) {
        const std::optional<QString> id = b.resourceId();
        if (!id) return false;
        const ResolvedResource* r = resources.find(*id);
        if (!r || !r->isImage()) return false;
        const double W = width_ / kUnit;
        const std::optional<int> given = b.imageWidth();
        const double boxW = given && *given > 0 ? std::clamp(double(*given), 50.0, W) : 0.6 * W;
        const double boxH = 0.7 * contentHeight_;
        const QString align = b.imageAlign().value_or(QString());
        const double share = align == QLatin1String("left") ? 0 : align == QLatin1String("right") ? 1 : 0.5;
        QImage image = decodePng(r->bytes);
        ++imageCounter_;
        flow::Block blk;
        blk.id = b.id;
        blk.spaceBefore = 16 * kUnit;
        blk.spaceAfter = 16 * kUnit;
        if (image.isNull()) {
            // A grey box in place of the picture, saying so in words that stay text.
            image = QImage(4, 2, QImage::Format_RGB32);
            image.fill(QColor(0xEE, 0xEE, 0xEE));
            blk.imageSize = QSizeF(200 * kUnit, 100 * kUnit);
            TextStyle s = bodyStyle();
            s.align = Qt::AlignHCenter;
            blk.text = textBox({}, {imageUnavailableText(), {}}, s, 0, 200 * kUnit);
        } else {
            const double aspect = double(image.height()) / std::max(1, image.width());
            double w = boxW, h = boxW * aspect;
            if (h > boxH) {
                h = boxH;
                w = boxH / aspect;
            }
            blk.imageSize = QSizeF(w * kUnit, h * kUnit);
        }
        blk.kind = flow::Block::Kind::image;
        blk.image = image;
        blk.imageAlign = share;
        const std::optional<QString> alt = b.altText();
        if (alt && !alt->isEmpty()) {
            blk.spaceAfter = 4 * kUnit;
            blocks_.push_back(std::move(blk));
            TextStyle cs{fonts_.bodyFamilies, styles_.body.fontSize * 0.9, 1.3, false, false, QColor(0x75, 0x75, 0x75)};
            cs.align = share == 0 ? Qt::AlignLeft : share == 1 ? Qt::AlignRight : Qt::AlignHCenter;
            const QString caption =
                styles_.image.captionPrefix + QLatin1Char(' ') + QString::number(imageCounter_) + QStringLiteral(": ") + *alt;
            blocks_.push_back(textBlock({caption, {}}, cs, 0, 16));
        } else {
            blocks_.push_back(std::move(blk));
        }
        return true;
    }

    static QString imageUnavailableText() {
        return localizedOrEnglish(QStringLiteral("Image unavailable"), QStringLiteral("图片不可用"));
    }

    // A cell's picture, 6 times the body size high, its aspect kept (never wider than the cell).
    void cellPicture(flow::TableCell& cell, const std::optional<QString>& resourceId,
                     const ExportResources& resources, double cellWidth) const {
        if (!resourceId) return;
        const ResolvedResource* r = resources.find(*resourceId);
        if (!r || !r->isImage()) return;
        const QImage img = decodePng(r->bytes);
        if (img.isNull()) return;
        double h = 6 * styles_.body.fontSize * kUnit;
        double w = h * img.width() / std::max(1, img.height());
        if (w > cellWidth) {
            h = h * cellWidth / w;
            w = cellWidth;
        }
        cell.image = img;
        cell.imageSize = QSizeF(w, h);
        cell.imageGap = 4 * kUnit;
    }

    static Qt::Alignment cellAlign(const std::optional<QString>& align) {
        if (align == QLatin1String("center")) return Qt::AlignHCenter;
        if (align == QLatin1String("right")) return Qt::AlignRight;
        return Qt::AlignLeft;
    }

    // Column edges: proportional to the note's widths when they fit the columns, else from the
    // cells' natural widths, the table always spanning the content width.
    std::vector<double> simpleColumns(const QList<QList<ExportTableCell>>& cells, const ExportBlock& b, int cols,
                                      double padH) const {
        std::vector<double> widths(size_t(cols), 0);
        const auto given = b.columnWidths();
        double sum = 0;
        if (given && given->size() == cols)
            for (double w : *given) sum += w;
        if (given && given->size() == cols && sum > 0) {
            for (int c = 0; c < cols; ++c) widths[size_t(c)] = width_ * (*given)[c] / sum;
        } else {
            const QFont bold = PdfFontSet::face(fonts_.bodyFamilies, styles_.body.fontSize, true);
            const QFontMetricsF fm(bold, device_);
            for (const auto& row : cells)
                for (int c = 0; c < cols && c < row.size(); ++c) {
                    double w = 0;
                    for (const QString& line : row[c].content.text.split(QLatin1Char('\n')))
                        w = std::max(w, fm.horizontalAdvance(line));
                    widths[size_t(c)] = std::max(widths[size_t(c)], w + 2 * padH + 2 * kUnit);
                }
            double total = 0;
            for (double& w : widths) total += (w = std::max(w, 24 * kUnit));
            if (total <= width_) {
                for (double& w : widths) w *= width_ / total;
            } else {
                // Narrow columns keep their width; the wide ones share what is left.
                std::vector<bool> fixed(size_t(cols), false);
                double left = width_;
                int open = cols;
                for (bool changed = true; changed && open > 0;) {
                    changed = false;
                    const double fair = left / open;
                    for (int c = 0; c < cols; ++c)
                        if (!fixed[size_t(c)] && widths[size_t(c)] <= fair) {
                            fixed[size_t(c)] = true;
                            left -= widths[size_t(c)];
                            --open;
                            changed = true;
                        }
                }
                double wide = 0;
                for (int c = 0; c < cols; ++c)
                    if (!fixed[size_t(c)]) wide += widths[size_t(c)];
                for (int c = 0; c < cols; ++c)
                    if (!fixed[size_t(c)]) widths[size_t(c)] = std::max(1.0, left) * widths[size_t(c)] / wide;
            }
        }
        std::vector<double> x{0};
        for (double w : widths) x.push_back(x.back() + w);
        x.back() = width_;
        return x;
    }

    void addTable(const ExportBlock& b, const ExportResources& resources) {
        const std::optional<QList<QList<ExportTableCell>>> cells = b.tableCells();
        if (!cells || cells->isEmpty()) return;
        const TableBlockStyle& ts = styles_.table;
        const int cols = int(cells->front().size());
        if (cols == 0) return;
        flow::Block blk;
        blk.id = b.id;
        blk.kind = flow::Block::Kind::table;
        blk.width = width_;
        blk.cellPaddingH = 8 * kUnit;
        blk.cellPaddingV = 4 * kUnit;
        blk.tableBorder = ts.borderColor;
        blk.spaceBefore = 16 * kUnit;
        blk.spaceAfter = 16 * kUnit;
        const QVariantList merged = b.data.value(QStringLiteral("mergedCells")).toList();
        if (!merged.isEmpty()) {
            buildMergedTable(blk, *cells, merged, resources);
        } else {
            blk.columnX = simpleColumns(*cells, b, cols, blk.cellPaddingH);
            for (int r = 0; r < cells->size(); ++r) {
                flow::TableRow row;
                row.header = r == 0;
                row.repeat = r == 0;
                const QColor background = r == 0                ? lightFill(QColor(0xF5, 0xF5, 0xF5), theme_.colors.tableHeader)
                                          : r >= 2 && r % 2 == 0 ? ts.stripeColor
                                                                 : QColor();
                double tallest = 0;
                for (int c = 0; c < cols; ++c) {
                    const ExportTableCell cell = c < (*cells)[r].size() ? (*cells)[r][c] : ExportTableCell{};
                    flow::TableCell tc;
                    tc.column = c;
                    tc.background = background;
                    tc.bottomLine = r == 0 ? 1.5 * kUnit : 1;
                    tc.valign = flow::TableCell::VAlign::middle;
                    const double cw = blk.columnX[size_t(c) + 1] - blk.columnX[size_t(c)] - 2 * blk.cellPaddingH;
                    cellText(tc, cell, r == 0, std::max(1.0 * kUnit, cw));
                    cellPicture(tc, cell.resourceId, resources, std::max(1.0 * kUnit, cw));
                    tallest = std::max(tallest, tc.contentHeight());
                    row.cells.push_back(std::move(tc));
                }
                row.height = tallest + 2 * blk.cellPaddingV;
                blk.rows.push_back(std::move(row));
            }
        }
        blocks_.push_back(std::move(blk));
    }

    // A cell's text: bold in the header unless it takes the rich flow (links, highlights,
    // formulas), aligned as the cell asks.
    void cellText(flow::TableCell& tc, const ExportTableCell& cell, bool header, double width) const {
        TextStyle s = bodyStyle();
        const bool rich = std::any_of(cell.content.spans.begin(), cell.content.spans.end(), [](const ExportSpan& sp) {
            return (sp.type == ExportSpanType::link && sp.url()) || sp.type == ExportSpanType::highlight ||
                   (sp.type == ExportSpanType::mathInline && sp.latex());
        });
        s.bold = header && !rich;
        if (!rich) s.align = cellAlign(cell.align);
        if (cell.content.text.isEmpty()) return;
        tc.text = textBox({}, cell.content, s, 0, width);
    }

    struct MergeRegion {
        int startRow = 0, startCol = 0, endRow = 0, endCol = 0;
    };

    void buildMergedTable(flow::Block& blk, const QList<QList<ExportTableCell>>& cells, const QVariantList& merged,
                          const ExportResources& resources) {
        const int R = int(cells.size()), K = int(cells.front().size());
        const TableBlockStyle& ts = styles_.table;
        blk.cellBoxes = false;
        const double body = styles_.body.fontSize;
        // Equal columns after one point per vertical line.
        const double w = (width_ - (K + 1) * kUnit) / K;
        blk.columnX.clear();
        for (int c = 0; c <= K; ++c) blk.columnX.push_back(c == K ? width_ : c * (w + kUnit));
        auto region = [&](const QVariantMap& m) {
            MergeRegion g{m.value(QStringLiteral("startRow")).toInt(), m.value(QStringLiteral("startCol")).toInt(),
                          m.value(QStringLiteral("endRow")).toInt(), m.value(QStringLiteral("endCol")).toInt()};
            g.startRow = std::clamp(g.startRow, 0, R - 1);
            g.endRow = std::clamp(g.endRow, 0, R - 1);
            g.startCol = std::clamp(g.startCol, 0, K - 1);
            g.endCol = std::clamp(g.endCol, 0, K - 1);
            return g;
        };
        std::vector<MergeRegion> regions;
        QHash<int, int> byCell;  // r * K + c -> region index
        QHash<QPair<int, int>, ExportTextRun> pieces;
        for (const QVariant& v : merged) {
            if (v.typeId() != QMetaType::QVariantMap) continue;
            const MergeRegion g = region(v.toMap());
            if (g.startRow == g.endRow && g.startCol == g.endCol) continue;
            regions.push_back(g);
            for (int r = g.startRow; r <= g.endRow; ++r)
                for (int c = g.startCol; c <= g.endCol; ++c) byCell.insert(r * K + c, int(regions.size()) - 1);
        }
        for (const MergeRegion& g : regions) {
            if (g.startRow >= g.endRow || g.startCol >= cells[g.startRow].size()) continue;
            const ExportTextRun& run = cells[g.startRow][g.startCol].content;
            if (run.text.isEmpty()) continue;
            const int span = g.endRow - g.startRow + 1;
            const double width = (g.endCol - g.startCol + 1) * w / kUnit;
            const QList<ExportTextRun> parts = splitExportTextRun(run, span, width, body);
            for (int j = 0; j < parts.size() && j < span; ++j) pieces.insert({g.startRow + j, g.startCol}, parts[j]);
        }
        auto rowColour = [&](int i) {
            return i == 0 ? lightFill(QColor(0xF5, 0xF5, 0xF5), theme_.colors.tableHeader) : i % 2 == 0 ? ts.stripeColor : QColor();
        };
        for (int i = 0; i < R; ++i) {
            flow::TableRow row;
            row.header = i == 0;
            double tallest = theme_.baseLineHeight * body * kUnit;
            for (int j = 0; j < K;) {
                const auto found = byCell.constFind(i * K + j);
                const MergeRegion* g = found == byCell.constEnd() ? nullptr : &regions[size_t(*found)];
                const bool origin = g && i == g->startRow && j == g->startCol;
                const bool covered = g && !origin && i == g->startRow;
                const bool continuation = g && !origin && g->startRow < i;
                if (covered || (continuation && j != g->startCol)) {
                    ++j;
                    continue;
                }
                int n = (origin || continuation) ? g->endCol - g->startCol + 1 : 1;
                n = std::clamp(n, 1, K - j);
                flow::TableCell tc;
                tc.column = j;
                tc.span = n;
                const double cw = n * w + (n - 1) * kUnit - 2 * blk.cellPaddingH;
                if (!g) {
                    tc.rightLine = j + n < K;
                    tc.bottomLine = i + 1 < R ? (i == 0 ? 1.5 * kUnit : kUnit) : 0;
                    tc.background = rowColour(i);
                } else {
                    tc.rightLine = g->endCol < K - 1;
                    tc.bottomLine = (i == g->endRow && i + 1 < R) ? (i == 0 ? 1.5 * kUnit : kUnit) : 0;
                    tc.background = rowColour(g->startRow);
                }
                const auto piece = pieces.constFind({i, j});
                if (piece != pieces.constEnd()) {
                    flow::TableCell shown;
                    cellText(shown, ExportTableCell{*piece, std::nullopt, std::nullopt}, false, std::max(kUnit, cw));
                    tc.text = shown.text;
                    if (origin) cellPicture(tc, cells[i][j].resourceId, resources, std::max(kUnit, cw));
                    tc.valign = i == g->startRow ? flow::TableCell::VAlign::bottom : flow::TableCell::VAlign::top;
                } else if (!continuation && j < cells[i].size()) {
                    cellText(tc, cells[i][j], i == 0, std::max(kUnit, cw));
                    cellPicture(tc, cells[i][j].resourceId, resources, std::max(kUnit, cw));
                    tc.valign = flow::TableCell::VAlign::middle;
                }
                tallest = std::max(tallest, tc.contentHeight());
                row.cells.push_back(std::move(tc));
                j += n;
            }
            // At least a line of text plus the inner margins; a cell's share of a region's text
            // grows the row instead of being clipped.
            row.height = tallest + 2 * blk.cellPaddingV;
            blk.rows.push_back(std::move(row));
        }
    }

    // A bullet of d points by depth: disc, circle, square, triangle, outlined triangle; 12 wide.
    static DrawnMarker bullet(int depth, double d, const QColor& ink) {
        DrawnMarker m;
        m.boxWidth = 12 * kUnit;
        m.size = QSizeF(d * kUnit, d * kUnit);
        m.draw = [depth, ink](QPainter& p, const QRectF& r) {
            p.setRenderHint(QPainter::Antialiasing);
            const QPen outline(ink, 0.8 * kUnit);
            const QPolygonF triangle{r.topLeft(), QPointF(r.right(), r.center().y()), r.bottomLeft()};
            switch (depth) {
                case 0:
                    p.setPen(Qt::NoPen);
                    p.setBrush(ink);
                    p.drawEllipse(r);
                    break;
                case 1:
                    p.setPen(outline);
                    p.setBrush(Qt::NoBrush);
                    p.drawEllipse(r.adjusted(0.4 * kUnit, 0.4 * kUnit, -0.4 * kUnit, -0.4 * kUnit));
                    break;
                case 2:
                    p.fillRect(r, ink);
                    break;
                case 3:
                    p.setPen(Qt::NoPen);
                    p.setBrush(ink);
                    p.drawPolygon(triangle);
                    break;
                default:
                    p.setPen(outline);
                    p.setBrush(Qt::NoBrush);
                    p.drawPolygon(triangle);
                    break;
            }
        };
        return m;
    }

    // A checkbox of x points: ticked, filled blue with a white tick; else a grey border.
    static DrawnMarker checkbox(bool ticked, double x) {
        DrawnMarker m;
        m.boxWidth = (x + 4) * kUnit;
        m.size = QSizeF(x * kUnit, x * kUnit);
        m.draw = [ticked](QPainter& p, const QRectF& r) {
            p.setRenderHint(QPainter::Antialiasing);
            const double radius = 0.2 * r.width();
            if (ticked) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0x4A, 0x90, 0xD9));
                p.drawRoundedRect(r, radius, radius);
                const double w = r.width();
                QPen tick(Qt::white, 0.14 * w);
                tick.setCapStyle(Qt::RoundCap);
                tick.setJoinStyle(Qt::RoundJoin);
                p.setPen(tick);
                p.setBrush(Qt::NoBrush);
                p.drawPolyline(QPolygonF{r.topLeft() + QPointF(0.2 * w, 0.55 * w), r.topLeft() + QPointF(0.42 * w, 0.75 * w),
                                         r.topLeft() + QPointF(0.8 * w, 0.3 * w)});
            } else {
                p.setPen(QPen(QColor(0x99, 0x99, 0x99), 1 * kUnit));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(r.adjusted(0.5 * kUnit, 0.5 * kUnit, -0.5 * kUnit, -0.5 * kUnit), radius, radius);
            }
        };
        return m;
    }

    // A text in a box with 8 inside and 12 above and below: filled, bordered, or both.
    void boxedText(const ExportTextRun& run, const TextStyle& s, const QColor& fill, const QColor& border) {
        flow::Block blk;
        blk.kind = flow::Block::Kind::text;
        blk.width = width_;
        blk.padding = 8 * kUnit;
        blk.x = blk.padding;
        blk.text = textBox({}, run, s, 0, width_ - 2 * blk.padding);
        blk.background = fill.isValid() ? fill : QColor(Qt::transparent);
        blk.border = border;
        blk.spaceBefore = blk.spaceAfter = 12 * kUnit;
        blocks_.push_back(std::move(blk));
    }

    void addBlock(const ExportBlock& b, const ExportResources& resources) {
        const TextBlockStyle& body = styles_.body;
        switch (b.type) {
            case ExportBlockType::heading:
                addHeading(b);
                return;
            case ExportBlockType::codeBlock:
                addCode(b.content.text, b.codeLanguage().value_or(QString()), styles_.code.spaceBefore,
                        styles_.code.spaceAfter);
                return;
            case ExportBlockType::mathBlock:
                addMath(b);
                return;
            case ExportBlockType::diagram:
                addDiagram(b);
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
                addTable(b, resources);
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
                std::optional<DrawnMarker> drawn;
                const double size = styles_.body.fontSize;
                if (b.type == ExportBlockType::todoItem) {
                    marker = QString(QChar(0x00A0));
                    drawn = checkbox(b.isChecked(), 0.9 * size);
                } else if (b.isOrderedList()) {
                    marker = QString::number(b.listNumber.value_or(1)) + QStringLiteral(". ");
                } else {
                    marker = QString(QChar(0x00A0));
                    drawn = bullet(((b.level % 5) + 5) % 5, std::clamp(0.21 * theme_.baseLineHeight * size, 3.0, 8.0), defaultInk());
                }
                const double indent = (std::max(0, b.level) + 1) * ls.indentPerLevel * kUnit;
                const bool ticked = b.type == ExportBlockType::todoItem && b.isChecked();
                ExportTextRun run = b.content;
                // A ticked task reads struck through and faded.
                if (ticked && !run.text.isEmpty())
                    run.spans.append(ExportSpan{ExportSpanType::strikethrough, 0, int(run.text.size()) - 1, std::nullopt});
                blocks_.push_back(
                    textBlock(run, bodyStyle(), ls.itemSpacing, ls.itemSpacing, indent, marker, 0, {}, drawn));
                if (ticked) blocks_.back().text.opacity = 0.5;
                return;
            }
            case ExportBlockType::collapsible: {
                // Always open: "▼ " and the title in bold, the body under it, in a thin box.
                ExportTextRun title = b.collapsibleTitle().value_or(ExportTextRun{QStringLiteral("Details"), {}});
                const QString head = QStringLiteral("▼ ") + title.text;
                ExportTextRun run{head, {}};
                const int shift = 2;
                run.spans.append(ExportSpan{ExportSpanType::bold, 0, int(head.size()) - 1, std::nullopt});
                for (ExportSpan sp : title.spans) {
                    sp.start += shift;
                    sp.end += shift;
                    run.spans.append(sp);
                }
                if (b.content.isNotEmpty()) {
                    const int at = int(run.text.size()) + 1;
                    run.text += QLatin1Char('\n') + b.content.text;
                    for (ExportSpan sp : b.content.spans) {
                        sp.start += at;
                        sp.end += at;
                        run.spans.append(sp);
                    }
                }
                boxedText(run, bodyStyle(), QColor(), QColor(0xE0, 0xE0, 0xE0));
                return;
            }
            case ExportBlockType::embed:
            case ExportBlockType::refBlock: {
                // "🔗 " and the target in bold, the content under it, on a grey box.
                const QString target = b.embedTarget().value_or(
                    b.data.value(QStringLiteral("targetTitle")).typeId() == QMetaType::QString
                        ? b.data.value(QStringLiteral("targetTitle")).toString()
                        : QString());
                const QString head = QStringLiteral("🔗 ") + target;
                ExportTextRun run{head, {}};
                if (!target.isEmpty())
                    run.spans.append(ExportSpan{ExportSpanType::bold, int(head.size() - target.size()),
                                                int(head.size()) - 1, std::nullopt});
                if (b.content.isNotEmpty()) run.text += QLatin1Char('\n') + b.content.text;
                TextStyle s = bodyStyle();
                s.size = 0.85 * body.fontSize;
                boxedText(run, s, lightFill(QColor(0xF5, 0xF5, 0xF5), theme_.colors.surfaceAlt), QColor());
                return;
            }
            case ExportBlockType::raw: {
                TextStyle s{fonts_.codeFamilies, 0.8 * body.fontSize, 1.3, false, false, theme_.colors.text};
                blocks_.push_back(textBlock({b.rawMarkdown().value_or(b.content.text), {}}, s, 8, 8));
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
    double contentHeight_;  // points
    const PdfPictures& pictures_;
    int imageCounter_ = 0;
    mutable QHash<QString, std::pair<double, double>> spacingProbe_;  // font -> bare advance, per unit
    mutable QHash<QString, bool> colourClusters_;  // font key and cluster -> drawn from the colour face
    std::vector<flow::Block> blocks_;
};

struct NoteRun {
    QString title;
    QString date;
    std::vector<flow::Block> blocks;  // the pages' painters point into these
    flow::Paginated pages;
    QList<Decoration> decorations;
    QHash<QString, QPointF> docPositions;  // editor positions by decoration id, px
    std::shared_ptr<PdfDecorationImageCache> pictures;
    double editorPageHeightPx = 0;
};

QList<Decoration> parseDecorations(const QList<QVariantMap>& maps) {
    QList<Decoration> out;
    for (const QVariantMap& m : maps) {
        try {
            const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(m)).toJson(QJsonDocument::Compact);
            out.append(Decoration::fromJson(json::parseUtf8(text).as_object()));
        } catch (const std::exception&) {
            // A map that does not parse is left out.
        }
    }
    return out;
}

QHash<QString, QPointF> extractDocPositions(const QList<QVariantMap>& maps) {
    QHash<QString, QPointF> out;
    for (const QVariantMap& m : maps) {
        const QVariant id = m.value(QStringLiteral("id"));
        const QVariant pos = m.value(QStringLiteral("_export_doc_pos"));
        if (id.typeId() != QMetaType::QString || pos.typeId() != QMetaType::QVariantMap) continue;
        const QVariantMap p = pos.toMap();
        bool okX = false, okY = false;
        const QVariant x = p.value(QStringLiteral("x")), y = p.value(QStringLiteral("y"));
        const double xv = x.toDouble(&okX), yv = y.toDouble(&okY);
        const auto isNumber = [](const QVariant& v) {
            return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong;
        };
        if (okX && okY && isNumber(x) && isNumber(y)) out.insert(id.toString(), QPointF(xv, yv));
    }
    return out;
}

// Geometry the overlay of one page needs, in points.
struct OverlayFrame {
    double pageHeight = 0;
    double marginLeft = 0, marginTop = 0;
    double contentHeight = 0;  // the page without its margins
    double flowTop = 0;        // where the flow's content starts below the top margin (after the header)
};

// The decorations of one page of a note, drawn over its content. `notePage` counts from the
// note's first page, so a later note of a combined file places its own decorations the same way.
void paintDecorationOverlay(QPainter& p, const NoteRun& run, int notePage, const OverlayFrame& f) {
    if (run.decorations.isEmpty() || !run.pictures) return;
    for (const Decoration& d : run.decorations) {
        const DecorationImageEntry* e = run.pictures->entry(d.id);
        if (!e) continue;
        const double W = e->size.width(), H = e->size.height();
        const double sx = (W - e->baseSize.width()) / 2, sy = (H - e->baseSize.height()) / 2;
        double leftPt = 0, topPt = 0;  // from the page's top-left
        if (const auto pos = run.docPositions.constFind(d.id); pos != run.docPositions.constEnd()) {
            const double E = run.editorPageHeightPx > 0 ? run.editorPageHeightPx : f.pageHeight / 0.75;
            const double y = pos->y() - sy - 75;
            const int n = int(std::trunc(y / E));
            if (n != notePage) continue;
            leftPt = (pos->x() - sx) * 0.75;
            topPt = (y - n * E) * 0.75;
        } else if (d.anchor.rel == AnchorRelation::free) {
            const double t = d.anchor.dy * 0.75;
            const int n = int(std::trunc(t / f.contentHeight));
            if (n != notePage) continue;
            leftPt = f.marginLeft + d.anchor.dx * 0.75 - sx * 0.75;
            topPt = f.marginTop + t - n * f.contentHeight - sy * 0.75;
        } else {
            if (!d.anchor.blockId) continue;
            const auto placed = run.pages.placements.constFind(*d.anchor.blockId);
            if (placed == run.pages.placements.constEnd() || placed->page != notePage) continue;
            const double blockTop = f.marginTop + f.flowTop + placed->box.top() / kUnit;
            const double blockBottom = blockTop + placed->box.height() / kUnit;
            leftPt = f.marginLeft + placed->box.left() / kUnit + d.anchor.dx * 0.75 - sx * 0.75;
            topPt = d.anchor.rel == AnchorRelation::after ? blockBottom + d.anchor.dy * 0.75 - sy * 0.75
                                                          : blockTop - d.anchor.dy * 0.75 - sy * 0.75;
        }
        const QImage img = decodePng(e->png);
        if (img.isNull()) continue;
        const QRectF box(leftPt * kUnit, topPt * kUnit, W * 0.75 * kUnit, H * 0.75 * kUnit);
        p.save();
        if (e->opacity < 1) p.setOpacity(e->opacity);
        if (e->rotation != 0) {
            p.translate(box.center());
            p.rotate(e->rotation * 180 / M_PI);
            p.translate(-box.center());
        }
        p.drawImage(box, img);
        p.restore();
    }
}

void drawText(QPainter& p, const QString& text, const QFont& font, const QColor& colour, const QRectF& box,
              Qt::Alignment align) {
    p.save();
    p.setFont(font);
    p.setPen(colour);
    QFontMetricsF fm(font, p.device());
    // Emoji only the colour face has become pictures; the device never draws that face.
    print::drawPrintedLine(p, box, align | Qt::AlignVCenter, fm.elidedText(text, Qt::ElideRight, box.width()));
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
                                                const CancelToken& cancel, const std::function<void(int)>& pageLaidOut,
                                                const PdfPictures& pictures,
                                                const DecorationPictureSource& stickerPictures) {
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
            NoteBuilder(&writer, theme, styles, fonts, layout.contentSize, pictures).build(doc, options.pdf.showMetadata);
        run.decorations = parseDecorations(doc.decorations);
        run.docPositions = extractDocPositions(doc.decorations);
        run.editorPageHeightPx = doc.editorPageHeightPx;
        log::info(QStringLiteral("Export][Deco][Semantic"),
                  QStringLiteral("doc=%1: %2 decorations, %3 docPositions snapshot loaded")
                      .arg(doc.noteId)
                      .arg(run.decorations.size())
                      .arg(run.docPositions.size()));
        if (!run.decorations.isEmpty()) {
            run.pictures = std::make_shared<PdfDecorationImageCache>(stickerPictures);
            run.pictures->preRender(run.decorations, QStringLiteral("#FFFFFF"),
                                    options.decorationFontScale.value_or(1.0));
        }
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
    // The running title's fixed near-black would vanish on a dark paper: the ink there.
    const QColor headerTitle = theme.colors.background.lightnessF() < 0.5 ? theme.colors.text : kHeaderTitle;
    std::vector<PdfOutlineItem> outline;
    QPainter painter;
    if (!painter.begin(&writer)) throw std::runtime_error("The PDF could not be started");
    int pageNumber = 0;
    const double left = pf.marginLeft * kUnit, top = pf.marginTop * kUnit;
    const double pageW = pf.width * kUnit, pageH = pf.height * kUnit;
    const OverlayFrame frame{pf.height, pf.marginLeft, pf.marginTop, layout.contentSize.height(), headerHeight / kUnit};
    for (const NoteRun& run : runs) {
        int notePage = 0;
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
                drawText(painter, text, headerFont, headerTitle, QRectF(left, top, contentWidth, lineOf),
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
            // Decorations over the page's content, never clipped.
            paintDecorationOverlay(painter, run, notePage++, frame);
        }
    }
    painter.end();
    buffer.close();
    PdfInfoFields info;
    info.title = docs.size() == 1 ? docs.front().metadata.title : QStringLiteral("Exported Notes");
    info.author = QStringLiteral("Skerrow Notes");
    info.creator = QStringLiteral("Skerrow Notes Export");
    // The faces' emoji and other supplementary-plane glyphs get their names back.
    return pdfPostPass(buffer.data(), outline, info, PdfFontService::instance().ideographEquivalents(), fonts.fallbacks);
}

PdfPictureRequests collectPictureRequests(const QList<ExportDocument>& docs) {
    PdfPictureRequests out;
    QHash<QString, int> diagramAt;
    QSet<QString> blockSeen, inlineSeen;  // the lists keep the order, the sets answer fast
    for (const ExportDocument& doc : docs)
        for (const ExportBlock& b : doc.blocks) {
            if (b.type == ExportBlockType::mathBlock) {
                const QString latex = b.latex().value_or(b.content.text).trimmed();
                if (!latex.isEmpty() && !blockSeen.contains(latex)) {
                    blockSeen.insert(latex);
                    out.blockFormulas << latex;
                }
            }
            // Formulas inside the block's text (table cells hold their own runs).
            QList<const ExportTextRun*> runs{&b.content};
            QList<QList<ExportTableCell>> cells;
            if (b.type == ExportBlockType::table) cells = b.tableCells().value_or(QList<QList<ExportTableCell>>{});
            for (const auto& row : cells)
                for (const ExportTableCell& c : row) runs << &c.content;
            for (const ExportTextRun* run : runs)
                for (const ExportSpan& sp : run->spans)
                    if (sp.type == ExportSpanType::mathInline && sp.latex()) {
                        const QString latex = sp.latex()->trimmed();
                        if (!latex.isEmpty() && !inlineSeen.contains(latex)) {
                            inlineSeen.insert(latex);
                            out.inlineFormulas << latex;
                        }
                    }
            if (b.type == ExportBlockType::diagram) {
                const QString code = b.diagramCode().value_or(b.content.text).trimmed();
                if (code.isEmpty()) continue;
                const QString language = b.diagramLanguage().value_or(QStringLiteral("mermaid"));
                const auto it = diagramAt.constFind(code);
                if (it != diagramAt.constEnd()) {
                    out.diagrams[*it].second = language;
                } else {
                    diagramAt.insert(code, int(out.diagrams.size()));
                    out.diagrams.append({code, language});
                }
            }
        }
    return out;
}

QCoro::Task<PdfPictures> PdfSemanticRenderer::preparePictures(QList<ExportDocument> docs, ExportOptions options,
                                                              typography::MathImageRenderer* math,
                                                              PdfDiagramSource diagrams) {
    PdfPictures out;
    const PdfPictureRequests wanted = collectPictureRequests(docs);
    if (wanted.blockFormulas.isEmpty() && wanted.inlineFormulas.isEmpty() && wanted.diagrams.isEmpty())
        co_return out;
    const ExportTheme theme = exportThemeFor(options);
    const double body = BlockStyleMap::fromTheme(theme).body.fontSize;
    typography::MathImageRenderer& formulas = math ? *math : typography::mathImageRenderer();
    for (const QString& latex : wanted.blockFormulas) {
        std::optional<typography::MathImageResult> r = co_await formulas.renderLatex(
            latex, theme.colors.background, theme.colors.text, 1.2 * body, typography::MathStyle::display);
        if (r) out.formulas.insert(QStringLiteral("block:") + latex, std::move(*r));
    }
    for (const QString& latex : wanted.inlineFormulas) {
        std::optional<typography::MathImageResult> r = co_await formulas.renderLatex(
            latex, theme.colors.background, theme.colors.text, body, typography::MathStyle::text);
        if (r) out.formulas.insert(QStringLiteral("inline:") + latex, std::move(*r));
    }
    if (!diagrams) co_return out;
    for (const auto& [code, language] : wanted.diagrams) {
        QCoro::Task<std::optional<PdfDiagramPicture>> rendering = diagrams(code, language);
        std::optional<PdfDiagramPicture> r = co_await std::move(rendering);
        if (r) out.diagrams.insert(code, std::move(*r));
    }
    co_return out;
}

QList<ExportTextRun> splitExportTextRun(const ExportTextRun& run, int pieces, double width, double size) {
    if (run.text.isEmpty() || pieces <= 1) return {run};
    const qint64 length = run.text.size();
    const qint64 perLine = std::clamp<qint64>(qint64(std::floor(width / (0.6 * size))), 1, 9999);
    const qint64 lines = std::clamp<qint64>((length + perLine - 1) / perLine, 1, 9999);
    const qint64 perPiece = std::clamp<qint64>((lines + pieces - 1) / pieces, 1, 9999);
    const qint64 k = perLine * perPiece;
    QList<ExportTextRun> out;
    qint64 start = 0;
    for (int i = 0; i < pieces; ++i) {
        if (start >= length) {
            out.append(ExportTextRun{});
            continue;
        }
        qint64 end = std::min(length, start + k);
        // A cut inside a word moves back to the blank before it, so every word stays whole
        // (and searchable); the last piece takes the rest.
        if (i == pieces - 1) end = length;
        else if (end < length && !run.text[end].isSpace())
            for (qint64 j = end - 1; j > start; --j)
                if (run.text[j].isSpace()) {
                    end = j + 1;
                    break;
                }
        ExportTextRun piece{run.text.mid(start, end - start), {}};
        const int pieceLength = int(end - start);
        for (const ExportSpan& sp : run.spans) {
            if (sp.end < start || sp.start >= end) continue;
            ExportSpan cut = sp;
            cut.start = std::clamp(int(sp.start - start), 0, pieceLength - 1);
            cut.end = std::clamp(int(sp.end - start), 0, pieceLength - 1);
            piece.spans.append(cut);
        }
        out.append(piece);
        start = end;
    }
    return out;
}

namespace {

// The worker's bytes, or what it threw: carried back by value so that the caller sees the error
// itself (a cancellation stays a cancellation) rather than the worker pool's wrapper.
struct WorkerOutcome {
    QByteArray bytes;
    std::exception_ptr error;
};

template <class Fn>
auto caught(Fn fn) {
    return [fn = std::move(fn)]() -> WorkerOutcome {
        try {
            return {fn(), nullptr};
        } catch (...) {
            return {{}, std::current_exception()};
        }
    };
}

}  // namespace

QCoro::Task<QByteArray> PdfSemanticRenderer::renderToBytes(ExportDocument doc, ExportContext ctx) {
    QList<ExportDocument> docs{std::move(doc)};
    QCoro::Task<PdfPictures> preparing = preparePictures(docs, ctx.options(), nullptr, diagrams_);
    PdfPictures pictures = co_await std::move(preparing);
    auto work = [docs = std::move(docs), options = ctx.options(), cancel = ctx.cancelToken(),
                 pictures = std::move(pictures), stickers = stickerPictures_, progress = pageProgress_] {
        return renderDocuments(docs, options, cancel, progress, pictures, stickers);
    };
    WorkerOutcome outcome = co_await onWorker(caught(std::move(work)));
    if (outcome.error) std::rethrow_exception(outcome.error);
    co_return QByteArray(outcome.bytes);
}

QCoro::Task<std::optional<ExportArtifact>> PdfSemanticRenderer::renderBatch(QList<ExportDocument> docs,
                                                                            ExportContext ctx) {
    const QString fileName = suggestBatchFileName(docs, ctx);
    const QString title = QString::number(docs.size()) + QStringLiteral(" Notes");
    QCoro::Task<PdfPictures> preparing = preparePictures(docs, ctx.options(), nullptr, diagrams_);
    PdfPictures pictures = co_await std::move(preparing);
    auto work = [docs, options = ctx.options(), cancel = ctx.cancelToken(), pictures = std::move(pictures),
                 stickers = stickerPictures_, progress = pageProgress_] {
        return renderDocuments(docs, options, cancel, progress, pictures, stickers);
    };
    WorkerOutcome outcome = co_await onWorker(caught(std::move(work)));
    if (outcome.error) std::rethrow_exception(outcome.error);
    co_return ExportArtifact{title, std::move(outcome.bytes), std::nullopt, fileName};
}

}  // namespace skerrow
