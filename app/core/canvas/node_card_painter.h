#pragma once

// The frame every node card sits in (fill in the node's shape, border in its
// border style, hover and selection shadows, clip to the shape), the fitted
// text of text cards, and the small vector icons of the cards.

#include "models/canvas_data.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPainter>
#include <QPainterPath>

namespace skerrow {

struct CardShadow {
    QColor color;
    double blur;
    double spread;
    QPointF offset;
};

// Border colour and shadows of a card frame.
QColor cardBorderInk(const QColor& fill, bool hovered, bool selected);
QList<CardShadow> cardShadows(const QColor& accent, bool hovered, bool selected);

// Fills path with color under a Gaussian blur of the given sigma (Qt has no blurred fills).
void fillBlurredPath(QPainter& painter, const QPainterPath& path, const QColor& color, double sigma);

class ShapedCard {
public:
    // rect: the card's box on screen. padding: the content inset (the shape's inset when absent).
    ShapedCard(const CanvasNode& node, const QRectF& rect, const QColor& fill, bool hovered, bool selected,
               std::optional<QMarginsF> padding = {});

    // Shadows, fill and, for box shapes, the solid outline.
    void paintBackground(QPainter& painter) const;
    // Borders drawn over the content (non-box shapes) and the dashed inner border of box shapes.
    void paintForeground(QPainter& painter) const;
    // The area the content fills, inside the padding.
    QRectF contentRect() const { return rect_.marginsRemoved(padding_); }
    // The clip of the content: the shape's outline (box shapes: their rounded box).
    QPainterPath clipPath() const;
    bool isBoxShape() const;
    QString shape() const { return shape_; }

private:
    QString shape_;
    QString borderStyle_;
    QRectF rect_;
    QColor fill_;
    QColor border_;
    double borderWidth_;
    QList<CardShadow> shadows_;
    QMarginsF padding_;
};

// Text laid out centred in a box, shrinking from baseSize down to 6 until it fits.
struct FittedText {
    double size;
    int maxLines;
};
FittedText fitText(const QString& text, const QFont& font, double baseSize, const QSizeF& box, double lineHeight);
// Paints text centred in rect, wrapped at word boundaries, at most maxLines lines, the last cut with an ellipsis.
void paintWrappedText(QPainter& painter, const QRectF& rect, const QString& text, QFont font, double size,
                      double lineHeight, int maxLines, const QColor& color, Qt::Alignment alignment = Qt::AlignCenter);

enum class CardIcon { document, chevronDown, expand, picture, pdf, slides, table, article, file, brokenImage, link, openExternal };
void paintCardIcon(QPainter& painter, CardIcon icon, const QPointF& topLeft, double size, const QColor& color);

}  // namespace skerrow
