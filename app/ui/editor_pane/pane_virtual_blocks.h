#pragma once

// The modern layout's header and footer inside the rich page: the nodes made from the note's
// metadata and link lists, and the two component builders that draw them, handed to each new
// rich editor and refreshed in the live one whenever the note or its links change. In the
// classic layout the editor gets neither (the header bar and links strip stand outside it).

#include "core/editor/blocks/note_header_footer.h"
#include "ui/editor_pane/pane_state.h"
#include "utils/app_api.h"
#include "widgets/editor/note_footer_component.h"
#include "widgets/editor/note_header/note_header_component.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace skerrow {

namespace rich {
class RichDocEditor;
struct RichDocEditorConfig;
}  // namespace rich

// The editor font of the settings: none for an empty value or the current language's label of
// the system default font ("System Default" / "系统默认").
SKERROW_APP_API std::optional<QString> paneEditorFontFamily(const AppSettings& settings);

class SKERROW_APP_API PaneVirtualBlocks {
public:
    explicit PaneVirtualBlocks(PaneState& state);

    // The header's and footer's actions (the look is filled in from the settings).
    NoteHeaderInputs headerActions;
    NoteFooterInputs footerActions;
    // The window's width (the header's top margin follows it) and the page mode.
    std::function<double()> windowWidth;
    std::function<bool()> fixedPage;
    // The note's link lists as the pane holds them: (incoming, outgoing).
    std::function<std::pair<std::vector<BacklinkEntry>, std::vector<BacklinkEntry>>()> links;

    // Gives a new editor's configuration the header and footer (modern) or none (classic).
    void fill(rich::RichDocEditorConfig& config, bool modern);
    // The newest nodes and look into the live editor (modern), nothing in the classic layout.
    void refresh(rich::RichDocEditor& editor);
    // The header's top margin after a resize (it scales below 600 and above 1200).
    void followWidth(rich::RichDocEditor& editor);

    std::shared_ptr<const NoteHeaderNode> headerNode() const;
    std::shared_ptr<const NoteFooterNode> footerNode() const;
    NoteHeaderInputs headerInputs() const;
    NoteFooterInputs footerInputs() const;
    // The builders of the current editor (none in the classic layout).
    NoteHeaderComponentBuilder* header() const { return header_.get(); }
    NoteFooterComponentBuilder* footer() const { return footer_.get(); }

private:
    PaneState& state_;
    std::shared_ptr<NoteHeaderComponentBuilder> header_;
    std::shared_ptr<NoteFooterComponentBuilder> footer_;
};

}  // namespace skerrow
