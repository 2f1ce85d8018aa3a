#pragma once

// One view of an ink canvas block's drawing: the paper and the strokes under
// the state's view, the pen and eraser input (only while editing), panning and
// zooming by wheel, middle button, hand mode, Space and two fingers, the
// minimap and the phase texts. Several surfaces may show one state (inline and
// fullscreen); every one follows its changes.

#include "core/ink_canvas/ink_canvas_state.h"
#include "core/ink_canvas/ink_live_stroke_cache.h"
#include "core/ink_canvas/ink_multi_finger_gesture_detector.h"
#include "core/ink_canvas/ink_stroke_collector.h"
#include "core/ink_canvas/ink_touch_pan_zoom.h"
#include "utils/app_api.h"
#include "widgets/ink_canvas/ink_input_surface.h"

#include <QColor>
#include <QTimer>
#include <memory>
#include <optional>

class QMouseEvent;
class QPainter;
class QPlainTextEdit;

namespace skerrow {

class InkDecorationChrome;
class InkMinimap;
class InkTextBoxField;
class InkTextToolbar;

class SKERROW_APP_API InkCanvasSurface : public InkInputSurface {
    Q_OBJECT
public:
    explicit InkCanvasSurface(std::shared_ptr<InkCanvasState> state, QWidget* parent = nullptr);
    ~InkCanvasSurface() override;
    // The last frame left tiles out (a big drawing opening); the next frames bring them.
    bool tilesPending() const { return tilesPending_; }

    InkCanvasState& state() const { return *state_; }
    // The open text box's field; none while no box is open.
    InkTextBoxField* textField() const { return textField_; }
    InkTextToolbar* textToolbar() const { return textToolbar_; }
    // The open sticky note's editor; none while no note is edited.
    QPlainTextEdit* stickyEditor() const { return stickyEditor_; }
    // The selected decorations' handles and toolbar.
    InkDecorationChrome* decorationChrome() const { return decorationChrome_; }
    void setPaperColor(const QColor& paper);
    QColor paperColor() const { return paper_; }
    // Samples are kept as they come (tests and benchmarks drive exact paths).
    void setRawSampling(bool raw);

signals:
    // A right click: the block's menu opens there.
    void contextMenuRequested(QPoint globalPos);
    // A double click while previewing.
    void editRequested();
    // A key's message for the snack bar ("Copied 2 strokes").
    void messageRequested(const QString& text);
    // Escape in the inline view: edit mode ends.
    void leaveEditingRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    // Runs before the input router: other buttons and running pans never reach the pen.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onStateChanged();
    void onViewChanged();
    // Repaints only where the stroke under the pen changed since the last sample.
    void onLiveStrokeChanged();
    // Takes note of the live stroke's end; where it changed since the last note (canvas
    // units), none when that is not known (another stroke, fewer samples).
    std::optional<QRectF> noteLiveStroke();
    void refreshInput();
    void refreshMinimap();
    void updateAccessibleName();
    QString failureText() const;
    bool opensMenu(const QKeyEvent* key) const;
    InkStrokeCollectorParams collectorParams();

    std::shared_ptr<InkCanvasState> state_;
    QColor paper_ = Qt::white;
    bool rawSampling_ = false;
    InkStrokeCollectorController controller_;
    std::unique_ptr<InkStrokeCollector> collector_;
    std::unique_ptr<InkMultiFingerGestureDetector> gestures_;
    InkTouchPanZoom touchPanZoom_;
    InkMinimap* minimap_ = nullptr;
    std::optional<QPointF> panLast_;
    bool marqueeDrag_ = false;
    std::optional<QPointF> textPress_;
    InkTextBoxField* textField_ = nullptr;
    InkTextToolbar* textToolbar_ = nullptr;
    void refreshTextField();
    // Decorations take a press before the pen: a tap selects one, a drag moves it; with one
    // selected, a press elsewhere only drops the selection.
    bool decorationPress(QMouseEvent* event);
    bool decorationMove(QMouseEvent* event);
    bool decorationRelease(QMouseEvent* event);
    void paintDecorations(QPainter& painter) const;
    // The open sticky note's editor, at its box on screen at scale 1.
    void refreshStickyEditor();
    QPlainTextEdit* stickyEditor_ = nullptr;
    InkDecorationChrome* decorationChrome_ = nullptr;
    std::optional<QPointF> decorationPress_;  // view point of the last press or move
    QString decorationPressId_;
    bool decorationDragging_ = false;
    bool decorationCatcher_ = false;
    // Between frames: the tiles around the view recorded and turned into images, one at a time.
    QTimer* warm_ = nullptr;
    bool tilesPending_ = false;  // the last frame left tiles out for want of time
    InkLiveStrokeCache liveStroke_;  // this view's pixels of the stroke being drawn
    // The live stroke's last sample count and last side points (canvas units), for what the
    // next sample repaints.
    qint64 liveId_ = 0;
    int liveSamples_ = 0;
    QRectF liveEnd_;
    void warmTiles();
};

}  // namespace skerrow
