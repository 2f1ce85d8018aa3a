#include "core/ink_canvas/ink_multi_finger_gesture_detector.h"

#include "utils/clock.h"

#include <QLineF>
#include <algorithm>

namespace skerrow {

bool InkMultiFingerGestureDetector::handleEvent(const QEvent& event, const QTransform& map) {
    const QList<InkPointerEvent> steps = inkPointerEvents(event, map);
    for (const InkPointerEvent& step : steps) {
        switch (step.phase) {
            case InkPointerPhase::down: onPointerDown(step); break;
            case InkPointerPhase::move: onPointerMove(step); break;
            case InkPointerPhase::up:
            case InkPointerPhase::cancel: onPointerUp(step); break;
        }
    }
    return !steps.isEmpty();
}

InkMultiFingerGestureDetector::TouchTrack* InkMultiFingerGestureDetector::track(qint64 pointerId) {
    auto it = std::find_if(tracks_.begin(), tracks_.end(), [&](const auto& t) { return t.first == pointerId; });
    return it == tracks_.end() ? nullptr : &it->second;
}

void InkMultiFingerGestureDetector::onPointerDown(const InkPointerEvent& step) {
    if (step.kind != InkPointerKind::touch) return;
    if (!sessionStartMs_) sessionStartMs_ = Clock::current().nowMs();
    if (TouchTrack* existing = track(step.pointerId))
        *existing = TouchTrack{step.position, step.position};
    else
        tracks_.emplace_back(step.pointerId, TouchTrack{step.position, step.position});
    maxFingers_ = std::max(maxFingers_, int(tracks_.size()));
    if (tracks_.size() > 1 && !strokeCancelled_) {
        strokeCancelled_ = true;
        if (params_.onCancelStroke) params_.onCancelStroke();
    }
}

void InkMultiFingerGestureDetector::onPointerMove(const InkPointerEvent& step) {
    if (step.kind != InkPointerKind::touch) return;
    TouchTrack* t = track(step.pointerId);
    if (!t) return;
    t->current = step.position;
    maxTravel_ = std::max(maxTravel_, QLineF(t->start, t->current).length());
    if (tracks_.size() <= 1) return;
    if (!panZoomActive_ && maxTravel_ > params_.movementSlop) {
        panZoomActive_ = true;
        if (params_.onPanZoomStart) params_.onPanZoomStart(centroid(), fingerDistance());
    } else if (panZoomActive_) {
        if (params_.onPanZoomUpdate) params_.onPanZoomUpdate(centroid(), fingerDistance());
    }
}

void InkMultiFingerGestureDetector::onPointerUp(const InkPointerEvent& step) {
    if (step.kind != InkPointerKind::touch) return;
    if (step.pointerId == InkPointerEvent::kAllPointers) {
        if (tracks_.empty()) return;
        tracks_.clear();
        finalizeSession();
        return;
    }
    auto it = std::find_if(tracks_.begin(), tracks_.end(), [&](const auto& t) { return t.first == step.pointerId; });
    if (it == tracks_.end()) return;
    tracks_.erase(it);
    if (tracks_.empty()) finalizeSession();
}

QPointF InkMultiFingerGestureDetector::centroid() const {
    if (tracks_.empty()) return {};
    QPointF sum;
    for (const auto& t : tracks_) sum += t.second.current;
    return sum / double(tracks_.size());
}

double InkMultiFingerGestureDetector::fingerDistance() const {
    if (tracks_.size() < 2) return 1.0;
    return std::max(1.0, QLineF(tracks_[0].second.current, tracks_[1].second.current).length());
}

void InkMultiFingerGestureDetector::finalizeSession() {
    const std::optional<qint64> start = sessionStartMs_;
    const int fingers = maxFingers_;
    const double travel = maxTravel_;
    const bool panned = panZoomActive_;
    resetSession();
    if (panned) {
        if (params_.onPanZoomEnd) params_.onPanZoomEnd();
        return;
    }
    if (!start || Clock::current().nowMs() - *start > params_.tapWindowMs || travel > params_.movementSlop) return;
    if (fingers >= 3) {
        if (params_.onThreeFingerTap) params_.onThreeFingerTap();
    } else if (fingers == 2) {
        if (params_.onTwoFingerTap) params_.onTwoFingerTap();
    }
}

void InkMultiFingerGestureDetector::resetSession() {
    tracks_.clear();
    sessionStartMs_.reset();
    maxFingers_ = 0;
    maxTravel_ = 0.0;
    strokeCancelled_ = false;
    panZoomActive_ = false;
}

}  // namespace skerrow
