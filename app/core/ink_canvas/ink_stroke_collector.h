#pragma once

// Turns the pointer steps of one drawing surface into strokes: one pointer at a
// time from down to up, samples thinned to one per 8 ms of event time,
// positions smoothed by a pair of One Euro filters, stylus pressure and tilt
// kept, touches right after a stylus lifted rejected as a resting palm. The
// canvas hears of the growing stroke after every kept sample and of the
// finished stroke when the pointer lifts.
//
// Every callback receives a view of one growing point buffer, not a copy, so a
// stroke of n samples costs O(n) and not O(n^2); a view never changes after it
// is handed out, and the receiver may keep it.

#include "core/ink_canvas/ink_pointer_event.h"
#include "core/ink_canvas/one_euro_filter.h"
#include "models/ink_canvas/ink_entity.h"

#include <QTransform>
#include <functional>
#include <optional>

class QEvent;

namespace skerrow {

class InkStrokeCollector;

// The canvas's handle on whichever collector is current: cancels its stroke without any callback.
class InkStrokeCollectorController {
public:
    void cancelActiveStroke() {
        if (cancel_) cancel_();
    }

private:
    friend class InkStrokeCollector;
    std::function<void()> cancel_;
};

struct InkStrokeCollectorParams {
    InkTool tool = InkTool::pen;
    quint32 color = 0xFF111111u;
    double width = 2.5;
    int layerId = 0;
    std::function<qint64()> allocateId;
    std::function<void(const InkStroke&)> onStart;  // erasers only
    std::function<void(const InkStroke&)> onUpdate;
    std::function<void(const InkStroke&)> onComplete;
    qint64 minSampleIntervalUs = 8000;
    bool smoothing = true;
    double minCutoff = 1.0;
    double beta = 0.007;
};

class InkStrokeCollector {
public:
    static constexpr qint64 kPalmRejectionUs = 400'000;

    explicit InkStrokeCollector(InkStrokeCollectorParams params, InkStrokeCollectorController* controller = nullptr);
    ~InkStrokeCollector();
    InkStrokeCollector(const InkStrokeCollector&) = delete;
    InkStrokeCollector& operator=(const InkStrokeCollector&) = delete;

    // The canvas passes its current tool, colour, width and handlers on every build.
    void setParams(InkStrokeCollectorParams params) { params_ = std::move(params); }
    // Moves the cancel handle from the old controller to this one.
    void setController(InkStrokeCollectorController* controller);

    void handle(const InkPointerEvent& step);
    // Mouse, tablet and touch events; positions mapped into canvas units. False for other events.
    bool handleEvent(const QEvent& event, const QTransform& toCanvas = QTransform());

    bool isActive() const { return active_.has_value(); }

private:
    struct ActiveStroke {
        qint64 pointerId = 0;
        InkPointerKind pointerKind = InkPointerKind::mouse;
        qint64 strokeId = 0;
        qint64 strokeStartUs = 0;
        std::optional<qint64> lastSampleUs;
        std::optional<PointSmoother> smoother;
    };

    void begin(const InkPointerEvent& step);
    void update(const InkPointerEvent& step);
    void end(const InkPointerEvent& step, bool cancelled);
    void abortActiveStroke();
    std::optional<InkPoint> sampleFrom(const InkPointerEvent& step, bool forceInclude, bool smooth);
    InkStroke snapshot() const;
    static qint64 wallClockUs();

    InkStrokeCollectorParams params_;
    InkStrokeCollectorController* controller_ = nullptr;
    std::optional<ActiveStroke> active_;
    InkPointBuffer points_;
    std::optional<qint64> lastStylusUpUs_;
};

}  // namespace skerrow
