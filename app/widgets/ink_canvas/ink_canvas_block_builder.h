#pragma once

// Builds the ink canvas block of a note: the drawing's widget, kept by note and
// block id across rebuilds, on the one state that every view of that block in
// this editor shares (the editor's own table). Without ink storage (a bare
// editor) it answers nothing and the block's placeholder shows instead.

#include "core/ink_canvas/ink_canvas_state.h"
#include "utils/app_api.h"
#include "utils/json.h"
#include "widgets/blocks/note_block_environment.h"
#include "widgets/editor_kit/component.h"

#include <QPointF>
#include <QPointer>
#include <QRect>
#include <functional>

namespace skerrow::rich {

// The editor's side of a drawing block; the editor that builds the block fills them.
struct SKERROW_APP_API InkCanvasEditorHooks {
    // The drawing corrected its attributes; the block is to go.
    std::function<void(const QString& nodeId, const json::Object& attrs)> attrsChanged;
    std::function<void(const QString& nodeId)> deleteBlock;
    // Scrolls the editor so that the part of the block's widget shows.
    std::function<void(QWidget* block, const QRect& inBlock)> reveal;
    // What the menu key on the selected block opens (none: forgotten).
    std::function<void(const QString& nodeId, std::function<void(QPointF)> opener)> registerMenu;
    // The editor leaves the next secondary press and release to the block.
    std::function<void()> skipNextEditorTap;
    // The editor itself: a block that goes after it tells it nothing.
    QPointer<QObject> editor;
};

class SKERROW_APP_API InkCanvasBlockBuilder : public kit::ComponentBuilder {
public:
    InkCanvasBlockBuilder(NoteBlockEnvironmentPtr env, std::shared_ptr<InkCanvasStorage> storage,
                          std::shared_ptr<InkCanvasStates> states, QString noteId, InkCanvasEditorHooks editor)
        : env_(std::move(env)),
          storage_(std::move(storage)),
          states_(std::move(states)),
          noteId_(std::move(noteId)),
          editor_(std::move(editor)) {}
    std::unique_ptr<kit::ViewModel> createViewModel(const kit::BuildContext& context,
                                                    const kit::NodePtr& node) override;
    std::unique_ptr<kit::BlockComponent> createComponent(const kit::BuildContext& context, kit::ViewModel& vm) override;

private:
    NoteBlockEnvironmentPtr env_;
    std::shared_ptr<InkCanvasStorage> storage_;
    std::shared_ptr<InkCanvasStates> states_;
    QString noteId_;
    InkCanvasEditorHooks editor_;
};

}  // namespace skerrow::rich
