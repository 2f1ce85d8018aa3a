#include "ui/windows/widget_window.h"

#include <QWindow>

namespace skerrow {

WidgetWindow::WidgetWindow(QWidget* widget) : widget_(widget) { widget_->setAttribute(Qt::WA_DeleteOnClose, false); }

WidgetWindow::~WidgetWindow() { delete widget_.data(); }

void WidgetWindow::setFrame(const QRect& frame) {
    if (!widget_) return;
    widget_->resize(frame.size());
    widget_->move(frame.topLeft());
}

QRect WidgetWindow::frame() const { return widget_ ? QRect(widget_->pos(), widget_->size()) : QRect(); }

void WidgetWindow::setTitle(const QString& title) {
    if (widget_) widget_->setWindowTitle(title);
}

void WidgetWindow::show() {
    if (widget_) widget_->show();
}

void WidgetWindow::hide() {
    if (widget_) widget_->hide();
}

void WidgetWindow::close() {
    if (!widget_) return;
    widget_->setProperty(kClosingProperty, true);
    widget_->close();
}

QWindow* WidgetWindow::nativeWindow() const { return widget_ ? widget_->windowHandle() : nullptr; }

}  // namespace skerrow
