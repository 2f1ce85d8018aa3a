#include "core/actions/builtin/tag_actions.h"

#include "config/s.h"
#include "core/actions/builtin/action_vault.h"
#include "l10n/app_localizations.h"
#include "utils/clock.h"
#include "utils/errors.h"

namespace skerrow {

namespace {

const ActionVault& vaultOf(const WorkspaceContext& context) {
    if (!context.vault || !context.vault->ensureTag || !context.vault->editNoteTags || !context.vault->tagName)
        throw AppError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
    return *context.vault;
}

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
QCoro::Task<bool> editTags(const WorkspaceContext& context, QString noteId, ActionVault::TagEdit edit) {
    const ActionVault& vault = vaultOf(context);
    bool changed = false;
    ActionVault::TagEdit noting = [&changed, edit](json::Array& a) { return changed = edit(a); };
    const QStringList ids = co_await vault.editNoteTags(noteId, noting);
    if (changed && context.currentNoteId == noteId && context.callbacks.setTags) {
        QStringList names;
        for (const QString& id : ids) names << vault.tagName(id);
        context.callbacks.setTags(names);
    }
    co_return changed;
}

QCoro::Task<ActionResult> changeTag(json::Object params, WorkspaceContext context, bool add) {
    const QString noteId = json::optString(params, "noteId").value_or(QString());
    const QString tag = json::optString(params, "tag").value_or(QString());
    if (noteId.isEmpty() || tag.isEmpty()) co_return ActionResult::failure(QStringLiteral("noteId and tag are required."));
    std::exception_ptr failed;
    QString tagId;
    std::optional<UndoPayload> undo;
    try {
        tagId = vaultOf(context).ensureTag(tag);
        json::Object undoData{{"tagId", json::str(tagId)}};
        ActionVault::TagEdit edit = [add, tagId, &undoData](json::Array& assignments) {
            const qsizetype at = placeOf(assignments, tagId);
            if (add ? at >= 0 : at < 0) return false;
            if (add) {
                assignments.push_back(json::Object{{"tag_id", json::str(tagId)}, {"kind", "static"}, {"source", "user"},
                                                   {"confirmed", true}, {"created_at", Clock::current().nowMs()}});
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
        co_return ActionResult::failure((add ? QStringLiteral("Failed to add tag: ") : QStringLiteral("Failed to remove tag: ")) +
                                        errorText(failed));
    json::Object data{{"noteId", json::str(noteId)}, {"tag", json::str(tag)}, {"tagId", json::str(tagId)}};
    co_return ActionResult{true, ActionResultType::simple, std::move(data),
                           add ? QStringLiteral("Added tag #%1 to note.").arg(tag)
                               : QStringLiteral("Removed tag #%1 from note.").arg(tag),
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
    if (noteId.isEmpty() || tagId.isEmpty()) throw AppError(ErrorCode::invalidArgument, QStringLiteral("no tag to undo"));
    const json::Object data = payload.undoData;
    ActionVault::TagEdit edit = [add, tagId, data](json::Array& assignments) {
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
    co_return ActionPreview{S::currentOrEnglish().action_preview_add_tag(json::optString(params, "tag").value_or(QString()))};
}

QCoro::Task<ActionPreview> previewRemove(json::Object params, WorkspaceContext) {
    co_return ActionPreview{S::currentOrEnglish().action_preview_remove_tag(json::optString(params, "tag").value_or(QString()))};
}

ActionParam param(const char* name, const char* description) {
    ActionParam p;
    p.name = QString::fromLatin1(name);
    p.description = QString::fromLatin1(description);
    p.required = true;
    return p;
}

ActionDefPtr def(const char* name, const char* description, const char* tagDescription, ActionHandler handler,
                 ActionUndoHandler undo, ActionPreviewBuilder preview) {
    ActionDef d;
    d.name = QString::fromLatin1(name);
    d.category = ActionCategory::tag;
    d.description = QString::fromLatin1(description);
    d.params = {param("noteId", "The note ID"), param("tag", tagDescription)};
    d.handler = std::move(handler);
    d.safety = ActionSafety::confirmation;
    d.undoHandler = std::move(undo);
    d.previewBuilder = std::move(preview);
    return std::make_shared<const ActionDef>(std::move(d));
}

}  // namespace

const QList<ActionDefPtr>& tagActions() {
    static const QList<ActionDefPtr> list{
        def("add_tag_to_note", "Add a tag to a note. Creates the tag if it does not exist.", "Tag name to add", &addTag,
            &undoAdd, &previewAdd),
        def("remove_tag_from_note", "Remove a tag from a note.", "Tag name to remove", &removeTag, &undoRemove,
            &previewRemove),
    };
    return list;
}

}  // namespace skerrow
