#include "widgets/common/line_label.h"

#include <QFontMetrics>
#include <QPicture>
#include <QPixmap>
#include <QStyle>
#include <QTextDocument>

namespace skerrow {

LineLabel::LineLabel(QWidget* parent) : QLabel(parent) {}

LineLabel::LineLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

bool LineLabel::Measure::operator==(const Measure& other) const {
    return text == other.text && font == other.font && alignment == other.alignment && margin == other.margin &&
           indent == other.indent && frameWidth == other.frameWidth && contents == other.contents &&
           minimum == other.minimum;
}

bool LineLabel::measuredHere() const {
    if (text().isEmpty() || wordWrap() || buddy() || movie() || !pixmap().isNull() || !picture().isNull())
        return false;
    switch (textFormat()) {
    case Qt::PlainText:
        return true;
    case Qt::AutoText:
        return !Qt::mightBeRichText(text());
    default:
        return false;
    }
}

// The size the toolkit's label gives unwrapped plain text at every width: the text's bounding
// box, its margin and indent, the contents margins (the frame's among them), at least the
// minimum size.
QSize LineLabel::measure() const {
    ensurePolished();
    Measure key{text(), font(), alignment(), margin(), indent(), frameWidth(), contentsMargins(), minimumSize(), {}};
    if (last_ && *last_ == key) return last_->size;

    const QFontMetrics fm = fontMetrics();
    const int align = int(QStyle::visualAlignment(key.text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight,
                                                  key.alignment));
    int hextra = 2 * key.margin;
    int vextra = hextra;
    int m = key.indent;
    if (m < 0 && key.frameWidth) m = fm.horizontalAdvance(QLatin1Char('x')) - key.margin * 2;
    if (m > 0) {
        if (align & (Qt::AlignLeft | Qt::AlignRight)) hextra += m;
        if (align & (Qt::AlignTop | Qt::AlignBottom)) vextra += m;
    }
    // Centring is left out, as the toolkit does: only the size is wanted.
    const int flags = (align & ~(Qt::AlignVCenter | Qt::AlignHCenter)) | Qt::TextExpandTabs;
    const QSize margins(key.contents.left() + key.contents.right(), key.contents.top() + key.contents.bottom());
    const QRect box = fm.boundingRect(0, 0, 2000 - hextra - margins.width(), 2000, flags, key.text);
    key.size = (QSize(box.width() + hextra, box.height() + vextra) + margins).expandedTo(key.minimum);
    last_ = std::move(key);
    return last_->size;
}

QSize LineLabel::sizeHint() const {
    return measuredHere() ? measure() : QLabel::sizeHint();
}

QSize LineLabel::minimumSizeHint() const {
    return measuredHere() ? measure() : QLabel::minimumSizeHint();
}

}  // namespace skerrow
