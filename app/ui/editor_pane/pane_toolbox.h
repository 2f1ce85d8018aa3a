#pragma once

// The toolbox over the rich page's right edge: its drawer and tabs, the edge handle that opens
// it, where both sit in the pane, and the open flag the owner remembers across runs (only its
// changes are reported). Rich mode only: a locked note or the source mode opens none, and a
// pane narrower than the drawer closes it after the frame.

#include "ui/editor_pane/pane_state.h"
#include "utils/app_api.h"
#include "widgets/toolbox/toolbox_drawer.h"

#include <QRect>
#include <functional>
#include <memory>

class QWidget;

namespace skerrow {

class EditorEdgeHandle;
class ToolboxController;

class SKERROW_APP_API PaneToolbox {
public:
    struct Surface {
        QWidget* pane = nullptr;  // the drawer's and the handle's parent; its size places them
        std::function<bool()> locked;
        std::function<QRect()> body;  // the page's area in the pane
        // The drawer's tabs and what they do, asked once when the toolbox is built.
        std::function<ToolboxDrawer::Inputs()> drawerInputs;
        std::function<void()> linksShown;  // the links tab came into view
        std::function<void()> introDone;   // the handle's introduction ran to its end
        std::function<void()> openAssistant;
        std::function<bool()> aiOffered;  // the handle offers the assistant
    };

    PaneToolbox(PaneState& state, Surface surface);
    ~PaneToolbox();
    PaneToolbox(const PaneToolbox&) = delete;
    PaneToolbox& operator=(const PaneToolbox&) = delete;

    // Builds the drawer, its controller (seeded from the settings) and the edge handle.
    void install();
    ToolboxController* controller() const { return controller_; }
    ToolboxDrawer* drawer() const { return drawer_; }
    EditorEdgeHandle* edgeHandle() const { return edgeHandle_; }

    void toggle();
    // Opens it when closed; in a pane not shown or not yet as wide as the drawer, once it is.
    void open();
    void openProperties();
    void openLinks();
    int tabIndex() const;
    // After the pane's layout: the drawer and the handle over the page.
    void place();
    void placeEdgeHandle();

private:
    void openOncePlaced();
    void reportOpen();
    bool opens() const;

    PaneState& state_;
    Surface surface_;
    ToolboxController* controller_ = nullptr;
    ToolboxDrawer* drawer_ = nullptr;
    EditorEdgeHandle* edgeHandle_ = nullptr;
    bool openReported_ = false;    // only changes of the open flag go out
    bool openWhenPlaced_ = false;  // open() came before the pane had its width
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
