#pragma once

// The board shown as a slide show over the whole window: a bar with the close button and the
// slide number, one read-only board per frame (made when first shown) sliding in over 280 ms,
// its text growing with the slide's zoom, and a pill with the previous and next buttons.
// Arrows, Space and the Page keys move, so do a wheel's notch and a sideways swipe; Escape
// ends. The board underneath is never touched.

#include "models/canvas_data.h"
#include "utils/app_api.h"

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QParallelAnimationGroup;
class QStackedWidget;
class QToolButton;

namespace skerrow {

class InfiniteCanvasWidget;

struct CanvasPresentationLook {
    QString paperColorHex;  // empty: a black page around white boards
    std::optional<QString> fontFamily;
    double fontSize = 13;
    // The bytes of the board's picture attachments (none: picture cards show a placeholder).
    std::function<QCoro::Task<std::optional<QByteArray>>(QString resourceId)> loadResourceBytes;
};

class SKERROW_APP_API CanvasPresentationView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlideMs = 280;

    CanvasPresentationView(CanvasData data, QList<CanvasNode> frames, CanvasPresentationLook look,
                           std::function<void()> onExit, QWidget* parent = nullptr);
    ~CanvasPresentationView() override;

    int currentIndex() const { return currentIndex_; }
    int slideCount() const { return int(frames_.size()); }
    void next();
    void previous();
    // The slide's board once it was shown (nothing before).
    InfiniteCanvasWidget* slideBoard(int index) const;
    bool slideBuilt(int index) const { return slideBoard(index) != nullptr; }
    bool sliding() const;
    QToolButton* previousButton() const { return prev_; }
    QToolButton* nextButton() const { return next_; }
    QToolButton* closeButton() const { return close_; }
    QString title() const;
    QString counterText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool handleKey(int key);
    bool step(int stepValue);
    bool slideInput(QEvent* event);
    void goTo(int index);
    QWidget* slideAt(int index);
    void refresh();
    void placePill();

    CanvasData data_;
    QList<CanvasNode> frames_;
    CanvasPresentationLook look_;
    std::function<void()> onExit_;
    QColor page_, ink_;
    int currentIndex_ = 0;
    QWidget* bar_ = nullptr;
    QToolButton* close_ = nullptr;
    QLabel* title_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QList<QPointer<QWidget>> slides_;
    QWidget* pill_ = nullptr;
    QToolButton *prev_ = nullptr, *next_ = nullptr;
    QLabel* counter_ = nullptr;
    QPointer<QParallelAnimationGroup> slide_;
    bool focusedOnce_ = false;
    int wheelSum_ = 0;
    std::optional<QPointF> swipeFrom_;
};

}  // namespace skerrow
