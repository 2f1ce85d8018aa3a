#include "ui/editor_pane/pane_toolbox.h"

#include "widgets/toolbox/editor_edge_handle.h"
#include "widgets/toolbox/toolbox_controller.h"

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <algorithm>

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

PaneToolbox::PaneToolbox(PaneState& state, Surface surface) : state_(state), surface_(std::move(surface)) {}

PaneToolbox::~PaneToolbox() { *alive_ = false; }

bool PaneToolbox::opens() const {
    return controller_ && state_.isWysiwyg() && !(surface_.locked && surface_.locked());
}

void PaneToolbox::install() {
    QWidget* pane = surface_.pane;
    controller_ = new ToolboxController(pane);
    ToolboxDrawer::Inputs in = surface_.drawerInputs ? surface_.drawerInputs() : ToolboxDrawer::Inputs{};
    in.controller = controller_;
    in.paperColorHex = state_.look().editorPaperColorHex;
    in.note = state_.note;
    drawer_ = new ToolboxDrawer(std::move(in), pane);
    // The links tab's mentions and related notes are looked for when it comes into view.
    const std::weak_ptr<bool> alive = alive_;
    QObject::connect(controller_, &ToolboxController::changed, pane, [this, alive, wasShown = false]() mutable {
        if (alive.expired()) return;
        const bool shown = controller_->isOpen() && controller_->tabIndex() == ToolboxController::links;
        if (shown && !wasShown && surface_.linksShown) surface_.linksShown();
        wasShown = shown;
    });

    const AppSettings seed = state_.settings();
    controller_->initFromSettings(seed.toolboxHandleIntroShown, int(std::clamp<qint64>(seed.toolboxLastTab, 0, 4)));
    QObject::connect(controller_, &ToolboxController::changed, pane, [this, alive] {
        if (!alive.expired()) reportOpen();
    });
    EditorEdgeHandle::Inputs handle;
    handle.controller = controller_;
    handle.paperColorHex = state_.look().editorPaperColorHex;
    handle.introDone = surface_.introDone;
    handle.aiTap = [this](const QRect&) {
        if (surface_.openAssistant) surface_.openAssistant();
    };
    edgeHandle_ = new EditorEdgeHandle(std::move(handle), pane);
    edgeHandle_->hide();
    QObject::connect(controller_, &ToolboxController::changed, pane, [this, alive] {
        if (!alive.expired()) placeEdgeHandle();
    });
}

void PaneToolbox::toggle() {
    if (opens()) controller_->toggle();
}

void PaneToolbox::open() {
    if (!opens() || controller_->isOpen()) return;
    QWidget* pane = surface_.pane;
    // A pane not shown or laid out yet would close a narrow toolbox at once: it opens once the
    // pane shows at its width.
    if (!pane->isVisible() || pane->width() < ToolboxDrawer::kNarrowWidth) {
        openWhenPlaced_ = true;
        // Found by name: the watch has no meta-object of its own to be told apart by.
        if (!pane->findChild<QObject*>(QLatin1String(PlacementWatch::kName), Qt::FindDirectChildrenOnly))
            new PlacementWatch(pane, [this, alive = std::weak_ptr<bool>(alive_)] {
                if (!alive.expired()) openOncePlaced();
            });
        return;
    }
    controller_->open();
}

void PaneToolbox::openOncePlaced() {
    QWidget* pane = surface_.pane;
    if (!openWhenPlaced_ || !pane->isVisible() || pane->width() < ToolboxDrawer::kNarrowWidth) return;
    openWhenPlaced_ = false;
    if (opens() && !controller_->isOpen()) controller_->open();
}

void PaneToolbox::openProperties() {
    if (opens()) controller_->openProperties();
}

void PaneToolbox::openLinks() {
    if (opens()) controller_->openLinks();
}

int PaneToolbox::tabIndex() const { return controller_ ? controller_->tabIndex() : 0; }

void PaneToolbox::reportOpen() {
    // Opening an open panel again, or a tab switch, is not news to the owner.
    if (!state_.mounted || controller_->isOpen() == openReported_) return;
    openReported_ = controller_->isOpen();
    state_.host->toolboxOpenChanged(openReported_, controller_->tabIndex());
}

void PaneToolbox::placeEdgeHandle() {
    if (!edgeHandle_) return;
    const bool ai = surface_.aiOffered && surface_.aiOffered();
    edgeHandle_->setAi(ai, ai);
    edgeHandle_->setPaperColorHex(state_.look().editorPaperColorHex);
    const bool locked = surface_.locked && surface_.locked();
    const bool show = state_.isWysiwyg() && state_.note && !locked && surface_.pane->window()->width() >= 600;
    if (!show) {
        edgeHandle_->hide();
        return;
    }
    const QRect body = surface_.body();
    const QSize size = edgeHandle_->sizeHint();
    // With the drawer open the handle rides on the panel's left edge.
    const bool open = controller_->isOpen() && body.width() >= ToolboxDrawer::kNarrowWidth;
    const int right = open ? body.right() - std::min(ToolboxDrawer::kPanelWidth, body.width()) : body.right();
    edgeHandle_->setGeometry(right - size.width() + 1, body.top() + (body.height() - size.height()) / 2, size.width(),
                             size.height());
    edgeHandle_->show();
    edgeHandle_->raise();
}

void PaneToolbox::place() {
    if (!drawer_) return;
    QWidget* pane = surface_.pane;
    // The toolbox exists only over the rich page; a pane narrower than the drawer closes it after the frame.
    if (!state_.isWysiwyg() && controller_->isOpen()) controller_->close();
    if (controller_->isOpen() && pane->width() < ToolboxDrawer::kNarrowWidth) {
        QTimer::singleShot(0, pane, [this, alive = std::weak_ptr<bool>(alive_), pane] {
            if (!alive.expired() && state_.mounted && controller_->isOpen() && pane->width() < ToolboxDrawer::kNarrowWidth)
                controller_->close();
        });
    }
    drawer_->setPaperColorHex(state_.look().editorPaperColorHex);
    drawer_->place(surface_.body());
    openOncePlaced();
    placeEdgeHandle();
}

}  // namespace skerrow
