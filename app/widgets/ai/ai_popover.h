#pragma once

// The editor's AI menu as a popup over the window: the entries of buildAiPopoverItems, the
// switches with a check mark when on, moved through by arrows and chosen by Enter or a click.
// It does not block: choosing emits chosen(id), and the popover deletes itself once closed.

#include "utils/app_api.h"
#include "widgets/ai/ai_popover_items.h"

#include <QMenu>

namespace skerrow {

class SKERROW_APP_API AiPopover : public QMenu {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 36;
    static constexpr int kBelowButton = 44;

    AiPopover(const QList<AiPopoverItem>& items, QWidget* parent);

    // Under a toolbar button (44 px below its top edge).
    void popupBelow(QWidget* button);
    // In the window's middle region (30-70 % of its width, 20-80 % of its height).
    void popupCentred(QWidget* window);
    // The top left corner the centred form takes for a window of that geometry and a menu of that size.
    static QPoint centredAt(const QRect& window, const QSize& menu);

signals:
    void chosen(const QString& id);
};

}  // namespace skerrow
