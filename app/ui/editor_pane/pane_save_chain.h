#pragma once

// How content leaves the editor pane: the intake of the rich editor's drafts (the vault
// note's primary document through the note catalogue, the stored draft, the status signals),
// the flushes the owner calls before it leaves or closes a note, the manual save, the
// Markdown export of a plain note's rich document on idle, and the metadata re-save.
//
// A primary-document write that fails is never reported as saved: the flush completes with
// the error, the owner is told "Save failed: ..." and the note service keeps the save and
// tries it again. A document of 1000 or more root blocks is not debounced: each draft is only
// recorded, and the note service writes it at the latest 2 s after the first draft still
// unwritten, so typing without pause loses no more on a crash than in a small note.
//
// A large draft's text is parsed into its map on a worker: the stored draft goes out from
// the text at once, the map reaches the history and the note service when parsed, in the
// order the drafts came. Every step that reads what the intake keeps (flushes, the manual
// save, a switch, the history) takes the maps still being parsed first.

#include "models/document/draft_document.h"
#include "ui/editor_pane/pane_state.h"
#include "utils/app_api.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow {

struct PaneContext;

class SKERROW_APP_API PaneSaveChain {
public:
    static constexpr int kLargeDocumentRoots = 1000;
    static constexpr qint64 kDefaultExportIdleMs = 1200;
    // Drafts of at least this many characters are parsed on a worker (a 5,000-block note's
    // draft is about 2 million; parsing it took most of the UI thread's intake).
    static constexpr qsizetype kWorkerParseChars = 256 * 1024;

    explicit PaneSaveChain(PaneState& state);
    ~PaneSaveChain();

    // Told of every accepted draft map (the history keeps the last one), and whether it
    // changed the document since the editor was built (its first draft is the base).
    std::function<void(std::shared_ptr<const json::Object> draftMap, bool changed)> onDraftAccepted;
    // A new editor: the document it opened with is the base drafts are compared with; without
    // one (still loading), its first draft is.
    void resetBaseline(std::optional<json::Object> loadedDoc = std::nullopt) {
        resetBaseline(loadedDoc ? std::make_shared<const json::Object>(std::move(*loadedDoc))
                                : std::shared_ptr<const json::Object>());
    }
    // The same with a document held elsewhere too (the stored one): shared, not copied.
    void resetBaseline(std::shared_ptr<const json::Object> loadedDoc) {
        settleIntake();
        baseline_ = std::move(loadedDoc);
        leftBaseline_ = false;
    }
    // The editor's next drafts are the user's change even where they equal the document it
    // was built with (a restored version replaces what is stored).
    void markChanged() { leftBaseline_ = true; }
    // The editor's body was read from the store when the note had this many outside writes
    // (NoteService::outsideWrites). After another one the pane holds an older body: it hands
    // it on again only with an edit made since (the edit wins), never as it was.
    void followStored(quint64 outsideWrites) { storedAt_ = outsideWrites; }
    // The pane took in the stored document (body): its next drafts are changes against it, and
    // it holds the newest body again.
    void adoptStored(json::Object body);
    bool holdsOlderBody() const;
    // The manual save's history snapshot ("manual").
    std::function<QCoro::Task<void>()> onManualSnapshot;

    // A draft of the editor built for generation with that note entry.
    void intake(const doc::DraftResult& draft, quint64 generation, std::shared_ptr<NoteEntry> builtFor);
    // Takes the maps of drafts still being parsed, in order, waiting for them.
    void settleIntake();
    bool intakePending() const { return !parsing_.empty(); }

    // Hands the newest draft to the note catalogue and starts the note's write (not awaited;
    // a failure is reported through the host). Nothing is written only when the pane holds no
    // edit of its own or the note's last write was of the pane's newest document; a write of the
    // note on its way is waited for, and when what landed was another document, the pane's goes
    // again.
    void flushSaveChain(bool endCellEdits = true);
    // The same, awaiting the write; raises when it failed (after reporting it).
    QCoro::Task<void> flushSaveChainAsync();
    // The owner is done with the pane (it goes): after the flush that came with that, nothing of
    // it reaches the note service any more, so a late draft of a pane deleted later never
    // replaces what a newer pane of the note saved.
    void retire() { retired_ = true; }
    bool retired() const { return retired_; }
    // Ctrl+S in rich mode. Nothing on a masked note.
    QCoro::Task<void> manualSave();
    // After a metadata change: the next flush emits even without a text change.
    void flushMetaChange();
    // A metadata change of a vault note written with the last known document.
    void triggerSettingsSave();

    // The Markdown export of a plain note's rich document.
    void scheduleMarkdownExportOnIdle();
    bool flushMarkdownExport(const QString& reason);
    bool flushMarkdownBeforeLeave();
    // A switch: a pending export is dropped (vault note in rich mode) or written into the
    // old note's body now (true when that changed it).
    bool settleExportForSwitch(const std::shared_ptr<NoteEntry>& oldNote, bool oldWasWysiwyg);
    bool exportPending() const { return exportPending_; }
    void setExportNeedsFull() { exportFull_ = true; }
    // The body of a note set from an export, unless the note is masked.
    static bool applyMarkdownToNote(NoteEntry& note, const QString& markdown);

    // Stops the timers of the note shown (a switch or the pane's end).
    void resetForSwitch();
    // The last primary write of the note failed and was not followed by a good one.
    bool lastWriteFailed() const { return lastWriteFailed_; }

    // Writes the note's pending document now and waits for writes of it in flight; raises
    // with the error after reporting it (the note service keeps the save and retries). Nothing
    // for a note the open vault does not hold (a loose file, one of a vault that closed).
    QCoro::Task<void> writeNow(std::shared_ptr<NoteEntry> note, quint64 generation);

    // The last write failure's text, for the owner's message.
    const QString& lastError() const { return lastError_; }

private:
    struct Parsing;
    bool acceptsDraftOf(quint64 generation, const std::shared_ptr<NoteEntry>& builtFor) const;
    // What a draft's map changes: the history, the baseline, the note service's document.
    void takeMap(const std::shared_ptr<const json::Object>& shared, quint64 generation,
                 const std::shared_ptr<NoteEntry>& builtFor, bool announce);
    // The parsed maps at the front of the queue (a worker finished one).
    void takeParsed();
    // The draft's recovery copy, written by the note's catalogue (a vault note's sealed).
    void keepDraftCopy(const std::shared_ptr<NoteEntry>& builtFor, const QString& text);
    // Steps 1 to 5 of a flush; false when nothing waits to be written.
    bool prepareFlush(const QString& action, bool endCellEdits = true);
    // No edit of the pane's own waits: no draft left the document it opened with, or the note's
    // last write was of its newest document.
    bool ownDocumentWritten() const;
    // The pane's newest document handed to the note catalogue again; false when it may not be.
    bool handOwnDocument();
    // A flush's write, then the check that what landed is the pane's document.
    QCoro::Task<void> writeFlush(std::shared_ptr<NoteEntry> note, quint64 generation);
    void startWrite(const std::shared_ptr<NoteEntry>& note);
    void exportOnTimer(quint64 generation, const std::weak_ptr<NoteEntry>& note);
    // The newest document (state_.lastPrimaryDoc) handed to the note catalogue's save: after the
    // debounce, or with the next flush (a large document).
    void handDocument(const NoteId& noteId, const std::shared_ptr<NoteEntry>& entry, bool withNextFlush = false);
    PaneContext paneContext() const;

    PaneState& state_;
    Timer exportTimer_;
    bool exportPending_ = false;
    bool exportFull_ = false;
    qint64 lastChangeMs_ = 0;
    bool lastWriteFailed_ = false;
    QString lastError_;
    std::shared_ptr<const json::Object> baseline_;
    bool leftBaseline_ = false;  // a draft differed from it: later ones are changes without comparing
    bool metaChangePending_ = false;  // a metadata change not yet handed on with a document
    bool tookDocumentAsOpened_ = false;  // the last map taken was a vault note's document as opened
    bool retired_ = false;
    quint64 handed_ = 0;  // documents handed to the catalogue
    std::optional<quint64> storedAt_;  // followStored
    std::deque<std::unique_ptr<Parsing>> parsing_;
    std::vector<std::unique_ptr<Parsing>> spent_;  // taken; freed outside their watcher's signal
    int taking_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
