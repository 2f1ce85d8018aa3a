#pragma once

// Superscript and subscript: the kit lays such runs out raised or lowered in the line
// (so a run that wraps is drawn on each of its lines); this builder, which draws
// nothing, gives them the note's ink at 0.65 times the editor's font size, whatever
// colour or size marks the run carries.

#include "utils/app_api.h"
#include "widgets/blocks/note_block_environment.h"
#include "widgets/editor_kit/component.h"

namespace skerrow::rich {

constexpr double kScriptSizeFactor = 0.65;

// The styler with superscript and subscript runs in the ink at the script size.
SKERROW_APP_API kit::InlineTextStyler withScriptStyle(kit::InlineTextStyler inner, QColor ink, double editorFontSize);

class SKERROW_APP_API ScriptStyleBuilder : public kit::ComponentBuilder {
public:
    explicit ScriptStyleBuilder(NoteBlockEnvironmentPtr env) : env_(std::move(env)) {}
    std::unique_ptr<kit::BlockComponent> createComponent(const kit::BuildContext&, kit::ViewModel& vm) override;

private:
    NoteBlockEnvironmentPtr env_;
};

}  // namespace skerrow::rich
