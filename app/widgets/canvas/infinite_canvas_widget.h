#pragma once

// The interactive whiteboard: one custom-painted widget showing a board on an
// unbounded plane that pans and zooms, editing it in place. The host owns the
// board and its saving; every content change is reported through onChanged and
// every view change through onViewportChanged.

#include "core/ai/ai_service.h"
#include "core/canvas/ai_canvas_generation.h"
#include "core/canvas/board_commands.h"
#include "core/canvas/board_decorations.h"
#include "core/canvas/canvas_board_rules.h"
#include "core/canvas/canvas_edge_painter.h"
#include "core/canvas/canvas_resource_cache.h"
#include "core/canvas/canvas_view_math.h"
#include "core/layout/layout_runner.h"
#include "models/canvas_data.h"
#include "utils/app_api.h"
#include "widgets/canvas/canvas_context_menu.h"
#include "widgets/canvas/canvas_edge_property_panel.h"
#include "widgets/canvas/canvas_minimap.h"
#include "widgets/canvas/canvas_presentation_view.h"
#include "widgets/canvas/canvas_selection_toolbar.h"
#include "widgets/canvas/canvas_text_node_editor.h"
#include "widgets/canvas/infinite_canvas_ai.h"
#include "widgets/canvas/infinite_canvas_attachments.h"
#include "widgets/canvas/infinite_canvas_decorations.h"
#include "widgets/canvas/infinite_canvas_files.h"
#include "widgets/canvas/infinite_canvas_gestures.h"
#include "widgets/canvas/infinite_canvas_overlays.h"
#include "widgets/common/block_questions.h"

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace skerrow {

class CanvasNodeRendererRegistry;

struct InfiniteCanvasConfig {
    QString noteId;
    bool readOnly = false;
    bool isPreview = false;
    std::optional<CanvasViewport> initialViewport;
    QString paperColorHex;
    std::optional<QString> fontFamily;
    double fontSize = 13;
    // Cards' text at fontSize times the zoom (a slide fitted large), not at fontSize.
    bool textFollowsZoom = false;
    std::function<void(CanvasData&)> onChanged;
    std::function<void(const CanvasViewport&)> onViewportChanged;
    std::function<void()> onPreviewDoubleTap;
    std::function<void()> onExit;
    std::function<void()> onUndo;
    std::function<void()> onRedo;
    // Opens a note reference node's target; "Open Note" shows only with it.
    std::function<void(const QString&)> onLinkTap;
    // Asks for a note to reference and calls back once with the (id, title) picked, or none
    // when dismissed (possibly after the call returned); "Note Reference" shows only with it.
    std::function<void(std::function<void(std::optional<std::pair<QString, QString>>)>)> onPickNote;
    // The title of a vault note by id, none for an unknown id: notes dropped on the board
    // (their drags carry only the id) are accepted only with it.
    std::function<std::optional<QString>(const QString&)> noteTitleOf;
    // A short message to the user (a snack bar in the host); ignored without one.
    std::function<void(const QString&)> onMessage;
    // Whether this note may go to the AI now (AI on, a provider, the note allowed), asked at
    // each use, and the host's AI asked for the generation's answer whole; without both the
    // board offers no AI.
    std::function<bool()> aiAllowed;
    std::function<QCoro::Task<AiResult>(AiRequest)> aiComplete;
    // The painters of the cards by node type; none: the built-in ones.
    const CanvasNodeRendererRegistry* renderers = nullptr;
    // The note's attachments behind picture and file cards: a picked file stored in the vault's
    // attachment store (its resource id; none when that failed), an attachment's bytes, and a
    // file card opened as the note's attachment cards open (resource id, MIME type). The
    // picture and file entries are offered only with storeAttachment.
    std::function<QCoro::Task<std::optional<QString>>(QString path)> storeAttachment;
    std::function<QCoro::Task<std::optional<QByteArray>>(QString resourceId)> loadResourceBytes;
    std::function<void(const QString& resourceId, const QString& mime)> onOpenAttachment;
    // The host's questions and pickers (export, import, the cards' files); none: those do nothing.
    std::shared_ptr<BlockQuestions> questions;
};


class SKERROW_APP_API InfiniteCanvasWidget : public QWidget {
    Q_OBJECT
public:
    // data stays the host's; it must outlive the widget or be replaced with setData.
    InfiniteCanvasWidget(CanvasData* data, InfiniteCanvasConfig config, QWidget* parent = nullptr);
    ~InfiniteCanvasWidget() override;

    void setData(CanvasData* data);
    // The host is going with its board: from now on the board shows and reports nothing (its
    // children and accessible cards go before the host's board does).
    void releaseData();
    // The host's note hooks, which may come after the board (see InfiniteCanvasConfig).
    void setNoteHooks(std::function<void(const QString&)> onLinkTap,
                      std::function<void(std::function<void(std::optional<std::pair<QString, QString>>)>)> onPickNote,
                      std::function<std::optional<QString>(const QString&)> noteTitleOf = {}) {
        config_.onLinkTap = std::move(onLinkTap);
        config_.onPickNote = std::move(onPickNote);
        config_.noteTitleOf = std::move(noteTitleOf);
        setAcceptDrops(!config_.readOnly && static_cast<bool>(config_.noteTitleOf));
    }
    // A note dropped at a local point (its id from the drag): a reference card centred there,
    // selected alone; nothing on a read-only or full board, or for an id the vault lacks.
    bool createNoteRefFromDrop(const QPointF& local, const QString& noteId);
    // The host's attachment hooks, which may come after the board (see InfiniteCanvasConfig).
    void setAttachmentHooks(std::function<QCoro::Task<std::optional<QString>>(QString)> store,
                            std::function<QCoro::Task<std::optional<QByteArray>>(QString)> load,
                            std::function<void(const QString&, const QString&)> open);
    // A file stored as an attachment and added as a picture (kind image) or file card centred
    // at a canvas point (the middle of the view when none), selected alone, as one change.
    // The picker's answer goes here; tests hand in a path. Completes with the new card's id,
    // none when the board is full or read-only, the file cannot be read or storing failed (the
    // user is told).
    QCoro::Task<std::optional<QString>> addAttachmentCard(CanvasAddNodeKind kind, QString path,
                                                          std::optional<QPointF> centre = {}) {
        return attachments_.addCard(kind, std::move(path), centre);
    }
    // Opens the attachment of a file card through the host (nothing for a picture card).
    bool openAttachmentCard(const QString& id) { return attachments_.openCard(id); }
    const std::shared_ptr<BlockQuestions>& questions() const { return config_.questions; }
    void setQuestions(std::shared_ptr<BlockQuestions> questions) { config_.questions = std::move(questions); }
    bool opensAttachments() const { return static_cast<bool>(config_.onOpenAttachment); }
    // What the board knows of its attachments (loaded on demand as cards are painted).
    CanvasResourceCache& resources() const { return attachments_.resources(); }
    CanvasData* data() const { return data_; }
    // Milliseconds of a monotonic clock; double taps are timed with it.
    void setClock(std::function<qint64()> nowMs) { nowMs_ = std::move(nowMs); }

    CanvasView view() const { return view_; }
    QPointF panOffset() const { return view_.pan; }
    double zoom() const { return view_.zoom; }
    int revision() const { return revision_; }
    const QStringList& selectedNodeIds() const { return selectedNodeIds_; }
    const QStringList& selectedEdgeIds() const { return selectedEdgeIds_; }
    std::optional<QString> editingNodeId() const { return editingNodeId_; }
    std::optional<QString> hoveredNodeId() const { return gestures_.hoveredNodeId(); }
    bool spacePanning() const { return gestures_.spacePanning(); }
    bool marqueeActive() const { return gestures_.marquee().has_value(); }
    const std::optional<EdgeDragPreview>& edgeDragPreview() const { return gestures_.edgeDragPreview(); }
    bool dialogOpen() const { return dialogOpen_; }
    void setDialogOpen(bool open) { dialogOpen_ = open; }
    // The width of the host's chrome over the board's left edge (the side rail): the selection
    // toolbar keeps right of it.
    void setLeftChromeWidth(int width) { overlays_.setLeftChromeWidth(width); }

    void fitToView(double padding = 60, double maxZoom = 1, std::optional<QSizeF> viewSize = {});
    // A two-finger pinch (touch screen or touchpad) at a focal point in local coordinates: it
    // pans and zooms the view only (scale is the total since the start); a one-pointer gesture
    // the first finger began ends there.
    void pinchStart(const QPointF& focal) { gestures_.pinchStart(focal); }
    void pinchUpdate(const QPointF& focal, double scale) { gestures_.pinchUpdate(focal, scale); }
    void pinchEnd() { gestures_.pinchEnd(); }
    bool pinching() const { return gestures_.pinching(); }
    bool isReadOnly() const { return config_.readOnly; }
    // The size cards' text is drawn at now.
    double cardFontSize() const;
    // Lays the board out off the UI thread ("auto", "tree", "tree-tb", "tree-lr", "layered",
    // "force"; another mode is "auto"), put in place as one change when it ends.
    void autoLayout(const QString& mode = QStringLiteral("auto"));
    bool autoLayoutRunning() const;
    // What a layout run hands back (its board, the board's JSON when it began, the result).
    void takeAutoLayout(const CanvasData* from, const json::Object& before,
                        std::optional<LayoutRunner::BoardLayout> laid, const QString& failure);
    // Whether the host opens referenced notes ("Open Note" and the card's open action).
    bool opensNotes() const { return static_cast<bool>(config_.onLinkTap); }
    // The top card at a local point, if any.
    std::optional<QString> cardAt(const QPointF& local) const;
    // One card selected alone and open for typing (text cards on editing boards).
    void editCard(const QString& id);
    // The note a reference card names, opened through the host.
    void openReferencedNote(const QString& id);
    // A text card at the middle of the view, selected and open for typing; false at the node limit.
    bool createTextNodeAtCenter();
    bool createGroupNodeAtCenter();
    // Ends typing into a card; the text typed is reported as one change.
    void commitTextEdit();
    // The card editor while a text card is being typed into.
    CanvasTextNodeEditor* textEditor() const { return textEditor_; }
    void requestKeyboardFocus();
    void clearSelection();
    void deleteSelected();

    // The board's commands (the toolbar, the menu, the keys and the hosts' bars).
    void selectAll();
    void copySelected();
    void pasteFromClipboard();
    void cutSelected();
    void duplicateSelected();
    void groupSelectedNodes();
    bool hasClipboard() const { return clipboard_.hasNodes(); }
    bool hasSelection() const { return !selectedNodeIds_.isEmpty() || !selectedEdgeIds_.isEmpty(); }
    // "left", "right", "top", "bottom", "center-h", "center-v".
    void alignSelected(const QString& name);
    void applyMenuAction(CanvasMenuAction action, const std::optional<QString>& nodeId,
                         const std::optional<QString>& edgeId, QPoint globalPos, QPointF canvasPoint);
    std::optional<QString> lastNodeColor() const { return lastNodeColor_; }
    bool toolbarExpanded() const { return toolbarExpanded_; }
    void setSelectedNodes(const QStringList& ids);
    void setSelectedEdges(const QStringList& ids);

    // The right-click menu at a point of the widget; the Menu key opens it at the first
    // selected node, else the middle of the view.
    void showContextMenu(QPoint globalPos, QPointF localPos);
    void showContextMenuFromKeyboard();
    CanvasContextMenu* contextMenu() const { return contextMenu_; }
    // The picker or small menu open now (tests, the walk).
    QWidget* activePopup() const { return popup_; }

    // Pickers and menus opened at a global anchor for the node or edge acted on.
    void showNodeColorPicker(QPoint anchor, const QString& nodeId);
    void showShapeMenu(QPoint anchor, const QString& nodeId);
    void showBorderMenu(QPoint anchor, const QString& nodeId);
    void showPresetMenu(QPoint anchor, const QString& nodeId);
    void showEmojiBadgePicker(QPoint anchor, const QString& nodeId);
    void showAlignMenu(QPoint anchor);
    void showDistributeMenu(QPoint anchor);
    void showEdgeColorPicker(QPoint anchor, const QString& edgeId);
    void showEdgeLabelEditor(QPoint anchor, const QString& edgeId);
    void showGroupLabelEditor(QPoint anchor, const QString& nodeId);
    void confirmApplyDefaultToAllEdges();

    // The panels over the board (their owner: infinite_canvas_overlays.h).
    std::optional<QRectF> selectionScreenBounds() const { return overlays_.selectionScreenBounds(); }
    bool shouldShowToolbar() const { return overlays_.shouldShowToolbar(); }
    bool shouldShowEdgePanel() const { return overlays_.shouldShowEdgePanel(); }
    CanvasSelectionToolbar* selectionToolbar() const { return overlays_.toolbar(); }
    CanvasEdgePropertyPanel* edgePanel() const { return overlays_.edgePanel(); }
    // The overview in the lower right corner: on editing boards with nodes (none otherwise).
    CanvasMinimap* minimap() const { return overlays_.minimap(); }
    // Centres the view on a canvas point, the zoom kept, and reports the view.
    void centerOn(QPointF canvasPoint);
    void setExporting(bool exporting);
    // The board's file commands, each with its picker and messages: a picture (PNG, or JPEG by
    // the chosen name), a JSON Canvas file, and an import of one into the board (editing boards).
    void exportPicture() { files_.exportPicture(); }
    void exportJsonCanvas() { files_.exportJsonCanvas(); }
    void importJsonCanvas() { files_.importJsonCanvas(); }
    bool fileCommandRunning() const { return files_.running(); }
    // The whole board as a picture the size of this view at the pixel ratio, rendered off-screen:
    // the view, the selection and the hover stay as they are. Null for a board without nodes.
    QImage renderPicture(double pixelRatio) const { return files_.renderPicture(pixelRatio); }
    // PNG bytes of renderPicture; JPEG (on white, quality 92) of a capture at ratio 2.
    QByteArray exportToPng(double pixelRatio) const { return files_.exportToPng(pixelRatio); }
    QByteArray exportToJpeg() const { return files_.exportToJpeg(); }
    // A JSON Canvas file's nodes (up to the node limit) and the edges between them appended as
    // one change, the nodes added becoming the selection; the board is unchanged when it throws.
    // Files the JSON Canvas file names by paths inside folder (the imported file's) are first
    // stored as attachments (storeImportedFiles: path -> resource id); a path that leads out of
    // the folder, or a file missing or not stored, gives a placeholder card.
    void importJsonCanvasBytes(const QByteArray& bytes, const QHash<QString, QString>& storedFiles = {}) {
        files_.importJsonCanvasBytes(bytes, storedFiles);
    }
    QCoro::Task<QHash<QString, QString>> storeImportedFiles(QByteArray bytes, QString folder) {
        return files_.storeImportedFiles(std::move(bytes), std::move(folder));
    }
    // The board's frames as a slide show over the window; without frames the host is told how
    // to make one (nothing comes back then). The page lives until it is closed.
    CanvasPresentationView* startPresentation();
    CanvasPresentationView* presentation() const { return presentation_; }
    // A group marked or unmarked as a presentation frame, as one change; false when nothing changed.
    bool setFrame(const QString& groupId, bool frame);
    // The kinds the add-node menus offer on this board (a note reference needs the host's picker;
    // image and file cards come with their own commands), and one added in the middle of the view.
    QList<CanvasAddNodeKind> addableNodeKinds() const;
    void addNodeAtCenter(CanvasAddNodeKind kind);
    // The board's menu (its background entries: add, layouts, AI, files) at a global point,
    // whatever lies under it; the narrow window's More opens it.
    void showBoardMenu(QPoint globalPos);

    // AI generation: offered only while the host's gate holds and a provider is configured.
    bool aiAvailable() const { return ai_.available(); }
    // Asks for a topic and places the answer around the middle of the view (or the anchor).
    void aiGenerate() { ai_.generateAt(viewportCenterInCanvas()); }
    void aiGenerateAt(QPointF canvasAnchor) { ai_.generateAt(canvasAnchor); }
    // The progress card while an answer is awaited (null otherwise).
    QWidget* aiProgressCard() const { return ai_.progressCard(); }
    int aiRunsPending() const { return ai_.runsPending(); }
    // An answer placed on a copy of the board around the anchor, then put in place as one
    // change and laid out; false (the board as it was) when placing fails or adds nothing.
    bool placeAiAnswer(const AiCanvasResult& answer, const QStringList& labels, QPointF anchor) {
        return ai_.placeAnswer(answer, labels, anchor);
    }
    // What the run sends: the system prompt (the board's cards) in the running language.
    QString aiSystemPrompt() const { return ai_.systemPrompt(); }
    // Counts a run in and out, with its progress card (the run's own).
    QWidget* beginAiRun() { return ai_.beginRun(); }
    void endAiRun(QWidget* card) { ai_.endRun(card); }
    // A message to the user through the host (nothing without one).
    void say(const QString& text) const {
        if (config_.onMessage) config_.onMessage(text);
    }

    // Decorations: the sticker picker, then a decoration centred in the view and selected.
    void pickDecoration();
    QString addCanvasDecoration(Decoration decoration);
    void updateDecoration(const Decoration& decoration);
    void deleteDecoration(const QString& id);
    void changeDecorationLayer(const QString& id, DecorationZOrderOp op);
    void setDecorationColor(const QString& id, DecorationColorPurpose purpose, const QString& color);
    const QStringList& selectedDecorationIds() const { return selectedDecorationIds_; }
    void setSelectedDecorations(const QStringList& ids);
    // The one selected decoration's toolbar (null unless exactly one is selected on a board
    // that shows handles).
    QWidget* decorationToolbar() const { return decorations_.decorationToolbar(); }
    // The screen rectangle of a decoration (its handles frame it).
    QRectF decorationScreenRect(const Decoration& decoration) const;
    bool showsDecorationHandles() const;
    // The handles (four corners, then the turn handle) of a selected decoration; empty if none.
    QList<QWidget*> decorationHandles(const QString& id) const;
    // A sticky note's text typed in place: committed when the field loses the focus or on
    // Ctrl+Enter, dropped on Escape. Nothing for another kind of decoration.
    void editStickyNote(const QString& id);
    QWidget* stickyNoteEditor() const { return decorations_.stickyNoteEditor(); }
    // The turned view holding the field of a turned sticky note (none for an upright one).
    QWidget* stickyNoteTurnedHost() const { return decorations_.stickyNoteTurnedHost(); }
    void commitStickyNoteEdit();
    void cancelStickyNoteEdit();

    bool snapToGrid() const { return data_ && data_->viewport.snapToGrid; }
    void toggleSnapToGrid();
    QPointF viewportCenterInCanvas() const;
    Qt::CursorShape currentCursor() const { return gestures_.cursor(); }

signals:
    // Raised by one at every rebuild request; the hosts' toolbars follow it.
    void revisionChanged(int revision);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The card editor follows editingNodeId_: made, placed or taken away.
    void syncTextEditor();
    bool selectNewNode(const std::optional<QString>& id);
    void rebuild();
    void notifyChanged();
    void notifyViewportChanged();
    bool handleKey(QKeyEvent* event, bool release);
    BoardSelection selection() const;
    void takeSelection(const BoardSelection& s);
    // Repaints and, for a board change, reports it: once per command.
    void finish(BoardChange change);
    void restyled(bool any);
    QStringList menuTargets(const QString& nodeId) const;
    QColor inkColor() const;
    // Marks a picker open; the board answers no taps until it closes.
    void trackPopup(QWidget* popup);
    void addNodeFromMenu(CanvasMenuAction action, QPointF canvasPoint);
    void openContextMenu(QPoint globalPos, QPointF localPos, bool boardOnly);
    void runAutoLayout(CanvasMenuAction action);

    // The pointer's gestures change the board's content, selection and view.
    friend class InfiniteCanvasGestures;
    friend class InfiniteCanvasDecorations;
    friend class InfiniteCanvasAi;
    friend class InfiniteCanvasFiles;
    friend class InfiniteCanvasAttachments;
    friend class InfiniteCanvasOverlays;
    QColor paperColor() const;
    void paintMarks(QPainter& painter);
    void paintGuide(QPainter& painter);

    CanvasData* data_;
    InfiniteCanvasConfig config_;
    std::function<qint64()> nowMs_;

    CanvasView view_;
    int revision_ = 0;
    bool fitAfterLayout_ = false;  // the AI's answer is fitted again once its layout lands
    QStringList selectedNodeIds_;
    QStringList selectedEdgeIds_;
    std::optional<QString> editingNodeId_;
    std::optional<QSizeF> lastNodeSize_;
    std::optional<QString> lastNodeColor_;
    bool dialogOpen_ = false;
    // A card's picture at the current zoom, made again when the card, its marks or the zoom change:
    // a pan repaints by copying the pictures.
    struct CardPicture {
        QString key;
        QPixmap pixmap;
    };
    void paintCard(QPainter& painter, const CanvasNode& node, const QRectF& screen, const CanvasContext& context);
    QHash<QString, CardPicture> cardPictures_;
    // The edges painted at one zoom over the view and half a view around it.
    struct EdgeLayer {
        QPixmap pixmap;
        QPointF pan;
        double zoom = 0;
        QSize view;
        QSizeF margin;
        size_t key = 0;
    };
    size_t edgeLayerKey(const QColor& paper) const;
    EdgeLayer edgeLayer_;
    QPointer<CanvasTextNodeEditor> textEditor_;
    bool textDirty_ = false;
    bool syncingEditor_ = false;
    BoardClipboard clipboard_;
    bool toolbarExpanded_ = false;
    bool exporting_ = false;
    bool contextMenuPending_ = false;
    LayoutRunner* layoutRunner_ = nullptr;
    QPointer<CanvasContextMenu> contextMenu_;
    QPointer<QWidget> popup_;
    QPointer<CanvasPresentationView> presentation_;
    QStringList selectedDecorationIds_;
    InfiniteCanvasGestures gestures_{*this};
    InfiniteCanvasDecorations decorations_{*this};
    InfiniteCanvasAi ai_{*this};
    InfiniteCanvasFiles files_{*this};
    InfiniteCanvasAttachments attachments_{*this};
    InfiniteCanvasOverlays overlays_{*this};
};

}  // namespace skerrow
