#pragma once

// The drawing's side rail, beside the canvas of a wide block while editing: the pens and the
// more-pens menu, the current tool's colour and width chips, the erasers, select, fill, text
// and decorations, the layers, the view commands, undo and redo, and the settings and More
// popovers. Every button reads the drawing's state and acts on it; the rail follows each change.
// Tab reaches every button, Space acts, a pen button's long press (or the menu key) opens its
// nib menu.

#include "core/ink_canvas/ink_canvas_state.h"
#include "widgets/ink_canvas/ink_popover.h"
#include "utils/app_api.h"

#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QScrollArea>
#include <functional>
#include <memory>

class QAbstractButton;
class QVBoxLayout;

namespace skerrow {



class SKERROW_APP_API InkSideRail : public QScrollArea {
    Q_OBJECT
public:
    // What the rail asks of its block; each gets the global point the popover opens at.
    struct Actions {
        std::function<void()> openSticker;
        std::function<void(QPoint)> openLayers;
        std::function<void(QPoint)> openSettings;
        std::function<void(QPoint)> openMore;
        std::function<void()> activateEyedropper;
    };

    explicit InkSideRail(std::shared_ptr<InkCanvasState> state, QWidget* parent = nullptr);

    void setPaperColor(const QColor& paper);
    void setActions(Actions actions) { actions_ = std::move(actions); }
    // The shown, enabled buttons in order (the block's Tab ring).
    QList<QWidget*> tabStops() const;
    // A button by its id ("pen", "color", "width", "morePens", "layers", ...), for tests.
    QAbstractButton* button(const QString& id) const;
    // The open popover or menu, for tests.
    InkPopover* openPopover() const { return popover_; }

    void openColorPopover(QPoint globalPos);
    void openWidthPopover(QPoint globalPos);
    void openMorePensMenu();
    void openNibMenu(InkTool tool, QAbstractButton* anchor);

    // The arrows at the rail's ends, shown while its tools do not all fit (for tests).
    QAbstractButton* scroller(bool down) const;

    static constexpr int kWidth = 44;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void build();
    void refresh();
    void placeScrollers();
    QPoint pressPoint(QAbstractButton* b) const;

    std::shared_ptr<InkCanvasState> state_;
    QColor paper_ = Qt::white;
    Actions actions_;
    QWidget* column_ = nullptr;
    QVBoxLayout* lay_ = nullptr;
    QPointer<InkPopover> popover_;
    QAbstractButton* scrollUp_ = nullptr;
    QAbstractButton* scrollDown_ = nullptr;
};

// The current tool's colour, width and more-pens popovers at a global point, shared by the
// rail and the dock; none when the drawing is not ready (or the tool has no colour).
SKERROW_APP_API InkPopover* openInkToolColorPopover(QWidget* owner, const std::shared_ptr<InkCanvasState>& state,
                                                    const QColor& paper, QPoint globalPos,
                                                    std::function<void()> eyedropper);
SKERROW_APP_API InkPopover* openInkToolWidthPopover(QWidget* owner, const std::shared_ptr<InkCanvasState>& state,
                                                    const QColor& paper, QPoint globalPos);
SKERROW_APP_API InkPopover* openInkMorePensMenu(QWidget* owner, const std::shared_ptr<InkCanvasState>& state,
                                                const QColor& paper, QPoint globalPos);
// The More actions card at a global point: "Export drawing" (the format menu, given the point
// beside its row) and "Clear", both disabled on an empty drawing.
SKERROW_APP_API InkPopover* showInkMoreActionsPopover(QWidget* owner, QPoint globalPos, const QColor& paper,
                                                      bool hasContent, std::function<void(QPoint)> exportMenu,
                                                      std::function<void()> clear);
// The colour chip (a filled circle) or the width chip (a stroke sample) as a 28-unit icon.
SKERROW_APP_API QIcon inkChipIcon(bool colorChip, quint32 argb, double width, const QColor& ink);

// The tool's label on the rail and in status texts ("Pen" / "画笔", ...).
SKERROW_APP_API QString inkLabelForPenTool(InkTool tool);
// An active button's background alpha: 0.12 on light paper, 0.2 on dark.
SKERROW_APP_API double inkActiveAlphaForPaper(const QColor& paper);

}  // namespace skerrow
