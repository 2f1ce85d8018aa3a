#include "core/actions/builtin/search_actions.h"

#include "config/s.h"

#include "core/actions/builtin/action_builder.h"
#include "core/actions/builtin/action_support.h"
#include "core/derived/derived_service.h"
#include "core/sync/sync_status_service.h"

namespace skerrow {

namespace {

constexpr int kDefaultLimit = 10;
constexpr qsizetype kSnippetChars = 200;

QString plural(qsizetype n) { return n == 1 ? QString() : QStringLiteral("s"); }

const DerivedService* derivedOf(const WorkspaceContext& context) {
    return context.vault ? context.vault->derivedIndex() : nullptr;
}

bool ownPassword(const WorkspaceContext& context, const QString& noteId) {
    return context.vault && context.vault->hasOwnPassword(noteId);
}

ActionResult ok(ActionResultType type, json::Object data, QString message) {
    return ActionResult{true, type, std::move(data), std::move(message), {}};
}

QCoro::Task<ActionResult> searchNotes(json::Object params, WorkspaceContext context) {
    const QString query = json::stringOr(params, "query", QString());
    if (query.trimmed().isEmpty()) co_return ActionResult::failure(localizedOrEnglish(QStringLiteral("Search query cannot be empty."), QStringLiteral("搜索内容不能为空。")));
    const int limit = int(wholeNumberWithin(params, "limit", kDefaultLimit, 1, 1000));
    const DerivedService* derived = derivedOf(context);
    if (!derived || !derived->isInitialized())
        co_return ActionResult::failure(
            localizedOrEnglish(QStringLiteral("Search index is still building. Please try again in a moment."), QStringLiteral("搜索索引仍在建立，请稍后再试。")));
    // Notes under their own password are left out; ask again for more while some were.
    std::vector<SearchResult> kept;
    for (int asking = limit;; asking *= 2) {
        const std::vector<SearchResult> found = derived->searchNotes(query, asking);
        kept.clear();
        for (const SearchResult& r : found)
            if (!ownPassword(context, r.noteId) && int(kept.size()) < limit) kept.push_back(r);
        if (int(kept.size()) >= limit || int(found.size()) < asking) break;
    }
    json::Array notes;
    for (const SearchResult& r : kept)
        notes.push_back(json::Object{{"noteId", json::str(r.noteId)},
                                     {"title", json::str(r.title)},
                                     {"snippet", json::str(r.snippet.value_or(QString()))},
                                     {"score", r.score}});
    const qsizetype n = qsizetype(kept.size());
    json::Object data{{"query", json::str(query)}, {"count", n}, {"notes", std::move(notes)}};
    co_return ok(ActionResultType::noteList, std::move(data),
                 localizedOrEnglish(QStringLiteral("Found %1 note%2 matching \"%3\".").arg(n).arg(plural(n), query),
                                    QStringLiteral("找到 %1 篇与“%2”匹配的笔记。").arg(n).arg(query)));
}

QCoro::Task<ActionResult> getNoteInfo(json::Object params, WorkspaceContext context) {
    const QString noteId = json::stringOr(params, "noteId", QString());
    if (noteId.isEmpty()) co_return ActionResult::failure(QStringLiteral("noteId is required."));
    const DerivedService* derived = derivedOf(context);
    if (!derived || !derived->isInitialized()) co_return ActionResult::failure(localizedOrEnglish(QStringLiteral("Service not ready."), QStringLiteral("服务尚未就绪。")));
    const SearchIndexEntry* entry = derived->getSearchEntry(noteId);
    // A note under its own password answers as one that is not there: nothing of it leaves.
    if (!entry || ownPassword(context, noteId))
        co_return ActionResult::failure(localizedOrEnglish(QStringLiteral("Note not found: "), QStringLiteral("未找到笔记：")) + noteId);
    QString snippet = entry->plainText();
    if (snippet.size() > kSnippetChars) snippet = snippet.left(kSnippetChars) + QStringLiteral("...");
    json::Object data{
        {"noteId", json::str(noteId)}, {"title", json::str(entry->title())}, {"snippet", json::str(snippet)}};
    co_return ok(ActionResultType::simple, std::move(data), localizedOrEnglish(QStringLiteral("Note: "), QStringLiteral("笔记：")) + entry->title());
}

QCoro::Task<ActionResult> getCurrentNote(json::Object, WorkspaceContext context) {
    if (!context.currentNoteId || context.currentNoteId->isEmpty())
        co_return ActionResult{
            true, ActionResultType::simple, std::nullopt, localizedOrEnglish(QStringLiteral("No note is currently open."), QStringLiteral("当前没有打开的笔记。")), {}};
    const QString title = context.currentNoteTitle.value_or(QString());
    json::Object data{{"noteId", json::str(*context.currentNoteId)},
                      {"title", json::str(title.isEmpty() ? QStringLiteral("(untitled)") : title)},
                      {"hasSelection", context.selectedText && !context.selectedText->isEmpty()}};
    co_return ok(ActionResultType::simple, std::move(data),
                 localizedOrEnglish(QStringLiteral("Current note: "), QStringLiteral("当前笔记：")) + (title.isEmpty() ? *context.currentNoteId : title));
}

QCoro::Task<ActionResult> listTags(json::Object, WorkspaceContext context) {
    const std::vector<knowledge::KnowledgeTag> tags = liveTagsOf(context);
    json::Array list;
    for (const knowledge::KnowledgeTag& t : tags)
        list.push_back(json::Object{
            {"tagId", json::str(t.id)}, {"name", json::str(t.name)}, {"parentIds", json::strArray(t.parents)}});
    const qsizetype n = qsizetype(tags.size());
    co_return ok(ActionResultType::tagList, json::Object{{"count", n}, {"tags", std::move(list)}},
                 QStringLiteral("%1 tag%2 found.").arg(n).arg(plural(n)));
}

QCoro::Task<ActionResult> getSyncStatus(json::Object, WorkspaceContext context) {
    const QString vault = context.vault ? context.vault->vaultPath() : QString();
    const SyncStatusState state =
        vault.isEmpty() ? SyncStatusState::notConfigured : SyncStatusService::instance().state(vault);
    json::Object data{{"isSyncing", state.status == SyncStatus::syncing},
                      {"conflictCount", state.conflictCount},
                      {"status", json::str(syncStatusName(state.status))},
                      {"lastSyncAt", state.lastSyncAt ? json::Value(json::str(state.lastSyncAt->toString(Qt::ISODate)))
                                                      : json::Value(nullptr)}};
    QString message = state.lastSyncAt ? localizedOrEnglish(QStringLiteral("Last synced %1."), QStringLiteral("上次同步于 %1。")).arg(state.lastSyncAt->toString(Qt::ISODate))
                                       : localizedOrEnglish(QStringLiteral("Never synced."), QStringLiteral("从未同步。"));
    if (state.status == SyncStatus::syncing) message += QStringLiteral(" Syncing now.");
    if (state.status == SyncStatus::error) message += QStringLiteral(" The last sync failed.");
    if (state.conflictCount > 0)
        message += QStringLiteral(" %1 conflict%2.").arg(state.conflictCount).arg(plural(state.conflictCount));
    co_return ok(ActionResultType::syncStatus, std::move(data), message);
}

}  // namespace

const QList<ActionDefPtr>& searchActions() {
    static const QList<ActionDefPtr> list{
        ActionBuilder("search_notes", ActionCategory::search,
                      "Search notes by keyword. Returns matching notes with title and snippet.")
            .param(actionParam("query", ActionParamType::string, "Search query string", true))
            .param(withDefault(actionParam("limit", ActionParamType::int_, "Maximum number of results (default 10)"),
                               kDefaultLimit))
            .handler(&searchNotes)
            .build(),
        ActionBuilder("get_note_info", ActionCategory::search,
                      "Get metadata for a specific note (title, tags, dates, word count).")
            .param(actionParam("noteId", ActionParamType::string, "The note ID to look up", true))
            .handler(&getNoteInfo)
            .build(),
        ActionBuilder("get_current_note", ActionCategory::search, "Get info about the currently open note.")
            .handler(&getCurrentNote)
            .build(),
        ActionBuilder("list_tags", ActionCategory::tag, "List all tags in the current vault with usage counts.")
            .handler(&listTags)
            .build(),
        ActionBuilder("get_sync_status", ActionCategory::sync, "Get current sync status (last sync time, conflicts).")
            .handler(&getSyncStatus)
            .build(),
    };
    return list;
}

}  // namespace skerrow
