#include "core/actions/builtin/builtin_actions.h"

#include "core/actions/builtin/ai_actions.h"
#include "core/actions/builtin/canvas_actions.h"
#include "core/actions/builtin/decoration_actions.h"
#include "core/actions/builtin/editor_actions.h"
#include "core/actions/builtin/export_actions.h"
#include "core/actions/builtin/navigate_actions.h"
#include "core/actions/builtin/note_actions.h"
#include "core/actions/builtin/search_actions.h"
#include "core/actions/builtin/style_actions.h"
#include "core/actions/builtin/tag_actions.h"

namespace skerrow {

// The registry's order: search, note, editor, tag, navigate, ai, export, style, canvas, decoration.
QList<ActionDefPtr> builtinActions() {
    return searchActions() + noteActions() + editorActions() + tagActions() + navigateActions() + aiActions() +
           exportActions() + styleActions() + canvasActions() + decorationActions();
}

}  // namespace skerrow
