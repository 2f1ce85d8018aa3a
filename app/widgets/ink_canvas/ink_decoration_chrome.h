#pragma once

// The handles and the selection toolbar of a drawing's selected decorations, over one surface:
// a handle overlay for every selected decoration, the toolbar when exactly one is selected.
// Handle and slider drags show as they go and are stored once at their end; the toolbar's
// other buttons are each one stored change.

#include "core/ink_canvas/ink_canvas_state.h"
#include "utils/app_api.h"
#include "widgets/decorations/decoration_selection_toolbar.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <memory>

namespace skerrow {

class DecorationHandleOverlay;

class SKERROW_APP_API InkDecorationChrome : public QObject {
    Q_OBJECT
public:
    InkDecorationChrome(std::shared_ptr<InkCanvasState> state, QWidget* surface);
    ~InkDecorationChrome() override;

    // Follows the state, the view and the surface's size.
    void refresh(const QColor& paper);
    DecorationSelectionToolbar* toolbar() const { return toolbar_; }
    DecorationHandleOverlay* handles(const QString& id) const { return handles_.value(id); }

private:
    QRectF screenBox(const Decoration& d) const;
    DecorationSelectionToolbar::Inputs toolbarInputs(const Decoration& d, const QColor& paper);

    std::shared_ptr<InkCanvasState> state_;
    QWidget* surface_;
    QHash<QString, DecorationHandleOverlay*> handles_;
    QPointer<DecorationSelectionToolbar> toolbar_;
    QString toolbarId_;
};

}  // namespace skerrow
