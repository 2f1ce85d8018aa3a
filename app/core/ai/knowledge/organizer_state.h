#pragma once

// The knowledge organizer window's state, without widgets: the scan options and progress, the
// report under review, the screen shown, the apply run and its result, the two tag clean-ups
// and the status banner. Screens read it and call its operations; every change ends in
// changed(). Scans and applies are coroutines on the UI thread; each step after an await first
// checks that the state still exists and is not closed.

#include "core/ai/knowledge/knowledge_applicator.h"
#include "core/ai/knowledge/knowledge_suggestion.h"
#include "core/ai/knowledge/knowledge_suggestion_engine.h"
#include "core/ai/knowledge/knowledge_transaction.h"
#include "core/vault/knowledge_vault.h"
#include "core/ai/knowledge/tag_duplicates.h"
#include "utils/clock.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow::knowledge {

enum class ViewMode { overview, taxonomyReview, titleDrillDown, wikilinkDrillDown, styleDrillDown, tagDrillDown, applyResult };
enum class ScanMode { incremental, fullRebuild };
enum class TagGranularity { concise, moderate, detailed };
// "concise", "moderate", "detailed": what the engine takes.
QString granularityName(TagGranularity g);

struct ApplyResult {
    int totalChanges = 0;
    int tagChanges = 0;  // note tags, created tags and tag parents
    int titleChanges = 0;
    int wikiLinkChanges = 0;
    int tagStyleChanges = 0;
    int skipped = 0;  // suggestions and tree nodes not accepted, counted before the run
    int notApplied = 0;  // accepted suggestions the run found nothing to write for
    bool incremental = false;
    QStringList remainingNoteIds;  // still incomplete after the run; empty after a failure
    std::optional<QString> error;
    QStringList unsavedNoteIds;  // left alone: an open editor's edit could not be saved first
};

// The scanning view's tip for the state's tip index (taken modulo the five tips), in the
// current language.
QString scanTip(int index);

// The record counts of a transaction by kind; the other fields are left at their defaults.
ApplyResult countChanges(const KnowledgeApplyTransaction& tx);
// Accepted tag, title, wiki-link and style suggestions plus accepted tree nodes.
int countAllAccepted(const KnowledgeReport& report);
// The proposals of a report, tree nodes included (the bottom bar's "<k> selected / <t>").
int countAllProposals(const KnowledgeReport& report);
// Accepted nodes, parents first, a name applied once; see the taxonomy phase.
std::vector<const TaxonomyNode*> taxonomyApplyOrder(const TaxonomyProposal& proposal);
// The first accepted node whose parent chain (through accepted nodes) comes back to it, as the
// chain of names "a → b → a"; none when the accepted tree has no cycle.
std::optional<QString> taxonomyCycle(const TaxonomyProposal& proposal);
// The accepted nodes of the tree written, parents first: each tag found or made (a name once),
// its parent added, its notes tagged, each step a change of the transaction.
QCoro::Task<void> applyTaxonomyTree(std::shared_ptr<KnowledgeVault> vault, const TaxonomyProposal& proposal,
                                    KnowledgeApplicator& applicator, KnowledgeApplyTransaction& tx);

// One row of the drawn tag tree: the node and how deep it sits.
struct TaxonomyRow {
    size_t node = 0;
    int depth = 0;
};
// The tree as it is drawn: roots in node order, each followed by its children's branches. A
// child already on the chain being drawn (a name repeated above it) is not entered again.
std::vector<TaxonomyRow> taxonomyRows(const TaxonomyProposal& proposal);

struct OrganizerHost {
    std::vector<KnowledgeNote> notes;
    std::function<std::optional<KnowledgeNote>(const QString& noteId)> getNote;
    std::function<void()> onApplied;  // the host refreshes its note list and open notes
    // An apply that ends after the window closed hands its transaction here, so its undo
    // stays reachable.
    std::function<void(std::shared_ptr<KnowledgeApplyTransaction>)> onLateTransaction;
};

class OrganizerState : public QObject {
    Q_OBJECT

public:
    static constexpr int kTipCount = 5;
    static constexpr qint64 kStatusMs = 4'000;

    // Its scans ask the owner's AI front end.
    OrganizerState(AiService& ai, std::shared_ptr<KnowledgeVault> vault, OrganizerHost host, QObject* parent = nullptr);
    ~OrganizerState() override;

    // ---- fields ----
    const std::optional<KnowledgeReport>& report() const { return report_; }
    KnowledgeReport* mutableReport() { return report_ ? &*report_ : nullptr; }  // review toggles in place
    bool scanning() const { return scanning_; }
    bool applying() const { return applying_; }
    int scanDone() const { return scanDone_; }
    int scanTotal() const { return scanTotal_; }
    ViewMode viewMode() const { return viewMode_; }
    bool allTitles() const { return allTitles_; }
    TagGranularity granularity() const { return granularity_; }
    bool hasScanned() const { return hasScanned_; }
    ScanMode scanMode() const { return scanMode_; }
    int incompleteCount() const { return incompleteCount_; }
    const std::optional<ApplyResult>& applyResult() const { return applyResult_; }
    int tipIndex() const { return tipIndex_; }
    const std::optional<QString>& statusMessage() const { return statusMessage_; }
    bool statusIsError() const { return statusIsError_; }
    const std::vector<KnowledgeNote>& notes() const { return notes_; }
    bool closed() const { return closed_; }
    // The tags and note reads the screens show names from.
    const KnowledgeVault& vault() const { return *vault_; }
    // The note as the host knows it now, else as the organizer was opened with it.
    std::optional<KnowledgeNote> findNote(const QString& noteId) const;

    // Which bars the body shows under the content.
    bool showsMaintenanceBar() const { return !scanning_ && viewMode_ == ViewMode::overview; }
    bool showsBottomBar() const { return report_ && showsMaintenanceBar(); }
    bool canApply() const { return report_ && !applying_ && !scanning_ && countAllAccepted(*report_) > 0; }

    // ---- scan options (no scan starts) ----
    void setScanMode(ScanMode mode);
    void setGranularity(TagGranularity g);
    void setAllTitles(bool all);

    // ---- navigation ----
    // A category card of the overview: only from the overview with a report, not while scanning.
    void openScreen(ViewMode mode);
    void back();
    // The window closes: a running scan is cancelled and nothing more changes here. The last
    // apply's transaction, if it can still be undone, is handed over.
    std::shared_ptr<KnowledgeApplyTransaction> close();

    // ---- scans ----
    QCoro::Task<void> startScan();
    // The notes still incomplete after the last apply, as a full scan with the defaults.
    QCoro::Task<void> rescanRemaining();
    void onProgress(int done, int total);
    // A report made elsewhere (a tool's saved scan) under review as a fresh scan's would be:
    // every suggestion accepted, the overview shown. Nothing while a scan runs or once closed.
    void reviewReport(KnowledgeReport report);

    // ---- review ----
    // Renames a tree node and re-points its children. Refused, with the message to show, when
    // the new name is that of a node above or below it (the tree would contain itself).
    std::optional<QString> renameTaxonomyNode(size_t nodeIndex, const QString& newName);

    // ---- apply ----
    QCoro::Task<void> applyAll();
    // The last apply's run while its undo window lasts (also after a failed run: what landed).
    const std::shared_ptr<KnowledgeApplyTransaction>& lastTransaction() const { return lastTx_; }
    bool canUndoLastApply() const { return lastTx_ && lastTx_->canUndo(); }
    QCoro::Task<std::optional<UndoReport>> undoLastApply();

    // ---- maintenance ----
    using ConfirmDeleteAll = std::function<QCoro::Task<bool>(int liveTagCount)>;
    using PickDuplicates = std::function<QCoro::Task<std::optional<QSet<QString>>>(
        std::vector<DuplicateGroup> groups, QSet<QString> preselected)>;
    QCoro::Task<void> confirmDeleteAllTags(ConfirmDeleteAll confirm);
    QCoro::Task<void> cleanupDuplicateTags(PickDuplicates pick);
    // Notes the last clean-up left alone because their unsaved edit could not be saved first.
    const QStringList& maintenanceSkippedNoteIds() const { return maintenanceSkipped_; }

    // ---- status banner ----
    void showStatus(const QString& message, bool isError = false);
    void clearStatus();

signals:
    void changed();

private:
    struct ScanRun {
        std::shared_ptr<ScanCancel> cancel;
        KnowledgeSuggestionEngine::Progress progress;
    };
    ScanRun beginScan();
    void finishScan(KnowledgeReport report);
    void failScan(const QString& logLine, const QString& status);
    QCoro::Task<void> applyTaxonomy(const TaxonomyProposal& proposal, KnowledgeApplicator& applicator,
                                    KnowledgeApplyTransaction& tx);
    QCoro::Task<void> clearNoteTagAssignments(QString noteId);
    QCoro::Task<void> removeTagFromAllNotes(QString tagId);
    // The document to write, once an open editor's edit of it is saved; none (listed) otherwise.
    QCoro::Task<std::optional<json::Object>> maintenanceDocument(QString noteId);
    void setNoteTags(const QString& noteId, const QStringList& tagRefs);
    void refreshNotes();
    bool live() const { return !closed_; }

    AiService& ai_;
    std::shared_ptr<KnowledgeVault> vault_;
    OrganizerHost host_;
    std::vector<KnowledgeNote> notes_;

    std::optional<KnowledgeReport> report_;
    bool scanning_ = false;
    bool applying_ = false;
    int scanDone_ = 0;
    int scanTotal_ = 0;
    ViewMode viewMode_ = ViewMode::overview;
    bool allTitles_ = false;
    TagGranularity granularity_ = TagGranularity::moderate;
    bool hasScanned_ = false;
    ScanMode scanMode_ = ScanMode::incremental;
    int incompleteCount_ = 0;
    std::optional<ApplyResult> applyResult_;
    int tipIndex_ = 0;
    std::optional<QString> statusMessage_;
    bool statusIsError_ = false;
    Timer statusTimer_;

    bool closed_ = false;
    std::shared_ptr<ScanCancel> scanCancel_;
    quint64 scanGeneration_ = 0;
    std::shared_ptr<KnowledgeApplyTransaction> lastTx_;
    QStringList maintenanceSkipped_;
};

}  // namespace skerrow::knowledge
