#pragma once

// The rich document editor: one note shown and edited in place on the kit. It owns
// the kit's document, composer, editor and view (replaced together on every build),
// the note's side tables, the draft assembler and emission timer, and the snapshot
// undo history; the pane drives it through its configuration and a WysController.

#include "core/editor/blocks/document_side_tables.h"
#include "core/editor/blocks/draft_assembler.h"
#include "core/editor/blocks/note_header_footer.h"
#include "core/editor/model/editor.h"
#include "models/document/draft_document.h"
#include "utils/app_api.h"
#include "utils/json.h"
#include "widgets/insert_menu_items.h"
#include "widgets/blocks/canvas_mode_handle.h"
#include "widgets/blocks/note_block_environment.h"
#include "widgets/common/block_questions.h"
#include "widgets/editor_kit/editor_view.h"
#include "widgets/rich_doc_editor/cursor_guard.h"
#include "widgets/rich_doc_editor/draft_emission_timer.h"
#include "widgets/rich_doc_editor/editor_ai.h"
#include "widgets/rich_doc_editor/editor_builders.h"
#include "widgets/rich_doc_editor/editor_paper.h"
#include "widgets/rich_doc_editor/editor_style_sheet.h"
#include "widgets/rich_doc_editor/formatting_config.h"
#include "widgets/rich_doc_editor/inline_styler.h"
#include "widgets/rich_doc_editor/link_dialog.h"
#include "widgets/rich_doc_editor/markdown_load_path.h"
#include "widgets/rich_doc_editor/platform_undo.h"
#include "widgets/rich_doc_editor/snapshot_history.h"
#include "widgets/rich_doc_editor/viewport_tick.h"
#include "widgets/table/table_edit_host.h"

#include <QPointer>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <QUrl>
#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace skerrow {
class InkCanvasStorage;
}
namespace skerrow::paste {
class InternalRichClipboard;
}

namespace skerrow::rich {

class WysController;
class InlineFormats;
class EditorKeys;
class FindReplace;
class DocumentWordCounter;
class FormattingTools;
class EditorClipboard;
class SlashMenu;
class EditorBody;
class LinkMenus;
class BlockDragSupport;
class BlockDragController;
class BlockDragLayoutProvider;
class AiWriting;
class InlineCompletion;
class LatexPreview;
class EmbeddedBlocks;
class MathEditing;

// What the math edit dialog answers: the mode the user left it in and the trimmed source.
// The due-date dialog's answer for a task: the due time, the reminder lead (none: no reminder),
// or cleared.
struct TaskDueAnswer {
    qint64 dueMs = 0;
    std::optional<int> minutesBefore;
    bool cleared = false;
};

struct MathEditResult {
    bool isBlock = false;
    QString latex;
};

// The pane's configuration of the editor: content, the page's look, behaviour flags
// and the host callbacks. A callback left empty turns its feature off.
struct SKERROW_APP_API RichDocEditorConfig {
    template <typename T>
    using Pending = QCoro::Task<std::optional<T>>;

    // The math edit dialog: initial source and mode, the paper, ink and accent colours;
    // none when cancelled. Empty: formulas cannot be edited.
    std::function<Pending<MathEditResult>(QString latex, bool isBlock, QColor paper, QColor ink, QColor accent)>
        onShowMathEditDialog;
    // The link dialog: the prefilled display text and target, the title and block sources,
    // the paper and ink colours; none when cancelled. Empty: the dialog opens over the editor.
    std::function<Pending<LinkDialogResult>(QString text, QString target, LinkSources sources, QColor paper, QColor ink)>
        onShowLinkDialog;
    // Offered Ctrl+Z / Ctrl+Y first: true when the decoration layer undid something.
    std::function<bool()> onDecorationUndo;
    std::function<bool()> onDecorationRedo;
    QPointer<WysController> controller;
    // Note titles matching a wiki-link query.
    std::function<QStringList(const QString&)> onQueryWikiLinks;
    bool lined = false;
    QString lineColor;          // "#rrggbb"; empty: a tint of the ink
    QString lineStyle = QStringLiteral("solid");
    QString paperStyle;
    QString paperColorHex;      // empty: the theme's base colour
    // The program's own last copy, shared by its editors; none: a copy keeps nothing beside the
    // system clipboard, and a paste reads only what that holds.
    paste::InternalRichClipboard* richClipboard = nullptr;
    // Stores pasted image bytes as an attachment; the Markdown image text that shows it.
    std::function<Pending<QString>(QByteArray)> onSaveImageBytes;
    // A block's text saved to a file the user picks (the suggested name and extension): the
    // owner asks where, writes it atomically and reports a failed write.
    std::function<QCoro::Task<void>(QString suggestedName, QString extension, QString text)> onExportText;
    // Imports a file as an attachment; its "att://" URL.
    std::function<Pending<QString>(QString)> onImportAttachment;
    // The window's snack bar for the note's blocks: a message for ms, a failure shown longer.
    std::function<void(QString text, int ms)> onShowSnack;
    std::function<void(QString text)> onShowToast;
    // The bytes of an "att://", "attachment://" or "qv://asset/" image.
    std::function<Pending<QByteArray>(QString)> onImageResolve;
    // Opens an attachment; linkText is always "att://" and the encoded resource id.
    std::function<QCoro::Task<void>(QString linkText, QString text, QVariant value)> onOpenAttachment;
    // Hands a web, mail or confirmed file link to the desktop; empty: the system's opener.
    std::function<bool(const QUrl&)> urlOpener;
    // The questions and pickers of the editor and its blocks (whether to open a local file
    // among them); none: every question answered no, so files are refused, and no picker shown.
    std::shared_ptr<BlockQuestions> questions;
    QString initialMarkdown;
    std::function<void(const QString&)> onExternalContentApplied;
    std::optional<QString> initialDraftJson;
    // Wins over initialDraftJson; shared: a large note's draft is megabytes, never copied.
    std::shared_ptr<const json::Object> initialDraftMap;
    std::function<void(const doc::DraftResult&)> onDraftPayloadChanged;
    bool forceInitialDraftEmit = false;
    bool fixedPageMode = false;
    std::function<void(int)> onWordCountChanged;
    QString fontFamily = QStringLiteral("DejaVu Sans");
    double fontSize = 16;
    double lineHeight = 1.5;
    bool ligature = true;
    QString fontColorHex;       // empty: the theme's text colour
    QString textAlign = QStringLiteral("left");
    QString orderedListStyle;
    QString listBreakBehavior;
    std::function<void(const kit::Attribution&)> onLinkClick;
    std::function<Pending<QString>(QString)> onQueryNotePreview;
    // The content of a note shown by a reference or embed card (title, text, locked).
    std::function<Pending<EmbedContent>(QString)> onGetEmbedContent;
    // The vault's note titles and aliases, lower-cased; compared by identity on a configuration
    // change. None: every wiki link counts as known.
    std::shared_ptr<const TitleDigests> knownNoteTitles;
    // Builders of the virtual header and footer blocks.
    std::vector<std::shared_ptr<kit::ComponentBuilder>> virtualBlockBuilders;
    // Program block builders by slot; the editor keeps the slots' order.
    SlotBuilders componentBuilders;
    std::function<void(double)> onFontSizeChanged;
    std::function<void(double)> onZoomStep;
    std::function<void()> onPinchStart;
    std::function<void(double)> onPinchUpdate;
    std::function<void()> onPinchEnd;
    std::function<void()> onInsertImage, onInsertTable, onInsertCodeBlock, onInlineCode, onInsertAttachment,
        onInsertDiagram, onInsertCanvas, onInsertInkCanvas, onInsertSticker, onOpenFormulaPanel;
    std::function<Pending<std::pair<QString, QString>>()> onPickCanvasNote;  // (id, title)
    std::function<void(QString noteId)> onOpenNoteById;  // a whiteboard's note reference
    std::function<std::optional<QString>(QString noteId)> noteTitleById;  // none: not in the vault
    std::function<void(int)> onSetHeading;
    std::function<void(const QString&)> onTitleAlignChanged;
    std::function<void()> onToggleBullet, onToggleOrdered, onToggleTask, onToggleQuote, onInsertFold;
    std::function<void()> onFind, onPrint, onExport, onShowHistory;
    std::function<Pending<QString>(QString)> onResolveNoteIdByTitle;
    std::function<Pending<std::vector<json::Object>>(QString)> onFetchNoteBlocks;
    bool fromPrimaryJson = false;
    // The note's virtual header and footer (none: no such node), kept first and last.
    std::shared_ptr<const NoteHeaderNode> headerNode;
    std::shared_ptr<const NoteFooterNode> footerNode;
    bool dropCapEnabled = false;
    bool firstLineIndent = false;
    std::function<void(const QString& nodeId, const QString& text, std::optional<qint64> dueMs,
                       std::optional<int> minutesBefore)>
        onTaskReminderSchedule;
    // The due-date dialog of a task, given its current due time and lead; none when dismissed.
    // Empty: tasks get no reminders.
    std::function<Pending<TaskDueAnswer>(std::optional<qint64> dueMs, std::optional<int> minutesBefore)> onShowTaskDueDialog;
    // Puts the caret at the end of the header's title (the caret never rests in the header).
    std::function<void()> onFocusTitle;
    QString diagramTheme;
    // Renders the diagram blocks' pictures (one per process; none: they show their source).
    diagram::DiagramRenderService* diagramService = nullptr;
    // Where the note's drawings load and save (none: they show their placeholder).
    std::shared_ptr<InkCanvasStorage> inkStorage;
    QStringList latexFavoriteIds;
    std::function<void(const QStringList&)> onUpdateLatexFavorites;
    QString noteTitle;
    QString noteId;
    bool hasNotePassword = false;
    // The host's AI guard, asked at each send (a note password set while the note is open);
    // none: only hasNotePassword counts.
    std::function<bool()> mayReachAi;
    // Whether nothing of the note may go to an AI service now.
    bool aiBlocked() const { return hasNotePassword || (mayReachAi && !mayReachAi()); }
    // The context menu's AI Operations: whether a provider is configured now, and what an entry
    // does (the host's AI guard decides whether anything is sent). Either empty: no AI submenu.
    std::function<bool()> aiMenuAvailable;
    std::function<void(const QString& id)> onAiMenuAction;
    EditorAiConfig ai;
    bool smartPunctuation = false;
    // AI is switched on in the settings: without it no writing action sends anything.
    bool aiEnabled = false;
    // A whiteboard block entered canvas mode (its handle) and left it.
    std::function<void(CanvasModeHandle)> onCanvasModeEnter;
    std::function<void()> onCanvasModeExit;
    FormattingConfig formatting;  // the formatting tools' callbacks and flags
    // What the slash menu's items do (an item without one only removes the typed "/word").
    InsertMenuActions insertMenuActions;
    // Hands the block-drag controller and its layout provider to the pane once, for a
    // gutter strip of its own.
    std::function<void(BlockDragController&, BlockDragLayoutProvider&)> onGutterControllerReady;
};

class SKERROW_APP_API RichDocEditor : public QWidget, public UndoClient {
    Q_OBJECT

public:
    static constexpr int kSyncNodeLimit = 200;
    // A document of more nodes has its blocks written and its words counted in slices of this
    // many nodes after it is shown, one slice per turn of the event loop.
    static constexpr int kWarmUpSliceNodes = 250;
    static constexpr qint64 kAsyncPauseMs = 50;
    static constexpr qint64 kLocalEditQuietMs = 5000;

    explicit RichDocEditor(RichDocEditorConfig config, QWidget* parent = nullptr);
    ~RichDocEditor() override;

    const RichDocEditorConfig& configuration() const { return config_; }
    // A new configuration from the pane (outside Markdown, look, header).
    void setConfiguration(RichDocEditorConfig config);
    // New contents of the virtual header and footer the document has (the note's metadata or
    // links changed), without copying the rest of the configuration.
    void setVirtualNodes(std::shared_ptr<const NoteHeaderNode> header, std::shared_ptr<const NoteFooterNode> footer);

    // The kit objects of the current build (valid until the next build).
    kit::Document& document() { return *document_; }
    kit::Composer& composer() { return *composer_; }
    kit::Editor& kitEditor() { return *editor_; }
    kit::DocumentEditorView& view() { return *view_; }
    DocumentSideTables& sideTables() { return side_; }
    SnapshotHistory& history() { return history_; }
    DraftEmissionTimer& draftTimer() { return *timer_; }
    doc::NodeIdSource& nodeIds() { return loadPath_->ids(); }
    // Copy, cut, the paste chain, attachment inserts, the toast and the right-click menu.
    EditorClipboard& clipboard() { return *clipboard_; }

    InlineFormats& inlineFormats() { return *formats_; }
    const InlineFormats& inlineFormats() const { return *formats_; }
    EditorKeys& keys() { return *keys_; }
    FindReplace& find() { return *find_; }
    // The base font size of the page (zoom), restyling the view.
    void setRuntimeFontSize(double size);

    bool isAsyncLoading() const { return asyncLoading_; }
    bool editorReady() const { return editorReady_; }
    quint64 loadGeneration() const { return loadGen_; }
    // A large document's blocks and words are still being taken in slices after its install.
    bool isWarmingUp() const { return warmingUp_; }
    int buildCount() const { return buildCount_; }
    double runtimeFontSize() const { return runtimeFontSize_; }

    // The document's body nodes (the virtual header and footer left out).
    std::vector<kit::NodePtr> bodyNodes() const;
    QString exportMarkdown() const;
    // The Markdown of the document as of the last emitted draft (or as accepted from outside).
    QString lastExportedMarkdown() const;
    // The Markdown now: the cached export while nothing changed since it and allowCache;
    // the Markdown being loaded while a large document loads.
    QString exportMarkdownNow(bool allowCache);
    // What exportMarkdownNow(true) would write, for writing it elsewhere (a worker).
    MarkdownSnapshot markdownSnapshot() const;
    // A command counts as a key press for the editor's guards.
    void stampKeyPress();
    // The draft as it is now (assembled in full).
    std::optional<doc::DraftResult> currentDraft();
    const QString& lastDraftJson() const { return timer_->lastDraftJson(); }

    // Undo history.
    void pushHistorySnapshot(const QString& tag, bool force = false);
    bool undo();
    bool redo();
    // Whether an undo and a redo can run now (nothing before the first build).
    WysUndoState undoState() const override;
    // The window's undo or redo (PlatformUndoBridge); nothing once the editor is taken down.
    void handlePlatformUndo(UndoDirection direction) override;
    // The editor has a built document and view and is not being destroyed.
    bool isMounted() const override { return *alive_ && editorReady_ && document_ && view_; }

    // Program edits. Each is one kit change, marks the draft dirty and keeps the
    // formatting of text it does not touch.
    struct ParagraphTextOptions {
        bool allowBlockAutoConvert = true;     // rule and math-block lines
        bool allowMdPrefixAutoConvert = true;  // "> " quotes and "# " headings
        // Set afterwards, in offsets of the new text before a prefix was removed.
        std::optional<kit::DocumentSelection> explicitSelectionAfterEdit;
        bool recordHistory = false;
        bool suppressCaretRestoreOnce = false;
    };
    // A paragraph's new plain text; the text may turn it into a rule, a math block, a
    // quote or a heading. The node keeps its id.
    void setParagraphText(const QString& nodeId, const QString& text, const ParagraphTextOptions& options);
    void setParagraphText(const QString& nodeId, const QString& text, bool withHistory = true);
    // Text at the caret from the program (symbols, templates, single-line plain paste).
    void insertCharacter(const QString& text);
    // Plain text at the caret: several lines become blocks of the caret block's kind.
    void insertPlainTextAtCaret(const QString& text);
    void insertTextAtCaret(const QString& text) { insertPlainTextAtCaret(text); }
    // A new node of the same kind, id, text and indent (paragraphs keep their metadata).
    static kit::NodePtr rebuildTextNode(const kit::NodePtr& node);
    static kit::NodePtr cloneTextNodeWithText(const kit::NodePtr& node, const kit::AttributedText& text);
    static bool isCodeBlockNode(const kit::Node& node);
    void insertBlockAtCaret(kit::NodePtr node, const QString& tag);
    void insertHorizontalRule();
    // An image with its caption paragraph at the caret (an empty caret paragraph becomes the image).
    // natural: the picture's pixel size when known (the block is never wider).
    void insertImage(const QString& url, const QString& alt = {}, std::optional<QSize> natural = std::nullopt);
    // An attachment card and a caret paragraph after the caret's block.
    void insertAssetBlockAtCaret(const QString& displayName, const QString& mime, const QString& resourceId,
                                 std::optional<qint64> sizeBytes);
    // A table edit: drafts, undo and the scroll position kept right ("tableCell": a cell's text).
    void applyTableMutation(const std::function<void()>& edit, const QString& tag);
    // The table blocks' host in this editor (edits, caret, images, the last active cell).
    TableEditHost& tableEditHost() { return *tableHost_; }
    // Raised on every scroll and every document change.
    ViewportTick& viewportTick() { return viewportTick_; }
    // A picture into that cell of a table (one undo step, the draft at once); false when the
    // table is gone or the cell lies outside it.
    bool insertImageIntoTableCell(const TableCellRef& cell, const QString& url);
    // Embedded blocks write their state back.
    void onCanvasDataChanged(const QString& nodeId, const json::Object& data);
    void onInkCanvasAttrsChanged(const QString& nodeId, const json::Object& attrs);
    void onInkCanvasDeleteBlock(const QString& nodeId);
    static bool isHrNode(const kit::Node& node);
    static bool isEmbeddedBlockNode(const kit::Node* node);
    // Whether a note whose body ends in this block needs a paragraph after it to type in:
    // a block without text (image, table, collapsible block), and the paragraphs that are
    // blocks of their own whose Enter makes no new paragraph (rule, attachment, code, diagram).
    static bool needsTrailingParagraphAfter(const kit::Node& last);
    // Appends an empty paragraph when the body ends in such a block (no undo step).
    void ensureTrailingParagraph();
    // A paragraph of no special kind whose text is empty or the empty-block placeholder
    // (boards, ink canvases and captions hold the same text and never give way).
    static bool isPlainEmptyParagraph(const kit::Node& node);
    QString newNodeId();
    // A node id neither issued since the document was built nor in the document.
    QString uniqueNodeId();

    // An embedded block edits: the editor's caret hides and the document keeps no selection.
    void setSuppressEditorCaret(bool suppressed);
    bool editorCaretSuppressed() const { return suppressEditorCaret_; }
    // A caret at a node position (collapsible blocks), unless the caret is suppressed.
    void anchorSelectionToNode(const QString& nodeId, const kit::NodePosition& position);
    // Runs change with the focus taken away and given back after the next frame.
    void rebuildWithTemporaryFocusBreak(const std::function<void()>& change);
    // An overlay closed: the caret shows again and the editor takes the focus back.
    void resumeImeAfterOverlay();
    // The body's line metrics (measured once per family, size and line height).
    BodyLineMetrics bodyLineMetrics();
    // The paper and rules as painted now.
    EditorPaper currentPaper();
    // Outside Markdown this editor pushed out itself: coming back within 180 s it is no change.
    void rememberOutsideEcho(const QString& markdown);
    // Another writer's version of the note (a draft document) in place of the one shown, as one
    // step the user can undo: blocks that did not change keep their components, and the caret
    // and selection stay on the blocks they were in (clamped to their new text). False while
    // the editor is not ready or the document does not read.
    bool takeInDocument(const json::Object& draftMap);
    void noteTableMutation();

    // Brings a place of the note into view after the next frame: the caret at its start and
    // the place 60 px below the top, over 300 ms. False when nothing matches (nothing happens).
    // A block by id, by "^id" anchor in a text, by an id it starts or ends with, or by a heading's text.
    bool scrollToBlockById(const QString& blockId);
    // The first list item, task or paragraph that holds the text (or its first 20 characters).
    bool scrollToTaskByText(const QString& text);
    // The index-th heading from 0 (a negative index: the first).
    bool scrollToHeaderByIndex(int index);
    // The first and last node index a selection covers; (-1, -1) when a node is gone.
    std::pair<int, int> selectionNodeRange(const kit::DocumentSelection& selection) const;
    static constexpr qint64 kScrollToMs = 300;
    static constexpr double kScrollToTopGap = 60;

    // Scrolls a block, the n-th heading or the n-th task (document order) to the top.
    bool scrollToBlock(const QString& nodeId, qint64 durationMs = 180);
    bool scrollToHeading(int index);
    bool scrollToTask(int index);

    bool isFocusWithinThisEditor() const;
    // The heading level of a paragraph (the note format's mark), or nothing.
    static std::optional<int> headingLevelOf(const kit::Node& node);
    // Outside Markdown held back while the user edits, applied when the guard lifts.
    bool hasHeldOutsideMarkdown() const { return heldOutside_.has_value(); }

    static constexpr qint64 kEchoFreshMs = 180'000;
    static constexpr qint64 kTableQuietMs = 45'000;

    // Runs the step after the next layout pass (a post-frame callback), while the editor lives.
    void afterFrame(std::function<void()> step);
    // Runs the pending post-frame steps now (tests; the view runs them after a paint).
    void flushAfterFrame();
    // The selection toolbar, typing rules, link dialog, wiki-link list and format painter.
    FormattingTools& formattingTools() { return *tools_; }
    // "/" at a paragraph's start: the insert menu by the caret.
    SlashMenu& slashMenu() { return *slash_; }
    // The menus of a clicked link and the link rewrites they run.
    LinkMenus& linkMenus() { return *linkMenus_; }
    // Inserts of boards, ink canvases, diagrams, folds, rules and tables, and the
    // operations through which embedded blocks edit their node.
    EmbeddedBlocks& embeddedBlocks() { return *embedded_; }
    // Inline formulas and math blocks: inserts, the edit dialog and mode changes.
    MathEditing& math() { return *math_; }
    // False once the editor is being destroyed (asynchronous steps stop there).
    std::weak_ptr<bool> aliveToken() const { return alive_; }
    // The frame around the view: insets, scrollbar, loading card and the mouse layer.
    EditorBody& body() { return *body_; }
    // How often the style sheet was built (it is kept while its inputs stay).
    int styleSheetBuilds() const { return styleCache_.builds(); }
    // Block moves and drags: the move context over this editor, the drag controller with
    // its layout provider and the gutter strip over the body's left inset.
    BlockDragSupport& blockDrag();
    // AI writing actions and their suggestion panel, the inline completion, the LaTeX card.
    AiWriting& aiWriting();
    InlineCompletion& inlineCompletion();
    LatexPreview& latexPreview();
    // 1 when the virtual header is shown (the first body index), else 0.
    int virtualHeaderOffset() const { return headerOffset(); }
    // Marks the draft dirty and emits it at once with a reason (a debug label).
    void emitDraftNowFromDoc(const QString& reason);
    // Forgets the per-block draft cache: the next draft is assembled from scratch.
    void invalidateDraftCaches();

signals:
    void documentBuilt(int nodeCount, const QString& firstText);
    void draftEmitted(const QString& reason);
    void undoStateChanged(bool canUndo, bool canRedo);
    void selectionChanged();

protected:
    // A language change names the editor's view again; its document, caret and undo stay.
    void changeEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Build;  // the four kit objects of one build

    void setUp();
    void loadInitialContent();
    void installNodes(std::vector<kit::NodePtr> nodes, bool pushInit);
    void startAsyncNodes(std::vector<kit::NodePtr> nodes, const QString& markdown);
    void startWarmUp();
    void warmUpSlice(quint64 generation);
    void teardownDoc();
    void onDocumentChange(const kit::DocumentChangeLog& log);
    void checkRuleShortcut(const QString& nodeId);
    void applyStyle();
    std::vector<kit::KeyboardAction> ownKeyActions();
    void restoreSnapshot(const DocSnapshot& snapshot);
    std::vector<kit::NodePtr> withVirtualNodes(std::vector<kit::NodePtr> body) const;
    int headerOffset() const;
    void replaceVirtualNodes();
    void emitInitialDraft();
    void reloadOutside(const QString& markdown);
    void liftGuard();
    void publishUndo(WysUndoState state);

    void installBuilders();
    void goToNode(const QString& nodeId);
    void emitDraftNow(const QString& reason);
    std::optional<kit::DocumentPosition> firstBodyTextPosition() const;
    double firstBodyLineTop();
    void insertCharacterInListOrTask(const kit::NodePtr& node, const kit::DocumentSelection& selection,
                                     const QString& text);
    void insertPreservingAttributions(const kit::NodePtr& node, int caret, int end, const QString& text, int start);
    // setParagraphText with the edited range known: [start, end) of the old text becomes inserted.
    void spliceParagraphText(const kit::NodePtr& node, int start, int end, const QString& inserted,
                             const ParagraphTextOptions& options);

    RichDocEditorConfig config_;
    CursorGuard guard_;
    std::unique_ptr<TableEditHost> tableHost_;
    ViewportTick viewportTick_;
    BodyLineMetricsCache lineMetrics_;
    EditorStyleSheetCache styleCache_;
    QSet<QString> issuedIds_;
    bool suppressEditorCaret_ = false;
    bool skipMdPrefixConvertOnce_ = false;
    bool skipBlockConvertOnce_ = false;
    std::optional<std::pair<QString, qint64>> pendingEcho_;
    std::optional<qint64> lastTableMutationAt_;
    QString emitReason_;
    std::unique_ptr<DocumentWordCounter> wordCounter_;
    int lastWordCount_ = -1;  // why the draft being emitted now goes out (a debug label)
    DocumentSideTables side_;
    std::unique_ptr<kit::Document> document_;
    std::unique_ptr<kit::Composer> composer_;
    std::unique_ptr<kit::Editor> editor_;
    kit::DocumentEditorView* view_ = nullptr;
    kit::Document::ListenerId docListener_ = 0;
    kit::Composer::ListenerId selectionListener_ = 0;
    std::unique_ptr<DraftAssembler> assembler_;
    std::unique_ptr<DraftEmissionTimer> timer_;
    std::unique_ptr<MarkdownLoadPath> loadPath_;
    std::vector<kit::NodePtr> bodyScratch_;  // the body without header and footer, for the history
    SnapshotHistory history_;
    std::unique_ptr<EditorClipboard> clipboard_;
    std::optional<QCoro::Task<void>> loadTask_;
    std::vector<std::function<void()>> afterFrame_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    double runtimeFontSize_ = 16;
    quint64 loadGen_ = 0;
    quint64 docGeneration_ = 0;
    int buildCount_ = 0;
    bool editorReady_ = false;
    bool asyncLoading_ = false;
    // The slices after a large document was installed (startWarmUp) are still running.
    bool warmingUp_ = false;
    bool initialDraftAfterWarmUp_ = false;
    quint64 warmUpGen_ = 0;
    bool externalReloadInFlight_ = false;
    bool initialDraftEmitted_ = false;
    // A draft left since the document was last built: the loaded document is already out.
    bool draftSinceBuild_ = false;
    bool applyingProgramEdit_ = false;
    bool restoring_ = false;
    mutable QString lastExportedMarkdown_;
    mutable bool exportStale_ = false;
    std::optional<qint64> lastEditAt_;
    // Outside Markdown skipped while editing, with the time it came.
    std::optional<std::pair<QString, qint64>> heldOutside_;
    WysUndoState published_;
    std::unique_ptr<InlineFormats> formats_;
    std::unique_ptr<EditorKeys> keys_;
    FindReplace* find_ = nullptr;  // a child object
    EditorBody* body_ = nullptr;   // a child object
    LinkMenus* linkMenus_ = nullptr;  // a child object
    std::unique_ptr<FormattingTools> tools_;
    std::unique_ptr<BlockDragSupport> blockDrag_;
    AiWriting* aiWriting_ = nullptr;          // child objects, deleted first
    InlineCompletion* completion_ = nullptr;
    LatexPreview* latex_ = nullptr;
    std::unique_ptr<EmbeddedBlocks> embedded_;
    std::unique_ptr<MathEditing> math_;
    std::unique_ptr<SlashMenu> slash_;  // last member: it goes first
};

}  // namespace skerrow::rich
