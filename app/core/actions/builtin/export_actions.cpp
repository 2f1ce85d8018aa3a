#include "core/actions/builtin/export_actions.h"

#include "config/s.h"
#include "core/actions/builtin/action_builder.h"
#include "core/actions/builtin/action_support.h"
#include "l10n/app_localizations.h"
#include "utils/errors.h"

#include <QDir>
#include <QFileInfo>

namespace skerrow {

namespace {

// Both resolved through links: a path that only names the folder is not enough.
bool inside(const QString& path, const QString& folder) {
    const QString file = QFileInfo(path).canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    return !file.isEmpty() && !root.isEmpty() && file.startsWith(root + QLatin1Char('/'));
}

QCoro::Task<ActionResult> exportNote(json::Object params, WorkspaceContext context) {
    QString noteId = json::optString(params, "noteId").value_or(QString());
    const QString format = json::optString(params, "format").value_or(QStringLiteral("pdf"));
    if (noteId == QLatin1String("current")) noteId = context.currentNoteId.value_or(QString());
    if (noteId.isEmpty())
        co_return ActionResult::failure(localizedOrEnglish(QStringLiteral("No note specified and no note is currently open."), QStringLiteral("未指定笔记，当前也没有打开的笔记。")));
    if (!context.callbacks.exportNote)
        co_return ActionResult::failure(localizedOrEnglish(QStringLiteral("Export not available. Use the export button in the toolbar."), QStringLiteral("无法导出，请使用工具栏中的导出按钮。")));
    // "current" passes the executor's lock check by its name; nothing of such a note leaves.
    if (hasOwnPassword(context, noteId))
        co_return ActionResult::failure(localizedOrEnglish(QStringLiteral("Note is locked. Please unlock first."), QStringLiteral("笔记已锁定，请先解锁。")));
    std::optional<QString> path;
    std::exception_ptr failed;
    try {
        path = co_await context.callbacks.exportNote(noteId, format);
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed) co_return ActionResult::failure(localizedOrEnglish(QStringLiteral("Export failed: "), QStringLiteral("导出失败：")) + errorText(failed));
    if (!path || path->isEmpty()) co_return ActionResult::failure(localizedOrEnglish(QStringLiteral("Export was cancelled or failed."), QStringLiteral("导出已取消或失败。")));
    const QString folder = context.services && context.services->exportFolder ? context.services->exportFolder() : QString();
    if (!inside(*path, folder))
        co_return ActionResult::failure(
            localizedOrEnglish(QStringLiteral("Export failed: the file was not written inside the Downloads folder."), QStringLiteral("导出失败：文件未写入“下载”文件夹。")));
    co_return ActionResult{
        true,
        ActionResultType::exported,
        json::Object{{"noteId", json::str(noteId)}, {"format", json::str(format)}, {"path", json::str(*path)}},
        localizedOrEnglish(QStringLiteral("Exported as %1: %2"), QStringLiteral("已导出为 %1：%2")).arg(format.toUpper(), *path),
        {}};
}

QCoro::Task<ActionResult> importNotes(json::Object params, WorkspaceContext) {
    if (json::optString(params, "filePath").value_or(QString()).isEmpty())
        co_return ActionResult::failure(QStringLiteral("filePath is required."));
    co_return ActionResult::failure(localizedOrEnglish(QStringLiteral("Import not available. Use File → Import in the menu."), QStringLiteral("无法导入，请使用菜单中的“文件 → 导入”。")));
}

QCoro::Task<ActionPreview> previewExport(json::Object params, WorkspaceContext context) {
    QString name = json::optString(params, "noteId").value_or(QString());
    if (name == QLatin1String("current")) {
        const QString title = context.currentNoteTitle.value_or(QString());
        name = title.isEmpty() ? S::currentOrEnglish().action_current_note() : title;
    }
    const QString format = json::optString(params, "format").value_or(QStringLiteral("pdf")).toUpper();
    co_return ActionPreview{S::currentOrEnglish().action_preview_export_note(name, format)};
}

QCoro::Task<ActionPreview> previewImport(json::Object params, WorkspaceContext) {
    const QString path = json::optString(params, "filePath").value_or(QString());
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    co_return ActionPreview{S::currentOrEnglish().action_preview_import_notes(path.mid(cut + 1))};
}

}  // namespace

const QList<ActionDefPtr>& exportActions() {
    static const QList<ActionDefPtr> list{
        ActionBuilder("export_note", ActionCategory::export_,
                      "Export a note to PDF, DOCX, HTML, or Markdown format. Saves to Downloads folder.")
            .param(actionParam("noteId", ActionParamType::string,
                               "The note ID to export (use \"current\" for the current note)", true))
            .param(actionParam("format", ActionParamType::enum_, "Export format", true,
                               {"pdf", "docx", "html", "markdown"}))
            .safety(ActionSafety::confirmation)
            .handler(&exportNote)
            .preview(&previewExport)
            .build(),
        ActionBuilder("import_notes", ActionCategory::note,
                      "Import notes from a file (Markdown, DOCX, PDF, HTML, or .qvn package).")
            .param(actionParam("filePath", ActionParamType::string, "Path to the file to import", true))
            .safety(ActionSafety::confirmation)
            .handler(&importNotes)
            .preview(&previewImport)
            .build(),
    };
    return list;
}

}  // namespace skerrow
