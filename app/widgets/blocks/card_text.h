#pragma once

// Wrapped text of a card (a preview, a notice), laid out to a width with a cap on its
// lines: the last line kept ends in an ellipsis when the text goes on.

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QString>
#include <QTextLayout>
#include <memory>

namespace skerrow::rich {

// The paper of a card's colours: "#RGB", "#RRGGBB" or "#AARRGGBB"; white when empty or
// not hexadecimal.
QColor paperFromHex(const QString& hex);

class CardText {
public:
    CardText() = default;
    CardText(QString text, QFont font, double lineHeightFactor, int maxLines);
    // Lays the text out; the height it takes.
    double layout(double width);
    double height() const { return height_; }
    bool truncated() const { return truncated_; }
    int lineCount() const { return lines_; }
    void draw(QPainter& painter, const QPointF& origin, const QColor& color) const;
    const QString& text() const { return text_; }

private:
    QString text_;
    QFont font_;
    double factor_ = 1.0;
    int maxLines_ = 0;  // 0: no cap
    std::shared_ptr<QTextLayout> layout_;
    int lines_ = 0;
    bool truncated_ = false;
    double height_ = 0;
    double width_ = 0;
    QString lastLine_;  // the elided last line when truncated
};

}  // namespace skerrow::rich
