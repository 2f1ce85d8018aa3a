#include "ui/home/focus_regions.h"

#include <QApplication>

namespace skerrow {

namespace {

bool shows(const QWidget* w) { return w && w->isVisible() && w->isEnabled(); }

bool tabStop(const QWidget* w) { return shows(w) && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus; }

bool holds(const QWidget* container, const QWidget* w) { return w && (w == container || container->isAncestorOf(w)); }

}  // namespace

int FocusRegions::current() const {
    const QWidget* focus = QApplication::focusWidget();
    if (!focus) return -1;
    int best = -1;
    const QWidget* bestContainer = nullptr;
    for (int i = 0; i < int(regions_.size()); ++i) {
        const QWidget* c = regions_[size_t(i)].container ? regions_[size_t(i)].container() : nullptr;
        if (!shows(c) || !holds(c, focus)) continue;
        // The toolbox lies inside the editor's pane: the inner region is the one the focus is in.
        if (!bestContainer || bestContainer->isAncestorOf(c)) {
            best = i;
            bestContainer = c;
        }
    }
    return best;
}

QString FocusRegions::currentId() const {
    const int i = current();
    return i < 0 ? QString() : regions_[size_t(i)].id;
}

QWidget* FocusRegions::firstTabStop(QWidget* container) {
    if (!shows(container)) return nullptr;
    QWidget* w = container;
    do {
        if (holds(container, w) && tabStop(w)) return w;
        w = w->nextInFocusChain();
    } while (w && w != container);
    return nullptr;
}

bool FocusRegions::enter(const Region& region) const {
    QWidget* c = region.container ? region.container() : nullptr;
    if (!shows(c)) return false;
    QWidget* target = region.entry ? region.entry() : nullptr;
    if (!shows(target) || target->focusPolicy() == Qt::NoFocus || !holds(c, target)) target = firstTabStop(c);
    if (!target) return false;
    target->setFocus(Qt::ShortcutFocusReason);
    return holds(c, QApplication::focusWidget());
}

bool FocusRegions::cycle(bool forward) {
    const int n = int(regions_.size());
    if (n == 0) return false;
    const int from = current();
    // From outside every region, forward starts at the first and backward at the last.
    const int steps = from < 0 ? n : n - 1;
    for (int step = 1; step <= steps; ++step) {
        int i;
        if (from < 0) i = forward ? step - 1 : n - step;
        else i = ((from + (forward ? step : -step)) % n + n) % n;
        if (enter(regions_[size_t(i)])) return true;
    }
    return false;
}

}  // namespace skerrow
