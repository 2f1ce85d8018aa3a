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
#include "widgets/editor_kit/editor_view.h"
#include "widgets/rich_doc_editor/draft_emission_timer.h"
#include "widgets/rich_doc_editor/markdown_load_path.h"
#include "widgets/rich_doc_editor/snapshot_history.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace skerrow::rich {

class WysController;

// The pane's configuration of the editor (the entries this editor acts on so far).
struct SKERROW_APP_API RichDocEditorConfig {
    QPointer<WysController> controller;
    bool lined = false;
    QString lineColor;          // "#rrggbb"; empty: a tint of the ink
    QString lineStyle = QStringLiteral("solid");  // "solid", "dashed", "dotted"
    QString paperStyle;
    QString paperColorHex;      // empty: the theme's base colour
    QString initialMarkdown;
    std::optional<QString> initialDraftJson;
    std::optional<json::Object> initialDraftMap;  // wins over initialDraftJson
    std::function<void(const doc::DraftResult&)> onDraftPayloadChanged;
    bool forceInitialDraftEmit = false;
    std::function<void(int)> onWordCountChanged;
    QString fontFamily = QStringLiteral("DejaVu Sans");
    double fontSize = 16;
    double lineHeight = 1.5;
    QString fontColorHex;       // empty: the theme's text colour
    QString textAlign = QStringLiteral("left");
    std::function<void(const kit::Attribution&)> onLinkClick;
    std::function<void(const QString&)> onExternalContentApplied;
    bool fromPrimaryJson = false;
    bool firstLineIndent = false;
    QString noteTitle;
    QString noteId;
    // The note's virtual header and footer (none: no such node), kept first and last.
    std::shared_ptr<const NoteHeaderNode> headerNode;
    std::shared_ptr<const NoteFooterNode> footerNode;
};

class SKERROW_APP_API RichDocEditor : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSyncNodeLimit = 200;
    static constexpr qint64 kAsyncPauseMs = 50;
    static constexpr qint64 kLocalEditQuietMs = 5000;

    explicit RichDocEditor(RichDocEditorConfig config, QWidget* parent = nullptr);
    ~RichDocEditor() override;

    const RichDocEditorConfig& configuration() const { return config_; }
    // A new configuration from the pane (outside Markdown, look, header).
    void setConfiguration(RichDocEditorConfig config);

    // The kit objects of the current build (valid until the next build).
    kit::Document& document() { return *document_; }
    kit::Composer& composer() { return *composer_; }
    kit::Editor& kitEditor() { return *editor_; }
    kit::DocumentEditorView& view() { return *view_; }
    DocumentSideTables& sideTables() { return side_; }
    SnapshotHistory& history() { return history_; }
    DraftEmissionTimer& draftTimer() { return *timer_; }
    doc::NodeIdSource& nodeIds() { return loadPath_->ids(); }

    bool isAsyncLoading() const { return asyncLoading_; }
    bool editorReady() const { return editorReady_; }
    quint64 loadGeneration() const { return loadGen_; }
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
    // A command counts as a key press for the editor's guards.
    void stampKeyPress();
    // The draft as it is now (assembled in full).
    std::optional<doc::DraftResult> currentDraft();
    const QString& lastDraftJson() const { return timer_->lastDraftJson(); }

    // Undo history.
    void pushHistorySnapshot(const QString& tag, bool force = false);
    bool undo();
    bool redo();

    // Program edits. Each is one kit change, marks the draft dirty and keeps the
    // formatting of text it does not touch.
    void setParagraphText(const QString& nodeId, const QString& text, bool withHistory = true);
    void insertTextAtCaret(const QString& text);
    void insertBlockAtCaret(kit::NodePtr node, const QString& tag);
    void insertHorizontalRule();
    void insertImage(const QString& url, const QString& alt);
    QString newNodeId();

    // Scrolls a block, the n-th heading or the n-th task (document order) to the top.
    bool scrollToBlock(const QString& nodeId, qint64 durationMs = 180);
    bool scrollToHeading(int index);
    bool scrollToTask(int index);

    bool isFocusWithinThisEditor() const;
    // The heading level of a paragraph (the note format's mark), or nothing.
    static std::optional<int> headingLevelOf(const kit::Node& node);
    // Outside Markdown held back while the user edits, applied when the guard lifts.
    bool hasHeldOutsideMarkdown() const { return heldOutside_.has_value(); }

    // Runs the pending post-frame steps now (tests; the view runs them after a paint).
    void flushAfterFrame();

signals:
    void documentBuilt(int nodeCount, const QString& firstText);
    void draftEmitted(const QString& reason);
    void undoStateChanged(bool canUndo, bool canRedo);
    void selectionChanged();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Build;  // the four kit objects of one build

    void setUp();
    void loadInitialContent();
    void installNodes(std::vector<kit::NodePtr> nodes, bool pushInit);
    void startAsyncNodes(std::vector<kit::NodePtr> nodes, const QString& markdown);
    void teardownDoc();
    void onDocumentChange(const kit::DocumentChangeLog& log);
    void afterFrame(std::function<void()> step);
    void applyStyle();
    std::vector<kit::KeyboardAction> ownKeyActions();
    void restoreSnapshot(const DocSnapshot& snapshot);
    void ensureTrailingParagraph();
    std::vector<kit::NodePtr> withVirtualNodes(std::vector<kit::NodePtr> body) const;
    int headerOffset() const;
    void emitInitialDraft();
    void reloadOutside(const QString& markdown);
    void liftGuard();
    void publishUndo(WysUndoState state);

    RichDocEditorConfig config_;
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
    std::optional<QCoro::Task<void>> loadTask_;
    std::vector<std::function<void()>> afterFrame_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    double runtimeFontSize_ = 16;
    quint64 loadGen_ = 0;
    quint64 docGeneration_ = 0;
    int buildCount_ = 0;
    bool editorReady_ = false;
    bool asyncLoading_ = false;
    bool externalReloadInFlight_ = false;
    bool initialDraftEmitted_ = false;
    bool applyingProgramEdit_ = false;
    bool restoring_ = false;
    mutable QString lastExportedMarkdown_;
    mutable bool exportStale_ = false;
    std::optional<qint64> lastEditAt_;
    // Outside Markdown skipped while editing, with the time it came.
    std::optional<std::pair<QString, qint64>> heldOutside_;
    WysUndoState published_;
};

}  // namespace skerrow::rich
