#include "export/print/print_text.h"

#include "core/editor/blocks/block_writer.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPaintEngine>
#include <QPainter>
#include <QRawFont>
#include <QTextLine>
#include <algorithm>
#include <cmath>

namespace skerrow::print {

namespace {

constexpr QChar kReserved = QChar(0x00A0);
constexpr double kPicturePixelsPerPoint = 4;  // as the raster PDF's page pictures

// A face whose glyphs are pictures, not outlines (the colour emoji face): a printer or PDF
// device draws nothing for them. Known by its colour tables; remembered per face, as pages are
// painted on workers.
bool isPictureFace(const QRawFont& font) {
    static QMutex mutex;
    static QHash<QString, bool> known;
    const QString key = font.familyName() + QLatin1Char('/') + font.styleName();
    QMutexLocker lock(&mutex);
    if (const auto found = known.constFind(key); found != known.constEnd()) return *found;
    const bool pictures = !font.fontTable("CBLC").isEmpty() || !font.fontTable("COLR").isEmpty() || !font.fontTable("sbix").isEmpty();
    known.insert(key, pictures);
    return pictures;
}

bool isPictureRun(const QGlyphRun& run) {
    if (!isPictureFace(run.rawFont())) return false;
    for (const quint32 glyph : run.glyphIndexes())
        if (!run.rawFont().boundingRect(glyph).isEmpty()) return true;
    return false;
}

// The glyphs' own box (a run's bounding rectangle may span its whole line).
QRectF inkedBox(const QGlyphRun& run) {
    QRectF box;
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i)
        box |= run.rawFont().boundingRect(glyphs[i]).translated(positions[i]);
    return box;
}

bool drawsPictureFaces(QPainter& painter) { return painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster; }

// The colour face's glyph run as a picture where the layout put it, at 4 pixels per point of the
// page (the painter's scale from points to device pixels taken out). On a fine device (a PDF at
// 720 dpi) that is less than a pixel per device unit.
void drawPictureRun(QPainter& painter, const QGlyphRun& run, QPointF at) {
    const QPaintDevice* device = painter.device();
    const double dpi = device && device->logicalDpiX() > 0 ? device->logicalDpiX() : 72;
    const double scale = std::sqrt(std::abs(painter.worldTransform().determinant()));
    const double ratio = std::clamp(kPicturePixelsPerPoint * scale * 72.0 / dpi, 0.05, 16.0);
    const QRectF box = inkedBox(run);
    const QSize pixels(int(std::ceil(box.width() * ratio)), int(std::ceil(box.height() * ratio)));
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    if (pixels.isEmpty() || picture.isNull()) return;
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        p.scale(ratio, ratio);
        p.translate(-box.topLeft());
        p.drawGlyphRun(QPointF(), run);
    }
    painter.drawImage(box.translated(at), picture);
}

// Underline and strike-out of the characters from..to, line by line, in the pen's colour.
void drawDecorations(QPainter& painter, const QTextLayout& layout, QPointF at, int from, int to, bool underline, bool strike) {
    const QFontMetricsF metrics(layout.font());
    const QRawFont raw = QRawFont::fromFont(layout.font());
    const double thickness = std::max(0.5, raw.isValid() ? raw.lineThickness() : metrics.lineWidth());
    painter.save();
    QPen pen = painter.pen();
    pen.setWidthF(thickness);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const int a = std::max(from, line.textStart()), b = std::min(to, line.textStart() + line.textLength());
        if (a >= b) continue;
        const double x1 = at.x() + line.cursorToX(a), x2 = at.x() + line.cursorToX(b);
        const double baseline = at.y() + line.y() + line.ascent();
        if (underline) {
            const double y = baseline + (raw.isValid() ? raw.underlinePosition() : metrics.underlinePos());
            painter.drawLine(QPointF(x1, y), QPointF(x2, y));
        }
        if (strike) {
            const double y = baseline - metrics.strikeOutPos();
            painter.drawLine(QPointF(x1, y), QPointF(x2, y));
        }
    }
    painter.restore();
}

// The layout on a printer or PDF device, run by run: text as text, the colour face's runs as
// pictures. Those never reach the device: a PDF device draws nothing for that face and, given
// it first, leaves the face drawing nothing on page pictures afterwards either. Backgrounds and
// text colours are the layout's formats, as QTextLayout::draw paints them.
void drawOnPaper(QPainter& painter, const QTextLayout& layout, QPointF at) {
    bool pictures = false;
    for (const QGlyphRun& run : layout.glyphRuns()) pictures = pictures || isPictureRun(run);
    if (!pictures) {
        layout.draw(&painter, at);
        return;
    }
    const QList<QTextLayout::FormatRange> formats = layout.formats();
    const int length = int(layout.text().size());
    for (const QTextLayout::FormatRange& r : formats) {
        if (r.format.background().style() == Qt::NoBrush) continue;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const int from = std::max(r.start, line.textStart());
            const int to = std::min(r.start + r.length, line.textStart() + line.textLength());
            if (from >= to) continue;
            const double x1 = line.cursorToX(from), x2 = line.cursorToX(to);
            painter.fillRect(QRectF(at.x() + std::min(x1, x2), at.y() + line.y(), std::abs(x2 - x1), line.height()), r.format.background());
        }
    }
    // Pieces of one format each, so that each run takes its format's colour.
    std::vector<int> cuts{0, length};
    for (const QTextLayout::FormatRange& r : formats) cuts.insert(cuts.end(), {r.start, r.start + r.length});
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    const QPen ink = painter.pen();
    painter.save();
    for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
        const int from = std::max(0, cuts[c]), to = std::min(length, cuts[c + 1]);
        if (from >= to) continue;
        QPen pen = ink;
        for (const QTextLayout::FormatRange& r : formats)
            if (r.start <= from && from < r.start + r.length && r.format.foreground().style() != Qt::NoBrush)
                pen.setBrush(r.format.foreground());
        painter.setPen(pen);
        bool underline = false, strike = false;
        for (QGlyphRun run : layout.glyphRuns(from, to - from)) {
            if (isPictureRun(run)) {
                drawPictureRun(painter, run, at);
                continue;
            }
            // The run's own decorations start at its line's start: drawn below from the cursor.
            underline = underline || run.underline();
            strike = strike || run.strikeOut();
            run.setUnderline(false);
            run.setStrikeOut(false);
            run.setOverline(false);
            painter.drawGlyphRun(at, run);
        }
        if (underline || strike) drawDecorations(painter, layout, at, from, to, underline, strike);
    }
    painter.restore();
}

bool isFormulaAttribution(const kit::Attribution& a) {
    return a.kind() == kit::AttributionKind::mathInline || a.id() == QLatin1String("qv_math_inline") ||
           a.id() == QLatin1String("math_inline");
}

QTextCharFormat formatFor(const kit::AttributionSet& set, const TextStyle& style) {
    QTextCharFormat f;
    for (const kit::Attribution& a : set) {
        if (a.kind() == kit::AttributionKind::named) {
            const QString& id = a.id();
            if (id == kit::attr::bold) f.setFontWeight(QFont::Bold);
            else if (id == kit::attr::italics) f.setFontItalic(true);
            else if (id == kit::attr::underline) {
                f.setFontUnderline(true);
                f.setFontStrikeOut(false);
            } else if (id == kit::attr::strikethrough) {
                f.setFontStrikeOut(true);
                f.setFontUnderline(false);
            } else if (id == kit::attr::inlineCode || id == QLatin1String("code")) {
                f.setFontFamilies({QStringLiteral("monospace")});
                QColor bg = style.ink;
                bg.setAlphaF(0.08f);
                f.setBackground(bg);
                f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
                f.setFontLetterSpacing(0.2);
            } else if (id == QLatin1String("wiki_link")) {
                QColor bg = style.ink;
                bg.setAlphaF(0.1f);
                f.setBackground(bg);
                f.setFontUnderline(true);
                f.setFontWeight(600);
            }
        } else if (a.kind() == kit::AttributionKind::link) {
            f.setForeground(QColor(0x21, 0x96, 0xF3));
            f.setFontUnderline(true);
            f.setFontStrikeOut(false);
        } else if (a.kind() == kit::AttributionKind::wikiLink) {
            QColor bg = style.ink;
            bg.setAlphaF(0.1f);
            f.setBackground(bg);
            f.setFontUnderline(true);
            f.setFontStrikeOut(false);
            f.setFontWeight(600);
        }
    }
    return f;
}

}  // namespace

bool isPictureGlyphRun(const QGlyphRun& run) { return isPictureRun(run); }

QString unwrapInlineLatex(const QString& stored) {
    const QString t = stored.trimmed();
    if (t.size() >= 4 && t.startsWith(QLatin1String("$$")) && t.endsWith(QLatin1String("$$"))) return t.mid(2, t.size() - 4);
    if (t.size() >= 2 && t.startsWith(u'$') && t.endsWith(u'$')) return t.mid(1, t.size() - 2);
    return t;
}

void collectInlineFormulas(const kit::AttributedText& text, QSet<QString>& inline_) {
    for (const auto& [at, ph] : text.placeholders())
        if (ph.kind == rich::kMathPlaceholderKind)
            if (const QString latex = unwrapInlineLatex(ph.payload); !latex.isEmpty()) inline_.insert(latex);
    for (const kit::Span& s : text.spans()) {
        const kit::Attribution& a = s.attribution;
        if (!isFormulaAttribution(a)) continue;
        const QString latex = a.payload().isEmpty() ? text.text().mid(s.start, s.end - s.start + 1) : a.payload();
        if (!latex.trimmed().isEmpty()) inline_.insert(latex.trimmed());
    }
}

PrintText::PrintText(const kit::AttributedText& text, const TextStyle& style, double width, double firstIndent,
                     const QHash<QString, MathTypesetPtr>& typeset) {
    ink_ = style.ink;
    fontPx_ = style.font.pixelSize() > 0 ? style.font.pixelSize() : 16;
    QString display;
    QList<QTextLayout::FormatRange> formats;
    const QString& raw = text.text();
    const auto& placeholders = text.placeholders();
    auto addFormula = [&](const QString& latex, bool spaced) {
        if (latex.isEmpty()) return true;
        const MathTypesetPtr t = typeset.value(QStringLiteral("T:") + latex);
        if (!t || !t->ok()) return false;
        const QSizeF size = t->size(fontPx_);
        const double room = size.width() + (spaced ? 4 : 0);
        QTextCharFormat f;
        f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        f.setFontLetterSpacing(room - QFontMetricsF(style.font).horizontalAdvance(kReserved));
        formulas_.push_back({int(display.size()), t, size.width(), size.height(), t->depthEm() * fontPx_});
        formats.append({int(display.size()), 1, f});
        display += kReserved;
        return true;
    };
    auto addFallback = [&](const QString& stored) {
        QTextCharFormat f;
        f.setFontFamilies({QStringLiteral("monospace")});
        f.setFontPointSize(0);
        QFont mono(QStringLiteral("monospace"));
        mono.setPixelSize(std::max(1, int(std::lround(0.9 * fontPx_))));
        f.setFont(mono, QTextCharFormat::FontPropertiesSpecifiedOnly);
        QColor c = style.ink;
        c.setAlphaF(0.6f);
        f.setForeground(c);
        const QString shown = u'$' + stored + u'$';
        formats.append({int(display.size()), int(shown.size()), f});
        display += shown;
    };
    int i = 0;
    while (i < raw.size()) {
        const auto ph = placeholders.find(i);
        if (ph != placeholders.end() && ph->second.kind == rich::kMathPlaceholderKind) {
            const QString latex = unwrapInlineLatex(ph->second.payload);
            if (!latex.isEmpty() && !addFormula(latex, true)) addFallback(ph->second.payload);
            ++i;
            continue;
        }
        const kit::AttributionSet set = style.styled ? text.attributionsAt(i) : kit::AttributionSet();
        int end = i + 1;
        while (end < raw.size()) {
            const auto next = placeholders.find(end);
            if (next != placeholders.end() && next->second.kind == rich::kMathPlaceholderKind) break;
            if (style.styled && !text.attributionsAt(end).sameMembers(set)) break;
            ++end;
        }
        const auto formulaAttr = std::find_if(set.begin(), set.end(), isFormulaAttribution);
        if (formulaAttr != set.end()) {
            const QString latex = formulaAttr->payload().isEmpty() ? raw.mid(i, end - i) : formulaAttr->payload();
            if (!addFormula(latex.trimmed(), false)) addFallback(latex);
        } else {
            QString run = raw.mid(i, end - i);
            run.replace(u'\n', QChar(0x2028));
            if (!set.isEmpty()) formats.append({int(display.size()), int(run.size()), formatFor(set, style)});
            display += run;
        }
        i = end;
    }
    build(display, formats, style, width, firstIndent);
}

PrintText::PrintText(const QString& plain, const TextStyle& style, double width) {
    ink_ = style.ink;
    fontPx_ = style.font.pixelSize() > 0 ? style.font.pixelSize() : 16;
    QString display = plain;
    display.replace(u'\n', QChar(0x2028));
    build(display, {}, style, width, 0);
}

void PrintText::build(const QString& display, const QList<QTextLayout::FormatRange>& formats, const TextStyle& style,
                      double width, double firstIndent) {
    layout_ = std::make_shared<QTextLayout>(display, style.font);
    QTextOption option(style.align);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout_->setTextOption(option);
    layout_->setFormats(formats);
    layout_->setCacheEnabled(true);
    const double lineHeight = fontPx_ * style.lineHeight;
    double y = 0;
    layout_->beginLayout();
    bool first = true;
    for (;;) {
        QTextLine line = layout_->createLine();
        if (!line.isValid()) break;
        const double indent = first ? std::min(firstIndent, width * 0.5) : 0;
        line.setLineWidth(std::max(1.0, width - indent));
        double above = line.ascent(), below = line.descent();
        for (const Formula& f : formulas_)
            if (f.position >= line.textStart() && f.position < line.textStart() + line.textLength()) {
                above = std::max(above, f.height - f.depth);
                below = std::max(below, f.depth);
            }
        const double natural = above + below;
        const double h = std::max(lineHeight, natural);
        line.setPosition(QPointF(indent, y + (h - natural) / 2 + (above - line.ascent())));
        naturalWidth_ = std::max(naturalWidth_, indent + line.naturalTextWidth());
        y += h;
        bottoms_.push_back(y);
        first = false;
    }
    layout_->endLayout();
    if (bottoms_.empty()) {
        y = lineHeight;
        bottoms_.push_back(y);
    }
    height_ = y;
}

void drawPrintedLine(QPainter& painter, const QRectF& box, Qt::Alignment align, const QString& text) {
    if (drawsPictureFaces(painter)) {
        painter.drawText(box, int(align), text);
        return;
    }
    QTextLayout layout(text, painter.font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) return;
    const double w = line.naturalTextWidth();
    const double x = align & Qt::AlignRight ? box.right() - w : align & Qt::AlignHCenter ? box.center().x() - w / 2 : box.left();
    const double y = align & Qt::AlignBottom    ? box.bottom() - line.height()
                     : align & Qt::AlignVCenter ? box.center().y() - line.height() / 2
                                                : box.top();
    drawOnPaper(painter, layout, QPointF(x, y));
}

void PrintText::draw(QPainter& painter, QPointF at) const {
    painter.save();
    painter.setPen(ink_);
    // Only a raster device (a page picture, the screen) draws the colour emoji face itself.
    if (drawsPictureFaces(painter)) layout_->draw(&painter, at);
    else drawOnPaper(painter, *layout_, at);
    for (const Formula& f : formulas_) {
        const QTextLine line = layout_->lineForTextPosition(f.position);
        if (!line.isValid()) continue;
        const double x = line.cursorToX(f.position);
        const double baseline = line.y() + line.ascent();
        const double room = line.cursorToX(f.position + 1) - line.cursorToX(f.position);
        const QRectF target(at.x() + x + (room - f.width) / 2, at.y() + baseline - (f.height - f.depth), f.width, f.height);
        f.typeset->paint(painter, target, ink_);
    }
    painter.restore();
}

}  // namespace skerrow::print
