#pragma once

// Laid-out text of the print renderer: an attributed text in a QTextLayout with the printed
// line height, inline formulas drawn in the room reserved for them, and each line's bottom
// (where a page may cut the text).

#include "core/editor/model/attributed_text.h"
#include "core/math/math_render_service.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QTextLayout>
#include <memory>
#include <vector>

class QGlyphRun;
class QPainter;

namespace skerrow::print {

struct TextStyle {
    QFont font;
    QColor ink;
    double lineHeight = 1.6;  // factor of the font's pixel size
    Qt::Alignment align = Qt::AlignLeft;
    bool styled = true;  // apply the text's inline attributions
};

class PrintText {
public:
    // width: the column; firstIndent: room before the first line.
    PrintText(const kit::AttributedText& text, const TextStyle& style, double width, double firstIndent,
              const QHash<QString, MathTypesetPtr>& formulas);
    PrintText(const QString& plain, const TextStyle& style, double width);
    double height() const { return height_; }
    double naturalWidth() const { return naturalWidth_; }
    const std::vector<double>& lineBottoms() const { return bottoms_; }
    double firstLineHeight() const { return bottoms_.empty() ? height_ : bottoms_.front(); }
    void draw(QPainter& painter, QPointF at) const;

private:
    struct Formula {
        int position = 0;
        MathTypesetPtr typeset;
        double width = 0;
        double height = 0;
        double depth = 0;
    };
    void build(const QString& display, const QList<QTextLayout::FormatRange>& formats, const TextStyle& style,
               double width, double firstIndent);

    std::shared_ptr<QTextLayout> layout_;
    std::vector<Formula> formulas_;
    std::vector<double> bottoms_;
    double height_ = 0;
    double naturalWidth_ = 0;
    QColor ink_;
    double fontPx_ = 16;
};

// One line of text in the painter's font, like QPainter::drawText: on a printer or PDF device the
// colour emoji face's glyphs are drawn as pictures (the device draws nothing for them).
void drawPrintedLine(QPainter& painter, const QRectF& box, Qt::Alignment align, const QString& text);

// Whether the run's glyphs are pictures of the colour emoji face, which a printer or PDF device
// draws nothing for.
bool isPictureGlyphRun(const QGlyphRun& run);

// The inline formula's LaTeX without its "$" or "$$" wrapping.
QString unwrapInlineLatex(const QString& stored);

// Adds the formulas a text carries to inline_: its inline placeholders and inline-formula runs.
void collectInlineFormulas(const kit::AttributedText& text, QSet<QString>& inline_);

}  // namespace skerrow::print
