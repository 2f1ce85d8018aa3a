#include "widgets/common/refocus.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace skerrow {

namespace {

bool dyingWithin(const QWidget* w, const QWidget* root) {
    for (const QWidget* p = w; p && p != root; p = p->parentWidget())
        if (p->property("dying").toBool()) return true;
    return false;
}

bool takesTab(const QWidget* w) {
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
}

QList<QWidget*> stopsOf(QWidget* region) {
    QList<QWidget*> stops;
    if (takesTab(region)) stops << region;
    for (QWidget* w = region->nextInFocusChain(); w && w != region; w = w->nextInFocusChain())
        if (region->isAncestorOf(w) && takesTab(w)) stops << w;
    return stops;
}

}  // namespace

bool focusFirstInRegion(QWidget* region) {
    const QList<QWidget*> stops = region ? stopsOf(region) : QList<QWidget*>();
    if (stops.isEmpty()) return false;
    // A scroll area that holds controls is a stop of its own; its first control is what the user
    // came for (from the area itself Shift+Tab leaves the view at once).
    QWidget* first = stops.front();
    for (QWidget* w : stops) {
        if (!qobject_cast<QAbstractScrollArea*>(w)) {
            first = w;
            break;
        }
        const bool holdsOne = std::any_of(stops.begin(), stops.end(), [w](QWidget* s) { return s != w && w->isAncestorOf(s); });
        if (!holdsOne) {
            first = w;
            break;
        }
    }
    first->setFocus(Qt::OtherFocusReason);
    return true;
}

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
