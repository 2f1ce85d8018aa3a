#include "ui/home/snack_bar.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace skerrow {

SnackBar::SnackBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("snackBar"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#snackBar { background: #323232; border-radius: 6px; } QLabel { color: #FFFFFF; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    label_ = new QLabel(this);
    label_->setWordWrap(true);
    row->addWidget(label_);
    QWidget::hide();
    parent->installEventFilter(this);
}

SnackBar::~SnackBar() = default;

void SnackBar::post(const QString& text, int ms) {
    if (text.isEmpty()) return;
    queue_.emplace_back(text, ms > 0 ? ms : kDefaultMs);
    if (!showing_) next();
}

QStringList SnackBar::queuedTexts() const {
    QStringList out;
    for (const auto& [text, ms] : queue_) out << text;
    return out;
}

QString SnackBar::text() const { return showing_ ? label_->text() : QString(); }

void SnackBar::next() {
    if (queue_.empty()) {
        showing_ = false;
        setAccessibleName(QString());
        QWidget::hide();
        return;
    }
    const auto [text, ms] = queue_.front();
    queue_.pop_front();
    showing_ = true;
    label_->setText(text);
    setAccessibleName(text);
    place();
    QWidget::show();
    raise();
    QAccessibleEvent announce(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&announce);
    timer_.start(ms, [this] { next(); });
}

void SnackBar::place() {
    QWidget* p = parentWidget();
    if (!p) return;
    const int width = std::min(560, std::max(200, p->width() - 48));
    label_->setMaximumWidth(width - 32);
    adjustSize();
    const int w = std::min(width, sizeHint().width());
    const int h = sizeHint().height();
    setGeometry((p->width() - w) / 2, p->height() - h - 24, w, h);
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && showing_) place();
    return QWidget::eventFilter(watched, event);
}

}  // namespace skerrow
