#include "ui/home/keyboard_at_start.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>

namespace skerrow {

namespace {

// Counts presses on their way to any widget; it never takes an event.
class PressCounter : public QObject {
public:
    quint64 presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type t = event->type();
        if (t == QEvent::KeyPress || t == QEvent::MouseButtonPress || t == QEvent::TouchBegin) ++presses;
        return false;
    }
};

PressCounter& pressCounter() {
    static PressCounter counter;
    static QPointer<QCoreApplication> watched;
    if (watched != QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(&counter);
        watched = QCoreApplication::instance();
    }
    return counter;
}

}  // namespace

quint64 KeyboardAtStart::userPresses() { return QCoreApplication::instance() ? pressCounter().presses : 0; }

KeyboardAtStart::KeyboardAtStart()
    : widget_(QApplication::focusWidget()), had_(widget_ != nullptr), presses_(userPresses()) {}

bool KeyboardAtStart::unmovedOrIn(const QWidget* note) const {
    QWidget* now = QApplication::focusWidget();
    if (!now || now == widget_.data() || (note && note->isAncestorOf(now))) return true;
    return had_ && (!widget_ || !widget_->isVisible()) && userPresses() == presses_;
}

}  // namespace skerrow
