#pragma once

// Builds the ink canvas block of a note: the drawing's widget, kept by note and
// block id across rebuilds, on the one state that every view of that block
// shares. Without ink storage (a bare editor) it answers nothing and the
// block's placeholder shows instead.

#include "core/ink_canvas/ink_canvas_state.h"
#include "utils/app_api.h"
#include "widgets/blocks/note_block_environment.h"
#include "widgets/editor_kit/component.h"

namespace skerrow::rich {

class SKERROW_APP_API InkCanvasBlockBuilder : public kit::ComponentBuilder {
public:
    InkCanvasBlockBuilder(NoteBlockEnvironmentPtr env, std::shared_ptr<InkCanvasStorage> storage, QString noteId)
        : env_(std::move(env)), storage_(std::move(storage)), noteId_(std::move(noteId)) {}
    std::unique_ptr<kit::ViewModel> createViewModel(const kit::BuildContext& context,
                                                    const kit::NodePtr& node) override;
    std::unique_ptr<kit::BlockComponent> createComponent(const kit::BuildContext& context, kit::ViewModel& vm) override;

private:
    NoteBlockEnvironmentPtr env_;
    std::shared_ptr<InkCanvasStorage> storage_;
    QString noteId_;
};

}  // namespace skerrow::rich
