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

// Which edit the toolbar offers: a sticky note opens for typing, a stamp and a user photo
// their editors, anything else none.
SKERROW_APP_API DecorationSelectionToolbar::EditKind inkDecorationEditKind(const Decoration& d);
// The toolbar's inputs that follow from the decoration itself (the bounds of its box turned,
// its colours, opacity, stamp and photo fields) on the given paper; the host adds the callbacks.
SKERROW_APP_API DecorationSelectionToolbar::Inputs decorationToolbarLook(const Decoration& d, const QRectF& box,
                                                                         const QColor& paper);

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
