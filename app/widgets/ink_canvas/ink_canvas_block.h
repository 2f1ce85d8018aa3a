#pragma once

// The ink canvas block on the page: the drawing's surface in its frame, the
// side rail (wide) or the dock (narrow) while editing, the height grip under it and the fullscreen
// view (a full-window overlay with a second surface on the same state). The
// block sizes itself from the state's inline height and says so through
// heightChanged; closing fullscreen and the block's end flush the drawing's
// pending save.

#include "core/ink_canvas/ink_canvas_state.h"
#include "widgets/ink_canvas/ink_canvas_settings_popover.h"
#include "utils/app_api.h"
#include "widgets/common/block_questions.h"
#include "widgets/ink_canvas/ink_fullscreen_page.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class QToolButton;

namespace skerrow {

class EdgeResizeHandle;
class FullscreenToggleButton;
class InkCanvasSurface;
class InkSideRail;
class ModalOverlay;

class SKERROW_APP_API InkCanvasBlock : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        // Writes the drawing's waiting save now (fullscreen closed, block gone).
        std::function<void()> flush;
        // A right click on the drawing: the block's menu at that point.
        std::function<void(QPoint globalPos)> openMenu;
        // Messages at the bottom of the window: a short one, and a failure shown longer.
        std::function<void(QString text, int ms)> showSnack;
        std::function<void(QString text)> showToast;
        // Removes the block from the note (one editor step).
        std::function<void()> deleteBlock;
        // Scrolls the page just enough to show a rectangle of the block (the tool row when
        // the keyboard moves into it).
        std::function<void(QRect inBlock)> reveal;
        // The host's questions and pickers; none: nothing is cleared, deleted or exported.
        std::shared_ptr<BlockQuestions> questions;
    };

    explicit InkCanvasBlock(std::shared_ptr<InkCanvasState> state, QWidget* parent = nullptr);
    ~InkCanvasBlock() override;

    InkCanvasState& state() const { return *state_; }
    const std::shared_ptr<InkCanvasState>& sharedState() const { return state_; }
    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    const std::shared_ptr<BlockQuestions>& questions() const { return hooks_.questions; }
    // Kept alive as long as the block, which outlives its state's last save.
    void setStorage(std::shared_ptr<InkCanvasStorage> storage) { storage_ = std::move(storage); }
    // The page's rounding of a block height (whole rule units on ruled paper).
    void setHeightSnap(std::function<double(double)> snap);
    void setPaperColor(const QColor& paper);
    // The note page's paper, which the drawing settings' reset copies.
    void setPagePaper(InkPagePaper page) { pagePaper_ = std::move(page); }
    InkCanvasSurface* surface() const { return surface_; }
    // The side rail of a wide block (from 500) while editing inline, the one way to its tools;
    // none otherwise.
    InkSideRail* sideRail() const { return rail_; }
    bool fullscreenOpen() const;
    // The open fullscreen page, and the bar the note shows meanwhile; none while inline.
    InkFullscreenPage* fullscreenPage() const { return page_; }
    InkFullscreenPlaceholder* fullscreenPlaceholder() const { return placeholder_; }
    // While editing inline: the status line above the drawing from 500 wide, the dock below it
    // narrower; none otherwise.
    InkStatusBar* statusLine() const { return statusLine_; }
    InkChromeButtons* dock() const { return dock_; }
    // The "Double-tap to edit" pill over a loaded drawing under the pointer outside edit mode.
    QLabel* editHint() const { return hint_; }
    // The height grip shows while the pointer is over the block or drags it, fading in and out
    // over 150 ms; its opacity and the fade, for tests to step.
    double handleOpacity() const;
    QPropertyAnimation* handleFade() const { return handleFade_; }
    void toggleFullscreen();
    void openStickerPicker();

    void openFullscreen();
    void closeFullscreen();

    // The drawing's menu at a global point: the figure-block rows outside edit mode, the
    // editing rows in it. The menu is returned for tests.
    QWidget* showContextMenu(QPoint globalPos);
    QWidget* contextMenu() const { return menu_; }
    // The export format menu (SVG, PNG, JPG) with its top-left corner at a global point; a
    // choice runs that export. Returned for tests; nothing opens while another menu is open.
    QWidget* openExportMenuAt(QPoint globalPos);
    // Performs a menu action (the exports, clear and delete ask first).
    void dispatch(InkContextAction action);
    void chooseMenuId(const QString& id);
    void showSnack(const QString& text, int ms = 2000);
    // While a question or picker of the drawing is open, focus leaving the block keeps edit mode.
    void holdEditing(bool hold) { holdEditing_ += hold ? 1 : -1; }
    QColor paperColor() const { return paper_; }
    void showToast(const QString& text);

    QSize sizeHint() const override;

signals:
    void heightChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // While editing inline, Tab goes round the drawing and its rail or dock.
    bool focusNextPrevChild(bool next) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void onStateChanged();
    void layoutChildren();
    // The part of the block the page shows (clipped by the widgets it lies in), block coordinates.
    QRect shownPart() const;
    // What the status line, the dock and the fullscreen page call back.
    InkChromeActions chromeActions();
    // The inline edit chrome holding buttons: the rail, or the dock below 500 wide.
    QWidget* buttonChrome() const;
    int blockHeight() const;
    void onFocusChanged(QWidget* old, QWidget* now);
    void leaveEditing();
    void connectSurface(InkCanvasSurface* surface);
    void copyPng();

    std::shared_ptr<InkCanvasStorage> storage_;  // before state_: goes after it
    std::shared_ptr<InkCanvasState> state_;
    Hooks hooks_;
    std::function<double(double)> heightSnap_;
    QColor paper_ = Qt::white;
    InkSideRail* rail_ = nullptr;
    InkPagePaper pagePaper_{QStringLiteral("dotgrid"), QStringLiteral("solid"), QString()};
    void makeRail();
    InkStatusBar* statusLine_ = nullptr;  // inline, from 500 wide
    InkChromeButtons* dock_ = nullptr;    // inline, below 500 wide
    bool dockExpanded_ = false;           // kept while the dock is away
    QLabel* hint_ = nullptr;
    QGraphicsOpacityEffect* handleOpacity_ = nullptr;
    QPropertyAnimation* handleFade_ = nullptr;
    bool hovering_ = false;
    InkCanvasSurface* surface_ = nullptr;
    EdgeResizeHandle* handle_ = nullptr;
    FullscreenToggleButton* enterFullscreen_ = nullptr;
    QPointer<ModalOverlay> overlay_;
    QPointer<InkFullscreenPage> page_;
    InkFullscreenPlaceholder* placeholder_ = nullptr;
    QPointer<QWidget> menu_;
    int holdEditing_ = 0;
    bool refocusOnShow_ = false;  // the keyboard went elsewhere while the page hid the drawing
    int lastHeight_ = 0;
};

}  // namespace skerrow
