#pragma once

// Layers over the document: the caret (2 px wide, breathing with a 900 ms
// period, transparent while suppressed) and the overlay host that keeps
// floating widgets (menus, toolbars, toasts) above the editor.

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "utils/clock.h"

namespace skerrow::kit {

class CaretLayer {
public:
    static constexpr qint64 periodMs = 900;
    static constexpr qint64 tickMs = 50;
    static constexpr double width = 2.0;

    explicit CaretLayer(std::function<void()> repaint);

    // The caret moved or the text changed: fully visible again, the breath restarts.
    void restart();
    // Hidden (no focus, a range selected): transparent and no ticking.
    void setSuppressed(bool suppressed);
    bool isSuppressed() const { return suppressed_; }
    // Opacity now, 0 to 1: a cosine breath starting at 1.
    double opacity() const;
    QColor color = QColor(0x20, 0x60, 0xe0);

private:
    void sync();

    std::function<void()> repaint_;
    Timer timer_;
    qint64 phaseStartMs_ = 0;
    bool suppressed_ = true;
};

struct OverlayEntry {
    QPointer<QWidget> widget;
    // Where the widget's top-left goes, in the host's coordinates; asked on every rebuild.
    std::function<QPoint()> position;
};

class OverlayHost {
public:
    explicit OverlayHost(QWidget* host) : host_(host) {}
    // Shows the widget above the editor (the host becomes its parent).
    void insert(QWidget* widget, std::function<QPoint()> position = {});
    void remove(QWidget* widget);
    // Moves every entry to its position again (after a scroll or resize).
    void rebuild();
    int count() const { return int(entries_.size()); }
    QWidget* host() const { return host_; }

private:
    QWidget* host_;
    std::vector<OverlayEntry> entries_;
};

}  // namespace skerrow::kit
