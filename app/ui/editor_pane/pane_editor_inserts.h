#pragma once

// The pane's share of the rich editor's embedded blocks and formulas: the insert
// callbacks of the right-click and slash menus (whiteboard, handwriting, diagram, fold,
// rule, table, formula) through the pane's WysController, and the math dialog through
// the dialog service.

#include "utils/app_api.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QPointer>

namespace skerrow {

// A table from the insert menus has this size until the pane has its size dialog.
inline constexpr int kPaneDefaultTableColumns = 3;
inline constexpr int kPaneDefaultTableRows = 3;

// The notification service's key of a task's reminder: the note id, "_" and the task id.
SKERROW_APP_API QString taskReminderKey(const QString& noteId, const QString& taskId);

SKERROW_APP_API void installEmbeddedInserts(rich::RichDocEditorConfig& config, QPointer<rich::WysController> controller,
                                            QPointer<QWidget> dialogHost);

}  // namespace skerrow
