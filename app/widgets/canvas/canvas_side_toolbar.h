#pragma once

// The narrow rail of board tools beside a board being edited. It holds no board state: the
// host hands it counts, flags, colours and callbacks (again whenever the board's revision
// moves) and it reports each command. Every button is named in the running language, is a Tab
// stop and shows its name in a bubble beside it on hover; menus open beside the rail. The
// buttons scroll when the rail is short, and a focused button is always scrolled into view.

#include "core/canvas/canvas_menu_specs.h"
#include "utils/app_api.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>

class QMenu;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace skerrow {

struct SKERROW_APP_API CanvasSideToolbarInputs {
    QColor backgroundColor = Qt::white;
    QColor inkColor = Qt::black;
    int selectedNodeCount = 0;
    int nodeCount = 0;
    int edgeCount = 0;
    bool snapToGrid = false;
    bool showUndoRedo = false;
    bool canUndo = false;
    bool canRedo = false;
    // The add-node menu's entries: the add-node table without its group, as far as the board
    // carries them out.
    QList<CanvasAddNodeKind> addNodeKinds{CanvasAddNodeKind::text, CanvasAddNodeKind::noteRef, CanvasAddNodeKind::image,
                                          CanvasAddNodeKind::file, CanvasAddNodeKind::webEmbed};
    std::function<void(CanvasAddNodeKind)> onAddNode;
    std::function<void()> onUndo;  // absent: the button does nothing
    std::function<void()> onRedo;
    std::function<void(const QString&)> onAutoLayout;
    std::function<void(const QString&)> onAlign;
    std::function<void()> onFitToView;
    std::function<void()> onToggleSnapToGrid;
    QString defaultEdgeStyle = QStringLiteral("bezier");
    std::function<void(const QString&)> onDefaultEdgeStyle;
    std::function<void()> onApplyDefaultEdgeStyleToAll;
    std::function<void()> onAiGenerate;
    bool aiAvailable = false;
    // Absent: no button (a board that carries no decorations yet).
    std::function<void()> onAddDecoration;
    // The board's frames as a slide show; absent: no button.
    std::function<void()> onStartPresentation;
};

class SKERROW_APP_API CanvasSideToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRailWidth = 40;
    static constexpr int kShadow = 4;  // the soft shadow right of the rail, inside the widget
    static constexpr int kMenuShift = 44;
    static constexpr int kTooltipDelayMs = 400;
    static constexpr const char* kApplyToAllValue = "__apply_default_to_all__";

    explicit CanvasSideToolbar(CanvasSideToolbarInputs inputs, QWidget* parent = nullptr);
    // The rail shows these now; its buttons stay (and the keyboard with them).
    void setInputs(CanvasSideToolbarInputs inputs);
    const CanvasSideToolbarInputs& inputs() const { return in_; }

    // A button by object name: canvasAddNode, canvasAddDecoration, canvasUndo, canvasRedo,
    // canvasAutoLayout, canvasAlign, canvasFit, canvasLineStyle, canvasAiGenerate,
    // canvasStartPresentation, canvasSnap. Hidden ones are absent from the rail.
    QToolButton* button(const QString& objectName) const;
    QWidget* countChip() const { return chip_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // The menu open now, if any (tests).
    QMenu* openMenu() const;
    // The menus of the four menu buttons, as they would open now.
    QMenu* buildMenu(const QString& objectName);

    // "3 nodes · 0 edges", English in every language.
    static QString countText(int nodes, int edges);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* addButton(QVBoxLayout* column, const QString& name, const QString& en, const QString& zh, bool menu);
    QWidget* addDivider(QVBoxLayout* column, const QString& name);
    void openMenuFor(QToolButton* button);
    void refresh();

    CanvasSideToolbarInputs in_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* undoDivider_ = nullptr;
    QWidget* chip_ = nullptr;
    QPointer<QMenu> menu_;
};

}  // namespace skerrow
