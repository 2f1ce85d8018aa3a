#pragma once

// The single entry point to the tags of the open vault. It owns the tag graph
// with its inference state and the style registry, loads them and its own
// documents from the vault folder and saves them back, wraps every change of a
// tag with a save and an event, counts tag use, keeps suggestions per note
// with a rejection cooldown, and merges the recommendations of its providers.
// Everything runs on the UI thread.

#include "core/tags/recommendation/tag_recommendation.h"
#include "core/tags/tag_events.h"
#include "core/tags/tag_graph.h"
#include "core/tags/tag_node.h"
#include "core/tags/tag_style_registry.h"
#include "core/tags/tag_suggestion.h"
#include "core/tags/tag_suggestion_store.h"
#include "core/tags/tag_vault_files.h"
#include "utils/completion.h"
#include "utils/errors.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow {

class TagDomainService;

// A note as the tag counts and insights see it: its file path and its tag list.
struct TaggedNote {
    QString path;
    QStringList tags;
};

class TagServiceV2 {
public:
    // Document keys: each is the file "<key>.json" in the vault folder.
    static const QString kGraphKey;
    static const QString kStylesKey;
    static const QString kInferenceKey;
    static const QString kSuggestionsKey;
    static const QString kUsageKey;
    static const QString kDomainsKey;

    TagServiceV2();
    TagServiceV2(const TagServiceV2&) = delete;
    TagServiceV2& operator=(const TagServiceV2&) = delete;
    ~TagServiceV2();

    // ---- vault binding ----
    // Replaces every per-vault state by what the folder holds. Never raises.
    QCoro::Task<void> loadForVault(QString folder);
    // From the next load on, the suggestions and the inference cache (they hold what notes say)
    // are kept sealed through the store, and their plain files are moved into it. A service
    // without one (tools, tests) keeps them as plain files.
    void setSealedStore(TagSealedStore store) { sealedStore_ = std::move(store); }
    // False until the first loadForVault completed; never set back.
    bool isLoaded() const { return loaded_; }
    // The bound vault's files, or nullptr before the first load.
    std::shared_ptr<TagVaultFiles> vaultFiles() const { return files_; }
    // The vault's tag domains, loaded with the rest; made with this service. A caller that
    // awaits a domain save holds domainsShared() so the domains outlive the wait.
    TagDomainService& domains() const { return *domains_; }
    std::shared_ptr<TagDomainService> domainsShared() const { return domains_; }
    // Whether a document failed to load and its saves are withheld.
    bool isDegraded(const QString& key) const { return files_ && files_->isDegraded(key); }
    // Waits for every document write started so far.
    QCoro::Task<void> flushWrites();

    // Graph and style saves are collected into one at endBatch. A flag, not a depth.
    void beginBatch();
    QCoro::Task<void> endBatch();
    QCoro::Task<void> saveStyles() { return save(); }
    QCoro::Task<void> loadInferenceCache();
    QCoro::Task<void> saveInferenceCache();

    // ---- reading ----
    std::optional<TagNode> getTag(const QString& tagId) const;
    QList<TagNode> allTags() const { return graph_.nodes(); }
    QList<TagNode> getDeletedTags() const { return graph_.deletedNodes(); }
    QStringList getChildren(const QString& tagId) const { return graph_.getChildren(tagId); }
    QStringList getAncestors(const QString& tagId) const { return graph_.getAncestors(tagId); }
    QStringList getParents(const QString& tagId) const;
    TagStyle getStyle(const QString& tagId) const;
    const OrderedMap<TagStyle>& tagStyles() const { return registry_.all(); }
    int pendingInferredCount() const { return graph_.pendingInferredCount(); }
    const TagGraph& graph() const { return graph_; }
    // Notes per tag over the given notes' tag lists, tags in the order first met.
    OrderedMap<qint64> getTagNoteCounts(const QList<TaggedNote>& notes) const;
    // "#1e88e5" → 0xFF1E88E5; six digits get alpha FF; unreadable text gives grey 0xFF9E9E9E.
    static QColor parseHex(const QString& text);

    // ---- changing ----
    // ArgumentError "Parent tag not found: " for an unknown parent; StateError
    // "Creating tag would cause cycle: [a, b, a]" when the tag closes a cycle.
    QCoro::Task<TagNode> createTag(QString name, QString tagId, QStringList parents = {});
    // Puts a whole node into the graph (a binned one of its id is replaced) and saves.
    // StateError "Creating tag would cause cycle: [...]" leaves the graph as it was.
    QCoro::Task<void> addTagNode(TagNode node);
    // The id of the first live tag named exactly name, created (id = name) when there is none.
    QString ensureTagSync(const QString& name);
    // The id ensureTagSync resolves the name to, without making a tag: nothing when none has it.
    std::optional<QString> findTagId(const QString& name, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    // The same with names compared ignoring case.
    QString resolveOrCreateTagId(const QString& name);
    // ArgumentError "Tag not found: " for an unknown id.
    QCoro::Task<void> renameTag(QString tagId, QString newName);
    QCoro::Task<void> updateTagDescription(QString tagId, std::optional<QString> description);
    QCoro::Task<void> updateTagAliases(QString tagId, QStringList aliases);
    // The tag's place among its siblings in the custom order; none clears it.
    QCoro::Task<void> setTagSortOrder(QString tagId, std::optional<qint64> sortOrder);
    // StateError with the graph's text when the parent cannot be added.
    QCoro::Task<void> addParent(QString child, QString parent);
    QCoro::Task<void> removeParent(QString child, QString parent);
    // Sort orders 100, 200, 300 ... in the given order (ids without a tag keep their place).
    QCoro::Task<void> reorderSiblings(QStringList orderedIds);
    QCoro::Task<void> setStyle(QString tagId, TagStyle style);
    // The tag goes back to the style it inherits or is guessed from its name.
    QCoro::Task<void> clearStyle(QString tagId);
    // False when the note callback reports failed notes and force is not set.
    QCoro::Task<bool> deleteTag(QString tagId, bool force = false);
    QCoro::Task<void> restoreTag(QString tagId);
    QCoro::Task<void> permanentlyDeleteTag(QString tagId);
    QCoro::Task<void> emptyRecycleBin();
    QCoro::Task<void> markTagUsed(QString tagId);
    void inferHierarchyFromNotes(const NoteTagSets& notes);
    QCoro::Task<void> confirmInferredEdge(QString child, QString parent);
    QCoro::Task<void> blockInferredEdge(QString child, QString parent);

    // ---- usage ----
    void recordTagUsage(const QString& tagId);
    int getTagUsageCount(const QString& tagId) const { return int(usage_.count(tagId)); }
    QStringList getHotTags(int n) const { return usage_.hot(n); }
    QStringList getRecentTags(int n) const { return usage_.recent(n); }
    QList<TagNode> getRecentlyUsedTags() const;

    // ---- suggestions and recommendations ----
    QCoro::Task<QList<TagRecommendation>> getRecommendations(QString content, QStringList currentTagIds, QString noteId,
                                                             QString title, bool autoProcess = true);
    void processSuggestion(const QString& noteId, const TagSuggestion& suggestion);
    void rejectSuggestion(const QString& noteId, const QString& tagId);
    QList<TagSuggestion> getPendingSuggestions(const QString& noteId) const { return suggestions_.pending(noteId); }
    const TagSuggestionStore& suggestionStore() const { return suggestions_; }
    // Replaces the providers (tests); the default is the rule provider, then the AI provider.
    void setRecommendationProviders(std::vector<std::shared_ptr<TagRecommendationProvider>> providers);

    // ---- events ----
    TagEvents& events() { return *events_; }
    void notifyTagsChanged(const TagsChangedEvent& event);

    // Installed by the home page after each load.
    std::function<QCoro::Task<TagRemovalResult>(QString tagId)> onRemoveTagFromNotes;
    std::function<QCoro::Task<TagRenameInNotesResult>(QString oldId, QString newId)> onRenameTagInNotes;

    // ---- saves that fail ----
    // Told of every tag document that could not be written, with the user's message ("Tags
    // could not be saved: ..."); startAfresh is set when a document damaged at load held
    // the write back, and starts it afresh. Installed by the application.
    std::function<void(const QString& message, std::function<void()> startAfresh)> onSaveFailed;
    // Tells onSaveFailed of a document that could not be written; the error for the caller.
    StateError saveFailed(const QString& key, const std::exception& e);
    // Writes every document again from what the service holds (what was read of a damaged
    // one, and every change since); the damaged files stay kept as ".damaged" copies.
    QCoro::Task<void> startAfresh();

    // Waits until every save under way has ended, awaited or started in the background: each
    // resumes into this service, so the vault closes only after.
    QCoro::Task<void> flushSaves();

    // ---- tests ----
    // Binds a graph without a vault and marks the service loaded.
    void bindLoadedGraph(const QList<TagNode>& nodes);
    // Back to the state at process start.
    void resetForTesting();

private:

    QString resolveOrCreate(const QString& name, Qt::CaseSensitivity cs);
    void notify(const TagUpdateEvent& event) { events_->post(event); }
    // Saves raise what failed (the user is told through onSaveFailed).
    QCoro::Task<void> save();
    QCoro::Task<void> saveImpl();
    // A save nobody waits for; its failure has been told already.
    void saveInBackground(QCoro::Task<void> save);
    void load();
    void loadSuggestions();
    void loadUsageStats();
    QCoro::Task<void> saveSuggestions();
    QCoro::Task<void> saveUsageStats();
    void cleanExpiredRejections();
    QCoro::Task<void> tryMigrateLegacyStyles(QString folder);
    // Reads and parses one document; none when absent. A failure keeps the file
    // aside, marks the document degraded and logs failureText with the error.
    std::optional<json::Value> readDocument(const QString& key, const QString& failureText);
    void markFailed(const QString& key, const QString& failureText, const std::exception& e);
    std::vector<std::shared_ptr<TagRecommendationProvider>>& providers();

    TagGraph graph_;
    TagStyleRegistry registry_;
    std::shared_ptr<TagVaultFiles> files_;
    std::optional<TagSealedStore> sealedStore_;
    // Points at this service until it goes: the tag domains, which outlive it, ask it through this.
    std::shared_ptr<TagServiceV2*> self_ = std::make_shared<TagServiceV2*>(this);
    TagUsageStats usage_;
    std::unique_ptr<TagEvents> events_;
    std::shared_ptr<TagDomainService> domains_;
    bool loaded_ = false;
    bool batchMode_ = false;
    bool batchSavePending_ = false;
    // Counts a save coroutine from its start to its end, whoever awaits it.
    class SaveInFlight {
    public:
        explicit SaveInFlight(TagServiceV2* service);
        ~SaveInFlight();
        SaveInFlight(const SaveInFlight&) = delete;
        SaveInFlight& operator=(const SaveInFlight&) = delete;

    private:
        // A recommendation still on its way when the vault closed ends after the service: the
        // count is left alone then.
        std::weak_ptr<TagServiceV2*> service_;
    };
    int savesInFlight_ = 0;
    std::optional<Completion<void>> savesIdle_;  // waited on by flushSaves
    TagSuggestionStore suggestions_;
    std::vector<std::shared_ptr<TagRecommendationProvider>> providers_;
};

}  // namespace skerrow
