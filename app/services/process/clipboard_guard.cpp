#include "services/process/clipboard_guard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaObject>

namespace skerrow {

ClipboardGuard& ClipboardGuard::instance() {
    // Never destroyed: its timer must not outlive the clock at exit.
    static ClipboardGuard* guard = new ClipboardGuard;
    return *guard;
}

void ClipboardGuard::setText(const QString& text, qint64 clearAfterSeconds) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    own_ = text;
    arm(clearAfterSeconds);
}

void ClipboardGuard::armAfterKeyboardCopy(qint64 clearAfterSeconds) {
    if (clearAfterSeconds <= 0) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString before = clipboard ? clipboard->text() : QString();
    // The widget copies while the key press is delivered, after this handler saw it.
    QMetaObject::invokeMethod(
        qApp,
        [this, clearAfterSeconds, before] {
            QClipboard* clipboard = QGuiApplication::clipboard();
            const QString text = clipboard ? clipboard->text() : QString();
            // Nothing was copied (no selection): what another program put there is not ours.
            if (text.isEmpty() || (text == before && own_ != text)) return;
            own_ = text;
            arm(clearAfterSeconds);
        },
        Qt::QueuedConnection);
}

void ClipboardGuard::adoptCurrent(qint64 clearAfterSeconds) {
    if (clearAfterSeconds <= 0) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? clipboard->text() : QString();
    if (text.isEmpty()) return;
    own_ = text;
    arm(clearAfterSeconds);
}

void ClipboardGuard::arm(qint64 seconds) {
    if (seconds <= 0) return;
    timer_.start(seconds * 1000, [this] { clearIfOurs(); });
}

void ClipboardGuard::clearIfOurs() {
    timer_.stop();
    const std::optional<QString> own = std::exchange(own_, std::nullopt);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!own || !clipboard) return;
    if (clipboard->text() == *own) clipboard->clear();
}

void ClipboardGuard::clearOnExit() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const bool ours = clipboard && ((own_ && clipboard->text() == *own_) || clipboard->ownsClipboard());
    timer_.stop();
    own_.reset();
    if (ours) clipboard->clear();
}

void ClipboardGuard::reset() {
    timer_.stop();
    own_.reset();
}

}  // namespace skerrow
