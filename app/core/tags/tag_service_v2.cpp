#include "core/tags/tag_service_v2.h"
#include "core/tags/tag_view_hash.h"

#include "config/s.h"
#include "core/tags/ai_tag_provider.h"
#include "core/tags/rule_provider.h"
#include "core/tags/tag_domain.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/color_utils.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <string_view>
#include <unordered_map>
#include <vector>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace skerrow {

const QString TagServiceV2::kGraphKey = QStringLiteral("tag_graph_v2");
const QString TagServiceV2::kStylesKey = QStringLiteral("tag_styles_v2");
const QString TagServiceV2::kInferenceKey = QStringLiteral("tag_inference_cache");
const QString TagServiceV2::kSuggestionsKey = QStringLiteral("tag_suggestions");
const QString TagServiceV2::kUsageKey = QStringLiteral("tag_usage");
const QString TagServiceV2::kDomainsKey = QStringLiteral("tag_domains");

namespace {

const QString kTag = QStringLiteral("TagServiceV2");

qint64 now() { return Clock::current().nowMs(); }

// Lets a task run on while the caller goes on.
void startInBackground(QCoro::Task<void>&& task) {
    QCoro::Task<void> detached = std::move(task);  // dropping a running task leaves it running
}

QCoro::Task<void> ignoringReported(QCoro::Task<void> save) {
    try {
        co_await std::move(save);
    } catch (const std::exception&) {
        // told to the user and logged by the save
    }
}

QString listForm(const QStringList& ids) { return QLatin1Char('[') + ids.join(QStringLiteral(", ")) + QLatin1Char(']'); }

}  // namespace

TagServiceV2::TagServiceV2()
    : events_(std::make_unique<TagEvents>()), domains_(std::make_shared<TagDomainService>()) {}
TagServiceV2::~TagServiceV2() { *self_ = nullptr; }

// ---- reading ----

std::optional<TagNode> TagServiceV2::getTag(const QString& tagId) const {
    const TagNode* n = graph_.node(tagId);
    if (!n) return std::nullopt;
    return *n;
}

QStringList TagServiceV2::getParents(const QString& tagId) const {
    const TagNode* n = graph_.node(tagId);
    return n ? n->parents : QStringList();
}

TagStyle TagServiceV2::getStyle(const QString& tagId) const {
    const TagNode* n = graph_.node(tagId);
    std::optional<QString> parent, name;
    if (n) {
        name = n->name;
        if (!n->parents.isEmpty()) parent = n->parents.front();
    }
    return registry_.getStyle(tagId, parent, name);
}

OrderedMap<qint64> TagServiceV2::getTagNoteCounts(const QList<TaggedNote>& notes) const {
    // Slots by a view of the notes' own strings, in the order first met; the map is built once.
    std::unordered_map<QStringView, std::size_t, TagViewHash> slot;
    std::vector<std::pair<QStringView, qint64>> order;
    for (const auto& note : notes)
        for (const QString& tag : note.tags) {
            const auto [it, fresh] = slot.try_emplace(QStringView(tag), order.size());
            if (fresh) order.emplace_back(QStringView(tag), 0);
            ++order[it->second].second;
        }
    OrderedMap<qint64> counts;
    counts.reserve(int(order.size()));
    for (const auto& [tag, n] : order) counts.insert(tag.toString(), n);
    return counts;
}

QColor TagServiceV2::parseHex(const QString& text) { return skerrow::parseHex(text); }

// ---- creating and resolving ----

QCoro::Task<TagNode> TagServiceV2::createTag(QString name, QString tagId, QStringList parents) {
    for (const QString& p : parents)
        if (!graph_.contains(p)) throw ArgumentError(QStringLiteral("Parent tag not found: ") + p);
    const TagNode* before = graph_.node(tagId);
    const std::optional<TagNode> previous = before ? std::optional<TagNode>(*before) : std::nullopt;

    TagNode node = TagNode::make(name, tagId, parents);
    node.createdAt = now();
    graph_.addTag(node);
    const CycleCheckResult cycle = graph_.validateNoCycles();
    if (cycle.hasCycle) {
        if (previous)
            graph_.addTag(*previous);
        else
            graph_.removeTag(tagId);
        throw StateError(QStringLiteral("Creating tag would cause cycle: ") + listForm(cycle.path));
    }
    co_await save();
    notify(TagUpdateEvent::tagCreated(tagId));
    co_return node;
}

QCoro::Task<void> TagServiceV2::addTagNode(TagNode node) {
    const TagNode* before = graph_.node(node.tagId);
    const std::optional<TagNode> previous = before ? std::optional<TagNode>(*before) : std::nullopt;
    graph_.addTag(node);
    const CycleCheckResult cycle = graph_.validateNoCycles();
    if (cycle.hasCycle) {
        if (previous)
            graph_.addTag(*previous);
        else
            graph_.removeTag(node.tagId);
        throw StateError(QStringLiteral("Creating tag would cause cycle: ") + listForm(cycle.path));
    }
    co_await save();
    notify(TagUpdateEvent::tagCreated(node.tagId));
}

std::optional<QString> TagServiceV2::findTagId(const QString& name, Qt::CaseSensitivity cs) const {
    for (const auto& node : graph_.allNodes())
        if (node.isLive() && node.name.compare(name, cs) == 0) return node.tagId;
    // A live tag stored under this id now carries another name (it was renamed);
    // a new tag under the id would replace it and lose its parents, aliases and
    // style, so the name keeps pointing at that tag.
    if (const TagNode* existing = graph_.node(name); existing && existing->isLive()) return name;
    return std::nullopt;
}

QString TagServiceV2::resolveOrCreate(const QString& name, Qt::CaseSensitivity cs) {
    if (std::optional<QString> id = findTagId(name, cs)) return *id;

    TagNode node = TagNode::make(name, name);
    node.createdAt = now();
    graph_.addTag(node);
    saveInBackground(save());
    return name;
}

QString TagServiceV2::ensureTagSync(const QString& name) { return resolveOrCreate(name, Qt::CaseSensitive); }

QString TagServiceV2::resolveOrCreateTagId(const QString& name) { return resolveOrCreate(name, Qt::CaseInsensitive); }

// ---- changing ----

QCoro::Task<void> TagServiceV2::renameTag(QString tagId, QString newName) {
    const TagNode* n = graph_.node(tagId);
    if (!n) throw ArgumentError(QStringLiteral("Tag not found: ") + tagId);
    TagNode renamed = *n;
    renamed.name = newName;
    graph_.updateNode(tagId, renamed);
    co_await save();
    notify(TagUpdateEvent::tagUpdated(tagId));
}

QCoro::Task<void> TagServiceV2::updateTagDescription(QString tagId, std::optional<QString> description) {
    const TagNode* n = graph_.node(tagId);
    if (!n) co_return;
    graph_.updateNode(tagId, n->copyWith({.description = std::optional<std::optional<QString>>(std::in_place, description)}));
    co_await save();
    notify(TagUpdateEvent::tagUpdated(tagId));
}

QCoro::Task<void> TagServiceV2::updateTagAliases(QString tagId, QStringList aliases) {
    const TagNode* n = graph_.node(tagId);
    if (!n) co_return;
    graph_.updateNode(tagId, n->copyWith({.aliases = aliases}));
    co_await save();
    notify(TagUpdateEvent::tagUpdated(tagId));
}

QCoro::Task<void> TagServiceV2::setTagSortOrder(QString tagId, std::optional<qint64> sortOrder) {
    const TagNode* n = graph_.node(tagId);
    if (!n) throw ArgumentError(QStringLiteral("Tag not found: ") + tagId);
    graph_.updateNode(tagId, sortOrder ? n->copyWith({.sortOrder = *sortOrder}) : n->copyWith({.clearSortOrder = true}));
    co_await save();
    notify(TagUpdateEvent::tagUpdated(tagId));
}

QCoro::Task<void> TagServiceV2::addParent(QString child, QString parent) {
    if (auto error = graph_.addParent(child, parent)) throw StateError(*error);
    co_await save();
    notify(TagUpdateEvent::tagUpdated(child));
}

QCoro::Task<void> TagServiceV2::removeParent(QString child, QString parent) {
    graph_.removeParent(child, parent);
    co_await save();
    notify(TagUpdateEvent::tagUpdated(child));
}

QCoro::Task<void> TagServiceV2::reorderSiblings(QStringList orderedIds) {
    graph_.reorderSiblings(orderedIds);
    co_await save();
    for (const QString& id : orderedIds)
        if (graph_.contains(id)) notify(TagUpdateEvent::tagUpdated(id));
}

QCoro::Task<void> TagServiceV2::setStyle(QString tagId, TagStyle style) {
    registry_.registerStyle(tagId, style);
    log::info(kTag, QStringLiteral("setStyle: %1 -> %2").arg(tagId, json::write(style.toJson())));
    log::info(kTag, QStringLiteral("Total registered styles: %1").arg(registry_.size()));
    co_await save();
    notify(TagUpdateEvent::styleUpdated(tagId));
}

QCoro::Task<void> TagServiceV2::clearStyle(QString tagId) {
    if (!registry_.all().contains(tagId)) co_return;
    registry_.remove(tagId);
    co_await save();
    notify(TagUpdateEvent::styleUpdated(tagId));
}

QCoro::Task<bool> TagServiceV2::deleteTag(QString tagId, bool force) {
    log::info(kTag, QStringLiteral("deleteTag (soft) called for: %1 (force=%2)")
                        .arg(tagId, force ? QStringLiteral("true") : QStringLiteral("false")));
    log::info(kTag, QStringLiteral("Before: %1 live tags, %2 in the recycle bin")
                        .arg(graph_.tagIds().size())
                        .arg(graph_.deletedTagIds().size()));
    if (onRemoveTagFromNotes) {
        const auto callback = onRemoveTagFromNotes;  // the field may be replaced while we wait
        const TagRemovalResult result = co_await callback(tagId);
        log::info(kTag, QStringLiteral("Removed tag from %1 notes, %2 failed").arg(result.removed).arg(result.failed));
        if (result.failed > 0 && !force) {
            log::info(kTag, QStringLiteral("Aborting delete due to %1 failed notes").arg(result.failed));
            co_return false;
        }
    }
    graph_.softDeleteTag(tagId, now());
    co_await save();
    notify(TagUpdateEvent::tagDeleted(tagId));
    co_return true;
}

QCoro::Task<void> TagServiceV2::restoreTag(QString tagId) {
    graph_.restoreTag(tagId);
    co_await save();
    notify(TagUpdateEvent::tagCreated(tagId));
}

QCoro::Task<void> TagServiceV2::permanentlyDeleteTag(QString tagId) {
    const TagNode* n = graph_.node(tagId);
    const bool inBin = n && !n->isLive();
    graph_.permanentlyDeleteTag(tagId);
    // A live tag keeps its style: only a tag that really left the graph loses it.
    if (inBin) registry_.remove(tagId);
    co_await save();
    notify(TagUpdateEvent::tagDeleted(tagId));
}

QCoro::Task<void> TagServiceV2::emptyRecycleBin() {
    const QStringList ids = graph_.deletedTagIds();
    for (const QString& id : ids) {
        registry_.remove(id);
        notify(TagUpdateEvent::tagDeleted(id));
    }
    graph_.emptyRecycleBin();
    co_await save();
    log::info(kTag, QStringLiteral("emptyRecycleBin completed, removed %1 tags").arg(ids.size()));
}

QCoro::Task<void> TagServiceV2::markTagUsed(QString tagId) {
    const TagNode* n = graph_.node(tagId);
    if (!n) co_return;
    graph_.updateNode(tagId, n->copyWith({.lastUsedAt = now()}));
    co_await save();
}

void TagServiceV2::inferHierarchyFromNotes(const NoteTagSets& notes) {
    graph_.rebuildCounts(notes);
    graph_.recomputeInference(now());
    saveInBackground(save());
    saveInBackground(saveInferenceCache());
}

QCoro::Task<void> TagServiceV2::confirmInferredEdge(QString child, QString parent) {
    graph_.confirmInferredEdge(child, parent);
    co_await save();
    co_await saveInferenceCache();
    notify(TagUpdateEvent::tagUpdated(child));
}

QCoro::Task<void> TagServiceV2::blockInferredEdge(QString child, QString parent) {
    graph_.blockEdge(child, parent);
    co_await save();
    co_await saveInferenceCache();
    notify(TagUpdateEvent::tagUpdated(child));
}

// ---- usage ----

void TagServiceV2::recordTagUsage(const QString& tagId) {
    if (tagId.isEmpty()) return;
    usage_.record(tagId);
    saveInBackground(saveUsageStats());
}

QList<TagNode> TagServiceV2::getRecentlyUsedTags() const {
    QList<TagNode> used;
    for (const auto& n : graph_.allNodes())
        if (n.isLive() && n.lastUsedAt) used.push_back(n);
    std::stable_sort(used.begin(), used.end(),
                     [](const TagNode& a, const TagNode& b) { return *a.lastUsedAt > *b.lastUsedAt; });
    if (used.size() > 10) used.resize(10);
    return used;
}

// ---- suggestions and recommendations ----

std::vector<std::shared_ptr<TagRecommendationProvider>>& TagServiceV2::providers() {
    if (providers_.empty()) {
        providers_.push_back(std::make_shared<RuleBasedProvider>(*this));
        providers_.push_back(std::make_shared<AiTagProvider>(*this));
    }
    return providers_;
}

void TagServiceV2::setRecommendationProviders(std::vector<std::shared_ptr<TagRecommendationProvider>> providers) {
    providers_ = std::move(providers);
}

QCoro::Task<QList<TagRecommendation>> TagServiceV2::getRecommendations(QString content, QStringList currentTagIds,
                                                                       QString noteId, QString title,
                                                                       bool autoProcess) {
    // The answer resumes into this service: the vault's close waits for it. One asked after the
    // close began is not waited for, and ends with nothing once the service is gone.
    const std::weak_ptr<TagServiceV2*> alive = self_;
    const SaveInFlight inFlight(this);
    QList<TagRecommendation> all;
    const auto asked = providers();  // a copy: the list may be replaced while we wait
    // Every provider starts before any is awaited: a request to the AI provider leaves while
    // the caller's checks still hold, and the rules are scored on a worker meanwhile.
    std::vector<std::optional<QCoro::Task<QList<TagRecommendation>>>> answers;
    for (const auto& provider : asked) {
        try {
            answers.emplace_back(provider->suggest(content, currentTagIds, title));
        } catch (const std::exception& e) {
            answers.emplace_back();
            log::error(kTag, QStringLiteral("Provider %1 error: %2").arg(provider->providerId(), errorText(e)));
        }
    }
    for (std::size_t i = 0; i < asked.size(); ++i) {
        if (!answers[i]) continue;
        try {
            all += co_await std::move(*answers[i]);
        } catch (const std::exception& e) {
            log::error(kTag, QStringLiteral("Provider %1 error: %2").arg(asked[i]->providerId(), errorText(e)));
        }
    }
    if (const std::shared_ptr<TagServiceV2*> still = alive.lock(); !still || !*still) co_return {};
    std::stable_sort(all.begin(), all.end(),
                     [](const TagRecommendation& a, const TagRecommendation& b) { return a.confidence > b.confidence; });

    // One tag whatever its case: a new tag the rules spell "Finance" and the AI "finance" is one
    // suggestion (two would become two tags differing only in case).
    const auto key = [](const TagRecommendation& r) { return r.tagId.toCaseFolded(); };
    QList<TagRecommendation> rule, ai;
    QSet<QString> ruleIds, aiIds;
    for (const auto& r : all) {
        const bool isAi = r.source == QLatin1String("ai");
        QSet<QString>& ids = isAi ? aiIds : ruleIds;
        if (ids.contains(key(r))) continue;
        ids.insert(key(r));
        (isAi ? ai : rule).push_back(r);
    }
    for (auto& r : rule) {
        if (!aiIds.contains(key(r))) continue;
        // Both agree: the rule's entry stays where it is, marked as the AI's.
        r.source = QStringLiteral("ai");
        r.createdAt = QDateTime::currentDateTime();
    }
    ai.removeIf([&](const TagRecommendation& r) { return ruleIds.contains(key(r)); });

    QList<TagRecommendation> merged;
    int ri = 0, ai_ = 0;
    while (ri < rule.size() || ai_ < ai.size()) {
        for (int k = 0; k < 2 && ri < rule.size(); ++k) merged.push_back(rule[ri++]);
        if (ai_ < ai.size()) merged.push_back(ai[ai_++]);
    }

    if (autoProcess) {
        for (const auto& r : merged) {
            if (r.confidence < 0.5) continue;
            TagSuggestion s;
            s.tagId = r.tagId;
            s.suggestedName = r.suggestedName;
            s.confidence = r.confidence;
            s.source = r.source;
            s.evidence = r.evidenceText();
            s.state = TagSuggestionState::proposed;
            s.proposedAt = r.createdAt.toMSecsSinceEpoch();
            processSuggestion(noteId, s);
        }
    }
    co_return merged;
}

void TagServiceV2::processSuggestion(const QString& noteId, const TagSuggestion& suggestion) {
    cleanExpiredRejections();
    switch (suggestions_.process(noteId, suggestion, now())) {
    case TagSuggestionStore::Outcome::cooldown:
        log::info(QStringLiteral("Tags"), QStringLiteral("Suggestion %1 in rejection cooldown").arg(suggestion.tagId));
        return;
    case TagSuggestionStore::Outcome::refreshed: return;
    case TagSuggestionStore::Outcome::stored:
        saveInBackground(saveSuggestions());
        events_->postSuggestionsChanged();
        return;
    }
}

void TagServiceV2::rejectSuggestion(const QString& noteId, const QString& tagId) {
    if (!suggestions_.reject(noteId, tagId, now())) return;
    saveInBackground(saveSuggestions());
    events_->postSuggestionsChanged();
    notify(TagUpdateEvent::suggestionDismissed(tagId));
}

void TagServiceV2::cleanExpiredRejections() {
    const int removed = suggestions_.cleanExpiredRejections(now());
    if (removed > 0) log::info(kTag, QStringLiteral("Cleaned %1 expired rejections").arg(removed));
}

// ---- events ----

void TagServiceV2::notifyTagsChanged(const TagsChangedEvent& event) {
    events_->post(event);
    notify(TagUpdateEvent::tagUpdated(event.noteId));
}

// ---- batch mode and saving ----

void TagServiceV2::beginBatch() {
    batchMode_ = true;
    batchSavePending_ = false;
}

QCoro::Task<void> TagServiceV2::endBatch() {
    batchMode_ = false;
    if (batchSavePending_) {
        batchSavePending_ = false;
        co_await saveImpl();
    }
}

QCoro::Task<void> TagServiceV2::save() {
    if (batchMode_) {
        batchSavePending_ = true;
        co_return;
    }
    co_await saveImpl();
}

QCoro::Task<void> TagServiceV2::saveImpl() {
    const SaveInFlight inFlight(this);
    const std::shared_ptr<TagVaultFiles> files = files_;  // a vault switch while we wait must not redirect
    if (!files) {
        log::info(kTag, QStringLiteral("_save: no persister set!"));
        co_return;
    }
    // Both texts are taken now, so a change made while the first write runs
    // goes into the next save, never half into this one.
    const QByteArray styles = json::writeUtf8(registry_.toJson());
    const QByteArray graph = json::writeUtf8(graph_.toJson());
    log::info(kTag, QStringLiteral("Saving %1 styles, JSON length: %2").arg(registry_.size()).arg(styles.size()));
    // Both writes are queued before either is awaited: a document skipped because the same text
    // is on its way returns at once, and awaiting one before queueing the other let a later save's
    // document land before this one's older text, which then overwrote it.
    std::vector<std::pair<QString, QCoro::Task<void>>> writes;
    writes.emplace_back(kGraphKey, files->write(kGraphKey, graph, kTag));
    writes.emplace_back(kStylesKey, files->write(kStylesKey, styles, kTag));
    // Each document is tried, whatever became of the other; the first failure is raised.
    std::optional<StateError> failure;
    for (auto& [key, write] : writes) {
        try {
            co_await std::move(write);
        } catch (const std::exception& e) {
            log::error(kTag, QStringLiteral("Save error: %1").arg(errorText(e)));
            StateError error = saveFailed(key, e);
            if (!failure) failure = std::move(error);
        }
    }
    if (failure) throw *failure;
    log::info(kTag, QStringLiteral("Save completed successfully"));
}

QCoro::Task<void> TagServiceV2::saveInferenceCache() {
    const SaveInFlight inFlight(this);
    const std::shared_ptr<TagVaultFiles> files = files_;
    if (!files) co_return;
    try {
        const QByteArray text = json::writeUtf8(graph_.exportInferenceCache());
        co_await files->write(kInferenceKey, text, kTag);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Save inference cache error: %1").arg(errorText(e)));
        throw saveFailed(kInferenceKey, e);
    }
}

QCoro::Task<void> TagServiceV2::saveSuggestions() {
    const SaveInFlight inFlight(this);
    const std::shared_ptr<TagVaultFiles> files = files_;
    if (!files) co_return;
    try {
        const QByteArray text = json::writeUtf8(suggestions_.toJson());
        co_await files->write(kSuggestionsKey, text, kTag);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Save suggestions error: %1").arg(errorText(e)));
        throw saveFailed(kSuggestionsKey, e);
    }
}

QCoro::Task<void> TagServiceV2::saveUsageStats() {
    const SaveInFlight inFlight(this);
    const std::shared_ptr<TagVaultFiles> files = files_;
    if (!files) co_return;
    try {
        const QByteArray text = json::writeUtf8(usage_.toJson());
        co_await files->write(kUsageKey, text, kTag);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Save usage stats error: %1").arg(errorText(e)));
        throw saveFailed(kUsageKey, e);
    }
}

void TagServiceV2::saveInBackground(QCoro::Task<void> save) { startInBackground(ignoringReported(std::move(save))); }

TagServiceV2::SaveInFlight::SaveInFlight(TagServiceV2* service) : service_(service->self_) { ++service->savesInFlight_; }

TagServiceV2::SaveInFlight::~SaveInFlight() {
    const std::shared_ptr<TagServiceV2*> alive = service_.lock();
    TagServiceV2* service = alive ? *alive : nullptr;
    if (!service) return;
    if (--service->savesInFlight_ == 0 && service->savesIdle_) {
        Completion<void> idle = *std::exchange(service->savesIdle_, std::nullopt);
        idle.complete();
    }
}

QCoro::Task<void> TagServiceV2::flushSaves() {
    while (savesInFlight_ > 0) {
        if (!savesIdle_) savesIdle_.emplace();
        co_await *savesIdle_;
    }
}

StateError TagServiceV2::saveFailed(const QString& key, const std::exception& e) {
    const QString message =
        localizedOrEnglish(QStringLiteral("Tags could not be saved: "), QStringLiteral("标签无法保存：")) + errorText(e);
    std::function<void()> afresh;
    if (files_ && files_->isDegraded(key)) afresh = [this] { saveInBackground(startAfresh()); };
    if (onSaveFailed) onSaveFailed(message, std::move(afresh));
    return StateError(message);
}

QCoro::Task<void> TagServiceV2::startAfresh() {
    const SaveInFlight inFlight(this);
    const std::shared_ptr<TagVaultFiles> files = files_;
    if (!files) co_return;
    const QStringList keys = files->degradedKeys();
    for (const QString& key : keys) files->clearDamaged(key);
    log::info(kTag, QStringLiteral("Starting afresh from what was read: %1").arg(keys.join(QStringLiteral(", "))));
    co_await saveImpl();
    co_await saveInferenceCache();
    co_await saveSuggestions();
    co_await saveUsageStats();
    if (keys.contains(kDomainsKey)) {
        const std::shared_ptr<TagDomainService> domains = domains_;
        co_await domains->save();
    }
}

QCoro::Task<void> TagServiceV2::flushWrites() {
    const std::shared_ptr<TagVaultFiles> files = files_;
    if (files) co_await files->drain();
}

// ---- loading ----

void TagServiceV2::markFailed(const QString& key, const QString& failureText, const std::exception& e) {
    log::error(kTag, failureText + errorText(e));
    if (files_) files_->markDamaged(key, kTag);
}

std::optional<json::Value> TagServiceV2::readDocument(const QString& key, const QString& failureText) {
    try {
        const auto bytes = files_->read(key);
        if (!bytes) return std::nullopt;
        return json::parseUtf8(*bytes);
    } catch (const std::exception& e) {
        markFailed(key, failureText, e);
        return std::nullopt;
    }
}

QCoro::Task<void> TagServiceV2::loadForVault(QString folder) {
    graph_ = TagGraph::empty();
    registry_ = TagStyleRegistry();
    usage_.clear();
    suggestions_.clear();
    files_ = std::make_shared<TagVaultFiles>(folder);
    if (sealedStore_) files_->setSealed(*sealedStore_, {kInferenceKey, kSuggestionsKey});

    load();
    co_await loadInferenceCache();
    loadSuggestions();
    loadUsageStats();
    {
        const std::shared_ptr<TagVaultFiles> files = files_;
        co_await files->sealClearDocuments(kTag);
    }
    co_await domains_->loadForVault(files_, self_);
    if (registry_.isEmpty()) co_await tryMigrateLegacyStyles(folder);
    loaded_ = true;
    log::info(kTag, QStringLiteral("Loaded for vault: %1").arg(folder));
}

void TagServiceV2::load() {
    const QString failure = QStringLiteral("Load error: ");
    if (auto doc = readDocument(kGraphKey, failure)) {
        try {
            graph_ = TagGraph::fromJson(json::asObject(*doc, "tag_graph_v2"));
        } catch (const std::exception& e) {
            markFailed(kGraphKey, failure, e);
        }
    }
    const auto stylesBytes = [&]() -> std::optional<QByteArray> {
        try {
            return files_->read(kStylesKey);
        } catch (const std::exception& e) {
            markFailed(kStylesKey, failure, e);
            return std::nullopt;
        }
    }();
    log::info(kTag, QStringLiteral("Loaded styles JSON: %1")
                        .arg(stylesBytes ? QStringLiteral("%1 chars").arg(QString::fromUtf8(*stylesBytes).size())
                                         : QStringLiteral("null")));
    if (stylesBytes) {
        try {
            const json::Object styles = json::asObject(json::parseUtf8(*stylesBytes), "tag_styles_v2");
            QStringList keys;
            for (const auto& m : styles) keys.push_back(json::toQString(m.key()));
            log::info(kTag, QStringLiteral("Decoded styles keys: %1").arg(listForm(keys)));
            registry_ = TagStyleRegistry::fromJson(styles);
        } catch (const std::exception& e) {
            markFailed(kStylesKey, failure, e);
        }
    }
    log::info(kTag, QStringLiteral("Loaded %1 tags, %2 registered styles").arg(graph_.tagIds().size()).arg(registry_.size()));
}

QCoro::Task<void> TagServiceV2::loadInferenceCache() {
    if (!files_) co_return;
    const QString failure = QStringLiteral("Load inference cache error: ");
    auto doc = readDocument(kInferenceKey, failure);
    if (!doc) co_return;
    try {
        const json::Object& cache = json::asObject(*doc, "tag_inference_cache");
        if (cache.empty()) co_return;
        graph_.importInferenceCache(cache);
        log::info(kTag, QStringLiteral("Loaded inference cache (totalNotes=%1)")
                            .arg(json::optIntTruncating(cache, "total_notes").value_or(0)));
    } catch (const std::exception& e) {
        markFailed(kInferenceKey, failure, e);
    }
}

void TagServiceV2::loadSuggestions() {
    const QString failure = QStringLiteral("Load suggestions error: ");
    auto doc = readDocument(kSuggestionsKey, failure);
    if (!doc) return;
    try {
        suggestions_.readJson(json::asObject(*doc, "tag_suggestions"));
        cleanExpiredRejections();
        log::info(kTag, QStringLiteral("Loaded suggestions for %1 notes").arg(suggestions_.noteCount()));
    } catch (const std::exception& e) {
        markFailed(kSuggestionsKey, failure, e);
    }
}

void TagServiceV2::loadUsageStats() {
    const QString failure = QStringLiteral("Load usage stats error: ");
    auto doc = readDocument(kUsageKey, failure);
    if (!doc) return;
    try {
        usage_.readJson(json::asObject(*doc, "tag_usage"));
        log::info(kTag, QStringLiteral("Loaded usage stats: %1 counts, %2 recent").arg(usage_.countSize()).arg(usage_.recentSize()));
    } catch (const std::exception& e) {
        markFailed(kUsageKey, failure, e);
    }
}

QCoro::Task<void> TagServiceV2::tryMigrateLegacyStyles(QString folder) {
    try {
        const QString path = QDir(folder).filePath(QStringLiteral("tag_styles.json"));
        const std::optional<QByteArray> read = fileio::readIfExistsNoFollow(path);
        if (!read || read->isEmpty()) co_return;
        const QByteArray& bytes = *read;
        const json::Object legacy = json::asObject(json::parseUtf8(bytes), "tag_styles.json");
        registry_ = TagStyleRegistry::fromLegacyTagStyles(legacy);
        for (const auto& m : legacy) {
            const QString key = json::toQString(m.key());
            if (graph_.contains(key)) continue;
            TagNode node = TagNode::make(key, key);
            node.createdAt = now();
            graph_.addTag(node);
        }
        co_await save();
        log::info(kTag, QStringLiteral("Migrated %1 legacy styles").arg(legacy.size()));
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Legacy migration error: %1").arg(errorText(e)));
    }
}

// ---- tests ----

void TagServiceV2::bindLoadedGraph(const QList<TagNode>& nodes) {
    graph_ = TagGraph::empty();
    for (const auto& n : nodes) graph_.addTag(n);
    loaded_ = true;
}

void TagServiceV2::resetForTesting() {
    graph_ = TagGraph::empty();
    registry_ = TagStyleRegistry();
    files_.reset();
    usage_.clear();
    suggestions_.clear();
    loaded_ = false;
    batchMode_ = false;
    batchSavePending_ = false;
    onRemoveTagFromNotes = nullptr;
    onRenameTagInNotes = nullptr;
    onSaveFailed = nullptr;
    providers_.clear();
    domains_->resetForTesting();
}

}  // namespace skerrow
