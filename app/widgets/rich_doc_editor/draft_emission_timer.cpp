#include "widgets/rich_doc_editor/draft_emission_timer.h"

namespace skerrow::rich {

DraftEmissionTimer::DraftEmissionTimer(Host host) : host_(std::move(host)) {}

void DraftEmissionTimer::start() {
    running_ = true;
    restart(activePollInterval_);
}

void DraftEmissionTimer::stop() {
    running_ = false;
    halt();
}

void DraftEmissionTimer::halt() {
    timer_.stop();
    pollInterval_ = 0;
}

void DraftEmissionTimer::park() {
    parked_ = true;
    if (!mdDirty_) halt();
}

void DraftEmissionTimer::unpark() {
    if (!parked_) return;
    parked_ = false;
    if (running_ && !timer_.isActive()) restart(activePollInterval_);
}

void DraftEmissionTimer::restart(qint64 interval) {
    pollInterval_ = interval;
    timer_.startPeriodic(interval, [this] { tick(); });
}

void DraftEmissionTimer::markDirty() {
    mdDirty_ = true;
    idleTickCount_ = 0;
    // A change while parked still goes out as a draft.
    if (parked_ && running_ && !timer_.isActive()) restart(activePollInterval_);
    // The first key after a quiet spell waits for the active period, not for the idle one.
    else if (running_ && timer_.isActive() && pollInterval_ == kIdleIntervalMs && host_.hasFocus() &&
             activePollInterval_ < kIdleIntervalMs)
        restart(activePollInterval_);
}

void DraftEmissionTimer::noteEdit() { lastEditAt_ = Clock::current().nowMs(); }

void DraftEmissionTimer::tick() {
    if (!host_.isMounted() || host_.isReloading()) return;
    if (!host_.undoPhaseIdle()) return;
    if (parked_ && !mdDirty_) {
        halt();
        return;
    }
    ++assemblyTickCount_;
    const qint64 now = Clock::current().nowMs();

    qint64 pause = kTypingPauseMs;
    if (host_.hasFocus()) {
        if (const auto text = host_.caretParagraphText()) {
            qsizetype i = 0;
            while (i < text->size() && text->at(i).isSpace()) ++i;
            if (i < text->size() && (text->at(i) == QLatin1Char('#') || text->at(i) == QChar(0xFF03))) pause = kHeadingPauseMs;
        }
    }
    if (lastEditAt_ && now - *lastEditAt_ < pause) {
        if (!mdDirty_ || (lastDraftEmitAt_ && now - *lastDraftEmitAt_ < kMaxDelayMs)) {
            adjustInterval();
            return;
        }
    }
    if (mdDirty_) {
        const int period = host_.nodeCount() < 1000 ? 50 : 200;
        const bool full = assemblyTickCount_ % period == 0;
        const quint64 generation = host_.documentGeneration();
        if (auto result = host_.assemble(full)) {
            lastDraftJson_ = result->text;
            host_.typingSnapshot();
            idleTickCount_ = 0;
            lastDraftEmitAt_ = now;
            if (host_.documentGeneration() == generation && host_.onDraftPayload) host_.onDraftPayload(*result);
            host_.refreshWordCount();
            mdDirty_ = false;
            mdStale_ = true;
            adjustInterval();
            return;
        }
    }
    ++idleTickCount_;
    adjustInterval();
}

void DraftEmissionTimer::adjustInterval() {
    const int n = host_.nodeCount();
    activePollInterval_ = n < 100 ? 120 : n < 500 ? 200 : 350;
    const qint64 chosen = host_.hasFocus() && idleTickCount_ < kIdleTicks ? activePollInterval_ : kIdleIntervalMs;
    if (chosen != pollInterval_) restart(chosen);
}

void DraftEmissionTimer::emitNow() {
    if (!host_.isMounted() || host_.isReloading()) return;
    mdDirty_ = false;
    mdStale_ = true;
    idleTickCount_ = 0;
    if (auto result = host_.assemble(true)) {
        lastDraftJson_ = result->text;
        if (host_.onDraftPayload) host_.onDraftPayload(*result);
    }
    host_.refreshWordCount();
}

}  // namespace skerrow::rich
