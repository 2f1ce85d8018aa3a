#include "core/actions/builtin/navigate_actions.h"

#include "config/s.h"
#include "core/actions/builtin/action_builder.h"

namespace skerrow {

namespace {

QCoro::Task<ActionResult> navigateToNote(json::Object params, WorkspaceContext context) {
    const QString noteId = json::stringOr(params, "noteId", QString());
    if (noteId.isEmpty()) co_return ActionResult::failure(QStringLiteral("noteId is required."));
    if (!context.callbacks.openNote) co_return ActionResult::failure(localizedOrEnglish(QStringLiteral("Navigation not available."), QStringLiteral("无法跳转。")));
    // Not awaited: a note no list holds is simply not opened.
    context.callbacks.openNote(noteId);
    co_return ActionResult{true,
                           ActionResultType::simple,
                           json::Object{{"noteId", json::str(noteId)}},
                           localizedOrEnglish(QStringLiteral("Navigated to note."), QStringLiteral("已跳转到笔记。")),
                           {}};
}

}  // namespace

const QList<ActionDefPtr>& navigateActions() {
    static const QList<ActionDefPtr> list{
        ActionBuilder("navigate_to_note", ActionCategory::navigate, "Open a specific note in the editor.")
            .param(actionParam("noteId", ActionParamType::string, "The note ID to navigate to", true))
            .handler(&navigateToNote)
            .build(),
    };
    return list;
}

}  // namespace skerrow
