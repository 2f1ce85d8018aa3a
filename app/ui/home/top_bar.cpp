#include "ui/home/top_bar.h"

#include "widgets/common/theme_roles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolTip>

namespace skerrow {

namespace {
constexpr int kIconSize = 18;
// An eliding button never gets narrower than this.
constexpr int kElideMin = 72;
}  // namespace

TopBarButton::TopBarButton(const QString& icon, QWidget* parent) : QPushButton(parent), iconName_(icon) {
    if (iconName_.isEmpty())
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    else
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TopBarButton::setCompact(bool compact) {
    if (compact == compact_) return;
    compact_ = compact;
    updateGeometry();
    update();
}

int TopBarButton::fullWidth() const { return QPushButton::sizeHint().width(); }

int TopBarButton::compactWidth() const {
    if (iconName_.isEmpty()) return std::min(fullWidth(), kElideMin);
    // Square around the icon, as high as the labelled form.
    QStyleOptionButton opt;
    initStyleOption(&opt);
    opt.text.clear();
    opt.iconSize = QSize(kIconSize, kIconSize);
    const QSize s = style()->sizeFromContents(QStyle::CT_PushButton, &opt, QSize(kIconSize, kIconSize), this);
    return std::max(s.width(), QPushButton::sizeHint().height());
}

QSize TopBarButton::sizeHint() const {
    const QSize full = QPushButton::sizeHint();
    if (!compact_ || iconName_.isEmpty()) return full;
    return QSize(compactWidth(), full.height());
}

QSize TopBarButton::minimumSizeHint() const {
    if (!iconName_.isEmpty()) return sizeHint();
    // Compact, an eliding button may be cut down to its least width; else it keeps its label.
    const QSize full = QPushButton::sizeHint();
    return QSize(compact_ ? compactWidth() : full.width(), full.height());
}

QString TopBarButton::shownText() const {
    if (!iconName_.isEmpty()) return compact_ ? QString() : text();
    if (width() >= fullWidth()) return text();
    // The padding around the label stays what the full form has; the label gets the rest.
    const QFontMetrics fm = fontMetrics();
    const int pad = fullWidth() - fm.horizontalAdvance(text());
    return fm.elidedText(text(), Qt::ElideRight, std::max(0, width() - pad));
}

bool TopBarButton::event(QEvent* event) {
    // In icon form the label is the tip, unless the button has a tip of its own.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && (compact_ || shownText() != text())) {
        auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), text(), this);
        return true;
    }
    return QPushButton::event(event);
}

void TopBarButton::paintEvent(QPaintEvent* event) {
    const QString shown = shownText();
    if (!compact_ && shown == text()) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    opt.text = shown;
    if (compact_ && !iconName_.isEmpty()) {
        opt.icon = iconFontIcon(iconName_, palette().color(QPalette::ButtonText), kIconSize);
        opt.iconSize = QSize(kIconSize, kIconSize);
    }
    p.drawControl(QStyle::CE_PushButton, opt);
    // The update dot that the labelled form carries in its text.
    if (compact_ && text().endsWith(QChar(0x25CF))) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::Highlight));
        p.drawEllipse(QRect(width() - 10, 3, 7, 7));
    }
}

TopBar::TopBar(QWidget* parent) : QWidget(parent), row_(new QHBoxLayout(this)) { row_->setSpacing(6); }

void TopBar::setCompactOrder(std::vector<TopBarButton*> order) {
    order_ = std::move(order);
    fit();
}

void TopBar::fit() {
    if (fitting_ || !row_) return;
    fitting_ = true;
    // What the row needs with every label shown; then labels go in order until it fits.
    const QMargins m = row_->contentsMargins();
    int need = m.left() + m.right();
    int shown = 0;
    for (int i = 0; i < row_->count(); ++i) {
        QWidget* w = row_->itemAt(i)->widget();
        if (!w || !w->isVisibleTo(this)) continue;
        auto* b = dynamic_cast<TopBarButton*>(w);
        need += b ? b->fullWidth() : w->sizeHint().width();
        ++shown;
    }
    need += std::max(0, shown - 1) * row_->spacing();
    const int room = width();
    for (TopBarButton* b : order_) {
        const bool compact = b->isVisibleTo(this) && need > room;
        if (compact) need -= b->fullWidth() - b->compactWidth();
        b->setCompact(compact);
    }
    fitting_ = false;
}

bool TopBar::event(QEvent* event) {
    // A label changed (a language switch, the theme's value): the row fits itself again.
    if (event->type() == QEvent::LayoutRequest) fit();
    return QWidget::event(event);
}

void TopBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit();
}

}  // namespace skerrow
