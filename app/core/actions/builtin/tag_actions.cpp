#include "core/actions/builtin/tag_actions.h"

#include "config/s.h"
#include "core/actions/builtin/action_builder.h"
#include "core/actions/builtin/action_support.h"
#include "l10n/app_localizations.h"
#include "utils/clock.h"
#include "utils/errors.h"

namespace skerrow {

namespace {

// The place of the tag's own (static) assignment, or -1.
qsizetype placeOf(const json::Array& assignments, const QString& tagId) {
    for (std::size_t i = 0; i < assignments.size(); ++i) {
        if (!assignments[i].is_object()) continue;
        const json::Object& a = assignments[i].as_object();
        if (json::stringOr(a, "tag_id", QString()) == tagId &&
            json::stringOr(a, "kind", QStringLiteral("static")) == QLatin1String("static"))
            return qsizetype(i);
    }
    return -1;
}

// Edits the note's assignments; when they changed and the note is the open one, hands the
// editor the names so its next save keeps them. Whether anything changed.
QCoro::Task<bool> editTags(const WorkspaceContext& context, QString noteId, AiVault::TagEdit edit) {
    AiVault& vault = vaultOf(context);
    bool changed = false;
    AiVault::TagEdit noting = [&changed, edit](json::Array& a) { return changed = edit(a); };
    const QStringList ids = co_await writing(context, vault.editNoteTags(noteId, noting));
    if (changed && context.currentNoteId == noteId && context.callbacks.setTags) {
        QStringList names;
        for (const QString& id : ids) {
            // The vault closing after the write leaves the ids: the editor's next save keeps them.
            try {
                names << vault.tagName(id);
            } catch (const StateError&) {
                names << id;
            }
        }
        context.callbacks.setTags(names);
    }
    co_return changed;
}

QCoro::Task<ActionResult> changeTag(json::Object params, WorkspaceContext context, bool add) {
    const QString noteId = json::optString(params, "noteId").value_or(QString());
    const QString tag = json::optString(params, "tag").value_or(QString());
    if (noteId.isEmpty() || tag.isEmpty())
        co_return ActionResult::failure(QStringLiteral("noteId and tag are required."));
    std::exception_ptr failed;
    QString tagId;
    std::optional<UndoPayload> undo;
    try {
        tagId = vaultOf(context).ensureTag(tag);
        json::Object undoData{{"tagId", json::str(tagId)}};
        AiVault::TagEdit edit = [add, tagId, &undoData](json::Array& assignments) {
            const qsizetype at = placeOf(assignments, tagId);
            if (add ? at >= 0 : at < 0) return false;
            if (add) {
                assignments.push_back(json::Object{{"tag_id", json::str(tagId)},
                                                   {"kind", "static"},
                                                   {"source", "user"},
                                                   {"confirmed", true},
                                                   {"created_at", Clock::current().nowMs()}});
            } else {
                // Kept whole, so the undo puts back the same assignment at the same place.
                undoData["index"] = std::int64_t(at);
                undoData["assignment"] = assignments[std::size_t(at)];
                assignments.erase(assignments.begin() + at);
            }
            return true;
        };
        if (co_await editTags(context, noteId, edit))
            undo = UndoPayload{add ? QStringLiteral("add_tag_to_note") : QStringLiteral("remove_tag_from_note"), params,
                               std::move(undoData), context};
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed)
        co_return ActionResult::failure(
            (add ? localizedOrEnglish(QStringLiteral("Failed to add tag: "), QStringLiteral("添加标签失败：")) : localizedOrEnglish(QStringLiteral("Failed to remove tag: "), QStringLiteral("移除标签失败："))) +
            errorText(failed));
    json::Object data{{"noteId", json::str(noteId)}, {"tag", json::str(tag)}, {"tagId", json::str(tagId)}};
    co_return ActionResult{
        true, ActionResultType::simple, std::move(data),
        add ? localizedOrEnglish(QStringLiteral("Added tag #%1 to note."), QStringLiteral("已为笔记添加标签 #%1。")).arg(tag)
            : localizedOrEnglish(QStringLiteral("Removed tag #%1 from note."), QStringLiteral("已从笔记移除标签 #%1。")).arg(tag),
        std::move(undo)};
}

QCoro::Task<ActionResult> addTag(json::Object params, WorkspaceContext context) {
    ActionResult r = co_await changeTag(std::move(params), std::move(context), true);
    co_return r;
}

QCoro::Task<ActionResult> removeTag(json::Object params, WorkspaceContext context) {
    ActionResult r = co_await changeTag(std::move(params), std::move(context), false);
    co_return r;
}

// Only this tag moves: an add takes it out again, a remove puts the same assignment back at its
// former place; a user's change to the list since is kept.
QCoro::Task<void> undoChange(UndoPayload payload, bool add) {
    const QString noteId = json::stringOr(payload.params, "noteId", QString());
    const QString tagId = json::stringOr(payload.undoData, "tagId", QString());
    if (noteId.isEmpty() || tagId.isEmpty())
        throw AppError(ErrorCode::invalidArgument, QStringLiteral("no tag to undo"));
    const json::Object data = payload.undoData;
    AiVault::TagEdit edit = [add, tagId, data](json::Array& assignments) {
        const qsizetype at = placeOf(assignments, tagId);
        if (add) {
            if (at < 0) return false;
            assignments.erase(assignments.begin() + at);
            return true;
        }
        if (at >= 0) return false;
        const json::Value* kept = data.if_contains("assignment");
        const qsizetype former = qsizetype(json::optInt(data, "index").value_or(std::int64_t(assignments.size())));
        assignments.insert(assignments.begin() + std::clamp<qsizetype>(former, 0, qsizetype(assignments.size())),
                           kept ? *kept : json::Value(json::Object{{"tag_id", json::str(tagId)}, {"kind", "static"}}));
        return true;
    };
    co_await editTags(payload.context, noteId, edit);
}

QCoro::Task<void> undoAdd(UndoPayload payload) { co_await undoChange(std::move(payload), true); }
QCoro::Task<void> undoRemove(UndoPayload payload) { co_await undoChange(std::move(payload), false); }

QCoro::Task<ActionPreview> previewAdd(json::Object params, WorkspaceContext) {
    co_return ActionPreview{
        S::currentOrEnglish().action_preview_add_tag(json::optString(params, "tag").value_or(QString()))};
}

QCoro::Task<ActionPreview> previewRemove(json::Object params, WorkspaceContext) {
    co_return ActionPreview{
        S::currentOrEnglish().action_preview_remove_tag(json::optString(params, "tag").value_or(QString()))};
}

constexpr int kAuditMinTags = 3;
constexpr int kAuditPairs = 20;

const char* kAuditSystemPrompt =
    "You are a knowledge management expert auditing a note-taking app's tag system.\n"
    "\n"
    "Analyze the tags and provide actionable suggestions in these categories:\n"
    "\n"
    "1. **Merge candidates**: Tags that are synonyms or near-duplicates (e.g., \"JS\" and \"JavaScript\")\n"
    "2. **Hierarchy suggestions**: Tags that should have parent-child relationships\n"
    "3. **Orphan tags**: Tags used very rarely (\u22641 note) that could be removed or merged\n"
    "4. **Missing domains**: Topic areas implied by existing tags but without explicit tags\n"
    "5. **Naming inconsistencies**: Mixed languages, casing, or naming patterns\n"
    "\n"
    "For each suggestion, state:\n"
    "- What to do (merge A into B, add parent, delete, rename)\n"
    "- Why (with evidence from usage counts or co-occurrence)\n"
    "\n"
    "Be concise. Prioritize high-impact suggestions. Output in the user's language (detect from tag names).\n"
    "Do NOT suggest creating new tags the user hasn't used.\n";

std::int64_t countOf(const json::Object& counts, const QString& tagId, const QString& name) {
    for (const QString& key : {tagId, name})
        if (const json::Value* v = counts.if_contains(key.toStdString()))
            if (const std::optional<std::int64_t> n = json::integerValue(*v)) return *n;
    return 0;
}

// The review's prompt from the live tags (graph order), their usage and co-occurrence counts and
// their manual parents.
QString auditPrompt(const std::vector<knowledge::KnowledgeTag>& tags, const json::Object& inference,
                    const ActionServices* services) {
    const json::Object* tagCounts = inference.contains("tag_counts") && inference.at("tag_counts").is_object()
                                        ? &inference.at("tag_counts").as_object()
                                        : nullptr;
    const json::Object* coCounts = inference.contains("co_counts") && inference.at("co_counts").is_object()
                                       ? &inference.at("co_counts").as_object()
                                       : nullptr;
    QStringList list;
    QStringList hierarchy;
    for (const knowledge::KnowledgeTag& t : tags) {
        const QString name = services && services->cleanTagName ? services->cleanTagName(t.name) : t.name.trimmed();
        list << QStringLiteral("%1 (%2)").arg(name).arg(tagCounts ? countOf(*tagCounts, t.id, t.name) : 0);
        if (!t.parents.isEmpty())
            hierarchy << name + QStringLiteral(" \u2192 parent: ") + t.parents.join(QStringLiteral(", "));
    }
    std::vector<std::pair<QString, std::int64_t>> pairs;
    if (coCounts)
        for (const auto& [key, value] : *coCounts)
            if (const std::optional<std::int64_t> n = json::integerValue(value))
                pairs.emplace_back(json::toQString(key), *n);
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QStringList top;
    for (std::size_t i = 0; i < pairs.size() && int(i) < kAuditPairs; ++i) {
        const QStringList ends = pairs[i].first.split(QStringLiteral("::"));
        top << QStringLiteral("%1 \u2194 %2 (%3)").arg(ends.value(0), ends.value(1)).arg(pairs[i].second);
    }
    return QStringLiteral("Tags (name and usage count):\n") + list.join(QStringLiteral(", ")) +
           QStringLiteral("\n\nTag hierarchy:\n") +
           (hierarchy.isEmpty() ? QStringLiteral("(none)") : hierarchy.join(QLatin1Char('\n'))) +
           QStringLiteral("\n\nTop co-occurrence pairs:\n") +
           (top.isEmpty() ? QStringLiteral("(none)") : top.join(QLatin1Char('\n'))) +
           QStringLiteral("\n\nTotal tags: %1\nPlease analyze and suggest improvements.").arg(tags.size());
}

QCoro::Task<ActionResult> auditTagSystem(json::Object, WorkspaceContext context) {
    if (!aiConfigured(context)) co_return ActionResult::failure(localizedOrEnglish(QStringLiteral("AI service not available."), QStringLiteral("AI 服务不可用。")));
    const std::vector<knowledge::KnowledgeTag> tags = liveTagsOf(context);
    if (tags.size() < kAuditMinTags)
        co_return ActionResult::failure(localizedOrEnglish(QStringLiteral("Not enough tags to audit (need \u2265%1)."), QStringLiteral("标签不足，无法审查（至少需要 %1 个）。")).arg(kAuditMinTags));
    ActionAiRequest request;
    request.systemPrompt = QString::fromUtf8(kAuditSystemPrompt);
    request.userPrompt =
        auditPrompt(tags, context.vault ? context.vault->tagInference() : json::Object(), context.services.get());
    request.temperature = 0.3;
    request.maxTokens = 1500;
    request.kind = QStringLiteral("tag_audit");
    QString reply;
    std::exception_ptr failed;
    try {
        reply = co_await askAi(context, std::move(request));
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed) co_return ActionResult::failure(localizedOrEnglish(QStringLiteral("Audit failed: "), QStringLiteral("审查失败：")) + failureText(failed));
    co_return ActionResult{true,
                           ActionResultType::simple,
                           json::Object{{"audit", json::str(reply)}, {"tagCount", std::int64_t(tags.size())}},
                           reply,
                           {}};
}

}  // namespace

const QList<ActionDefPtr>& tagActions() {
    const auto change = [](const char* name, const char* description, const char* tagDescription, ActionHandler handler,
                           ActionUndoHandler undo, ActionPreviewBuilder preview) {
        return ActionBuilder(name, ActionCategory::tag, description)
            .param(actionParam("noteId", ActionParamType::string, "The note ID", true))
            .param(actionParam("tag", ActionParamType::string, tagDescription, true))
            .safety(ActionSafety::confirmation)
            .handler(std::move(handler))
            .undo(std::move(undo))
            .preview(std::move(preview))
            .build();
    };
    static const QList<ActionDefPtr> list{
        change("add_tag_to_note", "Add a tag to a note. Creates the tag if it does not exist.", "Tag name to add",
               &addTag, &undoAdd, &previewAdd),
        change("remove_tag_from_note", "Remove a tag from a note.", "Tag name to remove", &removeTag, &undoRemove,
               &previewRemove),
        ActionBuilder(
            "audit_tag_system", ActionCategory::tag,
            "Analyze the tag system and suggest improvements: merge similar tags, fix hierarchy gaps, identify "
            "orphan tags, and optimize domain classification.")
            .handler(&auditTagSystem)
            .build(),
    };
    return list;
}

}  // namespace skerrow
