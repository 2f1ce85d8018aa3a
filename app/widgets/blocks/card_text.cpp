#include "widgets/blocks/card_text.h"

#include <QFontMetricsF>
#include <QTextOption>

#include "utils/color_utils.h"

namespace skerrow::rich {

QColor paperFromHex(const QString& hex) {
    QString h = hex.trimmed();
    h.remove(QLatin1Char('#'));
    bool ok = false;
    h.toUInt(&ok, 16);
    if (!ok || !(h.size() == 3 || h.size() == 6 || h.size() == 8)) return Qt::white;
    return QVcolorFromHex(h);
}

CardText::CardText(QString text, QFont font, double lineHeightFactor, int maxLines)
    : text_(std::move(text)), font_(std::move(font)), factor_(lineHeightFactor), maxLines_(maxLines) {}

double CardText::layout(double width) {
    width_ = std::max(10.0, width);
    layout_ = std::make_shared<QTextLayout>(QString(text_).replace(QLatin1Char('\n'), QChar::LineSeparator), font_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout_->setTextOption(option);
    const double step = QFontMetricsF(font_).height() * factor_;
    layout_->beginLayout();
    lines_ = 0;
    truncated_ = false;
    double y = 0;
    for (;;) {
        QTextLine line = layout_->createLine();
        if (!line.isValid()) break;
        if (maxLines_ > 0 && lines_ == maxLines_) {
            truncated_ = true;
            break;
        }
        line.setLineWidth(width_);
        line.setPosition(QPointF(0, y + (step - line.height()) / 2));
        y += step;
        ++lines_;
    }
    layout_->endLayout();
    if (truncated_ && lines_ > 0) {
        const QTextLine last = layout_->lineAt(lines_ - 1);
        const QString rest = layout_->text().mid(last.textStart());
        lastLine_ = QFontMetricsF(font_).elidedText(QString(rest).replace(QChar::LineSeparator, QLatin1Char(' ')), Qt::ElideRight, width_);
    }
    height_ = y;
    return height_;
}

void CardText::draw(QPainter& painter, const QPointF& origin, const QColor& color) const {
    if (!layout_) return;
    painter.save();
    painter.setPen(color);
    painter.setFont(font_);
    const int plain = truncated_ ? lines_ - 1 : lines_;
    for (int i = 0; i < plain; ++i) layout_->lineAt(i).draw(&painter, origin);
    if (truncated_ && lines_ > 0) {
        const QTextLine last = layout_->lineAt(lines_ - 1);
        painter.drawText(QPointF(origin.x(), origin.y() + last.y() + last.ascent()), lastLine_);
    }
    painter.restore();
}

}  // namespace skerrow::rich
