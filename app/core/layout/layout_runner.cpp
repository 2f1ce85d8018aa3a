#include "core/layout/layout_runner.h"

#include "utils/errors.h"
#include "utils/worker.h"

#include <QPointer>

namespace skerrow {

LayoutRunner::LayoutRunner(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(false);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!control_) return;
        if (!long_) {
            long_ = true;
            timer_.setInterval(kProgressPeriodMs);
            emit longRunStarted();
        }
        emit progress(control_->fraction());
    });
}

LayoutRunner::~LayoutRunner() { cancel(); }

void LayoutRunner::cancel() {
    if (control_) control_->cancel();
}

template <typename R>
QCoro::Task<std::optional<R>> LayoutRunner::runWork(std::function<R(LayoutControl&)> work) {
    if (control_) throw StateError(QStringLiteral("a layout is already running"));
    auto control = std::make_shared<LayoutControl>();
    control_ = control;
    long_ = false;
    timer_.start(kProgressDelayMs);
    QPointer<LayoutRunner> self(this);
    std::optional<R> result;
    std::exception_ptr failure;
    // The work holds its own copies and the control; it runs to its end even if this runner goes.
    std::function<R()> job = [work = std::move(work), control] { return work(*control); };
    try {
        QCoro::Task<R> running = runInWorker(std::move(job));
        R value = co_await std::move(running);
        result.emplace(std::move(value));
    } catch (const LayoutCancelled&) {
        result.reset();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        timer_.stop();
        control_.reset();
        emit finished();
    }
    if (failure) std::rethrow_exception(failure);
    co_return result;
}

QCoro::Task<std::optional<LayoutResult>> LayoutRunner::run(std::shared_ptr<const LayoutEngine> engine, LayoutInput input) {
    std::function<LayoutResult(LayoutControl&)> work = [engine = std::move(engine), input = std::move(input)](
                                                           LayoutControl& control) { return engine->compute(input, control); };
    std::optional<LayoutResult> result = co_await runWork<LayoutResult>(std::move(work));
    co_return result;
}

QCoro::Task<std::optional<LayoutRunner::BoardLayout>> LayoutRunner::runBoard(CanvasData board, LayoutAlgorithm requested) {
    std::function<BoardLayout(LayoutControl&)> work = [board = std::move(board), requested](LayoutControl& control) {
        BoardLayout laid{board, {}};
        laid.outcome = BoardAutoLayout::run(laid.board, requested, &control);
        return laid;
    };
    std::optional<BoardLayout> result = co_await runWork<BoardLayout>(std::move(work));
    co_return result;
}

}  // namespace skerrow
