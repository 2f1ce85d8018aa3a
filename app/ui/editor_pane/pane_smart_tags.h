#pragma once

// The tag machinery of the pane: the background tag recommendations (5 s after a note is
// shown, stored as proposals by the tag service) and the smart tag assistant (8 s after, taking
// the background run's answer for the same text rather than asking the AI a second time; again
// 3 s after source-mode typing; at most three proposals in the bubble, hidden after 15 s
// without interaction). Accepting, rejecting, accepting all, closing and switching the
// assistant off are the bubble's actions. Timers run on the clock facility. Nothing is asked
// for a note that has its own password or is masked.
// A check takes a snapshot of the note on the UI thread; its Markdown is written and scored on
// workers. Its answer is dropped when it comes back to another note, a closed pane, a note that
// got a tag, or after a newer check began.

#include "core/tags/recommendation/tag_recommendation.h"
#include "ui/editor_pane/pane_state.h"
#include "widgets/rich_doc_editor/markdown_load_path.h"
#include "utils/app_api.h"
#include "utils/clock.h"
#include "utils/completion.h"

#include <QList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class PaneMeta;
class TagServiceV2;

class SKERROW_APP_API PaneSmartTags {
public:
    static constexpr qint64 kBackgroundDelayMs = 5000;
    static constexpr qint64 kFirstCheckMs = 8000;
    static constexpr qint64 kRetriggerMs = 3000;
    static constexpr qint64 kAutoDismissMs = 15000;
    static constexpr int kShown = 3;

    PaneSmartTags(PaneState& state, PaneMeta& meta);

    // The note as Markdown (the source text, or what the rich export needs), taken on the UI
    // thread and written out on a worker.
    std::function<rich::MarkdownSnapshot()> noteSnapshot;
    // The bubble's content or visibility changed.
    std::function<void()> onChanged;

    // After the first frame of a note: both timers.
    void startTimers();
    // A hidden pane asks nothing: its one-shot checks wait until it shows again.
    void stopTimers();
    void startAiBackgroundRecommendTimer();
    void startTagAssistantTimer();
    // A note switch: timers cancelled, proposals and the dismissal forgotten.
    void resetForNote();
    QCoro::Task<void> runAiBackgroundRecommendations();
    // asked: the user asked for proposals, so the switch, a dismissal and the note's tags do not stop it.
    QCoro::Task<void> checkAndShowTagAssistant(bool asked = false);
    // The source field changed.
    void maybeRetriggerTagRecommendation();

    void accept(const TagRecommendation& rec);
    void reject(const TagRecommendation& rec);
    void acceptAll();
    void dismiss();
    void disableForever();
    // The user acted in the bubble: the auto-dismiss restarts while it is shown.
    void resetAutoDismissTimer();

    bool visible() const { return visible_; }
    bool dismissed() const { return dismissed_; }
    const QList<TagRecommendation>& recommendations() const { return recs_; }
    bool autoDismissActive() const { return autoDismiss_.isActive(); }
    bool firstCheckActive() const { return firstCheck_.isActive(); }
    // A check started and not yet answered.
    bool checking() const { return checking_ > 0; }
    // Checks and background recommendations of every pane still on their way (they end even
    // when their pane is gone; tests wait for none before they tear down).
    static int inFlight();

private:
    bool enabled() const;
    bool noteHasTags() const;
    // Whether the check begun as ticket may still show what it found.
    bool checkWanted(quint64 ticket, bool asked = false) const;
    QCoro::Task<QString> noteMarkdown();
    void removeRec(const QString& tagId);
    void ensureTag(TagServiceV2& tags, const QString& tagId);
    void report(TagServiceV2& tags, const TagRecommendation& rec, bool accepted);
    // A chip chosen once no vault is open: "Vault not unlocked", and the bubble goes.
    void noVault();
    void startAutoDismissTimer();
    void notify() {
        if (onChanged) onChanged();
    }

    PaneState& state_;
    PaneMeta& meta_;
    bool visible_ = false;
    bool dismissed_ = false;
    int checking_ = 0;
    quint64 ticket_ = 0;          // per check and per note
    quint64 noteGeneration_ = 0;  // per note
    QList<TagRecommendation> recs_;
    // The background run's question and answer: the assistant's first check of the same note
    // and text takes it (waiting when it is on its way) instead of asking the AI again.
    struct Asked {
        quint64 note = 0;
        QString text;
        QString title;
        Completion<QList<TagRecommendation>> answer;
    };
    std::optional<Asked> backgroundAsked_;
    Timer background_;
    Timer firstCheck_;
    Timer retrigger_;
    Timer autoDismiss_;
    // alive_ is renewed for every note; life_ lasts as long as this object.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
