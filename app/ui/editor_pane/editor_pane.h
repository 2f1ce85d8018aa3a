#pragma once

// The editor pane: one open note, shown in the rich editor ("wysiwyg") or in a Markdown source
// field (any other previewMode; the mode is read from the settings on every use). The pane
// is a facade over collaborators that own their state: the save chain (draft intake,
// flushes, manual save, Markdown export), the loader (the editor's first document), and the
// history triggers. It acts on the rich editor only through its WysController, reports to
// its owner through one PaneHost, and never writes vault files itself.

#include "core/paste/image_downloader.h"
#include "ui/editor_pane/pane_history.h"
#include "ui/editor_pane/pane_loader.h"
#include "ui/editor_pane/pane_outline.h"
#include "ui/editor_pane/pane_save_chain.h"
#include "ui/editor_pane/pane_state.h"
#include "utils/app_api.h"
#include "utils/json.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/rich_doc_editor/wys_controller.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;

namespace skerrow {

class SourceMode;
class VaultSession;

class SKERROW_APP_API EditorPane : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        // The owner's callbacks; none: changes are only signalled through changed().
        PaneHost* host = nullptr;
        // The settings resolved for this note, read on every use.
        std::function<AppSettings()> settings;
        // The open vault, for the editor's note links (wiki-link suggestions, note blocks).
        std::weak_ptr<VaultSession> session;
        // The preview text of a reference to another note ("Title#Heading"); none: no previews.
        std::function<QCoro::Task<std::optional<QString>>(QString reference)> queryNotePreview;
        // Follows a note link's target (a title, "Title#Heading"); none: note links go nowhere.
        std::function<void(QString target)> openLink;
    };

    EditorPane(std::shared_ptr<NoteEntry> note, Inputs inputs, QWidget* parent = nullptr);
    ~EditorPane() override;

    // Chooses the first document and builds the editor (rich mode) or fills the source field.
    QCoro::Task<void> load();
    bool isLoaded() const { return loaded_; }
    const NoteEntry& note() const { return *state_.note; }
    std::shared_ptr<NoteEntry> noteEntry() const { return state_.note; }
    bool isWysiwyg() const { return state_.isWysiwyg(); }
    quint64 loadGeneration() const { return state_.loadGeneration; }
    rich::WysController& controller() const { return *controller_; }
    rich::RichDocEditor* richEditor() const { return rich_.data(); }
    QPlainTextEdit* sourceEdit() const { return source_; }
    // The note as Markdown: the rich document's export, or the source text.
    QString text() const;
    // The words of the note without Markdown marks (rich mode: the blocks' texts).
    QString plainText() const;
    // Whether the note opened locked (its own password not entered) and is shown without content.
    bool isLocked() const { return locked_; }
    void focusEditor();
    // The widget that takes the keyboard: the rich editor's view, else the source field.
    QWidget* editorWidget() const;
    void setFocusMode(bool on);
    // The note was renamed elsewhere (the list): the pane shows and saves the new title.
    void setTitle(const QString& title);
    // Another note was renamed: in rich mode the open document's links to it follow.
    void updateWikiLinkTargets(const QString& oldTitle, const QString& newTitle);

    // Hands the newest content to the note service and starts its write (not awaited).
    void flushSaveChain();
    // The same, awaiting the write; raises when it failed (the owner keeps the note open).
    QCoro::Task<void> flushSaveChainAsync();
    // flushSaveChainAsync within timeoutMs of clock time: true when the content is on disk.
    QCoro::Task<bool> flushAndWait(qint64 timeoutMs);
    // The last failed write's text (empty after a good one).
    QString lastSaveError() const { return chain_.lastError(); }
    // Ctrl+S: the draft, the write, the export, "saved" and a "manual" history snapshot.
    QCoro::Task<void> manualSave();
    void flushMetaChange();
    bool flushWysMarkdownBeforeLeave();
    // A new rich editor from the stored document (the owner or an outside client changed it).
    QCoro::Task<void> reloadFromPrimaryJson();

    // Shows another note: the old one is saved first (history snapshot, pending export, its
    // draft, its primary document on disk), then the new one loads. Late work of the old note
    // changes nothing.
    QCoro::Task<void> setNote(std::shared_ptr<NoteEntry> next);

    // Puts a history snapshot's content in a new editor and writes it as the note's content.
    static constexpr qint64 kRestoreRetryMs = 200;
    QCoro::Task<void> restoreFromHistorySnapshot(json::Object content);
    void showHistoryDialog();

    // ---- Markdown source mode, outline, printing (source_mode, pane_outline, pane_print) ----
    SourceMode* sourceMode() const { return sourceMode_; }
    PaneOutline& outline() { return *outline_; }
    // The find bar in source mode (leaving its replace row as it is); the editor's find in rich mode.
    void activateSearchBar();
    // Source mode: the rendered preview instead of the field, and back.
    void toggleMarkdownPreview();
    bool markdownPreviewVisible() const;
    // The print preview of the note (source mode: its Markdown; rich mode: its Markdown export).
    void handlePrint();
    // The same content printed into a PDF file without the dialog.
    bool printToPdf(const QString& path, QString* error = nullptr);

    // ---- Inserts of both modes (pane_inserts.cpp) ----
    // Asks rows and columns (at most 200 by 50) and inserts a table, or its Markdown skeleton.
    QCoro::Task<void> handleTable();
    // The symbol and formula panel: on its LaTeX tab; the toolbar's toggle opens the Unicode tab.
    void openMathFormulaPanel();
    void toggleSymbolPanel();
    bool symbolPanelVisible() const { return symbolPanelVisible_; }
    int symbolPanelTab() const { return symbolPanelTab_; }
    QWidget* symbolPanel() const { return symbolPanel_; }
    // A pick of the panel: plain text at the caret; LaTeX as an inline (or block) formula, in
    // source mode appended at the end of the text.
    enum class LatexMode { none, inlineMath, block };
    void handleSecondaryToolbarInsert(const QString& text, bool isLatex = false, LatexMode mode = LatexMode::none);
    // Picked pictures (imagesOnly) or files imported through the owner and inserted in order.
    QCoro::Task<void> handleImage(bool imagesOnly);
    // Pasted picture bytes stored as a resource: "![image](att://...)", or none.
    QCoro::Task<std::optional<QString>> savePastedImage(QByteArray bytes);
    // The note's cover from a local file, picture bytes or a web address (http and https only,
    // within the downloader's time and size limits, picture bytes only); the new resource id.
    QCoro::Task<std::optional<QString>> importCoverFromPath(QString path);
    QCoro::Task<std::optional<QString>> importCoverFromBytes(QByteArray bytes);
    QCoro::Task<std::optional<QString>> importCoverFromUrl(QUrl url);
    // The cover download's limits (the paste downloader's by default).
    void setCoverDownloadLimits(paste::PasteImageDownloader::Limits limits) { coverLimits_ = limits; }
    QCoro::Task<std::optional<QString>> pickCoverImage();
    void removeCover();
    QCoro::Task<std::optional<QByteArray>> resolveResourceBytes(QString resourceId);

    PaneSaveChain& saveChain() { return chain_; }
    PaneHistory& history() { return history_; }
    PaneLoader& loader() { return loader_; }

signals:
    void changed();
    // A note finished loading (its editor or source field shows it).
    void loaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildRichEditor(const PaneLoadChoice& choice);
    void discardRichEditor();
    void showSource();
    void showSpinner();
    void showMessage(const QString& text);
    void showTitle();
    void onSourceChanged();
    QString printableMarkdown(bool* ok) const;
    void newController();
    void applyLook();

    PaneState state_;
    Inputs inputs_;
    std::unique_ptr<PaneHost> ownHost_;
    PaneSaveChain chain_;
    PaneHistory history_;
    PaneLoader loader_;
    QPointer<rich::WysController> controller_;
    QPointer<rich::RichDocEditor> rich_;
    QLabel* title_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* spinner_ = nullptr;
    QLabel* message_ = nullptr;
    QPlainTextEdit* source_ = nullptr;
    SourceMode* sourceMode_ = nullptr;
    PaneOutline* outline_ = nullptr;
    QWidget* richHolder_ = nullptr;
    bool loaded_ = false;
    bool locked_ = false;
    bool symbolPanelVisible_ = false;
    int symbolPanelTab_ = 1;
    QWidget* symbolPanel_ = nullptr;
    std::optional<QStringList> latexFavorites_;
    paste::PasteImageDownloader::Limits coverLimits_;
    void setCover(const QString& id);
    void showSymbolPanel();
    int reloadCount_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
