#pragma once

// Where a pane hands the whiteboard block it edits in place: the window's owner of the
// canvas-mode handle, found on the page the pane lies on. The pane knows only this door; the
// home page's bar host, above the pane, implements it.

#include "utils/app_api.h"
#include "widgets/blocks/canvas_mode_handle.h"

#include <QObject>

class QWidget;

namespace skerrow {

class SKERROW_APP_API CanvasModeSink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The sink of the page a widget lies on (none outside a home page).
    static CanvasModeSink* of(const QWidget* widget);

    // A block of owner's entered canvas mode; its exit clears the handle only while it is
    // still the one held.
    virtual void enter(const QObject* owner, rich::CanvasModeHandle handle) = 0;
    virtual void leave(const QObject* owner) = 0;
};

}  // namespace skerrow
