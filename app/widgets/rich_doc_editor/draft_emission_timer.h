#pragma once

// When the editor hands a fresh draft to its pane: a periodic tick (120, 200 or
// 350 ms by document size; 500 ms unfocused or idle, back to the active period at
// the first change while focused) that waits for a pause in typing (350 ms, 50 ms
// while the caret's paragraph starts a heading) but sends at least every 400 ms
// while keys keep coming, and forces a full assembly every 50th tick (200th from
// 1,000 nodes on). A steady typist thus gets one draft when typing starts, one
// every 400 ms and one at the pause, never one per key; with the 2 s of the
// writes behind it a crash while typing loses about the last 2.5 s at most. Runs
// on the clock facility, so tests drive it with a ManualClock.

#include "utils/app_api.h"
#include "models/document/draft_document.h"
#include "utils/clock.h"

#include <functional>
#include <optional>

namespace skerrow::rich {

class SKERROW_APP_API DraftEmissionTimer {
public:
    struct Host {
        std::function<bool()> isMounted = [] { return true; };
        std::function<bool()> isReloading = [] { return false; };
        std::function<bool()> undoPhaseIdle = [] { return true; };
        std::function<bool()> hasFocus = [] { return true; };
        // The text of the paragraph holding the caret (plain paragraphs only), or nothing.
        std::function<std::optional<QString>()> caretParagraphText = [] { return std::nullopt; };
        std::function<int()> nodeCount = [] { return 0; };
        std::function<quint64()> documentGeneration = [] { return 0; };
        std::function<std::optional<doc::DraftResult>(bool force)> assemble;
        std::function<void(const doc::DraftResult&)> onDraftPayload;
        std::function<void()> typingSnapshot = [] {};       // the undo history decides whether to take one
        std::function<void()> refreshWordCount = [] {};
    };

    static constexpr qint64 kTypingPauseMs = 350;
    static constexpr qint64 kHeadingPauseMs = 50;
    // While keys keep coming a draft still goes out this long after the last one, so a
    // typist who never pauses is saved too: the writes behind the draft wait up to 2 s, and a
    // crash while typing should lose no more than about 2.5 s (the pause alone would allow 3 s).
    static constexpr qint64 kMaxDelayMs = 400;
    static constexpr qint64 kIdleIntervalMs = 500;
    static constexpr int kIdleTicks = 6;

    explicit DraftEmissionTimer(Host host);

    void start();
    void stop();
    // The editor is hidden: a clean timer stops ticking until it is shown again or the
    // document changes; a dirty one runs until its draft is out.
    void park();
    void unpark();
    bool parked() const { return parked_; }
    bool isRunning() const { return timer_.isActive(); }
    qint64 pollInterval() const { return pollInterval_; }

    // A document change: dirty, idle count back to 0.
    void markDirty();
    // A key press, command or table edit.
    void noteEdit();
    // Emits a draft at once after a structural change (forced assembly).
    void emitNow();
    // Outside text was accepted as the document's own: nothing new to emit.
    void markClean() {
        mdDirty_ = false;
        idleTickCount_ = 0;
    }

    bool isDirty() const { return mdDirty_; }
    bool isMarkdownStale() const { return mdStale_; }
    void clearMarkdownStale() { mdStale_ = false; }
    const QString& lastDraftJson() const { return lastDraftJson_; }
    int idleTickCount() const { return idleTickCount_; }

    void tick();  // one expiry (public so that the host can run one by hand)
    void refreshWordCount() { host_.refreshWordCount(); }

private:
    void adjustInterval();
    void restart(qint64 interval);
    void halt();

    Host host_;
    Timer timer_;
    qint64 pollInterval_ = 0;
    bool running_ = false;
    bool parked_ = false;
    qint64 activePollInterval_ = 120;
    int assemblyTickCount_ = 0;
    int idleTickCount_ = 0;
    bool mdDirty_ = true;
    bool mdStale_ = true;
    std::optional<qint64> lastEditAt_;
    std::optional<qint64> lastDraftEmitAt_;
    QString lastDraftJson_;
};

}  // namespace skerrow::rich
