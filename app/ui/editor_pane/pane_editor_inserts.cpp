#include "ui/editor_pane/pane_editor_inserts.h"

#include "services/process/notification_service.h"
#include "utils/log.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/rich_doc_editor/math_editing.h"
#include "widgets/rich_doc_editor/typeset_math_renderer.h"
#include "widgets/rich_doc_editor/wys_controller.h"
#include "utils/owned_coroutine.h"

namespace skerrow {

QString taskReminderKey(const QString& noteId, const QString& taskId) {
    return noteId + QLatin1Char('_') + taskId;
}

void installEmbeddedInserts(rich::RichDocEditorConfig& c, QPointer<rich::WysController> controller,
                            QPointer<QWidget> dialogHost) {
    auto via = [controller](bool (rich::WysController::*command)()) {
        return std::function<void()>([controller, command] {
            if (controller) (controller.data()->*command)();
        });
    };
    c.onInsertDiagram = via(&rich::WysController::insertDiagramBlock);
    c.onInsertCanvas = via(&rich::WysController::insertCanvasBlock);
    c.onInsertInkCanvas = via(&rich::WysController::insertInkCanvasBlock);
    c.onInsertFold = via(&rich::WysController::insertFoldMarker);
    c.onInsertTable = [controller] {
        if (controller) controller->insertTable(kPaneDefaultTableColumns, kPaneDefaultTableRows);
    };
    // No formula panel yet: the menu's formula entry opens the math dialog on an empty source.
    c.onOpenFormulaPanel = [controller] {
        if (controller && controller->editor()) (void)controller->editor()->math().openFormulaEditorFromMenu();
    };
    c.onShowMathEditDialog = ownedCoroutine([dialogHost](QString latex, bool isBlock, QColor paper, QColor ink,
                                          QColor accent) -> QCoro::Task<std::optional<rich::MathEditResult>> {
        DialogService::MathRequest request{latex, isBlock, paper, ink, accent,
                                           std::make_shared<rich::TypesetMathRenderer>()};
        const std::optional<DialogService::MathAnswer> answer =
            co_await DialogService::instance().editMath(dialogHost, std::move(request));
        if (!answer) co_return std::nullopt;
        co_return rich::MathEditResult{answer->isBlock, answer->latex};
    });
    // The link dialog through the one seam for modal questions, so tests can answer it.
    c.onShowLinkDialog = ownedCoroutine([dialogHost](QString text, QString target, rich::LinkSources sources, QColor paper,
                                      QColor ink) -> QCoro::Task<std::optional<rich::LinkDialogResult>> {
        DialogService::LinkRequest request{std::move(text), std::move(target), std::move(sources), paper, ink};
        auto asked = DialogService::instance().askLink(dialogHost, std::move(request));
        co_return co_await std::move(asked);
    });
    // A task's due date through the dialog service; its reminder on the program's scheduler.
    c.onShowTaskDueDialog = ownedCoroutine([dialogHost](std::optional<qint64> dueMs,
                                         std::optional<int> minutes) -> QCoro::Task<std::optional<rich::TaskDueAnswer>> {
        DialogService::DueDateRequest request;
        if (dueMs) request.due = QDateTime::fromMSecsSinceEpoch(*dueMs);
        request.minutesBefore = minutes;
        auto asked = DialogService::instance().askDueDate(dialogHost, std::move(request));
        const std::optional<DialogService::DueDateAnswer> answer = co_await std::move(asked);
        if (!answer) co_return std::nullopt;
        co_return rich::TaskDueAnswer{answer->due.toMSecsSinceEpoch(), answer->minutesBefore, answer->cleared};
    });
    if (!c.onTaskReminderSchedule)
        c.onTaskReminderSchedule = [noteId = c.noteId](const QString& nodeId, const QString& text, std::optional<qint64> dueMs,
                                                       std::optional<int> minutes) {
            if (!dueMs || !minutes) return;
            const QDateTime due = QDateTime::fromMSecsSinceEpoch(*dueMs);
            log::info(QStringLiteral("EditorPane"), QStringLiteral("onTaskReminderSchedule called: nodeId=%1, dueDate=%2, remind=%3 min")
                                                        .arg(nodeId, due.toString(Qt::ISODate))
                                                        .arg(*minutes));
            NotificationService& notifications = NotificationService::instance();
            notifications.scheduleTaskReminder(due, taskReminderKey(noteId, nodeId), text, *minutes);
            log::info(QStringLiteral("EditorPane"), QStringLiteral("Scheduled count: %1").arg(notifications.scheduledCount()));
        };
    InsertMenuActions& a = c.insertMenuActions;
    if (!a.diagram) a.diagram = c.onInsertDiagram;
    if (!a.canvas) a.canvas = c.onInsertCanvas;
    if (!a.inkCanvas) a.inkCanvas = c.onInsertInkCanvas;
    if (!a.fold) a.fold = c.onInsertFold;
    if (!a.table) a.table = c.onInsertTable;
    if (!a.math) a.math = c.onOpenFormulaPanel;
    if (!a.hr) a.hr = via(&rich::WysController::insertHrBlock);
}

}  // namespace skerrow
