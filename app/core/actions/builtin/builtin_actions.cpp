#include "core/actions/builtin/builtin_actions.h"

#include "core/actions/builtin/export_actions.h"
#include "core/actions/builtin/navigate_actions.h"
#include "core/actions/builtin/note_actions.h"
#include "core/actions/builtin/search_actions.h"
#include "core/actions/builtin/style_actions.h"
#include "core/actions/builtin/tag_actions.h"

namespace skerrow {

// The registry's order: search, note, editor, tag, navigate, ai, export, style, canvas,
// decoration; the families not built yet are left out.
QList<ActionDefPtr> builtinActions() {
    return searchActions() + noteActions() + tagActions() + navigateActions() + exportActions() + styleActions();
}

}  // namespace skerrow
