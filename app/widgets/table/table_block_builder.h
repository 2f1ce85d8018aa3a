#pragma once

// The table's builder: a table node becomes its kept widget (under "table:" and the node id);
// without an editor host (a bare editor) it declines and the placeholder draws the table.

#include "core/editor/blocks/table_node.h"
#include "utils/app_api.h"
#include "widgets/blocks/note_block_environment.h"
#include "widgets/editor_kit/component.h"

#include <memory>

namespace skerrow::rich {

// What the builder hands from the view model step to the component step: the table node.
class TableViewModel : public kit::ViewModel {
public:
    std::shared_ptr<const QVTableNode> table;
};

class SKERROW_APP_API TableBlockBuilder : public kit::ComponentBuilder {
public:
    explicit TableBlockBuilder(NoteBlockEnvironmentPtr env) : env_(std::move(env)) {}
    std::unique_ptr<kit::ViewModel> createViewModel(const kit::BuildContext& context, const kit::NodePtr& node) override;
    std::unique_ptr<kit::BlockComponent> createComponent(const kit::BuildContext& context, kit::ViewModel& vm) override;

private:
    NoteBlockEnvironmentPtr env_;
};

}  // namespace skerrow::rich
