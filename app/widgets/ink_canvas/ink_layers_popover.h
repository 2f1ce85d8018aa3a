#pragma once

// The drawing's layers panel in a popover card under the tool row's or the rail's Layers
// button: one row per layer in paint order (the lowest first) with its drag handle, eye, lock,
// name (a press makes it the active layer), rename and row menu (merge down, delete), and under
// it the layer's opacity; "Add layer" with the count in the header. The panel works on its own
// copy of the layers and sends every change to the drawing at once; merging and deleting ask
// first, on a page of the card.

#include "core/ink_canvas/ink_canvas_state.h"
#include "core/ink_canvas/ink_layers_panel.h"
#include "utils/app_api.h"

#include <QFrame>
#include <functional>
#include <memory>

class QVBoxLayout;

namespace skerrow {

class SKERROW_APP_API InkLayersPopover : public QFrame {
    Q_OBJECT
public:
    InkLayersPopover(std::shared_ptr<InkCanvasState> state, QColor paper, QWidget* parent = nullptr);
    // Shows it with its top-left corner at a global point.
    void popupAt(QPoint globalPos);
    const InkLayersPanel& panel() const { return panel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void send(std::optional<InkLayersChange> change);
    void rebuild();
    void buildList(QVBoxLayout* into);
    QWidget* buildRow(int index);
    // Cancel gives the keyboard back to `cancelFocus` (the row's menu button it came from).
    void ask(const QString& title, const QString& text, const QString& confirm, const QString& cancelFocus,
             std::function<void()> onConfirm);
    void focusNamed(const QString& name);

    std::shared_ptr<InkCanvasState> state_;
    InkLayersPanel panel_;
    QColor paper_;
    QWidget* owner_;
    QColor ink_;
    QVBoxLayout* outer_ = nullptr;
    QWidget* body_ = nullptr;
    QList<QWidget*> rowWidgets_;
    int dragFrom_ = -1;
    QString focusAfter_;
};

}  // namespace skerrow
