#pragma once

// The whiteboard block in a note: a figure showing its board read-only until a double tap
// opens it for editing in place, with a rail of tools, a grip that sets its height and a
// button to a full-screen view with undo lists of its own. The board lives in the block's
// node: every change goes to the editor (one undo step each), and what the editor puts back
// (an undo, a reload) is shown at once.

#include "core/ai/ai_service.h"
#include "models/canvas_data.h"
#include "widgets/blocks/canvas_mode_handle.h"
#include "utils/app_api.h"
#include "widgets/blocks/atom_block_component.h"
#include "widgets/blocks/note_block_environment.h"
#include "widgets/editor_kit/component.h"

#include <QPointer>
#include <QWidget>
#include <deque>
#include <functional>
#include <optional>

class QToolButton;

namespace skerrow {
class InfiniteCanvasWidget;
class CanvasSideToolbar;
struct CanvasSideToolbarInputs;
class FullscreenToggleButton;
class EdgeResizeHandle;
}  // namespace skerrow


namespace skerrow::rich {

class BlockCleanMenu;

// What the block does through its editor. Every entry may be empty (a bare block in a test).
struct SKERROW_APP_API CanvasBlockHooks {
    std::function<void(const json::Object& board)> onChanged;
    std::function<void()> onDelete;
    std::function<void()> onActivate;     // the editor hides its caret and drops its selection
    std::function<void()> onFocusReturn;  // the editor's caret shows again
    std::function<void()> undo, redo;     // the editor's own
    std::function<void(CanvasModeHandle)> enterCanvasMode;
    std::function<void()> exitCanvasMode;
    // Whether the note may go to the AI now (AI on, a provider, the note allowed), and the
    // editor's AI asked for a board's generation whole; without both: no AI.
    std::function<bool()> aiAllowed;
    std::function<QCoro::Task<AiResult>(AiRequest)> aiComplete;
    // Registers the block's menu with the editor (none: removes it).
    std::function<void(std::function<void(QPointF)>)> registerMenu;
    // Registers what the block writes back before the note is flushed (none: removes it).
    std::function<void(std::function<void()>)> registerCommit;
    std::function<void()> skipNextEditorTap;
    std::function<void()> heightChanged;  // the editor lays the block out again
    std::function<bool()> nodeAlive;      // whether the note still holds the block
    std::function<void(QString)> showMessage;  // the window's snack bar
    // The host's note picker: calls back once with the (id, title) picked or none (none: the
    // boards offer no note references), and what opens a referenced note by its id.
    std::function<void(std::function<void(std::optional<std::pair<QString, QString>>)>)> pickNote;
    std::function<void(QString noteId)> openNote;
    std::function<std::optional<QString>(QString noteId)> noteTitle;  // none: unknown note
    // The note's attachments behind picture and file cards (none: the boards offer neither):
    // a file stored in the vault (its resource id), an attachment's bytes by resource id, and
    // a file card's attachment opened as the note's attachment cards open it.
    std::function<QCoro::Task<std::optional<QString>>(QString path)> storeAttachment;
    std::function<QCoro::Task<std::optional<QByteArray>>(QString resourceId)> loadAttachment;
    std::function<void(QString resourceId, QString mime)> openAttachment;
};

struct SKERROW_APP_API CanvasBlockLook {
    QColor paper = Qt::white;
    QString paperHex;
    QString fontFamily;
    double margin = 8;  // above and below the figure
    // The note holding the board: its stickers' pictures are read from the vault's copies for it.
    QString noteId;
};

// The side toolbar's inputs from the board as it stands (the host adds its undo and redo).
SKERROW_APP_API CanvasSideToolbarInputs canvasRailInputs(InfiniteCanvasWidget* board, const QColor& paper);

// The board over the whole window, with its own undo (100 steps) and redo (50) lists.
// Whichever way it goes (its buttons, Escape, the window closing, the note going away) it
// hands its board back once, first.
class SKERROW_APP_API CanvasFullscreenView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kUndoLimit = 100;
    static constexpr int kRedoLimit = 50;

    CanvasFullscreenView(CanvasData data, CanvasViewport initial, CanvasBlockLook look,
                         std::function<void(CanvasData)> onClose, QWidget* parent = nullptr);
    ~CanvasFullscreenView() override;

    // The board as it stands, with the last viewport.
    CanvasData result() const;
    void requestClose();
    void undo();
    void redo();
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    int undoDepth() const { return int(undo_.size()); }
    int redoDepth() const { return int(redo_.size()); }
    InfiniteCanvasWidget* board() const { return board_; }
    const CanvasData& data() const { return data_; }
    // The board's notices (a reset with nothing to reset, auto-layout), for the window to show.
    std::function<void(const QString&)> onMessage;
    // What the board reports: one undo step.
    void onCanvasChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void show(CanvasData next);

    CanvasData data_;
    CanvasViewport initial_;
    std::optional<CanvasViewport> latestViewport_;
    CanvasBlockLook look_;
    std::function<void(CanvasData)> onClose_;
    std::deque<json::Object> undo_, redo_;
    json::Object baseline_;
    InfiniteCanvasWidget* board_ = nullptr;
    FullscreenToggleButton* exit_ = nullptr;
    CanvasSideToolbar* rail_ = nullptr;
    void refreshRail();
    bool closed_ = false;
};

// The block's widget, kept by key across the editor's builds.
class SKERROW_APP_API CanvasBlock : public QWidget {
    Q_OBJECT
public:
    CanvasBlock(QString nodeId, CanvasData board, QWidget* parent = nullptr);
    ~CanvasBlock() override;

    void setHooks(CanvasBlockHooks hooks);
    const CanvasBlockHooks& hooks() const { return hooks_; }
    // The host's questions and pickers for the boards' exports, imports and cards' files.
    void setQuestions(std::shared_ptr<BlockQuestions> questions);
    void setLook(CanvasBlockLook look);
    // The board as the node now holds it (an undo, a reload, the block's own change coming back);
    // none: the stored board does not read, and the block shows that and writes nothing.
    void setBoardFromNode(const std::optional<CanvasData>& board);
    bool isUnreadable() const { return unreadable_; }
    // What the block says in place of a board that does not read.
    static QString unreadableText();

    const QString& nodeId() const { return nodeId_; }
    const CanvasData& board() const { return board_; }
    bool isActive() const { return active_; }
    double blockHeight() const { return height_; }
    // The figure's height as shown: within 200 and 0.8 of the screen height.
    double displayedHeight() const;
    double screenHeight() const;
    QRect figureRect() const;
    InfiniteCanvasWidget* activeBoard() const;
    InfiniteCanvasWidget* previewBoard() const;
    CanvasFullscreenView* fullscreenView() const { return fullscreen_; }
    EdgeResizeHandle* resizeHandle() const { return handle_; }
    FullscreenToggleButton* fullscreenButton() const;
    CanvasSideToolbar* sideRail() const;

    void activate();
    void deactivate();
    void openFullscreen();
    // The block's menu at a screen position; done gets the id chosen (tests).
    BlockCleanMenu* showBlockContextMenu(QPoint globalPos);
    // Runs a menu entry's action by its id.
    void runMenuAction(const QString& id);
    // The fit height of the board now (what a deactivation sets).
    double fitHeight() const;
    // Writes the full-screen board into the note without closing the view.
    void commitFullscreen();
    // After its component went: a block whose node is gone (deleted, undone away) gives the
    // editor its caret back and goes too.
    void disposeIfGone();
    // Says once, through the window's snack bar, how many stored connections the board left out.
    void reportEdgesLeftOut(int count);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return QSize(600, heightForWidth(600)); }

    // Menu labels in the running language.
    static QString label(const QString& id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A note dragged onto the block while it shows its preview: the block opens for editing
    // and the note becomes a reference card where it was dropped.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void rebuildChildren();
    // A board marked for layout (made by the AI): the mark goes, the block opens for editing
    // and lays the board out once.
    void consumePendingLayout();
    // Hands the host's note picker and opener to a board (they may change with the hooks).
    void connectNoteHooks(InfiniteCanvasWidget* board);
    void connectAttachmentHooks(InfiniteCanvasWidget* board);
    void placeChildren();
    void placeRail();
    void updateAccessibleName();
    void setHeight(double h);
    void report(const CanvasData& board);
    void autoExpand();
    void takeFullscreenResult(CanvasData board);
    bool tapIsOutside(QObject* target, QPoint globalPos) const;
    QColor ink() const;
    CanvasViewport startViewport() const { return viewportOverride_.value_or(board_.viewport); }

    QString nodeId_;
    CanvasData board_;
    CanvasBlockHooks hooks_;
    std::shared_ptr<BlockQuestions> questions_;
    CanvasBlockLook look_;
    bool active_ = false;
    bool leftOutReported_ = false;
    bool unreadable_ = false;
    bool hovered_ = false;
    bool resizing_ = false;
    double height_ = 400;
    std::optional<double> resizeStartHeight_;
    std::optional<double> resizeStartY_;
    std::optional<QPoint> pendingMenuPos_;
    std::optional<CanvasViewport> viewportOverride_;
    QWidget* frame_ = nullptr;
    QWidget* emptyOverlay_ = nullptr;
    // The boards and the button, held as widgets: their classes sit in a layer above.
    QPointer<QWidget> activeBoard_;
    QPointer<QWidget> previewBoard_;
    QPointer<QWidget> enterFullscreen_;
    QPointer<QWidget> rail_;
    EdgeResizeHandle* handle_ = nullptr;
    QPointer<CanvasFullscreenView> fullscreen_;
    QPointer<QWidget> overlay_;
    bool watchingTaps_ = false;
};

// Builds the whiteboard blocks of one editor build ("canvas_" + node id keeps each widget).
// `editor` gives a block's hooks into the editor that builds it (its changes, undo, canvas
// mode, AI, notes); the builder adds the page's own (height, messages, attachments). Without
// an editor a block has no hooks.
class SKERROW_APP_API CanvasBlockBuilder : public kit::ComponentBuilder {
public:
    explicit CanvasBlockBuilder(NoteBlockEnvironmentPtr env, std::function<CanvasBlockHooks(const QString& nodeId)> editor = {})
        : env_(std::move(env)), editor_(std::move(editor)) {}
    std::unique_ptr<kit::ViewModel> createViewModel(const kit::BuildContext& context, const kit::NodePtr& node) override;
    std::unique_ptr<kit::BlockComponent> createComponent(const kit::BuildContext& context, kit::ViewModel& vm) override;

private:
    NoteBlockEnvironmentPtr env_;
    std::function<CanvasBlockHooks(const QString& nodeId)> editor_;
};

// Two caret stops at the block's edges, the whole block selected between them.
class SKERROW_APP_API CanvasBlockComponent : public AtomBlockComponent {
public:
    CanvasBlockComponent(const kit::StyleProps& style, int textLength, CanvasBlock* block);
    ~CanvasBlockComponent() override;
    void layout(double width) override;
    void paint(QPainter& painter, const kit::PaintContext& context) const override;
    QWidget* hostedWidget() const override { return block_; }

private:
    QRectF atomBox() const override { return paddedBox(size_, style_); }

    kit::StyleProps style_;
    QPointer<CanvasBlock> block_;
};

}  // namespace skerrow::rich
