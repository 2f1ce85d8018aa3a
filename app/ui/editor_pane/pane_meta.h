#pragma once

// The note's metadata handlers of the pane: the header's text fields, header style, drop cap,
// pin, hidden, creation date, kind, tags, and the task fields and due date that live in the
// vault index (written through the store's batch update, reminders rescheduled). Each handler
// changes the open note's NoteMeta, tells the owner and starts the save the field needs.
// When the index cannot be written the in-memory value goes back and the failure is shown.

#include "markdown/note_outline.h"
#include "models/note_model.h"
#include "models/reminder_model.h"
#include "services/store/index_record.h"
#include "ui/editor_pane/pane_state.h"
#include "utils/app_api.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QWidget;

namespace skerrow {

class PaneSaveChain;

// The due-date dialog's answer: the date and time, the reminder lead, or cleared.
struct DueDateResult {
    QDateTime dueDate;
    std::optional<qint64> reminderMinutesBefore;
    bool cleared = false;
};

class SKERROW_APP_API PaneMeta {
public:
    PaneMeta(PaneState& state, PaneSaveChain& chain);

    // The pane shows the change (header, properties) after each handler.
    std::function<void()> onMetaChanged;
    // Builds a new rich editor from the draft flushed just before (the drop cap switch).
    std::function<void()> reloadRichEditor;
    // Source mode: caret to the first occurrence of the text and the field focused.
    std::function<void(const QString& text)> jumpToSourceText;
    // Source mode: the caret to the offset and the field focused, the preview hidden first.
    std::function<void(int offset)> jumpToSourceOffset;
    // The outline's headings as the pane holds them.
    std::function<std::vector<markdown::OutlineItem>()> outlineHeadings;

    // "left" is stored as none.
    void handleTitleAlignChanged(const QString& align);
    void handleSubtitleChanged(const QString& text);
    void handleAuthorLineChanged(const QString& text);
    void handleAbstractTextChanged(const QString& text);
    // A header style's name ("defaultStyle", "minimal", ...).
    void handleHeaderStyleChanged(const QString& style);
    void handleDropCapChanged(bool on);
    // The flag flips at once (the owner's list follows), is written to the note's record, and
    // goes back with "Save failed" when the store refuses it.
    void handleToggleHidden();
    void handleTogglePin();
    // The date picker over host; the hour and minute of the old creation time are kept.
    QCoro::Task<void> handlePickDate(QWidget* host);
    QCoro::Task<void> handleTaskStatusChanged(QString status);
    QCoro::Task<void> handleTaskPriorityChanged(QString priority);
    // None (dismissed) or cleared removes the due date and its reminder.
    QCoro::Task<void> handleDueDateChanged(std::optional<DueDateResult> result);
    // The reminder dialog's answer: its time becomes the reminder and the due date, or both go.
    QCoro::Task<void> handleReminderChanged(NoteReminderResult result);
    void handleTagsChangedFromProperties(const QStringList& tags);
    void handleKindChanged(NoteKind kind);
    // A task note in rich mode gets the to-do skeleton.
    void insertTodoSkeletonIfTask();
    // The tag list from the quick tag popover, a template or the chat.
    void applyTags(const QStringList& tags);
    void jumpToTask(const QString& text);
    // The heading at this offset of the outline: rich mode scrolls to its block (by its place
    // among the headings); source mode puts the caret there.
    void jumpToHeading(int offset);

    // The pane changed a field of the open note's metadata: the entry is marked for its metadata
    // save (the note service stamps the update time when the fields differ from the last one)
    // and its listeners told (the open-notes model shows it unsaved until the record holds it),
    // the pane shows the change, and the owner is told (it saves the entry). withDocument, for
    // what the note's document holds: the document goes to the catalogue's save with the entry.
    void edited(bool withDocument);

private:
    void textField(BoxedOptional<QString> NoteMeta::*field, const QString& value);
    // Writes the index fields; false (value restored by the caller) when the store refused.
    QCoro::Task<bool> writeIndex(std::function<void(IndexRecord&)> mutate, QString what, bool keepUpdated = false);
    // Pin or hidden into the record; on a refusal the flag goes back and the owner follows again.
    QCoro::Task<void> storeFlag(std::shared_ptr<NoteEntry> note, bool pin);
    void tellFlag(bool pin);

    PaneState& state_;
    PaneSaveChain& chain_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
