#pragma once

// The board's small pickers, each opened at a global anchor and ending once with
// its answer or with nothing when dismissed: a list of choices, the colour dots,
// the emoji badges with a field for one's own, and a one-line label editor.

#include "core/canvas/canvas_menu_specs.h"
#include "utils/app_api.h"

#include <QColor>
#include <QMenu>
#include <functional>
#include <optional>

namespace skerrow {

struct CanvasPopupChoice {
    CanvasIcon icon;
    QString label;
    std::optional<QColor> swatch;  // drawn in place of the icon (style presets)
    bool textOnly = false;
};

// Each returns the open picker (deleted when closed); done runs exactly once. The choice lists
// are menus; the colour, emoji and label pickers are layers over the window (so screen readers
// reach their dots, tiles and field) whose panel opens at the anchor.
SKERROW_APP_API QMenu* popupCanvasChoices(QWidget* parent, const QList<CanvasPopupChoice>& choices, QColor ink,
                                         QPoint anchor, std::function<void(std::optional<int>)> done);
// A palette key, kCanvasClearValue for the no-colour dot, or nothing.
SKERROW_APP_API QWidget* popupCanvasColors(QWidget* parent, QColor paper, QColor ink, const std::optional<QString>& current, QPoint anchor,
                                        std::function<void(std::optional<QString>)> done);
// An emoji, the typed text, kCanvasClearValue, or nothing.
SKERROW_APP_API QWidget* popupCanvasEmoji(QWidget* parent, QColor paper, QColor ink, const std::optional<QString>& current,
                                       QPoint anchor, std::function<void(std::optional<QString>)> done);
// Enter or a click outside gives the field's text; Escape gives nothing.
SKERROW_APP_API QWidget* popupCanvasLabelEditor(QWidget* parent, QColor paper, QColor ink, const QString& text,
                                             const QString& hint, QPoint anchor,
                                             std::function<void(std::optional<QString>)> done);

}  // namespace skerrow
