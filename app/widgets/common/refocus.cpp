#include "widgets/common/refocus.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace skerrow {

namespace {

bool dyingWithin(const QWidget* w, const QWidget* root) {
    for (const QWidget* p = w; p && p != root; p = p->parentWidget())
        if (p->property("dying").toBool()) return true;
    return false;
}

}  // namespace

void refocusAfterRebuild(QWidget* root, const QString& focusedName) {
    QTimer::singleShot(0, root, [root, focusedName] {
        if ((root->window() ? root->window()->focusWidget() : QApplication::focusWidget()) != root) return;
        QWidget* first = nullptr;
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(root) || !w->isEnabled() || dyingWithin(w, root))
                continue;
            if (!focusedName.isEmpty() && w->accessibleName() == focusedName) {
                w->setFocus(Qt::OtherFocusReason);
                return;
            }
            if (!first) first = w;
        }
        if (first) first->setFocus(Qt::OtherFocusReason);
    });
}

}  // namespace skerrow
