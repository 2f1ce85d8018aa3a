// The editor pane's toolbox entry points beside the toggle, and the report of its open flag to
// the owner (which remembers it across runs).

#include "ui/editor_pane/editor_pane.h"

#include "widgets/toolbox/toolbox_controller.h"
#include "widgets/toolbox/toolbox_drawer.h"

#include <QEvent>
#include <QTimer>
#include <functional>

namespace skerrow {

namespace {

// Tells, after the frame, each time the pane shows or changes size.
class PlacementWatch final : public QObject {
public:
    static constexpr const char* kName = "toolboxPlacementWatch";
    PlacementWatch(QWidget* pane, std::function<void()> placed) : QObject(pane), placed_(std::move(placed)) {
        setObjectName(QLatin1String(kName));
        pane->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Resize) QTimer::singleShot(0, this, placed_);
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> placed_;
};

}  // namespace

void EditorPane::openToolbox() {
    if (!state_.isWysiwyg() || locked_ || toolbox_->isOpen()) return;
    // A pane not shown or laid out yet would close a narrow toolbox at once: it opens once the
    // pane shows at its width.
    if (!isVisible() || width() < ToolboxDrawer::kNarrowWidth) {
        toolboxOpenWhenPlaced_ = true;
        // Found by name: the watch has no meta-object of its own to be told apart by.
        if (!findChild<QObject*>(QLatin1String(PlacementWatch::kName), Qt::FindDirectChildrenOnly))
            new PlacementWatch(this, [this] { openToolboxOncePlaced(); });
        return;
    }
    toolbox_->open();
}

void EditorPane::openToolboxOncePlaced() {
    if (!toolboxOpenWhenPlaced_ || !isVisible() || width() < ToolboxDrawer::kNarrowWidth) return;
    toolboxOpenWhenPlaced_ = false;
    if (state_.isWysiwyg() && !locked_ && !toolbox_->isOpen()) toolbox_->open();
}

void EditorPane::openToolboxProperties() {
    if (state_.isWysiwyg() && !locked_) toolbox_->openProperties();
}

int EditorPane::toolboxTabIndex() const { return toolbox_ ? toolbox_->tabIndex() : 0; }

void EditorPane::reportToolboxOpen() {
    // Opening an open panel again, or a tab switch, is not news to the owner.
    if (!state_.mounted || toolbox_->isOpen() == toolboxOpenReported_) return;
    toolboxOpenReported_ = toolbox_->isOpen();
    state_.host->toolboxOpenChanged(toolboxOpenReported_, toolbox_->tabIndex());
}

}  // namespace skerrow
