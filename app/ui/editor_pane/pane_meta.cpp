#include "ui/editor_pane/pane_meta.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "core/editor/blocks/note_header_footer.h"
#include "core/tags/tag_names.h"
#include "services/session/note_catalogue.h"
#include "services/reminders/reminder_history_service.h"
#include "services/session/vault_session.h"
#include "ui/editor_pane/pane_save_chain.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/dialogs/dialog_service.h"

#include <algorithm>
#include <QTimeZone>

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("PaneMeta");

// Runs on by itself: a failed history write is logged by the service and changes nothing here.
// The session is held until the write ends: its history goes with it.
QCoro::Task<void> recordRescheduleTask(std::shared_ptr<VaultSession> session, QString noteId, qint64 was, qint64 now,
                                       QString title) {
    try {
        co_await session->reminderHistory().record(QStringLiteral("rescheduled"), noteId, was, title, now);
    } catch (const std::exception&) {
    }
}

void recordReschedule(VaultSession* session, const QString& noteId, qint64 was, qint64 now, const QString& title) {
    if (!session) return;
    auto t = recordRescheduleTask(session->shared_from_this(), noteId, was, now, title);
    Q_UNUSED(t);
}
}  // namespace

PaneMeta::PaneMeta(PaneState& state, PaneSaveChain& chain) : state_(state), chain_(chain) {}

void PaneMeta::edited(bool withDocument) {
    if (!state_.note) return;
    state_.note->dirty = true;
    // As the entry's own setters do: the open-notes model and the list redraw the note unsaved.
    state_.note->notifyListeners();
    if (onMetaChanged) onMetaChanged();
    state_.host->noteChanged();
    if (withDocument) chain_.triggerSettingsSave();
}

void PaneMeta::textField(BoxedOptional<QString> NoteMeta::*field, const QString& value) {
    if (!state_.mounted || !state_.note) return;
    BoxedOptional<QString>& current = state_.note->meta.*field;
    // An empty field is no value at all.
    const std::optional<QString> next = value.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(value);
    if (current.value_or(QString()) == next.value_or(QString())) return;
    current = next;
    edited(true);
}

void PaneMeta::handleTitleAlignChanged(const QString& align) {
    if (!state_.mounted || !state_.note) return;
    std::optional<QString> next;
    if (align != QLatin1String("left") && !align.isEmpty()) next = align;
    if (state_.note->meta.titleAlign == next) return;
    state_.note->meta.titleAlign = next;
    edited(true);
}

void PaneMeta::handleSubtitleChanged(const QString& text) { textField(&NoteMeta::subtitle, text); }
void PaneMeta::handleAuthorLineChanged(const QString& text) { textField(&NoteMeta::authorLine, text); }
void PaneMeta::handleAbstractTextChanged(const QString& text) { textField(&NoteMeta::abstractText, text); }

void PaneMeta::handleHeaderStyleChanged(const QString& style) {
    if (!state_.mounted || !state_.note) return;
    if (state_.note->meta.headerPresetId.value_or(QString()) == style && state_.note->meta.headerPresetId) return;
    state_.note->meta.headerPresetId = style;
    edited(true);
}

void PaneMeta::handleDropCapChanged(bool on) {
    if (!state_.mounted || !state_.note || state_.note->meta.dropCapEnabled == on) return;
    state_.note->meta.dropCapEnabled = on;
    if (state_.isWysiwyg() && reloadRichEditor) reloadRichEditor();
    edited(true);
}

void PaneMeta::handleToggleHidden() {
    if (!state_.mounted || !state_.note) return;
    state_.note->meta.hidden = !state_.note->meta.hidden;
    state_.note->dirty = true;
    tellFlag(false);
    state_.host->snack(state_.note->meta.hidden ? localized(QStringLiteral("Note hidden"), QStringLiteral("已隐藏此笔记"))
                                                : localized(QStringLiteral("Note unhidden"), QStringLiteral("已取消隐藏")),
                       2000);
    auto storing = storeFlag(state_.note, false);
    Q_UNUSED(storing);
}

void PaneMeta::handleTogglePin() {
    if (!state_.mounted || !state_.note) return;
    state_.note->setPinned(!state_.note->meta.pinned);
    tellFlag(true);
    auto storing = storeFlag(state_.note, true);
    Q_UNUSED(storing);
}

void PaneMeta::tellFlag(bool pin) {
    if (onMetaChanged) onMetaChanged();
    // The owner's list shows the flag at once and saves the entry; without one, a change report.
    if (!(pin ? state_.host->togglePin() : state_.host->toggleHidden())) state_.host->noteChanged();
}

QCoro::Task<void> PaneMeta::storeFlag(std::shared_ptr<NoteEntry> note, bool pin) {
    if (!note || !note->isVaultNote()) co_return;
    std::weak_ptr<bool> alive = alive_;
    const bool value = pin ? note->meta.pinned : note->meta.hidden;
    std::function<void(IndexRecord&)> mutate = [pin, value](IndexRecord& r) { (pin ? r.pinned : r.hidden) = value; };
    // The flags do not change the note's update time.
    const QString what = pin ? QStringLiteral("pin") : QStringLiteral("hidden flag");
    const bool written = co_await writeIndex(std::move(mutate), what, true);
    if (written || alive.expired()) co_return;
    // Refused: the flag shown is one the store never held. It goes back, unless a later toggle
    // moved it on meanwhile.
    bool& flag = pin ? note->meta.pinned : note->meta.hidden;
    if (flag != value) co_return;
    if (pin)
        note->setPinned(!value);
    else
        flag = !value;
    if (state_.note == note && state_.mounted) tellFlag(pin);
}

QCoro::Task<void> PaneMeta::handlePickDate(QWidget* host) {
    if (!state_.mounted || !state_.note) co_return;
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<NoteEntry> note = state_.note;
    const QDateTime initial = note->meta.created().value_or(Clock::current().now());
    DialogService::DateRequest request;
    request.title = localized(QStringLiteral("Creation date"), QStringLiteral("创建日期"));
    request.initial = initial.date();
    const std::optional<QDate> picked = co_await DialogService::instance().pickDate(host, request);
    if (!picked || alive.expired() || !state_.mounted || state_.note != note) co_return;
    const QTime keep(initial.time().hour(), initial.time().minute());
    const std::optional<qint64> before = note->meta.createdMs;
    note->meta.setCreated(QDateTime(*picked, keep, initial.timeZone()));
    if (!note->isVaultNote()) {
        edited(false);
        co_return;
    }
    // A vault note's creation time lives in its index record alone (the entry's metadata save
    // carries none): written there now, the day changed and the time of day kept.
    if (onMetaChanged) onMetaChanged();
    const NoteId id = note->noteId();
    std::optional<QString> failure;
    try {
        co_await state_.vault.notes().setCreatedDate(id.toString(), *picked);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("creation date of %1 not written: %2").arg(id.toString(), errorText(e)));
        failure = userMessage(e);
    }
    if (alive.expired()) co_return;
    if (failure) {
        note->meta.createdMs = before;
        if (state_.note == note) {
            if (onMetaChanged) onMetaChanged();
            state_.host->status(SignalType::error, saveFailedMessage(*failure));
        }
        co_return;
    }
    if (VaultSession* session = state_.vault.session())
        if (const std::optional<IndexRecord> record = session->notes().record(id.toString()))
            note->meta.createdMs = record->created;
    if (state_.note == note) {
        if (onMetaChanged) onMetaChanged();
        state_.host->noteChanged();
    }
}

QCoro::Task<bool> PaneMeta::writeIndex(std::function<void(IndexRecord&)> mutate, QString what, bool keepUpdated) {
    if (!state_.isVaultNote()) co_return true;
    const QString id = state_.noteId().toString();
    try {
        notes::RecordsRequest request;
        request.keepUpdatedTime = keepUpdated;
        request.changes.push_back({id, std::move(mutate)});
        co_await state_.vault.notes().updateRecords(std::move(request));
        co_return true;
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("%1 of %2 not written: %3").arg(what, id, errorText(e)));
        state_.host->status(SignalType::error, saveFailedMessage(userMessage(e)));
        co_return false;
    }
}

QCoro::Task<void> PaneMeta::handleTaskStatusChanged(QString status) {
    if (!state_.mounted || !state_.note || state_.note->meta.taskStatus == status) co_return;
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<NoteEntry> note = state_.note;
    const std::optional<QString> before = note->meta.taskStatus;
    note->meta.taskStatus = status;
    if (onMetaChanged) onMetaChanged();
    std::function<void(IndexRecord&)> mutate = [status](IndexRecord& r) { r.setTaskStatus(status); };
    const bool written = co_await writeIndex(std::move(mutate), QStringLiteral("task status"));
    if (alive.expired()) co_return;
    if (!written) {
        note->meta.taskStatus = before;
        if (state_.note == note && onMetaChanged) onMetaChanged();
        co_return;
    }
    if (state_.note == note) state_.host->noteChanged();
}

QCoro::Task<void> PaneMeta::handleTaskPriorityChanged(QString priority) {
    if (!state_.mounted || !state_.note || state_.note->meta.taskPriority == priority) co_return;
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<NoteEntry> note = state_.note;
    const std::optional<QString> before = note->meta.taskPriority;
    note->meta.taskPriority = priority;
    if (onMetaChanged) onMetaChanged();
    std::function<void(IndexRecord&)> mutate = [priority](IndexRecord& r) { r.setTaskPriority(priority); };
    const bool written = co_await writeIndex(std::move(mutate), QStringLiteral("task priority"));
    if (alive.expired()) co_return;
    if (!written) {
        note->meta.taskPriority = before;
        if (state_.note == note && onMetaChanged) onMetaChanged();
        co_return;
    }
    if (state_.note == note) state_.host->noteChanged();
}

QCoro::Task<void> PaneMeta::handleDueDateChanged(std::optional<DueDateResult> result) {
    if (!state_.mounted || !state_.note) co_return;
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<NoteEntry> note = state_.note;
    std::optional<qint64> due;
    std::optional<qint64> lead;
    if (result && !result->cleared && result->dueDate.isValid()) {
        due = result->dueDate.toMSecsSinceEpoch();
        lead = result->reminderMinutesBefore;
    }
    NoteMeta& m = note->meta;
    if (m.dueDateMs == due && m.reminderMinutesBefore == lead) co_return;
    const std::optional<qint64> remindAt = (due && lead) ? std::optional<qint64>(*due - *lead * 60'000) : std::nullopt;
    const auto before = std::make_tuple(m.dueDateMs, m.reminderMinutesBefore, m.remindAtMs);
    m.dueDateMs = due;
    m.reminderMinutesBefore = lead;
    m.remindAtMs = remindAt;
    if (onMetaChanged) onMetaChanged();
    if (note->isVaultNote()) {
        std::function<void(IndexRecord&)> mutate = [due, lead, remindAt](IndexRecord& r) {
            r.setDueDateMs(due);
            r.setReminderMinutesBefore(lead);
            r.setRemindAtMs(remindAt);
        };
        const bool written = co_await writeIndex(std::move(mutate), QStringLiteral("due date"));
        if (alive.expired()) co_return;
        if (!written) {
            // Kept only in memory it would be saved later with the note, past the index.
            std::tie(note->meta.dueDateMs, note->meta.reminderMinutesBefore, note->meta.remindAtMs) = before;
            if (state_.note == note && onMetaChanged) onMetaChanged();
            co_return;
        }
        // The write re-armed the note's timer and asked for the system schedule's rebuild.
        const QString id = note->noteId().toString();
        // A reminder moved to another time is part of its history (the properties tab lists it).
        if (const std::optional<qint64> was = std::get<2>(before); was && remindAt && *was != *remindAt) {
            recordReschedule(state_.vault.session(), id, *was, *remindAt, note->title());
            if (state_.note == note && onMetaChanged) onMetaChanged();
        }
    }
    if (state_.note == note) state_.host->noteChanged();
}

QCoro::Task<void> PaneMeta::handleReminderChanged(NoteReminderResult result) {
    std::optional<DueDateResult> due = DueDateResult{};
    if (!result.isCleared && result.dateTime && result.dateTime->isValid()) {
        // The chosen time is the due date and the reminder itself (no lead).
        due->dueDate = *result.dateTime;
        due->reminderMinutesBefore = 0;
    } else {
        due->cleared = true;
    }
    co_await handleDueDateChanged(std::move(due));
}

void PaneMeta::handleTagsChangedFromProperties(const QStringList& tags) {
    if (!state_.note) return;
    state_.note->setTags(tags, state_.vault.tagNames());
    state_.host->tagsChanged();
    if (state_.mounted && onMetaChanged) onMetaChanged();
}

void PaneMeta::handleKindChanged(NoteKind kind) {
    if (!state_.mounted || !state_.note || state_.note->meta.kind == kind) return;
    state_.note->meta.kind = kind;
    state_.note->dirty = true;
    if (onMetaChanged) onMetaChanged();
    // An owner that takes the kind saves it itself (as the pin and the hidden flag).
    if (!state_.host->kindChanged(kind)) state_.host->noteChanged();
}

void PaneMeta::insertTodoSkeletonIfTask() {
    if (!state_.note || state_.note->meta.kind != NoteKind::task || !state_.isWysiwyg() || !state_.controller) return;
    state_.controller->appendTodoSkeleton();
}

void PaneMeta::applyTags(const QStringList& tags) {
    if (!state_.note) return;
    state_.note->setTags(tags, state_.vault.tagNames());
    state_.host->tagsChanged();
    state_.host->status(SignalType::saving, localized(QStringLiteral("Syncing tags..."), QStringLiteral("同步标签中...")));
    if (state_.mounted && onMetaChanged) onMetaChanged();
}

void PaneMeta::jumpToTask(const QString& text) {
    if (text.isEmpty() || !state_.mounted) return;
    if (state_.isWysiwyg()) {
        if (state_.controller && !state_.controller->scrollToTaskByText(text))
            log::info(kTag, QStringLiteral("scrollToTaskByText failed: no task \"%1\"").arg(text));
        return;
    }
    if (jumpToSourceText) jumpToSourceText(text);
}

void PaneMeta::jumpToHeading(int offset) {
    if (!state_.mounted) return;
    if (state_.isWysiwyg()) {
        const std::vector<markdown::OutlineItem> headings = outlineHeadings ? outlineHeadings() : std::vector<markdown::OutlineItem>{};
        const auto it = std::find_if(headings.begin(), headings.end(), [offset](const auto& h) { return h.offset == offset; });
        if (it == headings.end()) return;
        const int index = int(it - headings.begin());
        if (state_.controller && !state_.controller->scrollToHeader(index))
            log::info(kTag, QStringLiteral("scrollToHeader failed: no heading %1").arg(index));
        return;
    }
    if (jumpToSourceOffset) jumpToSourceOffset(offset);
}

}  // namespace skerrow
