#include "ui/home/snack_bar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <utility>

namespace skerrow {

namespace {

// Read as an alert, so that screen readers speak each message as it shows.
QAccessibleInterface* snackAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("skerrow::SnackBar") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::AlertMessage);
    return nullptr;
}

}  // namespace

SnackBar::SnackBar(QWidget* parent) : QWidget(parent) {
    static const bool registered = [] {
        QAccessible::installFactory(snackAccessibleFactory);
        return true;
    }();
    Q_UNUSED(registered);
    setObjectName(QStringLiteral("snackBar"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_StyledBackground);
    applyTone(Tone::normal);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    label_ = new QLabel(this);
    label_->setWordWrap(true);
    row->addWidget(label_);
    action_ = new QPushButton(this);
    action_->setObjectName(QStringLiteral("snackAction"));
    action_->setCursor(Qt::PointingHandCursor);
    action_->hide();
    row->addWidget(action_);
    connect(action_, &QPushButton::clicked, this, [this] {
        std::function<void()> run = std::exchange(onAction_, {});
        timer_.stop();
        next();
        if (run) run();
    });
    QWidget::hide();
    parent->installEventFilter(this);
}

SnackBar::~SnackBar() = default;

void SnackBar::post(const QString& text, int ms) { post(text, ms, QString(), {}); }

void SnackBar::post(const QString& text, int ms, Tone tone) {
    if (text.isEmpty()) return;
    queue_.push_back(Message{text, ms > 0 ? ms : kDefaultMs, QString(), {}, tone});
    if (!showing_) next();
}

void SnackBar::applyTone(Tone tone) {
    tone_ = tone;
    if (styled_ == tone) return;
    styled_ = tone;
    const QString background = tone == Tone::warning ? QStringLiteral("#E65100") : QStringLiteral("#323232");
    setStyleSheet(QStringLiteral("#snackBar { background: %1; border-radius: 6px; } QLabel { color: #FFFFFF; }"
                                 " QPushButton { color: #90CAF9; background: transparent; border: none; font-weight: 600; }")
                      .arg(background));
}

void SnackBar::post(const QString& text, int ms, const QString& action, std::function<void()> onAction) {
    if (text.isEmpty()) return;
    queue_.push_back(Message{text, ms > 0 ? ms : kDefaultMs, action, std::move(onAction), Tone::normal});
    if (!showing_) next();
}

QPushButton* SnackBar::actionButton() const { return showing_ && action_->isVisibleTo(this) ? action_ : nullptr; }

QStringList SnackBar::queuedTexts() const {
    QStringList out;
    for (const Message& m : queue_) out << m.text;
    return out;
}

std::vector<SnackBar::Tone> SnackBar::queuedTones() const {
    std::vector<Tone> out;
    for (const Message& m : queue_) out.push_back(m.tone);
    return out;
}

QString SnackBar::text() const { return showing_ ? label_->text() : QString(); }

void SnackBar::next() {
    if (queue_.empty()) {
        showing_ = false;
        onAction_ = {};
        setAccessibleName(QString());
        QWidget::hide();
        return;
    }
    Message m = std::move(queue_.front());
    queue_.pop_front();
    showing_ = true;
    label_->setText(m.text);
    applyTone(m.tone);
    setAccessibleName(m.text);
    // Only a message with a button takes the pointer; the others let clicks through.
    const bool hasAction = !m.action.isEmpty() && m.onAction;
    setAttribute(Qt::WA_TransparentForMouseEvents, !hasAction);
    action_->setText(m.action);
    action_->setAccessibleName(m.action);
    action_->setVisible(hasAction);
    onAction_ = hasAction ? std::move(m.onAction) : std::function<void()>();
    const int ms = m.ms;
    place();
    // Each message shows anew (the next one in the queue too), so the bridges that speak an
    // alert when it appears speak every message.
    if (isVisible()) QWidget::hide();
    QWidget::show();
    raise();
    QAccessibleEvent announce(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&announce);
    emit announced(m.text);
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
