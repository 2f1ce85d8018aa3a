#include "core/actions/builtin/note_actions.h"

#include "config/s.h"
#include "core/actions/builtin/action_builder.h"
#include "core/actions/builtin/action_support.h"
#include "l10n/app_localizations.h"
#include "utils/errors.h"

namespace skerrow {

namespace {

constexpr qsizetype kPreviewChars = 100;

// A text parameter: absent or null reads as nothing; another JSON type throws.
std::optional<QString> text(const json::Object& params, std::string_view key) { return json::optString(params, key); }

QStringList tagsOf(const json::Object& params) {
    const json::Array* list = json::optArray(params, "tags");
    return list ? json::toStringList(*list, "tags") : QStringList();
}

const AppLocalizations& ui() { return S::currentOrEnglish(); }

QCoro::Task<ActionResult> createNote(json::Object params, WorkspaceContext context) {
    const QString title = text(params, "title").value_or(QStringLiteral("Untitled"));
    AiNewNote note{title, text(params, "content"), tagsOf(params)};
    const std::shared_ptr<AiVault> vault = context.vault;
    QString noteId;
    std::exception_ptr failed;
    try {
        if (!vault) throw AppError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
        noteId = co_await writing(context, vault->createNote(std::move(note)));
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed) co_return ActionResult::failure(localizedOrEnglish(QStringLiteral("Failed to create note: "), QStringLiteral("新建笔记失败：")) + errorText(failed));
    if (context.callbacks.refreshNoteList) co_await context.callbacks.refreshNoteList();
    // The stored time of the write: an undo finding a later one leaves the note alone.
    json::Object undo{{"createdNoteId", json::str(noteId)}};
    if (const std::optional<qint64> at = vault->noteUpdatedAt(noteId)) undo["updatedAt"] = *at;
    co_return ActionResult{true, ActionResultType::noteCreated,
                           json::Object{{"noteId", json::str(noteId)}, {"title", json::str(title)}},
                           localizedOrEnglish(QStringLiteral("Created note: "), QStringLiteral("已新建笔记：")) + title,
                           UndoPayload{QStringLiteral("create_note"), params, std::move(undo), context}};
}

// The created note goes to the trash, where it can be restored; one written since stays.
QCoro::Task<void> undoCreateNote(UndoPayload payload) {
    const QString noteId = json::stringOr(payload.undoData, "createdNoteId", QString());
    const std::shared_ptr<AiVault> vault = payload.context.vault;
    if (noteId.isEmpty() || !vault)
        throw AppError(ErrorCode::locked, QStringLiteral("the vault that holds the note is not open"));
    const std::optional<qint64> now = vault->noteUpdatedAt(noteId);
    if (!now) throw AppError(ErrorCode::notFound, QStringLiteral("the note is gone or already in the trash"));
    if (const std::optional<std::int64_t> then = json::optInt(payload.undoData, "updatedAt"); !then || *then != *now)
        throw AppError(ErrorCode::conflict, QStringLiteral("the note was written since it was created; it stays"));
    co_await writing(payload.context, vault->trashNote(noteId));
}

QCoro::Task<ActionPreview> previewCreateNote(json::Object params, WorkspaceContext) {
    const QString title = text(params, "title").value_or(QStringLiteral("Untitled"));
    const QStringList tags = tagsOf(params);
    co_return ActionPreview{tags.isEmpty()
                                ? ui().action_preview_create_note(title)
                                : ui().action_preview_create_note_tags(title, tags.join(QStringLiteral(", ")))};
}

QCoro::Task<ActionResult> insertAtCursor(json::Object params, WorkspaceContext context) {
    const QString markdown = text(params, "markdown").value_or(QString());
    if (markdown.isEmpty()) co_return ActionResult::failure(localizedOrEnglish(QStringLiteral("No content to insert."), QStringLiteral("没有可插入的内容。")));
    if (!context.callbacks.insertMarkdown)
        co_return ActionResult::failure(localizedOrEnglish(QStringLiteral("Editor not available for insertion."), QStringLiteral("编辑器无法插入。")));
    context.callbacks.insertMarkdown(markdown);
    if (context.callbacks.markContentChanged) context.callbacks.markContentChanged();
    const qsizetype n = markdown.size();
    co_return ActionResult{
        true,
        ActionResultType::editorAction,
        json::Object{
            {"action", "insert"}, {"length", n}, {"noteId", json::str(context.currentNoteId.value_or(QString()))}},
        localizedOrEnglish(QStringLiteral("Inserted %1 characters at cursor."), QStringLiteral("已在光标处插入 %1 个字符。")).arg(n),
        {}};
}

// Both languages show the text itself: what is approved is what goes in.
QCoro::Task<ActionPreview> previewInsert(json::Object params, WorkspaceContext) {
    QString markdown = text(params, "markdown").value_or(QString());
    if (markdown.size() > kPreviewChars) markdown = markdown.left(kPreviewChars) + QStringLiteral("...");
    co_return ActionPreview{ui().action_preview_insert_at_cursor(markdown)};
}

QCoro::Task<ActionResult> setNoteTitle(json::Object params, WorkspaceContext context) {
    const QString title = text(params, "title").value_or(QString()).trimmed();
    if (title.isEmpty()) co_return ActionResult::failure(localizedOrEnglish(QStringLiteral("Title cannot be empty."), QStringLiteral("标题不能为空。")));
    if (!context.callbacks.setTitle)
        co_return ActionResult::failure(localizedOrEnglish(QStringLiteral("Editor not available for title change."), QStringLiteral("编辑器无法修改标题。")));
    context.callbacks.setTitle(title);
    co_return ActionResult{true,
                           ActionResultType::simple,
                           json::Object{{"noteId", json::str(context.currentNoteId.value_or(QString()))},
                                        {"oldTitle", json::str(context.currentNoteTitle.value_or(QString()))},
                                        {"newTitle", json::str(title)}},
                           localizedOrEnglish(QStringLiteral("Renamed note to \"%1\"."), QStringLiteral("已将笔记改名为“%1”。")).arg(title),
                           {}};
}

QCoro::Task<ActionPreview> previewSetTitle(json::Object params, WorkspaceContext context) {
    const QString old = context.currentNoteTitle.value_or(QString());
    co_return ActionPreview{ui().action_preview_set_note_title(old.isEmpty() ? ui().action_untitled() : old,
                                                               text(params, "title").value_or(QString()))};
}

}  // namespace

const QList<ActionDefPtr>& noteActions() {
    static const QList<ActionDefPtr> list{
        ActionBuilder("create_note", ActionCategory::note, "Create a new note with optional title, content, and tags.")
            .param(actionParam("title", ActionParamType::string, "Note title", true))
            .param(actionParam("content", ActionParamType::string, "Note content in Markdown format"))
            .param(actionParam("tags", ActionParamType::stringArray, "List of tag names to assign"))
            .safety(ActionSafety::confirmation)
            .handler(&createNote)
            .undo(&undoCreateNote)
            .preview(&previewCreateNote)
            .build(),
        ActionBuilder("insert_at_cursor", ActionCategory::editor,
                      "Insert Markdown content at the current cursor position in the editor.")
            .param(actionParam("markdown", ActionParamType::string, "Markdown content to insert", true))
            .safety(ActionSafety::confirmation)
            .handler(&insertAtCursor)
            .preview(&previewInsert)
            .needs("currentNoteId")
            .build(),
        ActionBuilder("set_note_title", ActionCategory::editor, "Set or rename the title of the currently open note.")
            .param(actionParam("title", ActionParamType::string, "The new title for the note", true))
            .safety(ActionSafety::confirmation)
            .handler(&setNoteTitle)
            .preview(&previewSetTitle)
            .needs("currentNoteId")
            .build(),
    };
    return list;
}

}  // namespace skerrow
