#pragma once

// The editor widget: a scroll area that paints the document layout, places and
// extends the selection with the mouse, runs the keyboard action chain, shows the
// caret layer and hosts block widgets and overlays. Input-method composition,
// drag and drop and smooth scrolling are collaborators of their own.

#include <QAbstractScrollArea>
#include <QDrag>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QPointer>
#include <QMarginsF>
#include <QSet>
#include <QSizeF>
#include <functional>
#include <memory>
#include <optional>

#include "core/editor/model/editor.h"
#include "widgets/editor_kit/accessibility.h"
#include "widgets/editor_kit/clipboard.h"
#include "widgets/editor_kit/composition.h"
#include "widgets/editor_kit/document_layout.h"
#include "widgets/editor_kit/drag_drop.h"
#include "widgets/editor_kit/ime.h"
#include "widgets/editor_kit/keyboard.h"
#include "widgets/editor_kit/layers.h"
#include "widgets/editor_kit/scroll_animator.h"

namespace skerrow::kit {

enum class ScrollMode : quint8 { animate, jump };

class DocumentEditorView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit DocumentEditorView(Editor& editor, QWidget* parent = nullptr);
    ~DocumentEditorView() override;

    Editor& editor() { return editor_; }
    Document& document() { return editor_.document(); }
    Composer& composer() { return editor_.composer(); }
    DocumentLayout& documentLayout() { return *layout_; }
    KeyboardActionChain& keyboardActions() { return keys_; }
    CaretLayer& caretLayer() { return caret_; }
    OverlayHost& overlayHost() { return overlays_; }

    void setDocumentStyleSheet(const StyleSheet& sheet);
    void setBuilders(BuilderList builders);
    // Builds one block again and repaints (a program's component whose content changed).
    void refreshBlock(const QString& nodeId);

    // Coordinates: document <-> viewport.
    QPointF viewportToDocument(const QPointF& p) const;
    QPointF documentToViewport(const QPointF& p) const;
    // The caret's rectangle in viewport coordinates (empty when there is no caret).
    QRectF caretRectInViewport();
    // Scrolls just enough to show the position with a margin (nothing when it shows).
    void scrollToPosition(const DocumentPosition& position, ScrollMode mode = ScrollMode::animate);
    // Scrolls the block's top to the viewport's top.
    void scrollToNode(const QString& nodeId, ScrollMode mode = ScrollMode::animate);
    // Programmatic scrolls in document coordinates; animations run on the clock facility.
    void scrollToY(double y, ScrollMode mode = ScrollMode::animate, qint64 durationMs = ScrollAnimator::durationMs);
    void scrollBy(double dy, ScrollMode mode = ScrollMode::animate);
    // A target asked again on every frame (heights settle as blocks are laid out); NaN ends it.
    void scrollToTarget(std::function<double()> target, ScrollMode mode = ScrollMode::animate,
                        qint64 durationMs = ScrollAnimator::durationMs);
    // Where the view is scrolled to, or heading to while an animation runs.
    double scrollTarget() const;
    bool isScrollAnimating() const { return scroller_.isActive(); }
    // Space between the frame and the text (the program's insets); the scrollbars stay outside it.
    void setViewportInsets(const QMargins& insets) { setViewportMargins(insets); }
    QMargins viewportInsets() const { return viewportMargins(); }
    // Off: every scroll jumps (a user who asks for less motion).
    void setSmoothScrolling(bool on);

    // The page the document is drawn on: a zoom that scales painting and hit testing alike
    // (text is laid out at the unscaled width, so a zoom above 1 scrolls sideways), and in
    // fixed page mode a sheet of a paper size with inner margins, shadowed on the paper.
    struct PageFrame {
        double scale = 1.0;
        std::optional<QSizeF> sheet;
        QMarginsF sheetMargins;
        QColor sheetBorder = QColor(0, 0, 0, 20);
        bool operator==(const PageFrame&) const = default;
    };
    static constexpr double sheetGapAbove = 16;
    static constexpr double sheetGapBelow = 32;
    void setPageFrame(const PageFrame& frame);
    const PageFrame& pageFrame() const { return frame_; }
    double scale() const { return frame_.scale; }
    // The document's rectangle in viewport coordinates (position and size scaled).
    QRectF documentRectToViewport(const QRectF& r) const;
    // How much of the document the viewport shows in height, in document units.
    double visibleDocumentHeight() const;
    // Where the sheet (or the continuous page) lies in viewport coordinates.
    QRectF pageRectInViewport() const;

    bool smoothScrolling() const { return smoothScrolling_; }

    // Selection helpers used by the key actions; each scrolls the extent into view.
    void setSelection(const std::optional<DocumentSelection>& selection,
                      SelectionChangeType type = SelectionChangeType::placeCaret);
    // Moves the caret (extend: keep the base) to a position.
    void moveCaretTo(const DocumentPosition& position, bool extend);
    double preferredX() const { return preferredX_; }
    void setPreferredX(double x) { preferredX_ = x; }
    void clearPreferredX() { preferredX_ = -1; }
    // The caret styles follow the text before the caret after a move.
    void updateCaretStylesFromDocument();
    // A program's own rule for the caret styles after a caret move or an edit; when set it
    // replaces the kit's (the extending attributions of the character before the caret).
    std::function<void()> caretStylesRule;

    // Text typed at the caret (replacing a range selection), with the caret styles.
    void typeText(const QString& text);
    void copySelection();
    void cutSelection();
    void paste();
    // Plain text at the caret, replacing a range selection; lines become blocks.
    void pasteText(const QString& text);
    // The kit's own content at the caret, replacing a range selection (InsertFragmentRequest).
    void pasteFragment(const std::vector<NodePtr>& nodes);
    // Program paste: return true when the content was taken. The kit's own paste
    // (text, HTML as text) runs otherwise.
    std::function<bool(const ClipboardContent&)> pasteHandler;
    // Program copy and cut: return true when they wrote the clipboard (and, for cut,
    // deleted the selection). The kit's own run otherwise.
    std::function<bool()> copyHandler;
    std::function<bool()> cutHandler;

    // Drag and drop. A press on the selection and a drag carries it away: within this
    // editor it moves (one undo step), with Ctrl (Alt on macOS) it is copied; to another
    // program it goes as text, HTML and the kit's own format, and leaves when that
    // program takes it as a move. Drops from outside bring text or the kit's format.
    // A program drop handler sees the content first (images, files) and answers true
    // when it took it.
    std::function<bool(const ClipboardContent&, const DocumentPosition&)> dropHandler;
    // Runs an outgoing drag; QDrag::exec by default. A program may decorate the drag here.
    std::function<Qt::DropAction(QDrag&)> runDrag;
    // Where a drop would land now (shown as a caret while a drag hovers), or nullopt.
    const std::optional<DocumentPosition>& dropCaret() const { return dragDrop_.dropCaret(); }

    // Sees key events before the action chain, only while the editor has focus; true
    // when it took the event.
    std::function<bool(QKeyEvent&)> keyHandler;
    // Keys held down now, by Qt key code; the left and right Control and Meta keys are told
    // apart as keyLeftControl ... keyRightMeta.
    const QSet<int>& keysHeld() const { return keysHeld_; }
    static constexpr int keyLeftControl = 0x7f000001;
    static constexpr int keyRightControl = 0x7f000002;
    static constexpr int keyLeftMeta = 0x7f000003;
    static constexpr int keyRightMeta = 0x7f000004;

    // The mouse cursor over a document position (and the link under it, if any);
    // nullopt keeps the default (a text cursor, a pointing hand over links).
    std::function<std::optional<Qt::CursorShape>(const DocumentPosition&, const std::optional<Attribution>&)>
        cursorDelegate;

    const std::optional<ComposingRegion>& composing() const { return composition_.region(); }
    // Ends an IME composition without moving the caret or the selection.
    void breakCompositionSoftly() { composition_.breakSoftly(); }

    // The input method set-up of this editor; the input method hears of a change at once.
    const ImeConfiguration& imeConfiguration() const { return ime_; }
    void setImeConfiguration(const ImeConfiguration& configuration);

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    // The surrounding text handed to input methods is at most this many units either
    // side of the caret (a block may be long; it travels on every caret move).
    static constexpr int surroundingTextReach = 1000;

    // The document as screen readers see it; built when first asked after a change.
    const AccessibleText& accessibleText();

    // Runs once after the next paint (a layout pass), like a post-frame callback.
    void afterLayout(std::function<void()> callback);

signals:
    void linkActivated(const skerrow::kit::Attribution& attribution);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    friend class InputComposition;
    friend class DragAndDrop;

    void onDocumentChanged(const DocumentChangeLog& log);
    void onSelectionChanged(const SelectionChange& change);
    void updateScrollRange();
    void placeHostedWidgets();
    void updateCaretSuppression();
    void repaintCaret();
    void selectWordAt(const DocumentPosition& p);
    void selectBlockAt(const DocumentPosition& p);
    void updateHoverCursor(const QPointF& viewportPoint);
    void scrollWith(std::function<double()> target, ScrollMode mode, qint64 durationMs = ScrollAnimator::durationMs);
    // One change: the selection deleted, then the nodes made for the caret's block inserted.
    void replaceSelectionWith(const std::function<std::vector<NodePtr>(const NodePtr&)>& make);
    // Typed text over a selection: all of it in the styles the caret carries.
    AttributedText withCaretStyles(const QString& text);
    void extendDragTo(const QPointF& viewportPoint);
    void autoScrollStep();
    QRectF dirtyRectOf(const QString& nodeId);

    double layoutWidth() const;
    double contentWidth() const;
    QPointF documentOrigin() const;
    double horizontalShift() const;
    double contentHeight() const;

    Editor& editor_;
    PageFrame frame_;
    std::unique_ptr<DocumentLayout> layout_;
    KeyboardActionChain keys_;
    CaretLayer caret_;
    OverlayHost overlays_;
    Document::ListenerId docListener_ = 0;
    Composer::ListenerId selectionListener_ = 0;
    double preferredX_ = -1;
    QRectF lastCaretRect_;
    InputComposition composition_{*this};
    DragAndDrop dragDrop_{*this};
    ImeConfiguration ime_;
    Composer::ListenerId interactionListener_ = 0;
    std::optional<QPointF> lastHoverPoint_;
    ScrollAnimator scroller_;
    std::optional<QPointF> pressOnSelection_;  // a press that may start a drag
    std::unique_ptr<AccessibleText> accessibleText_;
    bool smoothScrolling_ = true;
    std::vector<std::function<void()>> afterLayout_;

    // Mouse state.
    enum class DragUnit : quint8 { none, character, word, block };
    DragUnit dragUnit_ = DragUnit::none;
    std::optional<DocumentSelection> dragAnchor_;
    QSet<int> keysHeld_;
    Timer autoScroll_;      // scrolls while a selecting drag holds the mouse above or below the view
    QPointF lastDragPoint_;
    std::vector<QPointer<QWidget>> placed_;  // hosted widgets shown on the viewport
    QElapsedTimer lastDoubleClick_;
    QPointF lastDoubleClickPos_;
};

}  // namespace skerrow::kit
