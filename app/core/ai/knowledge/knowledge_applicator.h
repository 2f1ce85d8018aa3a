#pragma once

// Turns accepted knowledge suggestions into changes of notes and tags, each recorded in the
// run's transaction once it has landed, and undoes a transaction newest change first. Every
// note write goes through the note door (KnowledgeVault::writeDocument); a note open in an
// editor is saved first, and one whose edit cannot be saved is left alone and listed as
// skipped. Undo puts a field back only while it still holds what the apply wrote.

#include "core/ai/knowledge/knowledge_suggestion.h"
#include "core/ai/knowledge/knowledge_transaction.h"
#include "core/vault/knowledge_vault.h"

#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow::knowledge {

struct UndoReport {
    int undone = 0;
    int changedSince = 0;  // changed after the apply: left as it is now
    int failed = 0;
    bool refused = false;  // outside the undo window: nothing done
};

class KnowledgeApplicator {
public:
    explicit KnowledgeApplicator(std::shared_ptr<KnowledgeVault> vault) : vault_(std::move(vault)) {}

    // Each applies the accepted (or modified) suggestions in order, and raises the first error
    // (what landed before it stays recorded).
    QCoro::Task<void> applyTagSuggestions(std::vector<TagSuggestion>& suggestions, KnowledgeApplyTransaction& tx);
    QCoro::Task<void> applyTitleSuggestions(std::vector<TitleSuggestion>& suggestions, KnowledgeApplyTransaction& tx);
    QCoro::Task<void> applyWikiLinkSuggestions(std::vector<WikiLinkSuggestion>& suggestions,
                                               KnowledgeApplyTransaction& tx);
    QCoro::Task<void> applyTagStyleSuggestions(std::vector<TagStyleSuggestion>& suggestions,
                                               KnowledgeApplyTransaction& tx);
    // Tags, titles, wiki links, then tag styles. An error ends the run and is kept in the
    // transaction; the transaction is marked applied when it holds a change, failed or not.
    QCoro::Task<void> applyReport(KnowledgeReport& report, KnowledgeApplyTransaction& tx);

    // The batch dialog: each name of add goes onto every note that lacks it, each of remove off
    // the notes that carry it (names compared exactly); notes that do not change are not
    // written. The transaction is marked applied, also when an error ends the run.
    QCoro::Task<void> applyBatchTags(KnowledgeApplyTransaction& tx, QStringList noteIds, QStringList add,
                                     QStringList remove);

    QCoro::Task<UndoReport> undoTransaction(KnowledgeApplyTransaction& tx);

    // Any span with "start" <= end and "end" >= start (absent reads as 0).
    static bool hasOverlappingSpan(const json::Array& spans, qint64 start, qint64 end);
    struct Match {
        qsizetype start = 0;
        qsizetype length = 0;
    };
    // The anchor in a block's text: exactly, ignoring case, then with white space runs as one.
    static std::optional<Match> findAnchor(const QString& text, const QString& anchor);

private:
    QCoro::Task<void> applyTagChange(QString noteId, QString tagId, KnowledgeApplyTransaction& tx);
    QCoro::Task<void> applyTitleChange(QString noteId, QString title, KnowledgeApplyTransaction& tx);
    QCoro::Task<void> applyWikiLink(WikiLinkSuggestion& suggestion, KnowledgeApplyTransaction& tx);
    // The note's document once an open editor's edit of it is saved; nothing (listed as skipped
    // when it stays unsaved) when it must not be written.
    QCoro::Task<std::optional<json::Object>> documentToWrite(QString noteId, KnowledgeApplyTransaction& tx);
    // Whether the change was put back (false: changed since, left).
    QCoro::Task<bool> undoChange(const ChangeRecord& record);
    // A changed document: held for the run's batched write while one is open, else written now;
    // its record goes into tx once it has landed.
    QCoro::Task<void> writeNote(QString noteId, json::Object document, std::optional<ChangeRecord> record,
                                KnowledgeApplyTransaction* tx);
    struct Flushed {
        int lost = 0;  // held changes whose note was not written
        std::optional<QString> error;
    };
    // The held documents through the note door in one write; the records of those that landed
    // go into their transactions, a note left out as held by an editor is listed as skipped.
    QCoro::Task<Flushed> flushBatch();
    // Ends the batch a phase opened (own) and raises the phase's failure or the write's error.
    QCoro::Task<void> finishBatch(bool own, std::exception_ptr failure);
    QCoro::Task<void> tagPhase(std::vector<TagSuggestion>& suggestions, KnowledgeApplyTransaction& tx);
    QCoro::Task<void> titlePhase(std::vector<TitleSuggestion>& suggestions, KnowledgeApplyTransaction& tx);
    QCoro::Task<void> wikiLinkPhase(std::vector<WikiLinkSuggestion>& suggestions, KnowledgeApplyTransaction& tx);
    // The note's title as this run leaves it: a held document's, else the stored one.
    std::optional<QString> currentTitle(const QString& noteId) const;
    QCoro::Task<void> batchTagPhase(KnowledgeApplyTransaction& tx, QStringList noteIds, QStringList add,
                                    QStringList remove);
    // The ids of the note's tags in its document, each stored reference resolved.
    QStringList tagIdsOf(const json::Object& document) const;

    std::shared_ptr<KnowledgeVault> vault_;
    // The documents a run changed and has not written yet, in the order first changed.
    struct Held {
        json::Object document;
        std::vector<std::pair<ChangeRecord, KnowledgeApplyTransaction*>> records;
        int changes = 0;
    };
    struct Batch {
        QStringList order;
        std::map<QString, Held> notes;
    };
    std::optional<Batch> batch_;
};

}  // namespace skerrow::knowledge
