#pragma once

// How the editor pane drives the rich editor it shows. Bound to one editor at a time
// (held weakly: an editor that is gone is never touched); while none is bound, commands
// are dropped with a log line and queries give their empty value, so callers never need
// to know whether the rich editor exists. Commands through safeExecute remember the
// editor's selection, give the focus back and restore the selection a toolbar or dialog
// took away, and count as typing for the editor's guards.

#include "core/ai/writing/ai_writing_service.h"
#include "core/editor/model/nodes.h"
#include "utils/app_api.h"
#include "utils/json.h"
#include "widgets/rich_doc_editor/markdown_load_path.h"
#include "widgets/rich_doc_editor/snapshot_history.h"
#include "widgets/rich_doc_editor/viewport_tick.h"

#include "core/editor/model/position.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <functional>
#include <optional>
#include <vector>

namespace skerrow::kit {
struct ClipboardContent;
}

namespace skerrow::rich {

class RichDocEditor;

// The formats in force at the selection, for toolbars: published on every selection
// change and after every named-format toggle.
struct WysActiveFormatting {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    bool inlineCode = false;
    std::optional<int> headingLevel;  // 0 body text; none outside a paragraph
    bool operator==(const WysActiveFormatting&) const = default;
};

class SKERROW_APP_API WysController : public QObject {
    Q_OBJECT

public:
    explicit WysController(QObject* parent = nullptr) : QObject(parent) {}

    void attach(RichDocEditor* editor);
    // Forgets the editor only when it is the one bound.
    void detach(RichDocEditor* editor);
    RichDocEditor* editor() const { return editor_; }
    bool isAttached() const { return editor_ != nullptr; }

    // Runs op on the bound editor; false when none is bound (logged) or op failed (logged).
    bool safeExecute(const std::function<void(RichDocEditor&)>& op, const char* what = "operation");
    // The selection seen by the last command (restored when the editor lost it).
    const std::optional<kit::DocumentSelection>& lastSelection() const { return lastSelection_; }

    bool undo();
    bool redo();
    bool canUndo() const { return state_.canUndo; }
    bool canRedo() const { return state_.canRedo; }
    void syncHistoryState(WysUndoState state);

    // Block kinds of the selection.
    bool heading(int level);  // clamped to 0..6; 0 is normal text
    bool quote();
    bool bullet();
    bool ordered();
    bool task();
    bool fenceCode();
    bool superscript();
    bool subscript();
    bool appendTodoSkeleton();
    bool moveBlockUp();
    bool moveBlockDown();
    // Markdown from elsewhere (templates, AI text): the whole body replaced, at the caret
    // (appended without one), or appended; one undo step each.
    bool replaceAllMarkdown(const QString& markdown);
    // Another writer's version of the note (a draft document) in place of the one shown, the
    // caret and selection kept where their blocks still are (RichDocEditor::takeInDocument). The
    // focus stays where it is.
    bool takeInDocument(const json::Object& draftMap);
    bool insertMarkdownAtCursor(const QString& markdown);
    // The Markdown in place of the selection (at the caret without one), one undo step.
    bool replaceSelectionWithMarkdown(const QString& markdown);
    // The selected text across blocks; "" without a selection.
    QString getSelectedTextMultiNode() const;
    // The note's pictures in document order, as their MIME type and resource id (an image's
    // "resource_id", else the id its "att://" or "qv://asset/" address names); pictures only.
    struct ImageResource {
        QString mime;
        QString resourceId;
        bool operator==(const ImageResource&) const = default;
    };
    std::vector<ImageResource> getImageResources() const;
    // Raised on every scroll and document change of the bound editor; while none is bound, a
    // shared tick that never changes (listeners need not know whether an editor exists).
    ViewportTick& viewportChange() const;
    bool appendMarkdown(const QString& markdown);
    // AI writing on the selection of the bound editor (nothing while none is bound).
    bool launchAiWriting(AiWritingAction action);
    bool showAiCustomInstructionDialog();
    bool showAiTranslateDialog();
    // AI extraction of the note by kind name ("keyPoints", ...): false when nothing started.
    // Raises AiProviderException when no provider is configured.
    bool launchAiExtraction(const QString& kind);
    // The AI template dialog; onNewNote lets a generated template become a new note.
    bool showAiTemplateDialog(std::function<void(const QString&)> onNewNote = {});
    // The first whiteboard's card texts, and a graph from the AI chat placed in a whiteboard
    // (false without nodes; AppError on malformed data). Empty and false while detached.
    QStringList getCanvasLabels() const;
    bool addAiCanvasData(const json::Object& data);
    bool selectAll();

    bool insertHorizontalRule();
    // Embedded blocks after the caret's block: a handwriting canvas, a whiteboard, a
    // diagram (each with a caret paragraph below), a fold, a rule, and a table of
    // columns x rows (at least 1 x 1; it takes the place of a plain empty paragraph).
    bool insertInkCanvasBlock();
    bool insertCanvasBlock();
    bool insertDiagramBlock();
    bool insertFoldMarker();
    bool insertHrBlock();
    bool insertTable(int columns, int rows);
    // A formula from the formula panel, opened in the math dialog at once.
    bool insertMathInline(const QString& latex);
    bool insertMathBlock(const QString& latex);
    // A note was renamed: links to the old title (any case, with or without "#section")
    // now target the new one, and links that showed the old title show the new one; true when
    // a link changed.
    bool updateWikiLinkTargets(const QString& oldTitle, const QString& newTitle);
    // Links the occurrence-th (from 0) free occurrence of text (any case) to target.
    bool addWikiLinkToText(const QString& text, int occurrence, const QString& target);
    // A symbol or template text at the caret (it may convert the paragraph, as typing would).
    bool insertCharacter(const QString& text);
    // Plain text at the caret; lines become blocks of the caret block's kind.
    bool insertPlainText(const QString& text);
    // An attachment card at the caret.
    bool insertAsset(const QString& displayName, const QString& mime, const QString& resourceId,
                     std::optional<qint64> sizeBytes);
    bool insertImage(const QString& url, const QString& alt = {}, std::optional<QSize> natural = std::nullopt);
    bool scrollToBlock(const QString& nodeId);
    // The panels' ways to a place of the note (see RichDocEditor): false when nothing matches.
    bool scrollToBlockById(const QString& blockId);
    bool scrollToTaskByText(const QString& text);
    bool scrollToHeader(int index);
    bool scrollToHeading(int index);
    bool scrollToTask(int index);
    QString markdown() const;

    // Drafts and Markdown.
    // Emits the draft now when the editor has changes not yet emitted. A cell edit or an
    // embedded block's code still open is committed first, unless the flush only keeps the note
    // written while the user works on (an autosave tick, a list refresh): that edit stays open
    // and goes in with its commit.
    bool flushDraftNow(const QString& reason = QStringLiteral("manual_flush"), bool endOpenEdits = true);
    // Emits the current draft whether or not it changed.
    bool forceEmitDraft();
    // The next flushDraftNow emits even without a text change (a metadata change).
    void markMetaDirty();
    // The document as Markdown; the cached export while nothing changed and allowCache.
    QString exportMarkdownNow(bool allowCache);
    // What exportMarkdownNow(true) would write, for a worker; the empty text while detached.
    MarkdownSnapshot markdownSnapshot() const;
    std::optional<json::Object> getCurrentDraftJson();
    // The body nodes in order (no virtual header or footer); nothing while detached or loading.
    std::optional<std::vector<kit::NodePtr>> getDocumentNodes() const;
    // The stored type of a node that is a block of its own ("code_block", "asset", "hr" …), or nothing.
    std::optional<QString> blockTypeOf(const QString& nodeId) const;
    bool hasSelection() const;
    // Focus, and a caret at the start of the first body block (an embedded block lets go first).
    void requestFocus();
    // An embedded block takes the editing (true: the editor shows no caret and drops its selection).
    void suppressCaret(bool suppressed);

    // Geometry, in document coordinates of the editor's view; empty values while detached.
    // The editor's vertical scroll offset.
    double scrollOffset() const;
    // Where a block is: the caret place at its text's start, or (upstream, and for blocks without
    // text) the block's own box; nothing for an unknown node.
    std::optional<QRectF> getBlockRect(const QString& nodeId, bool isUpstream = false) const;
    // The body block at a height of the viewport: the one spanning it, else the last one above,
    // else the first one laid out.
    std::optional<QString> findBlockIdAtViewportY(double y) const;
    // The universal link dialog for the selection (link() is the same door).
    bool link();
    bool universalLink();
    // The format painter: armed afterwards? locked: the second tap within 400 ms.
    bool toggleFormatPainter(bool locked);
    bool isFormatPainterLocked() const;
    // The clipboard: the paste chain, text without conversion, copy and cut (with toasts).
    bool paste();
    bool pasteAsPlainText();
    bool copy();
    bool cut();
    // An image (with its caption) or an attachment card at the caret; an image goes into the
    // table cell the user is editing instead, when there is one.
    bool insertAsset(const QString& displayName, const QString& address, bool isImage,
                     std::optional<qint64> sizeBytes = std::nullopt);
    // Tried first by every paste (the pane's decoration paste); true when it took the paste.
    std::function<bool(const kit::ClipboardContent&)> pasteHook;

    // Inline formats of the selection (a caret: the caret styles).
    bool bold();
    bool italic();
    bool underline();
    bool strike();
    bool codeInline();
    // A colour toggles it (the one in force turns it off); none removes the colour.
    bool textColor(const std::optional<QString>& hex);
    bool highlight(const std::optional<QString>& hex);
    // A scale within 0.01 of 1 removes the size.
    bool fontSize(double scale);
    bool clearInlineFormatting();
    const WysActiveFormatting& activeFormatting() const { return active_; }
    void syncActiveFormatting(const WysActiveFormatting& formatting);
    // The last selection the editor reported; commands put it back when the editor lost it.
    void rememberSelection(const kit::DocumentSelection& selection) { lastSelection_ = selection; }

    // Find: opens the find panel with the text as its query and answers the match count;
    // next and previous answer the new match index (-1 without matches, 0 while detached).
    int findAll(const QString& query);
    int findNext();
    int findPrev();
    void setFindOptions(bool caseSensitive, bool wholeWord, bool regex);

signals:
    void undoStateChanged(bool canUndo, bool canRedo);
    void activeFormattingChanged(const skerrow::rich::WysActiveFormatting& formatting);

private:
    QPointer<RichDocEditor> editor_;
    WysUndoState state_;
    std::optional<kit::DocumentSelection> lastSelection_;
    WysActiveFormatting active_;
};

}  // namespace skerrow::rich
