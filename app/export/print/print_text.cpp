#include "export/print/print_text.h"

#include "core/editor/blocks/block_writer.h"

#include <QPainter>
#include <QTextLine>
#include <algorithm>
#include <cmath>

namespace skerrow::print {

namespace {

constexpr QChar kReserved = QChar(0x00A0);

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

void PrintText::draw(QPainter& painter, QPointF at) const {
    painter.save();
    painter.setPen(ink_);
    layout_->draw(&painter, at);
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
