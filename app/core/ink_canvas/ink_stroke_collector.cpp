#include "core/ink_canvas/ink_stroke_collector.h"

#include "utils/clock.h"

namespace skerrow {

InkStrokeCollector::InkStrokeCollector(InkStrokeCollectorParams params, InkStrokeCollectorController* controller)
    : params_(std::move(params)) {
    setController(controller);
}

InkStrokeCollector::~InkStrokeCollector() { setController(nullptr); }

void InkStrokeCollector::setController(InkStrokeCollectorController* controller) {
    if (controller_ == controller) return;
    if (controller_) controller_->cancel_ = nullptr;
    controller_ = controller;
    if (controller_) controller_->cancel_ = [this] { abortActiveStroke(); };
}

qint64 InkStrokeCollector::wallClockUs() { return Clock::current().nowMs() * 1000; }

bool InkStrokeCollector::handleEvent(const QEvent& event, const QTransform& toCanvas) {
    const QList<InkPointerEvent> steps = inkPointerEvents(event, toCanvas);
    for (const InkPointerEvent& step : steps) handle(step);
    return !steps.isEmpty();
}

void InkStrokeCollector::handle(const InkPointerEvent& step) {
    switch (step.phase) {
        case InkPointerPhase::down: begin(step); break;
        case InkPointerPhase::move: update(step); break;
        case InkPointerPhase::up: end(step, false); break;
        case InkPointerPhase::cancel: end(step, true); break;
    }
}

void InkStrokeCollector::begin(const InkPointerEvent& step) {
    if (active_) return;  // one stroke at a time
    if (step.kind == InkPointerKind::mouse && !step.primaryButton) return;
    // A palm resting on the screen right after the pen lifted.
    if (step.kind == InkPointerKind::touch && lastStylusUpUs_ && step.timestampUs - *lastStylusUpUs_ < kPalmRejectionUs)
        return;
    ActiveStroke stroke;
    stroke.pointerId = step.pointerId;
    stroke.pointerKind = step.kind;
    stroke.strokeId = params_.allocateId ? params_.allocateId() : 0;
    stroke.strokeStartUs = wallClockUs();
    if (params_.smoothing) stroke.smoother.emplace(params_.minCutoff, params_.beta);
    active_ = std::move(stroke);
    points_.reset();
    points_.append(*sampleFrom(step, true, false));
    if (params_.onStart) params_.onStart(snapshot());
    if (params_.onUpdate) params_.onUpdate(snapshot());
}

void InkStrokeCollector::update(const InkPointerEvent& step) {
    if (!active_ || step.pointerId != active_->pointerId) return;
    if (std::optional<InkPoint> point = sampleFrom(step, false, true)) {
        points_.append(*point);
        if (params_.onUpdate) params_.onUpdate(snapshot());
    }
}

void InkStrokeCollector::end(const InkPointerEvent& step, bool cancelled) {
    if (!active_) return;
    const bool ours = step.pointerId == active_->pointerId ||
                      (step.pointerId == InkPointerEvent::kAllPointers && step.kind == active_->pointerKind);
    if (!ours) return;
    if (!cancelled) points_.append(*sampleFrom(step, true, true));
    if (!cancelled && !points_.empty() && params_.onComplete) params_.onComplete(snapshot());
    if (active_->pointerKind == InkPointerKind::stylus || active_->pointerKind == InkPointerKind::invertedStylus)
        lastStylusUpUs_ = step.timestampUs;
    active_.reset();
    points_.reset();  // the views handed out keep their points
}

void InkStrokeCollector::abortActiveStroke() {
    if (!active_) return;
    active_.reset();
    points_.reset();
}

std::optional<InkPoint> InkStrokeCollector::sampleFrom(const InkPointerEvent& step, bool forceInclude, bool smooth) {
    const qint64 t = step.timestampUs;
    if (!forceInclude && active_->lastSampleUs && t - *active_->lastSampleUs < params_.minSampleIntervalUs)
        return std::nullopt;
    active_->lastSampleUs = t;
    InkPoint point;
    if (step.kind == InkPointerKind::stylus || step.kind == InkPointerKind::invertedStylus) {
        point.pressure = step.pressure;
        point.tilt = step.tilt;
    }
    point.timestamp = std::max<qint64>(0, wallClockUs() - active_->strokeStartUs);
    QPointF position = step.position;
    if (smooth && active_->smoother) position = active_->smoother->apply(position, t);
    point.x = position.x();
    point.y = position.y();
    return point;
}

InkStroke InkStrokeCollector::snapshot() const {
    return InkStroke{active_ ? active_->strokeId : 0, params_.layerId, params_.tool, params_.color, params_.width,
                     points_.view(), false};
}

}  // namespace skerrow
