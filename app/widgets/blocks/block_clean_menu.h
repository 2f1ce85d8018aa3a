#pragma once

// The one context menu of the note's figure blocks (images, whiteboards, diagrams, ink):
// a compact list over everything else that ends with the chosen entry's id, or with
// nothing when the user clicks elsewhere. Where it opens is computed from the point and
// the window so that it stays inside.

#include "utils/app_api.h"
#include "widgets/blocks/block_icons.h"

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace skerrow::rich {

struct SKERROW_APP_API BlockMenuItem {
    QString id;  // returned when chosen; empty for dividers
    BlockIcon icon = BlockIcon::minus;
    QString label;
    bool enabled = true;
    bool danger = false;
    bool divider = false;
    QString trailing;  // after the label ("✓")
    static BlockMenuItem separator() { return {QString(), BlockIcon::minus, QString(), false, false, true, QString()}; }
};

struct SKERROW_APP_API BlockMenuPlacement {
    QRectF rect;            // left, top, width 220, the height used for placing
    double maxHeight = 0;   // the panel's cap; a longer menu scrolls
    double estimated = 0;   // 8 + 34 per entry + 9 per divider
};

// Where a panel of this size opens at position inside the overlay: moved in from an edge it
// would pass (8 units kept free), never above or left of 8. Shared by the board's menu.
SKERROW_APP_API QPointF placeMenuPanel(QPointF position, QSizeF panel, QSizeF overlay);

SKERROW_APP_API BlockMenuPlacement placeBlockCleanMenu(const std::vector<BlockMenuItem>& items, QPointF position,
                                                       QSizeF overlay);

// The menu as shown: entries are buttons (named for screen readers); a click outside, with
// either button, closes it with nothing.
class SKERROW_APP_API BlockCleanMenu : public QWidget {
    Q_OBJECT

public:
    BlockCleanMenu(std::vector<BlockMenuItem> items, QColor ink, QColor paper, QWidget* window);
    // Closes with the id (or nothing); only the first close counts.
    void closeWith(std::optional<QString> id);
    const std::vector<BlockMenuItem>& items() const { return items_; }
    QWidget* entryWidget(const QString& id) const;
    QWidget* panel() const { return panel_; }
    // Where the keyboard goes when Escape closes the menu.
    void setReturnFocus(QWidget* widget) { returnFocus_ = widget; }

signals:
    void chosen(std::optional<QString> id);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<BlockMenuItem> items_;
    QColor ink_, paper_;
    QWidget* panel_ = nullptr;
    bool closed_ = false;
    QPointer<QWidget> returnFocus_;
};

// Shows the menu over the window of anchor at a global position; done gets the chosen id or
// nothing. The menu is returned for tests; it deletes itself when closed.
SKERROW_APP_API BlockCleanMenu* showBlockCleanMenu(QWidget* anchor, QColor ink, std::vector<BlockMenuItem> items,
                                                   QColor paper, QPoint globalPos,
                                                   std::function<void(std::optional<QString>)> done);

}  // namespace skerrow::rich
