#include "core/ai/knowledge/organizer_state.h"

#include "config/s.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QHash>
#include <QPointer>

namespace skerrow::knowledge {

namespace {

const QString kTag = QStringLiteral("KnowledgeOrganizer");

template <typename List>
void acceptAll(List& list) {
    for (auto& s : list) s.status = SuggestionStatus::accepted;
}

// An edited suggestion (a title changed by the user) is applied as accepted ones are: counted
// with them, never as skipped as well.
template <typename List>
int countNotAccepted(const List& list) {
    int n = 0;
    for (const auto& s : list)
        if (!s.isApplicable()) ++n;
    return n;
}

// The suggestions the run will apply (the tree's nodes apart).
int countApplicable(const KnowledgeReport& r) {
    return int(r.tagSuggestions.size() + r.titleSuggestions.size() + r.wikiLinkSuggestions.size() + r.tagStyleSuggestions.size()) -
           (countNotAccepted(r.tagSuggestions) + countNotAccepted(r.titleSuggestions) + countNotAccepted(r.wikiLinkSuggestions) +
            countNotAccepted(r.tagStyleSuggestions));
}

template <typename List>
int countAccepted(const List& list) {
    return int(list.size()) - countNotAccepted(list);
}

json::Object& objectIn(json::Object& o, std::string_view key) {
    json::Value& v = o[key];
    if (!v.is_object()) v = json::Object();
    return v.get_object();
}

// Told after a clean-up's count when notes open with unsaved edits were left alone.
QString unsavedSuffix(qsizetype skipped) {
    if (skipped == 0) return {};
    return localized(QStringLiteral("; %1 notes with unsaved edits left as they were").arg(skipped),
                     QStringLiteral("；%1 篇有未保存修改的笔记未改动").arg(skipped));
}

json::Array arrayIn(const json::Object& o, std::string_view key) {
    const json::Array* a = json::optArray(o, key);
    return a ? *a : json::Array();
}

}  // namespace

QString granularityName(TagGranularity g) {
    switch (g) {
    case TagGranularity::concise: return QStringLiteral("concise");
    case TagGranularity::moderate: return QStringLiteral("moderate");
    case TagGranularity::detailed: return QStringLiteral("detailed");
    }
    return QStringLiteral("moderate");
}

QString scanTip(int index) {
    static const std::pair<const char*, const char*> tips[OrganizerState::kTipCount] = {
        {"💡 After scanning, you can review each suggestion and accept or reject it", "💡 扫描完成后，你可以逐条审阅建议，选择接受或拒绝"},
        {"💡 Higher tag granularity will suggest more classification levels", "💡 标签粒度越细，AI 会建议越多的分类层级"},
        {"💡 Title mode \"Weak only\" scans only titles that need improvement", "💡 标题模式「仅弱标题」只会扫描需要改进的标题"},
        {"💡 Scanning is read-only — none of your notes will be modified", "💡 扫描是只读的，不会修改你的任何笔记"},
        {"💡 WikiLink suggestions help discover hidden connections between notes", "💡 WikiLink 建议会帮你发现笔记之间隐藏的关联"},
    };
    const auto& [en, zh] = tips[((index % OrganizerState::kTipCount) + OrganizerState::kTipCount) % OrganizerState::kTipCount];
    return localized(QString::fromUtf8(en), QString::fromUtf8(zh));
}

ApplyResult countChanges(const KnowledgeApplyTransaction& tx) {
    ApplyResult r;
    r.totalChanges = int(tx.changes().size());
    for (const ChangeRecord& c : tx.changes()) {
        switch (c.field) {
        case ChangeField::noteTags:
        case ChangeField::tagCreate:
        case ChangeField::tagParent: ++r.tagChanges; break;
        case ChangeField::noteTitle: ++r.titleChanges; break;
        case ChangeField::noteWikilink: ++r.wikiLinkChanges; break;
        case ChangeField::tagStyle: ++r.tagStyleChanges; break;
        case ChangeField::tagDelete: break;
        }
    }
    return r;
}

int countAllAccepted(const KnowledgeReport& report) {
    int n = countAccepted(report.tagSuggestions) + countAccepted(report.titleSuggestions) +
            countAccepted(report.wikiLinkSuggestions) + countAccepted(report.tagStyleSuggestions);
    if (report.taxonomy)
        for (const TaxonomyNode& node : report.taxonomy->nodes)
            if (node.accepted) ++n;
    return n;
}

int countAllProposals(const KnowledgeReport& report) {
    return report.totalSuggestions() + (report.taxonomy ? int(report.taxonomy->nodes.size()) : 0);
}

std::vector<const TaxonomyNode*> taxonomyApplyOrder(const TaxonomyProposal& proposal) {
    std::vector<const TaxonomyNode*> accepted;
    for (const TaxonomyNode& n : proposal.nodes)
        if (n.accepted) accepted.push_back(&n);
    QSet<QString> visited;
    std::vector<const TaxonomyNode*> out;
    std::function<void(const TaxonomyNode*)> visit = [&](const TaxonomyNode* node) {
        if (visited.contains(node->name)) return;
        visited.insert(node->name);
        if (node->parent) {
            for (const TaxonomyNode* p : accepted) {
                if (p->name == *node->parent) {
                    visit(p);
                    break;
                }
            }
        }
        out.push_back(node);
    };
    for (const TaxonomyNode* n : accepted) visit(n);
    return out;
}

std::optional<QString> taxonomyCycle(const TaxonomyProposal& proposal) {
    QHash<QString, const TaxonomyNode*> firstByName;
    for (const TaxonomyNode& n : proposal.nodes)
        if (n.accepted && !firstByName.contains(n.name)) firstByName.insert(n.name, &n);
    for (const TaxonomyNode* start : taxonomyApplyOrder(proposal)) {
        QStringList chain{start->name};
        const TaxonomyNode* at = start;
        while (at->parent) {
            chain << *at->parent;
            if (*at->parent == start->name) return chain.join(QStringLiteral(" → "));
            if (chain.mid(0, chain.size() - 1).contains(*at->parent)) break;  // a cycle above, found from its own node
            const TaxonomyNode* next = firstByName.value(*at->parent);
            if (!next) break;
            at = next;
        }
    }
    return std::nullopt;
}

std::vector<TaxonomyRow> taxonomyRows(const TaxonomyProposal& proposal) {
    std::vector<TaxonomyRow> out;
    QStringList chain;
    std::function<void(size_t, int)> branch = [&](size_t index, int depth) {
        const TaxonomyNode& node = proposal.nodes[index];
        out.push_back({index, depth});
        chain << node.name;
        for (size_t i = 0; i < proposal.nodes.size(); ++i) {
            const TaxonomyNode& child = proposal.nodes[i];
            if (i == index || child.parent != node.name || chain.contains(child.name)) continue;
            branch(i, depth + 1);
        }
        chain.removeLast();
    };
    for (size_t i = 0; i < proposal.nodes.size(); ++i)
        if (!proposal.nodes[i].parent) branch(i, 0);
    return out;
}

OrganizerState::OrganizerState(AiService& ai, std::shared_ptr<KnowledgeVault> vault, OrganizerHost host, QObject* parent)
    : QObject(parent), ai_(ai), vault_(std::move(vault)), host_(std::move(host)), notes_(host_.notes) {
    incompleteCount_ = KnowledgeSuggestionEngine::countIncompleteNotes(notes_);
}

OrganizerState::~OrganizerState() {
    if (scanCancel_) scanCancel_->cancel();
}

void OrganizerState::setScanMode(ScanMode mode) {
    if (mode == scanMode_) return;
    scanMode_ = mode;
    emit changed();
}

void OrganizerState::setGranularity(TagGranularity g) {
    if (g == granularity_) return;
    granularity_ = g;
    emit changed();
}

void OrganizerState::setAllTitles(bool all) {
    if (all == allTitles_) return;
    allTitles_ = all;
    emit changed();
}

void OrganizerState::openScreen(ViewMode mode) {
    if (closed_ || scanning_ || !report_ || viewMode_ != ViewMode::overview) return;
    if (mode == ViewMode::overview || mode == ViewMode::applyResult) return;
    viewMode_ = mode;
    emit changed();
}

void OrganizerState::back() {
    if (closed_ || viewMode_ == ViewMode::overview) return;
    viewMode_ = ViewMode::overview;
    emit changed();
}

std::shared_ptr<KnowledgeApplyTransaction> OrganizerState::close() {
    closed_ = true;
    if (scanCancel_) scanCancel_->cancel();
    statusTimer_.stop();
    return canUndoLastApply() ? lastTx_ : nullptr;
}

// ---- scans ----

OrganizerState::ScanRun OrganizerState::beginScan() {
    scanning_ = true;
    hasScanned_ = true;
    report_.reset();
    viewMode_ = ViewMode::overview;
    scanDone_ = 0;
    scanTotal_ = 0;
    tipIndex_ = 0;
    scanCancel_ = std::make_shared<ScanCancel>();
    const quint64 generation = ++scanGeneration_;
    QPointer<OrganizerState> self(this);
    KnowledgeSuggestionEngine::Progress progress = [self, generation](int done, int total) {
        if (self && self->scanGeneration_ == generation) self->onProgress(done, total);
    };
    emit changed();
    return {scanCancel_, std::move(progress)};
}

void OrganizerState::onProgress(int done, int total) {
    if (closed_ || !scanning_) return;
    scanDone_ = done;
    scanTotal_ = total;
    if (done >= 1 && done % 3 == 0) tipIndex_ = (tipIndex_ + 1) % kTipCount;
    emit changed();
}

void OrganizerState::finishScan(KnowledgeReport report) {
    acceptAll(report.tagSuggestions);
    acceptAll(report.titleSuggestions);
    acceptAll(report.wikiLinkSuggestions);
    acceptAll(report.tagStyleSuggestions);
    report_ = std::move(report);
    scanning_ = false;
    scanCancel_.reset();
    emit changed();
}

void OrganizerState::reviewReport(KnowledgeReport report) {
    if (closed_ || scanning_) return;
    hasScanned_ = true;
    viewMode_ = ViewMode::overview;
    finishScan(std::move(report));
}

void OrganizerState::failScan(const QString& logLine, const QString& status) {
    log::info(kTag, logLine);
    report_ = KnowledgeReport();
    scanning_ = false;
    scanCancel_.reset();
    emit changed();
    showStatus(status, true);
}

QCoro::Task<void> OrganizerState::startScan() {
    if (closed_ || scanning_ || applying_) co_return;
    QPointer<OrganizerState> self(this);
    ScanRun run = beginScan();
    const quint64 generation = scanGeneration_;
    KnowledgeSuggestionEngine engine(ai_, vault_, run.cancel);
    std::vector<KnowledgeNote> notes = notes_;
    const bool incremental = scanMode_ == ScanMode::incremental;
    const QString granularity = granularityName(granularity_);
    const bool allTitles = allTitles_;
    std::optional<KnowledgeReport> report;
    QString error;
    try {
        if (incremental)
            report = co_await engine.analyzeIncremental(std::move(notes), run.progress);
        else
            report = co_await engine.analyzeForOrganizer(std::move(notes), run.progress, granularity, allTitles);
    } catch (const std::exception& e) {
        error = errorText(e);
    }
    if (!self || self->closed_ || self->scanGeneration_ != generation) co_return;
    if (report)
        finishScan(std::move(*report));
    else
        failScan(QStringLiteral("Scan failed: %1").arg(error), QStringLiteral("Scan failed: %1").arg(error));
}

QCoro::Task<void> OrganizerState::rescanRemaining() {
    if (closed_ || scanning_ || applying_ || !applyResult_) co_return;
    std::vector<KnowledgeNote> notes;
    for (const QString& id : applyResult_->remainingNoteIds)
        if (std::optional<KnowledgeNote> n = host_.getNote ? host_.getNote(id) : std::nullopt) notes.push_back(*n);
    if (notes.empty()) co_return;
    QPointer<OrganizerState> self(this);
    applyResult_.reset();
    ScanRun run = beginScan();
    const quint64 generation = scanGeneration_;
    KnowledgeSuggestionEngine engine(ai_, vault_, run.cancel);
    std::optional<KnowledgeReport> report;
    QString error;
    try {
        report = co_await engine.analyzeForBatch(std::move(notes), run.progress);
    } catch (const std::exception& e) {
        error = errorText(e);
    }
    if (!self || self->closed_ || self->scanGeneration_ != generation) co_return;
    if (report)
        finishScan(std::move(*report));
    else
        failScan(QStringLiteral("Rescan remaining failed: %1").arg(error), QStringLiteral("Rescan failed: %1").arg(error));
}

// ---- review ----

std::optional<QString> OrganizerState::renameTaxonomyNode(size_t nodeIndex, const QString& newName) {
    if (!report_ || !report_->taxonomy || nodeIndex >= report_->taxonomy->nodes.size()) return std::nullopt;
    TaxonomyProposal& tree = *report_->taxonomy;
    const QString name = newName.trimmed();
    const QString old = tree.nodes[nodeIndex].name;
    if (name.isEmpty() || name == old) return std::nullopt;

    // Names above: the parent chain by name. Names below: every node reached through children.
    QSet<QString> related;
    for (std::optional<QString> p = tree.nodes[nodeIndex].parent; p && !related.contains(*p);) {
        related.insert(*p);
        std::optional<QString> next;
        for (const TaxonomyNode& n : tree.nodes)
            if (n.name == *p) {
                next = n.parent;
                break;
            }
        p = next;
    }
    QStringList queue{old};
    QSet<QString> seen{old};
    while (!queue.isEmpty()) {
        const QString at = queue.takeFirst();
        for (const TaxonomyNode& n : tree.nodes) {
            if (n.parent != at || seen.contains(n.name)) continue;
            seen.insert(n.name);
            related.insert(n.name);
            queue << n.name;
        }
    }
    if (related.contains(name))
        return localized(QStringLiteral("\"%1\" is already above or below this tag in the tree; choose another name").arg(name),
                         QStringLiteral("「%1」已是此标签的上级或下级，请换一个名称").arg(name));

    tree.nodes[nodeIndex].name = name;
    for (TaxonomyNode& n : tree.nodes)
        if (n.parent == old) n.parent = name;
    emit changed();
    return std::nullopt;
}

// ---- apply ----

QCoro::Task<void> OrganizerState::applyAll() {
    if (closed_ || !report_ || applying_ || scanning_) co_return;
    QPointer<OrganizerState> self(this);
    applying_ = true;
    emit changed();

    // The run works on its own copy: the screens may not change it while it goes.
    KnowledgeReport report = *report_;
    const bool incremental = report.isIncremental;
    int skipped = countNotAccepted(report.tagSuggestions) + countNotAccepted(report.titleSuggestions) +
                  countNotAccepted(report.wikiLinkSuggestions) + countNotAccepted(report.tagStyleSuggestions);
    if (report.taxonomy)
        for (const TaxonomyNode& n : report.taxonomy->nodes)
            if (!n.accepted) ++skipped;

    const int applicable = countApplicable(report);
    auto tx = std::make_shared<KnowledgeApplyTransaction>();
    std::shared_ptr<KnowledgeVault> vault = vault_;
    std::function<void()> onApplied = host_.onApplied;
    std::function<void(std::shared_ptr<KnowledgeApplyTransaction>)> lateTx = host_.onLateTransaction;
    KnowledgeApplicator applicator(vault);
    std::optional<QString> error;
    bool notified = false;
    try {
        // Refused before anything lands: the tree would be half applied when the tag service
        // refuses the cycle.
        if (report.taxonomy)
            if (std::optional<QString> cycle = taxonomyCycle(*report.taxonomy))
                throw StateError(localized(QStringLiteral("The tag tree contains itself: %1").arg(*cycle),
                                           QStringLiteral("标签树出现循环：%1").arg(*cycle)));
        if (!report.tagSuggestions.empty()) co_await applicator.applyTagSuggestions(report.tagSuggestions, *tx);
        if (report.taxonomy) co_await applyTaxonomy(*report.taxonomy, applicator, *tx);
        co_await applicator.applyTitleSuggestions(report.titleSuggestions, *tx);
        co_await applicator.applyWikiLinkSuggestions(report.wikiLinkSuggestions, *tx);
        co_await applicator.applyTagStyleSuggestions(report.tagStyleSuggestions, *tx);
        if (!tx->changes().empty()) tx->markApplied();
        notified = true;
        if (onApplied) onApplied();
    } catch (const std::exception& e) {
        error = errorText(e);
        log::error(kTag, QStringLiteral("Apply failed: %1").arg(*error));
        tx->setError(*error);
        // What landed before the failure stays and can still be undone.
        if (!tx->changes().empty()) tx->markApplied();
        if (!notified && !tx->changes().empty() && onApplied) onApplied();
    }
    if (!self || self->closed_) {
        if (!tx->changes().empty() && lateTx) lateTx(tx);
        if (self) applying_ = false;
        co_return;
    }
    lastTx_ = tx->changes().empty() ? nullptr : tx;
    ApplyResult result;
    if (!error) {
        result = countChanges(*tx);
        refreshNotes();
        for (const KnowledgeNote& n : notes_)
            if (KnowledgeSuggestionEngine::isIncomplete(n)) result.remainingNoteIds << n.id;
        incompleteCount_ = int(result.remainingNoteIds.size());
    } else {
        result.error = error;
    }
    result.skipped = error ? 0 : skipped;
    // Taken but not written (a link already there or with no text to hold it): said, so the
    // list's count and the result's agree.
    result.notApplied = error ? 0 : applicable - countApplicable(report);
    result.incremental = incremental;
    result.unsavedNoteIds = tx->skippedNoteIds();
    applying_ = false;
    applyResult_ = std::move(result);
    report_.reset();
    viewMode_ = ViewMode::applyResult;
    emit changed();
}

QCoro::Task<void> OrganizerState::applyTaxonomy(const TaxonomyProposal& proposal, KnowledgeApplicator& applicator,
                                                KnowledgeApplyTransaction& tx) {
    co_await applyTaxonomyTree(vault_, proposal, applicator, tx);
}

QCoro::Task<void> applyTaxonomyTree(std::shared_ptr<KnowledgeVault> vault, const TaxonomyProposal& proposal,
                                    KnowledgeApplicator& applicator, KnowledgeApplyTransaction& tx) {
    QHash<QString, QString> idByName;
    for (const TaxonomyNode* node : taxonomyApplyOrder(proposal)) {
        const QString name = node->name;
        // A live tag whose id is the name, else a live tag of that name; else one is made.
        QString tagId;
        const std::optional<KnowledgeTag> byId = vault->tag(name);
        if (byId && byId->live) {
            tagId = byId->id;
        } else {
            for (const KnowledgeTag& t : vault->liveTags())
                if (t.name == name) {
                    tagId = t.id;
                    break;
                }
        }
        if (tagId.isEmpty()) {
            tagId = vault->ensureTag(name);
            json::Object after;
            after["tagId"] = json::str(tagId);
            after["name"] = json::str(name);
            tx.addChange(ChangeRecord(ChangeField::tagCreate, json::Object(), std::move(after), std::nullopt, tagId));
        }
        idByName.insert(name, tagId);

        if (node->parent) {
            std::optional<QString> parentId;
            if (idByName.contains(*node->parent))
                parentId = idByName.value(*node->parent);
            else if (vault->tag(*node->parent))
                parentId = *node->parent;
            const std::optional<KnowledgeTag> t = vault->tag(tagId);
            if (parentId && t && !t->parents.contains(*parentId)) {
                co_await vault->addParent(tagId, *parentId);
                json::Object before;
                before["parents"] = json::strArray(t->parents);
                json::Object after;
                after["parents"] = json::strArray(QStringList{*parentId});
                tx.addChange(ChangeRecord(ChangeField::tagParent, std::move(before), std::move(after), std::nullopt, tagId));
            }
        }

        std::vector<TagSuggestion> one;
        for (int index : node->noteIndices) {
            const auto it = proposal.noteIdByIndex.constFind(index);
            if (it == proposal.noteIdByIndex.constEnd()) continue;
            // The applicator finds an existing tag by its id when the id is the name, else by
            // its exact name: either way the tag settled on above.
            const TagSuggestionType type = tagId == name ? TagSuggestionType::createTag : TagSuggestionType::addTag;
            one.clear();
            one.emplace_back(type, *it, name, tagId,
                             SuggestionFields{QStringLiteral("Taxonomy: ") + name, 0.8, SuggestionStatus::accepted});
            co_await applicator.applyTagSuggestions(one, tx);
        }
    }
}

QCoro::Task<std::optional<UndoReport>> OrganizerState::undoLastApply() {
    if (!canUndoLastApply() || applying_) co_return std::nullopt;
    QPointer<OrganizerState> self(this);
    std::shared_ptr<KnowledgeApplyTransaction> tx = lastTx_;
    std::function<void()> onApplied = host_.onApplied;
    applying_ = true;
    emit changed();
    KnowledgeApplicator applicator(vault_);
    std::optional<UndoReport> report;
    std::optional<QString> error;
    try {
        report = co_await applicator.undoTransaction(*tx);
    } catch (const std::exception& e) {
        error = errorText(e);
    }
    if (onApplied) onApplied();
    if (!self) co_return report;
    applying_ = false;
    if (!closed_) {
        refreshNotes();
        incompleteCount_ = KnowledgeSuggestionEngine::countIncompleteNotes(notes_);
        emit changed();
        if (error) showStatus(localized(QStringLiteral("Undo failed: %1").arg(*error), QStringLiteral("撤销失败：%1").arg(*error)), true);
    }
    co_return report;
}

void OrganizerState::refreshNotes() {
    if (!host_.getNote) return;
    for (KnowledgeNote& n : notes_)
        if (std::optional<KnowledgeNote> now = host_.getNote(n.id)) n = *now;
}

// ---- maintenance ----

QCoro::Task<void> OrganizerState::confirmDeleteAllTags(ConfirmDeleteAll confirm) {
    if (closed_ || applying_ || scanning_) co_return;
    const int count = int(vault_->liveTags().size());
    if (count == 0) {
        showStatus(localized(QStringLiteral("No tags to delete"), QStringLiteral("没有标签可删除")));
        co_return;
    }
    QPointer<OrganizerState> self(this);
    bool yes = false;
    if (confirm) yes = co_await confirm(count);
    if (!self || closed_ || !yes || applying_) co_return;
    applying_ = true;
    maintenanceSkipped_.clear();
    emit changed();
    std::shared_ptr<KnowledgeVault> vault = vault_;
    std::function<void()> onApplied = host_.onApplied;
    const std::vector<KnowledgeNote> notes = notes_;
    try {
        for (const KnowledgeNote& n : notes) {
            co_await clearNoteTagAssignments(n.id);
            if (!self) co_return;
        }
        QStringList ids;
        for (const KnowledgeTag& t : vault->liveTags()) ids << t.id;
        for (const QString& id : ids) {
            co_await vault->deleteTag(id);
            co_await vault->permanentlyDeleteTag(id);
        }
        if (self && !closed_)
            showStatus(localized(QStringLiteral("Deleted %1 tags").arg(ids.size()), QStringLiteral("已删除 %1 个标签").arg(ids.size())) +
                       unsavedSuffix(maintenanceSkipped_.size()));
        if (onApplied) onApplied();
    } catch (const std::exception& e) {
        if (self && !closed_) showStatus(QStringLiteral("Delete failed: %1").arg(errorText(e)), true);
    }
    if (!self) co_return;
    applying_ = false;
    incompleteCount_ = KnowledgeSuggestionEngine::countIncompleteNotes(notes_);
    if (!closed_) emit changed();
}

QCoro::Task<void> OrganizerState::cleanupDuplicateTags(PickDuplicates pick) {
    if (closed_ || applying_ || scanning_) co_return;
    std::vector<DuplicateGroup> groups = findDuplicateGroups(vault_->liveTags());
    if (groups.empty()) {
        showStatus(localized(QStringLiteral("No duplicate tags found"), QStringLiteral("未发现重复标签")));
        co_return;
    }
    QPointer<OrganizerState> self(this);
    QSet<QString> preselected = duplicatePreselection(groups);
    std::optional<QSet<QString>> chosen;
    if (pick) chosen = co_await pick(groups, preselected);
    if (!self || closed_ || !chosen || chosen->isEmpty() || applying_) co_return;
    // The dialog's set in the groups' order, so the run is the same every time.
    QStringList ids;
    for (const DuplicateGroup& g : groups)
        for (const QString& id : g.tagIds)
            if (chosen->contains(id)) ids << id;
    applying_ = true;
    maintenanceSkipped_.clear();
    emit changed();
    std::shared_ptr<KnowledgeVault> vault = vault_;
    std::function<void()> onApplied = host_.onApplied;
    try {
        for (const QString& id : ids) {
            co_await removeTagFromAllNotes(id);
            if (!self) co_return;
            co_await vault->deleteTag(id);
            co_await vault->permanentlyDeleteTag(id);
        }
        if (self && !closed_)
            showStatus(localized(QStringLiteral("Cleaned %1 duplicate tags").arg(ids.size()),
                                 QStringLiteral("已清理 %1 个重复标签").arg(ids.size())) +
                       unsavedSuffix(maintenanceSkipped_.size()));
        if (onApplied) onApplied();
    } catch (const std::exception& e) {
        if (self && !closed_) showStatus(QStringLiteral("Clean failed: %1").arg(errorText(e)), true);
    }
    if (!self) co_return;
    applying_ = false;
    incompleteCount_ = KnowledgeSuggestionEngine::countIncompleteNotes(notes_);
    if (!closed_) emit changed();
}

QCoro::Task<std::optional<json::Object>> OrganizerState::maintenanceDocument(QString noteId) {
    std::shared_ptr<KnowledgeVault> vault = vault_;
    QPointer<OrganizerState> self(this);
    const bool settled = co_await vault->settleOpenNote(noteId);
    if (!settled) {
        log::info(kTag, QStringLiteral("Skipped %1: its unsaved edit could not be saved first").arg(noteId));
        if (self && !maintenanceSkipped_.contains(noteId)) maintenanceSkipped_ << noteId;
        co_return std::nullopt;
    }
    std::optional<json::Object> doc = co_await vault->readDocument(noteId);
    co_return doc;
}

QCoro::Task<void> OrganizerState::clearNoteTagAssignments(QString noteId) {
    std::shared_ptr<KnowledgeVault> vault = vault_;
    QPointer<OrganizerState> self(this);
    try {
        std::optional<json::Object> doc = co_await maintenanceDocument(noteId);
        if (!doc) co_return;
        json::Object& tags = objectIn(*doc, "tags");
        if (arrayIn(tags, "assignments").empty() && arrayIn(tags, "tag_ids").empty()) co_return;
        tags["assignments"] = json::Array();
        tags["tag_ids"] = json::Array();
        co_await vault->writeDocument(noteId, std::move(*doc));
        if (self) setNoteTags(noteId, {});
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Failed to clear tags from %1: %2").arg(noteId, errorText(e)));
    }
}

QCoro::Task<void> OrganizerState::removeTagFromAllNotes(QString tagId) {
    std::shared_ptr<KnowledgeVault> vault = vault_;
    QPointer<OrganizerState> self(this);
    QStringList ids;
    for (const KnowledgeNote& n : notes_) ids << n.id;
    for (const QString& noteId : ids) {
        try {
            std::optional<json::Object> doc = co_await maintenanceDocument(noteId);
            if (!doc) continue;
            json::Object& tags = objectIn(*doc, "tags");
            // Stored references may be ids or names of renamed tags: each is resolved. The tag
            // list and the assignments are both looked at, as either may hold the tag.
            const auto means = [&](const QString& ref) { return ref == tagId || (!ref.isEmpty() && vault->resolveTagId(ref) == tagId); };
            QStringList kept;
            bool found = false;
            for (const json::Value& v : arrayIn(tags, "tag_ids")) {
                if (!v.is_string()) continue;
                const QString ref = json::toQString(v.get_string());
                if (means(ref))
                    found = true;
                else
                    kept << ref;
            }
            json::Array assignments;
            QStringList assigned;
            for (const json::Value& v : arrayIn(tags, "assignments")) {
                if (v.is_object()) {
                    const QString ref = json::optString(v.get_object(), "tag_id").value_or(QString());
                    if (means(ref)) {
                        found = true;
                        continue;
                    }
                    if (!ref.isEmpty()) assigned << ref;
                }
                assignments.push_back(v);
            }
            if (!found) continue;
            tags["assignments"] = std::move(assignments);
            if (tags.contains("tag_ids")) tags["tag_ids"] = json::strArray(kept);
            co_await vault->writeDocument(noteId, std::move(*doc));
            if (!self) co_return;
            for (const QString& ref : assigned)
                if (!kept.contains(ref)) kept << ref;
            setNoteTags(noteId, kept);
        } catch (const std::exception& e) {
            log::error(kTag, QStringLiteral("Failed to remove tag %1 from %2: %3").arg(tagId, noteId, errorText(e)));
        }
    }
}

void OrganizerState::setNoteTags(const QString& noteId, const QStringList& tagRefs) {
    for (KnowledgeNote& n : notes_) {
        if (n.id != noteId) continue;
        // The host's entry follows the note's record; without it the names are worked out here.
        if (std::optional<KnowledgeNote> now = host_.getNote ? host_.getNote(noteId) : std::nullopt) {
            n = *now;
            return;
        }
        QStringList names;
        for (const QString& ref : tagRefs) names << vault_->tagName(vault_->resolveTagId(ref));
        n.tags = names;
        return;
    }
}

// ---- status banner ----

void OrganizerState::showStatus(const QString& message, bool isError) {
    if (closed_) return;
    statusMessage_ = message;
    statusIsError_ = isError;
    QPointer<OrganizerState> self(this);
    // One timer: a newer message restarts it, so an older one never clears it.
    statusTimer_.start(kStatusMs, [self] {
        if (self && !self->closed_) self->clearStatus();
    });
    emit changed();
}

void OrganizerState::clearStatus() {
    statusTimer_.stop();
    if (!statusMessage_) return;
    statusMessage_.reset();
    statusIsError_ = false;
    emit changed();
}

std::optional<KnowledgeNote> OrganizerState::findNote(const QString& noteId) const {
    if (host_.getNote)
        if (std::optional<KnowledgeNote> n = host_.getNote(noteId)) return n;
    for (const KnowledgeNote& n : notes_)
        if (n.id == noteId) return n;
    return std::nullopt;
}

}  // namespace skerrow::knowledge
