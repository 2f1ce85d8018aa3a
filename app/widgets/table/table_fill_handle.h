#pragma once

// The fill handle: a small square on the bottom-right corner of the active cell. Dragging it
// fills the cells passed over with a series; a second press within 300 ms fills the column
// below. It only routes the pointer: the table decides and writes.

#include "utils/app_api.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

namespace skerrow::rich {

class SKERROW_APP_API TableFillHandle : public QWidget {
    Q_OBJECT
public:
    explicit TableFillHandle(QWidget* parent = nullptr);

    QColor color;
    std::function<void(QMouseEvent*)> onPress, onMove, onRelease;
    std::function<void()> onCancel;
    bool hovered() const { return hovered_; }
    // The drag it carries (row, column): the cell it began on and the one under the pointer;
    // and its last press, for a second one soon after.
    std::optional<std::pair<int, int>> source, target;
    std::optional<qint64> lastPress;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool hovered_ = false;
    bool pressed_ = false;
};

}  // namespace skerrow::rich
