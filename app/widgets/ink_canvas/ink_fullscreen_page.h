#pragma once

// The drawing's fullscreen page: from 500 units wide the side rail on the left and the status
// line above the drawing, narrower the drawing above the bottom dock; the exit button in the
// upper right corner. The page shows the state and calls the block for what leaves the page or
// asks (fullscreen, the sticker picker, the layers, export and clear).

#include "core/ink_canvas/ink_canvas_state.h"
#include "utils/app_api.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QToolButton;
class QVariantAnimation;

namespace skerrow {

class FullscreenToggleButton;
class InkCanvasSurface;
class InkSideRail;

struct InkChromeActions {
    std::function<void()> toggleFullscreen;
    std::function<void()> openSticker;
    std::function<void(QWidget* at)> openLayers;
    std::function<void(QPoint globalPos)> openExportMenu;
    std::function<void()> askClear;
    // The drawing settings panel and the More actions at a global point; the eyedropper mode.
    std::function<void(QPoint globalPos)> openSettings;
    std::function<void(QPoint globalPos)> openMore;
    std::function<void()> activateEyedropper;
};

// The status line: tool, layer, canvas size, zoom and strokes on the chrome colour, 28 high.
// A double click toggles fullscreen.
class SKERROW_APP_API InkStatusBar : public QWidget {
    Q_OBJECT
public:
    InkStatusBar(std::shared_ptr<InkCanvasState> state, InkChromeActions actions, QWidget* parent = nullptr);
    void setPaperColor(const QColor& paper);
    QString text() const { return text_; }
    QSize sizeHint() const override { return {300, 28}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void refresh();
    std::shared_ptr<InkCanvasState> state_;
    InkChromeActions actions_;
    QColor paper_ = Qt::white;
    QString text_;
};

// The buttons of the chrome, laid in a column (wide pages) or in the dock's two rows (narrow).
class SKERROW_APP_API InkChromeButtons : public QWidget {
    Q_OBJECT
public:
    enum class Layout { column, dock };
    InkChromeButtons(std::shared_ptr<InkCanvasState> state, InkChromeActions actions, Layout layout,
                     QWidget* parent = nullptr);
    void setPaperColor(const QColor& paper);
    bool expanded() const { return expanded_; }
    // The dock slides between one row and two over 180 ms (ease-out cubic); the second row
    // is clipped while it moves.
    void setExpanded(bool on);
    // The dock's height as shown (53 with one row, 105 with two, between them while sliding).
    int shownHeight() const { return shownHeight_; }
    // The slide, for tests to pause and step.
    QVariantAnimation* heightSlide() const { return slide_; }
    // The "More" card (export, clear) at its button; returned for tests.
    QWidget* openMorePanel();
    QWidget* morePanel() const { return more_; }
    QToolButton* button(const QString& objectName) const;
    QSize sizeHint() const override;

signals:
    // The dock's height changed as it slides: its holder lays itself out again.
    void shownHeightChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scrollRow(QWidget* row, int offset);
    void build();
    void refresh();
    void place();
    QToolButton* addButton(QWidget* row, const QString& name, const QString& text, const QString& tip,
                           std::function<void()> act);

    std::shared_ptr<InkCanvasState> state_;
    InkChromeActions actions_;
    Layout layout_;
    QColor paper_ = Qt::white;
    bool expanded_ = false;
    int shownHeight_ = 0;
    QVariantAnimation* slide_ = nullptr;
    QWidget* row1_ = nullptr;
    QWidget* row2_ = nullptr;
    // Over each dock row: its ends fade into the dock's colour.
    QWidget* fade1_ = nullptr;
    QWidget* fade2_ = nullptr;
    QPointer<QWidget> more_;
};

class SKERROW_APP_API InkFullscreenPage : public QWidget {
    Q_OBJECT
public:
    // The surface becomes the page's child.
    InkFullscreenPage(std::shared_ptr<InkCanvasState> state, InkCanvasSurface* surface, InkChromeActions actions,
                      QWidget* parent = nullptr);
    void setPaperColor(const QColor& paper);
    bool wide() const { return width() >= 500; }
    InkCanvasSurface* surface() const { return surface_; }
    InkStatusBar* statusBar() const { return status_; }
    // From 500 wide the side rail, as inline; narrower the dock.
    InkSideRail* sideRail() const { return rail_; }
    InkChromeButtons* dock() const { return dock_; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* event) override;

private:
    void place();
    std::shared_ptr<InkCanvasState> state_;
    InkCanvasSurface* surface_;
    InkChromeActions actions_;
    InkStatusBar* status_;
    InkSideRail* rail_;
    InkChromeButtons* dock_;
    FullscreenToggleButton* exit_;
    QColor paper_ = Qt::white;
};

// The bar the note shows where the drawing stands while it is fullscreen: 64 high, a text and
// an exit button.
class SKERROW_APP_API InkFullscreenPlaceholder : public QWidget {
    Q_OBJECT
public:
    InkFullscreenPlaceholder(std::function<void()> exit, QWidget* parent = nullptr);
    void setPaperColor(const QColor& paper);
    QToolButton* exitButton() const { return exit_; }
    QSize sizeHint() const override { return {400, 64}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QToolButton* exit_;
    QColor paper_ = Qt::white;
};

}  // namespace skerrow
