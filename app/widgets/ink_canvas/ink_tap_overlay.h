#pragma once

// Over a drawing's surface while the fill tool or the eyedropper is in use: a tap fills the
// closed area under it (found on a worker over a copy of the visible strokes; the fill is added
// only if the drawing is still being edited with the fill tool) or takes the colour shown there
// for the current tool. The eyedropper shows its hint at the top; Escape ends it.

#include "core/ink_canvas/ink_canvas_state.h"
#include "utils/app_api.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>

namespace skerrow {

class SKERROW_APP_API InkTapOverlay : public QWidget {
    Q_OBJECT
public:
    InkTapOverlay(std::shared_ptr<InkCanvasState> state, QWidget* surface);

    void setPaperColor(const QColor& paper);
    void setHint(std::function<void(QString)> hint) { hint_ = std::move(hint); }
    // A tap at a point of the surface, as the pointer's release would give it.
    void tapAt(QPointF viewPoint);
    bool fillRunning() const { return fillsRunning_ > 0; }

    static QString eyedropperHint();

signals:
    // A fill's detection came back (applied or refused), for tests.
    void fillSettled();
    void sampleSettled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    friend struct InkTapOverlayTasks;

    std::shared_ptr<InkCanvasState> state_;
    QWidget* surface_;
    QColor paper_ = Qt::white;
    std::function<void(QString)> hint_;
    int fillsRunning_ = 0;
};

}  // namespace skerrow
