#pragma once

// Runs a layout off the UI thread, so that a board or graph of a thousand nodes never freezes the
// window. Progress is reported only once a run has taken longer than kProgressDelayMs (a quick
// layout shows nothing); cancel() stops the engine at its next check and the run then answers
// nothing. One run at a time per runner.

#include "core/layout/board_auto_layout.h"
#include "core/layout/layout_types.h"
#include "models/canvas_data.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class LayoutRunner : public QObject {
    Q_OBJECT
public:
    static constexpr int kProgressDelayMs = 100;
    static constexpr int kProgressPeriodMs = 50;

    explicit LayoutRunner(QObject* parent = nullptr);
    ~LayoutRunner() override;

    // The engine's result, or nothing when cancelled. An engine failure is raised here.
    QCoro::Task<std::optional<LayoutResult>> run(std::shared_ptr<const LayoutEngine> engine, LayoutInput input);

    struct BoardLayout {
        CanvasData board;  // the laid-out copy
        BoardAutoLayout::Outcome outcome;
    };
    // The whole-board auto-layout on a copy of the board; the caller puts the copy in place.
    QCoro::Task<std::optional<BoardLayout>> runBoard(CanvasData board, LayoutAlgorithm requested);

    void cancel();
    bool isRunning() const { return control_ != nullptr; }

signals:
    // The run has gone on past kProgressDelayMs: a progress display with a cancel button is due.
    void longRunStarted();
    // Fraction done, 0..1, every kProgressPeriodMs after longRunStarted.
    void progress(double fraction);
    void finished();

private:
    template <typename R>
    QCoro::Task<std::optional<R>> runWork(std::function<R(LayoutControl&)> work);

    std::shared_ptr<LayoutControl> control_;
    QTimer timer_;
    bool long_ = false;
};

}  // namespace skerrow
