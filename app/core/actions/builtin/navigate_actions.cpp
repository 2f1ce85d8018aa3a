#include "core/actions/builtin/navigate_actions.h"

namespace skerrow {

namespace {

QCoro::Task<ActionResult> navigateToNote(json::Object params, WorkspaceContext context) {
    const QString noteId = json::stringOr(params, "noteId", QString());
    if (noteId.isEmpty()) co_return ActionResult::failure(QStringLiteral("noteId is required."));
    if (!context.callbacks.openNote) co_return ActionResult::failure(QStringLiteral("Navigation not available."));
    // Not awaited: a note no list holds is simply not opened.
    context.callbacks.openNote(noteId);
    co_return ActionResult{true, ActionResultType::simple, json::Object{{"noteId", json::str(noteId)}},
                           QStringLiteral("Navigated to note."), {}};
}

}  // namespace

const QList<ActionDefPtr>& navigateActions() {
    static const QList<ActionDefPtr> list = [] {
        ActionDef d;
        d.name = QStringLiteral("navigate_to_note");
        d.category = ActionCategory::navigate;
        d.description = QStringLiteral("Open a specific note in the editor.");
        ActionParam id;
        id.name = QStringLiteral("noteId");
        id.description = QStringLiteral("The note ID to navigate to");
        id.required = true;
        d.params = {id};
        d.handler = &navigateToNote;
        return QList<ActionDefPtr>{std::make_shared<const ActionDef>(std::move(d))};
    }();
    return list;
}

}  // namespace skerrow
