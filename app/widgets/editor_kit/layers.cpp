#include "widgets/editor_kit/layers.h"

#include <cmath>
#include <numbers>

namespace skerrow::kit {

CaretLayer::CaretLayer(std::function<void()> repaint) : repaint_(std::move(repaint)) {}

void CaretLayer::restart() {
    phaseStartMs_ = Clock::current().nowMs();
    sync();
    if (repaint_) repaint_();
}

void CaretLayer::setSuppressed(bool suppressed) {
    if (suppressed == suppressed_) return;
    suppressed_ = suppressed;
    phaseStartMs_ = Clock::current().nowMs();
    sync();
    if (repaint_) repaint_();
}

void CaretLayer::sync() {
    if (suppressed_) {
        timer_.stop();
        return;
    }
    if (!timer_.isActive()) timer_.startPeriodic(tickMs, [this] {
            if (repaint_) repaint_();
        });
}

double CaretLayer::opacity() const {
    if (suppressed_) return 0.0;
    const qint64 t = (Clock::current().nowMs() - phaseStartMs_) % periodMs;
    return 0.5 + 0.5 * std::cos(2 * std::numbers::pi * double(t) / double(periodMs));
}

void OverlayHost::insert(QWidget* widget, std::function<QPoint()> position) {
    if (!widget) return;
    remove(widget);
    widget->setParent(host_);
    entries_.push_back({widget, std::move(position)});
    if (entries_.back().position) widget->move(entries_.back().position());
    widget->show();
    widget->raise();
}

void OverlayHost::remove(QWidget* widget) {
    std::erase_if(entries_, [&](const OverlayEntry& e) { return !e.widget || e.widget == widget; });
}

void OverlayHost::rebuild() {
    std::erase_if(entries_, [](const OverlayEntry& e) { return !e.widget; });
    for (auto& e : entries_) {
        if (e.position) e.widget->move(e.position());
        e.widget->raise();
    }
}

}  // namespace skerrow::kit
