#include "ui/editor_pane/pane_smart_tags.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "core/tags/tag_service_v2.h"
#include "core/tags/tag_style_presets.h"
#include "services/session/vault_session.h"
#include "ui/editor_pane/pane_ai_guard.h"
#include "ui/editor_pane/pane_meta.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/worker.h"

namespace skerrow {

namespace {
// The tag service keeps a note's suggestions by its id as text: a loose file's is its name.
QString suggestionKey(const PaneState& state) { return state.note ? state.note->id() : QString(); }
}  // namespace


namespace {
const QString kTag = QStringLiteral("PaneSmartTags");

int inFlightCount = 0;

// Counts a check or background run from its start to its end, on the UI thread.
class InFlight {
public:
    InFlight() { ++inFlightCount; }
    ~InFlight() { --inFlightCount; }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;
};

auto markdownWork(rich::MarkdownSnapshot snapshot) {
    return [snapshot = std::move(snapshot)] { return rich::exportMarkdown(snapshot); };
}

}  // namespace

int PaneSmartTags::inFlight() { return inFlightCount; }

PaneSmartTags::PaneSmartTags(PaneState& state, PaneMeta& meta) : state_(state), meta_(meta) {}

bool PaneSmartTags::enabled() const { return state_.settings().tagAssistantEnabled; }

bool PaneSmartTags::noteHasTags() const { return state_.note && !state_.note->tags(state_.vault.tagNames()).isEmpty(); }

void PaneSmartTags::startTimers() {
    startAiBackgroundRecommendTimer();
    startTagAssistantTimer();
}

void PaneSmartTags::stopTimers() {
    background_.stop();
    firstCheck_.stop();
}

void PaneSmartTags::startAiBackgroundRecommendTimer() {
    std::weak_ptr<bool> alive = alive_;
    background_.start(kBackgroundDelayMs, [this, alive] {
        if (alive.expired() || !state_.mounted) return;
        auto t = runAiBackgroundRecommendations();
        Q_UNUSED(t);
    });
}

void PaneSmartTags::startTagAssistantTimer() {
    if (noteHasTags() || dismissed_ || !enabled()) return;
    std::weak_ptr<bool> alive = alive_;
    firstCheck_.start(kFirstCheckMs, [this, alive] {
        if (alive.expired() || !state_.mounted) return;
        auto t = checkAndShowTagAssistant();
        Q_UNUSED(t);
    });
}

void PaneSmartTags::resetForNote() {
    background_.stop();
    firstCheck_.stop();
    retrigger_.stop();
    autoDismiss_.stop();
    // Late answers for the old note are dropped.
    alive_ = std::make_shared<bool>(true);
    ++noteGeneration_;
    ++ticket_;
    backgroundAsked_.reset();
    const bool wasShown = visible_ && !recs_.isEmpty();
    visible_ = false;
    dismissed_ = false;
    recs_.clear();
    if (wasShown) notify();
}

QCoro::Task<QString> PaneSmartTags::noteMarkdown() {
    rich::MarkdownSnapshot snapshot = noteSnapshot ? noteSnapshot() : rich::MarkdownSnapshot{{}, {}, state_.note->text};
    if (snapshot.text) co_return std::move(*snapshot.text);
    auto work = markdownWork(std::move(snapshot));
    auto writing = runInWorker(std::move(work));
    co_return co_await std::move(writing);
}

QCoro::Task<void> PaneSmartTags::runAiBackgroundRecommendations() {
    if (!paneAiAllowed(state_) || !noteSnapshot) co_return;
    const InFlight counted;
    std::weak_ptr<bool> life = life_;
    const quint64 note = noteGeneration_;
    auto writing = noteMarkdown();
    const QString text = co_await std::move(writing);
    // The note may have been given a password or switched while its text was written out.
    if (life.expired() || note != noteGeneration_ || !paneAiAllowed(state_)) co_return;
    if (text.size() < 30) co_return;
    std::shared_ptr<NoteEntry> entry = state_.note;
    // No vault open: no tags to recommend from and nowhere to keep what is proposed.
    VaultSession* session = state_.vault.session();
    if (!session) co_return;
    Asked asked{note, text, entry->title(), {}};
    Completion<QList<TagRecommendation>> answered = asked.answer;
    backgroundAsked_ = std::move(asked);
    QList<TagRecommendation> answer;
    try {
        auto asking = session->tags().getRecommendations(text, entry->tags(state_.vault.tagNames()), suggestionKey(state_),
                                                         entry->title(), true);
        answer = co_await std::move(asking);
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("background recommendations failed: %1").arg(errorText(e)));
        answered.complete({});
        co_return;
    }
    answered.complete(answer);
    if (!life.expired() && note == noteGeneration_ && state_.mounted) notify();
}

bool PaneSmartTags::checkWanted(quint64 ticket, bool asked) const {
    return ticket == ticket_ && state_.mounted && state_.note && (asked || (!dismissed_ && enabled() && !noteHasTags()));
}

QCoro::Task<void> PaneSmartTags::checkAndShowTagAssistant(bool asked) {
    if (!state_.note || (!asked && (dismissed_ || !enabled() || noteHasTags()))) co_return;
    // The rule provider is local, but the service asks the AI provider too: a note kept from
    // AI is not asked about at all.
    if (!paneNoteMayReachAi(state_)) co_return;
    if (asked) dismissed_ = false;
    const InFlight counted;
    std::weak_ptr<bool> life = life_;
    // A newer check supersedes this one.
    const quint64 ticket = ++ticket_;
    ++checking_;
    QString body;
    try {
        auto writing = noteMarkdown();
        body = co_await std::move(writing);
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("the note's text for tag recommendations failed: %1").arg(errorText(e)));
    }
    if (life.expired()) co_return;
    --checking_;
    // Asked again after the wait: the note may have been given a password meanwhile, and the
    // AI provider is asked at once from here.
    if (!checkWanted(ticket, asked) || !paneNoteMayReachAi(state_)) co_return;
    const QString title = state_.note->title();
    if (body.size() < 30 && title.size() < 5) co_return;
    VaultSession* session = state_.vault.session();
    if (!session) co_return;
    ++checking_;
    QList<TagRecommendation> answer;
    // The background run asked about this very text a moment ago: its answer, not a second request.
    const bool reuse = !asked && backgroundAsked_ && backgroundAsked_->note == noteGeneration_ &&
                       backgroundAsked_->text == body && backgroundAsked_->title == title;
    try {
        if (reuse) {
            Completion<QList<TagRecommendation>> earlier = backgroundAsked_->answer;
            answer = co_await earlier;
        } else {
            auto asking = session->tags().getRecommendations(body, state_.note->tags(state_.vault.tagNames()),
                                                             suggestionKey(state_), title);
            answer = co_await std::move(asking);
        }
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("tag recommendations failed: %1").arg(errorText(e)));
    }
    if (life.expired()) co_return;
    --checking_;
    if (!checkWanted(ticket, asked) || answer.isEmpty()) co_return;
    recs_ = answer.mid(0, kShown);
    visible_ = true;
    notify();
    startAutoDismissTimer();
}

void PaneSmartTags::maybeRetriggerTagRecommendation() {
    if (visible_ || dismissed_ || !enabled() || noteHasTags()) return;
    std::weak_ptr<bool> alive = alive_;
    retrigger_.start(kRetriggerMs, [this, alive] {
        if (alive.expired() || !state_.mounted) return;
        auto t = checkAndShowTagAssistant();
        Q_UNUSED(t);
    });
}

void PaneSmartTags::startAutoDismissTimer() {
    std::weak_ptr<bool> alive = alive_;
    autoDismiss_.start(kAutoDismissMs, [this, alive] {
        if (alive.expired() || !state_.mounted || !visible_) return;
        visible_ = false;
        notify();
    });
}

void PaneSmartTags::resetAutoDismissTimer() {
    if (visible_) startAutoDismissTimer();
}

void PaneSmartTags::removeRec(const QString& tagId) {
    recs_.erase(std::remove_if(recs_.begin(), recs_.end(), [&](const TagRecommendation& r) { return r.tagId == tagId; }),
                recs_.end());
    if (recs_.isEmpty()) {
        visible_ = false;
        autoDismiss_.stop();
    }
    notify();
}

void PaneSmartTags::ensureTag(TagServiceV2& tags, const QString& tagId) {
    if (tags.getTag(tagId)) return;
    // A new tag gets the style its name suggests.
    const QString id = tags.ensureTagSync(tagId);
    auto t = tags.setStyle(id, SmartPresets::suggestForName(tagId));
    Q_UNUSED(t);
}

void PaneSmartTags::report(TagServiceV2& tags, const TagRecommendation& rec, bool accepted) {
    TagSuggestion s;
    s.tagId = rec.tagId;
    s.suggestedName = rec.suggestedName;
    s.confidence = rec.confidence;
    s.source = rec.source;
    s.state = accepted ? TagSuggestionState::accepted : TagSuggestionState::rejected;
    s.proposedAt = Clock::current().nowMs();
    tags.processSuggestion(suggestionKey(state_), s);
}

void PaneSmartTags::accept(const TagRecommendation& rec) {
    if (!state_.note) return;
    VaultSession* session = state_.vault.session();
    if (!session) return noVault();
    QStringList tags = state_.note->tags(state_.vault.tagNames());
    if (!tags.contains(rec.tagId)) {
        ensureTag(session->tags(), rec.tagId);
        tags << rec.tagId;
        state_.note->setTags(tags, state_.vault.tagNames());
        report(session->tags(), rec, true);
        state_.host->tagsChanged();
        state_.host->noteChanged();
        if (meta_.onMetaChanged) meta_.onMetaChanged();
    }
    removeRec(rec.tagId);
    resetAutoDismissTimer();
}

void PaneSmartTags::reject(const TagRecommendation& rec) {
    VaultSession* session = state_.vault.session();
    if (!session) return noVault();
    report(session->tags(), rec, false);
    removeRec(rec.tagId);
    resetAutoDismissTimer();
}

void PaneSmartTags::acceptAll() {
    if (!state_.note) return;
    VaultSession* session = state_.vault.session();
    if (!session) return noVault();
    QStringList tags = state_.note->tags(state_.vault.tagNames());
    for (const TagRecommendation& rec : recs_) {
        if (tags.contains(rec.tagId)) continue;
        tags << rec.tagId;
        ensureTag(session->tags(), rec.tagId);
        report(session->tags(), rec, true);
    }
    state_.note->setTags(tags, state_.vault.tagNames());
    state_.host->tagsChanged();
    state_.host->noteChanged();
    if (meta_.onMetaChanged) meta_.onMetaChanged();
    recs_.clear();
    visible_ = false;
    autoDismiss_.stop();
    notify();
}

void PaneSmartTags::noVault() {
    // The vault closed under the bubble: its proposals go with it, and the user is told why
    // nothing was tagged.
    state_.host->status(SignalType::error, errorCodeText(ErrorCode::locked));
    recs_.clear();
    visible_ = false;
    autoDismiss_.stop();
    notify();
}

void PaneSmartTags::dismiss() {
    visible_ = false;
    dismissed_ = true;
    firstCheck_.stop();
    retrigger_.stop();
    autoDismiss_.stop();
    notify();
}

void PaneSmartTags::disableForever() {
    dismiss();
    AppSettings s = state_.settings();
    s.tagAssistantEnabled = false;
    state_.host->settingsChanged(s);
    if (state_.mounted)
        state_.host->snack(localized(QStringLiteral("Tag suggestions disabled. Re-enable in Settings → AI Assistant."),
                                     QStringLiteral("标签推荐已关闭。可在 设置 → AI 助手 中重新开启。")),
                           3000);
}

}  // namespace skerrow
