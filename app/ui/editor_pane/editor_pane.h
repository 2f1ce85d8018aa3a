#pragma once

// The editor pane: one open note, shown in the rich editor ("wysiwyg") or in a Markdown source
// field (any other previewMode; the mode is read from the settings on every use). The pane
// is a facade over collaborators that own their state: the save chain (draft intake,
// flushes, manual save, Markdown export), the loader (the editor's first document), and the
// history triggers. It acts on the rich editor only through its WysController, reports to
// its owner through one PaneHost, and never writes vault files itself.

#include "core/paste/image_downloader.h"
#include "markdown/source_blocks.h"
#include "markdown/unlinked_mentions.h"
#include "ui/editor_pane/pane_ai.h"
#include "ui/editor_pane/pane_backlinks.h"
#include "ui/editor_pane/pane_decorations.h"
#include "ui/editor_pane/pane_format_brush.h"
#include "ui/editor_pane/pane_format_dispatch.h"
#include "ui/editor_pane/pane_history.h"
#include "ui/editor_pane/pane_inserts.h"
#include "ui/editor_pane/pane_layout.h"
#include "ui/editor_pane/pane_links_tab.h"
#include "ui/editor_pane/pane_loader.h"
#include "ui/editor_pane/pane_meta.h"
#include "ui/editor_pane/pane_note_password.h"
#include "ui/editor_pane/pane_outline.h"
#include "ui/editor_pane/pane_page_style.h"
#include "ui/editor_pane/pane_page_zoom.h"
#include "ui/editor_pane/pane_printer.h"
#include "ui/editor_pane/pane_parts.h"
#include "ui/editor_pane/pane_save_chain.h"
#include "ui/editor_pane/pane_stored_follower.h"
#include "ui/editor_pane/pane_side_panel.h"
#include "ui/editor_pane/pane_smart_tags.h"
#include "ui/editor_pane/pane_style_dialog.h"
#include "ui/editor_pane/pane_tag_bubble.h"
#include "ui/editor_pane/pane_state.h"
#include "ui/editor_pane/pane_templates.h"
#include "ui/editor_pane/pane_toolbox.h"
#include "ui/editor_pane/pane_virtual_blocks.h"
#include "utils/app_api.h"
#include "utils/json.h"
#include "widgets/decorations/decoration_layer.h"
#include "widgets/dialogs/password_form.h"
#include "widgets/editor/editor_style_dialog.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/rich_doc_editor/wys_controller.h"
#include "widgets/toolbox/tabs/properties_tab.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;

namespace skerrow {

struct PageLayoutUpdate;
struct PageStyleWrite;
struct PageTabInputs;
class SmartTagBubble;

}

namespace skerrow {

class SourceMode;
class VaultSession;
struct StickerPanelServices;
class MiniHeaderBar;
class BacklinksPanel;
class PaneStatusRow;
class ToolboxController;
class EditorEdgeHandle;
class ToolboxDrawer;
class PaneToolbar;
class EditorHeader;

class SKERROW_APP_API EditorPane : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        // The owner's callbacks; none: changes are only signalled through changed().
        PaneHost* host = nullptr;
        // Without a host: makes one for this pane, owned by the pane (the home page's host acts
        // on whichever note the pane shows at the call).
        std::function<std::unique_ptr<PaneHost>(EditorPane& pane)> makeHost;
        // The settings resolved for this note, read on every use.
        std::function<AppSettings()> settings;
        // The vault the pane shows, from the screen that builds it: the pane reads and saves
        // the vault's notes through it, and only while it is the open session. None: a pane
        // that shows no vault.
        std::weak_ptr<VaultSession> session;
        // The preview text of a reference to another note ("Title#Heading"); none: no previews.
        std::function<QCoro::Task<std::optional<QString>>(QString reference)> queryNotePreview;
        // Follows a note link's target (a title, "Title#Heading"); none: note links go nowhere.
        std::function<void(QString target)> openLink;
        // Commands of features the pane does not have yet; none: they say "not available".
        PaneCommandHook paneCommand;
        // Focus mode's floating title leaves focus mode through it.
        std::function<void()> toggleFocusMode;
        // Larger and smaller text ask the owner for the new editor font size.
        std::function<void(double size)> editorFontSizeChanged;
        // Saves changed settings (the toolbar's Hide Toolbar); none: the change is not kept.
        std::function<void(AppSettings)> saveSettings;
        // The notes the pane's link lists name; none: links show the ids they point to.
        std::function<PaneNoteLookup()> noteLookup;
        std::function<void(std::shared_ptr<NoteEntry>)> openNote;
        // What the sticker panel reaches (the library, the window's vault's recent use, the AI
        // parts), from the window that owns them, for the note and its drawings and boards;
        // none: the panel shows what needs no service.
        std::shared_ptr<const StickerPanelServices> stickers;
        // A note's own editor window: a reminder chosen in its properties is not stored there.
        bool subWindow = false;
    };

    EditorPane(std::shared_ptr<NoteEntry> note, Inputs inputs, QWidget* parent = nullptr);
    ~EditorPane() override;

    // Chooses the first document and builds the editor (rich mode) or fills the source field.
    QCoro::Task<void> load();
    bool isLoaded() const { return shown_.loaded; }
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
    bool isLocked() const { return shown_.locked; }
    // Whether the note's stored file did not read: it is shown as a message, never edited.
    bool isUnreadable() const { return shown_.unreadable; }
    // The message shown in place of the note (locked, unreadable); empty while the note shows.
    QString shownMessage() const;
    // The password form shown instead of a locked note's content (none while not locked). A
    // password that opens the note is cached for the session and the note loads.
    PasswordForm* passwordPrompt() const { return shown_.lockForm.data(); }
    void focusEditor();
    // The widget that takes the keyboard: the rich editor's view, else the source field.
    QWidget* editorWidget() const;
    void setFocusMode(bool on);
    // The note was renamed elsewhere (the list): the pane shows and saves the new title.
    void setTitle(const QString& title);
    // The title field: Enter and leaving it commit, Escape puts the title back; an empty or
    // unchanged title renames nothing. Read-only unless the owner renames notes.
    QLineEdit* titleField() const { return titleEdit_.field; }
    void commitTitle(bool focusEditorAfter);
    // Shows the note's title again (the owner's rename failed).
    void showTitle();
    // Another note was renamed: in rich mode the open document's links to it follow (true when
    // one changed).
    bool updateWikiLinkTargets(const QString& oldTitle, const QString& newTitle);

    // Hands the newest content to the note service and starts its write (not awaited).
    void flushSaveChain(bool endCellEdits = true);
    // The same, awaiting the write; raises when it failed (the owner keeps the note open).
    QCoro::Task<void> flushSaveChainAsync();
    // The owner drops the pane (deleted later): what it holds goes to the note service now
    // (unless flush is false: the note left the vault), a load still running stops, and nothing
    // of the pane is handed on after, so its deletion writes nothing over what a newer pane of
    // the note saved meanwhile.
    void retire(bool flush = true);
    // flushSaveChainAsync within timeoutMs of clock time: true when the content is on disk.
    QCoro::Task<bool> flushAndWait(qint64 timeoutMs);
    // The last failed write's text (empty after a good one).
    QString lastSaveError() const { return chain_.lastError(); }
    // Ctrl+S: the draft, the write, the export, "saved" and a "manual" history snapshot.
    QCoro::Task<void> manualSave();
    void flushMetaChange();
    bool flushWysMarkdownBeforeLeave();
    // A new rich editor from the stored document (the owner or an outside client changed it).
    // Nothing of the pane is written on the way: what it held is older than what is stored.
    QCoro::Task<void> reloadFromPrimaryJson();
    // The title the stored document carries, shown without a save (a save here would go with
    // the body the pane holds, older than the stored one).
    void followStoredTitle(const QString& title);
    // What the editor holds and has not yet handed on (its draft waiting for a pause) goes to
    // the save chain now: an edit among it is then a save of the note on its way.
    void takePendingEdits();

    // Shows another note: the old one is saved first (history snapshot, pending export, its
    // draft, its primary document on disk), then the new one loads. Late work of the old note
    // changes nothing.
    QCoro::Task<void> setNote(std::shared_ptr<NoteEntry> next);

    // Puts a history snapshot's content in a new editor and writes it as the note's content.
    static constexpr qint64 kRestoreRetryMs = 200;
    QCoro::Task<void> restoreFromHistorySnapshot(json::Object content);
    void showHistoryDialog();

    // The page, its zoom and the pane's areas (toolbar, status row, links, focus title).
    PanePageZoom& pageZoom() { return zoom_; }
    PaneFormatDispatch& formatDispatch() { return *dispatch_; }
    PaneToolbar* toolbar() const { return chrome_.toolbar; }
    // The note's look as drawn on the screen's theme, and as stored (what print uses).
    AppSettings noteLook() const { return state_.look(); }
    AppSettings printLook() const { return state_.storedLook(); }
    PaneStatusRow* statusRow() const { return chrome_.statusRow; }
    BacklinksPanel* linksStrip() const { return chrome_.links; }
    QToolButton* backlinkCount() const { return chrome_.backlinkCount; }
    // The classic layout's header bar (hidden in the modern layout and in focus mode).
    EditorHeader* header() const { return chrome_.header; }
    QWidget* floatingTitle() const { return titleEdit_.floating; }
    MiniHeaderBar* miniHeader() const { return chrome_.miniHeader; }
    bool focusMode() const { return focusMode_; }
    // What the pane shows now, from its mode, layout, focus mode and widths.
    PaneAreas areas() const;
    // Lays the pane out again (the owner changed a setting or the mode).
    void relayout();
    // The owner's settings changed: the pane's own change in force until now gives way, and the
    // open note is drawn again in its resolved look, in place (caret and undo kept).
    void followSettings();
    // Through the owner's command hook; without one the status says it is not available.
    bool runPaneCommand(const QString& id);
    void increaseFontSize();
    void decreaseFontSize();
    // The note's link lists, computed again (the derived index changed).
    void refreshLinks();
    // ---- Markdown source mode, outline, printing (source_mode, pane_outline, pane_print) ----
    SourceMode* sourceMode() const { return sourceMode_; }
    PaneOutline& outline() { return *outline_; }
    // The outline panel: a column in a wide window, else a drawer (pane_side_panel).
    PaneSidePanel* sidePanel() const { return side_; }
    // The toolbox over the rich page's right edge (Ctrl+;); rich mode only.
    ToolboxController* toolbox() const { return toolbox_.controller(); }
    ToolboxDrawer* toolboxDrawer() const { return toolbox_.drawer(); }
    EditorEdgeHandle* edgeHandle() const { return toolbox_.edgeHandle(); }
    void toggleToolbox() { toolbox_.toggle(); }
    // Opens the toolbox when closed (the home page's restore after a restart); rich mode only.
    void openToolbox() { toolbox_.open(); }
    void openToolboxProperties() { toolbox_.openProperties(); }
    int toolboxTabIndex() const { return toolbox_.tabIndex(); }
    // The header's backlink count: the toolbox's links tab in rich mode, else the outline
    // panel on its backlinks tab (its column shows in a wide window).
    void showBacklinks();
    // The sticker picker; the chosen sticker becomes a decoration of the note (undoable).
    QCoro::Task<void> openStickerPanel();
    // "Select decoration": the decoration nearest the caret takes the keyboard; false when the
    // note shows none.
    bool selectDecorationByKeyboard();
    // The editor style dialog ("Page Settings"): all notes from the toolbar, this kind or this
    // note from the owner's commands. All notes and kind themes go to the settings, the note's
    // own style into its metadata.
    QCoro::Task<void> openEditorStyleDialog(StyleScope initialScope = StyleScope::global) { return styleDialog_.open(initialScope); }
    QCoro::Task<void> openKindStyleDialog() { return openEditorStyleDialog(StyleScope::kind); }
    QCoro::Task<void> openNoteStyleDialog() { return openEditorStyleDialog(StyleScope::note); }
    // The template picker of the library over this note.
    QCoro::Task<void> openTemplatePicker() { return templates_.openTemplatePicker(this); }
    // The quick tag popover at the anchor: the note's and the vault's tags to switch or create.
    void handleEditTags(QWidget* anchor);
    // The find bar in source mode (leaving its replace row as it is); the editor's find in rich mode.
    void activateSearchBar();
    // The editing mode of every note (the "previewMode" setting, saved through the owner):
    // the note shown is saved as it is shown, then opened in the other mode.
    void setSourceMode(bool source);
    // The command "Toggle Preview": in source mode the preview and the field trade places; in
    // rich mode the note opens as Markdown source.
    void togglePreviewCommand();
    // Source mode: the rendered preview instead of the field, and back.
    void toggleMarkdownPreview();
    bool markdownPreviewVisible() const;
    // ---- Printing (its owner: pane_printer.h) ----
    // The print preview of the note (source mode: its Markdown; rich mode: its Markdown export
    // under the note's header), once its pictures are read; returns at once. With
    // SKERROW_PRINT_PDF set to a file path, the note prints into that PDF file instead.
    void handlePrint() { printer_.print(); }
    // The same content printed into a PDF file without the dialog; false with the reason.
    QCoro::Task<bool> printToPdf(QString path, QString* error = nullptr) { return printer_.printToPdf(std::move(path), error); }

    // ---- Inserts of both modes (their owner: pane_inserts.h) ----
    PaneInserts& inserts() { return inserts_; }
    QCoro::Task<void> handleTable() { return inserts_.handleTable(); }
    void openMathFormulaPanel() { inserts_.openMathFormulaPanel(); }
    void toggleSymbolPanel() { inserts_.toggleSymbolPanel(); }
    bool symbolPanelVisible() const { return inserts_.symbolPanelVisible(); }
    int symbolPanelTab() const { return inserts_.symbolPanelTab(); }
    QWidget* symbolPanel() const { return inserts_.symbolPanel(); }
    using LatexMode = PaneInserts::LatexMode;
    void handleSecondaryToolbarInsert(const QString& text, bool isLatex = false, LatexMode mode = LatexMode::none) {
        inserts_.insertText(text, isLatex, mode);
    }
    QCoro::Task<void> handleImage(bool imagesOnly) { return inserts_.handleImage(imagesOnly); }
    QCoro::Task<std::optional<QString>> savePastedImage(QByteArray bytes) { return inserts_.savePastedImage(std::move(bytes)); }
    QCoro::Task<std::optional<QString>> importCoverFromPath(QString path) { return inserts_.importCoverFromPath(std::move(path)); }
    QCoro::Task<std::optional<QString>> importCoverFromBytes(QByteArray bytes) { return inserts_.importCoverFromBytes(std::move(bytes)); }
    QCoro::Task<std::optional<QString>> importCoverFromUrl(QUrl url) { return inserts_.importCoverFromUrl(std::move(url)); }
    void setCoverDownloadLimits(paste::PasteImageDownloader::Limits limits) { inserts_.setCoverDownloadLimits(limits); }
    QCoro::Task<std::optional<QString>> pickCoverImage() { return inserts_.pickCoverImage(); }
    QCoro::Task<std::optional<QString>> importCover(CoverImageSource source) { return inserts_.importCover(std::move(source)); }
    void removeCover() { inserts_.removeCover(); }
    // The header's fold toggle: flips "headerMetaPinned" for all notes and saves the settings.
    void toggleHeaderMetaPinned();
    QCoro::Task<std::optional<QByteArray>> resolveResourceBytes(QString resourceId) { return inserts_.resolveResourceBytes(std::move(resourceId)); }
    QCoro::Task<std::optional<QByteArray>> resolveImage(QString url) { return inserts_.resolveImage(std::move(url)); }

    PaneSaveChain& saveChain() { return chain_; }
    PaneHistory& history() { return history_; }
    PaneLoader& loader() { return loader_; }

    // The note's extras: metadata handlers (header, properties), templates, the tag assistant
    // and the AI wiring, each with its own state.
    PaneMeta& meta() { return meta_; }
    PaneTemplates& templates() { return templates_; }
    PaneSmartTags& smartTags() { return smartTags_; }
    PaneAi& ai() { return ai_; }
    PaneDecorations& decorations() { return decorations_; }
    // The modern layout's header and footer inside the rich page.
    PaneVirtualBlocks& virtualBlocks() { return virtualBlocks_; }
    // The lock button of the header and the properties: sets or removes the note's own password.
    // On a note whose password is not entered ("Unlock Note"): asks for it and opens the note.
    QCoro::Task<void> toggleNoteLock();
    // The AI command: the menu in focus mode, else the chat panel.
    void showAiPopover();
    // The settings the pane changed for itself (an AI switch), in force until the owner's change.
    void handleSettingsChanged(const AppSettings& settings);
    // Page style writes (the toolbox's style tab and the style dialog; their owner:
    // pane_page_style.h): drawn at once, settings handed to the owner once the edits rest.
    static constexpr qint64 kStagedSettingsDelayMs = PanePageStyle::kStagedSettingsDelayMs;
    PanePageStyle& pageStyle() { return pageStyle_; }
    void handleNoteStyleChanged(const std::optional<NoteStyleOverride>& style) { pageStyle_.noteStyleChanged(style); }
    void handleKindThemeChanged(NoteKind kind, const std::optional<NoteStyleOverride>& theme) { pageStyle_.kindThemeChanged(kind, theme); }
    void handlePageLayoutChanged(const PageLayoutUpdate& update) { pageStyle_.pageLayoutChanged(update); }
    void applyPageStyleWrite(const PageStyleWrite& write) { pageStyle_.apply(write); }
    void stageSettingsPatch(const AppSettingsPatch& patch) { pageStyle_.stage(patch); }
    void flushStagedSettings() { pageStyle_.flush(); }
    // The toolbox's style tab over this note.
    PageTabInputs pageTabInputs();
    // The toolbox properties tab's callbacks: the pane's handlers, and the vault's side (pane_properties.h).
    PropertiesTab::Inputs propertiesTabInputs();
    // The tag assistant's bubble while it shows proposals.
    SmartTagBubble* tagBubble() const { return tagBubble_.bubble(); }
    // The decorations over the rich editor's page (none in source mode).
    DecorationLayer* decorationLayer() const { return decorationLayer_.data(); }

signals:
    void changed();
    // A note finished loading (its editor or source field shows it).
    void loaded();
    // The note's metadata changed (header, properties and mini header show it again).
    void metaChanged();

protected:
    // A language change retranslates the pane's own texts in place (its parts do theirs).
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildRichEditor(const PaneLoadChoice& choice);
    void discardRichEditor();
    void showSource();
    void showSource(QString body);
    // A vault note in source mode, once the loader has read it: its Markdown, read-only.
    QCoro::Task<void> showStoredSource(PaneLoadChoice choice);
    // The source field emptied and read-only (a note shown locked or unreadable).
    void blankSource();
    void showSpinner();
    void showMessage(const QString& text);
    // A locked note: its password form in place of the content.
    void showPasswordPrompt();
    // Loads again once the note's password is cached; the keyboard goes to what shows then.
    QCoro::Task<void> openAfterUnlock();
    void revertTitle();
    // The title field's names, tips and the focus-mode title chip, in the current language.
    void applyTitleTexts();
    void retranslate();
    // Source mode: a "# " first line (or an empty text) follows the title as it is typed.
    void writeTitleIntoSource(const QString& title);
    // A flush stores what is typed in the header's subtitle, author line and abstract.
    void commitHeaderFieldsButTitle();
    void onSourceChanged();
    // The mode the settings name differs from the one shown: what was edited is saved, then the
    // note opens in the other mode.
    QCoro::Task<void> switchEditingMode();
    // A vault note edited as source: its text as blocks through the draft intake (its stored
    // document), at a pause in typing and before every save, switch and close. True when a
    // draft went out.
    bool emitSourceDraft();
    void scheduleSourceDraft();
    // The pending source draft out and the note's document written (not awaited / awaited).
    bool settleSourceDraft();
    // What the note prints as: its source, or its rich document's Markdown; none when it is
    // locked, unreadable or has no document yet.
    std::optional<QString> printableMarkdown() const;
    void newController();
    void applyLook();
    // Draws what changed of the note's look (its own style, its kind's theme, the settings):
    // the pane, the source field and the live rich editor, which keeps its document.
    void restyle();
    static bool editorAiSwitches(rich::RichDocEditorConfig& c, const AppSettings& s);
    void followEditorAi();
    void buildChrome();
    void applyPageFrame();
    void placeOverlays();
    void updateMiniHeader();
    void applySourceEdit(const MdFieldEdit& edit);
    void reloadRichFromCurrentDraft();
    // pane_outline_wiring.cpp: the outline panel's hooks, the jumps and the rich page's keys.
    PaneSidePanel::Host sidePanelHost();
    void installOutlineJumps();
    // A jump to a heading, after which the outline views mark that heading (the rich page has
    // no caret offset of its own to follow).
    void jumpToHeading(int offset);
    // The outline views' current position: the source caret's, or the heading jumped to.
    void outlineOffsetMoved(int offset);
    void installRichShortcuts(QWidget* scope);
    // The toolbox's tabs over this note (the toolbox asks once, when it is built).
    ToolboxDrawer::Inputs toolboxInputs();
    // pane_header_wiring.cpp: the header and footer of the page, and the layout switch.
    void installVirtualBlocks();
    void refreshVirtualBlocks();
    void followLayoutMode(bool modern);
    void installClassicHeader();
    void refreshClassicHeader();
    void refreshToolbox();
    // The outline panel and the toolbox show the entry the pane shows now.
    void noteSwitched();


    PaneState state_;
    Inputs inputs_;
    std::unique_ptr<PaneHost> ownHost_;
    PaneSaveChain chain_;
    PaneHistory history_;
    PaneLoader loader_;
    PaneMeta meta_;
    PaneNotePassword notePassword_;
    PaneTemplates templates_;
    PaneSmartTags smartTags_;
    PaneAi ai_;
    PaneDecorations decorations_;
    PaneVirtualBlocks virtualBlocks_;
    PanePrinter printer_;
    PaneLookState look_;
    PanePageStyle pageStyle_;
    PaneTagBubble tagBubble_;
    QPointer<DecorationLayer> decorationLayer_;
    bool focusMode_ = false;
    QPointer<rich::WysController> controller_;
    QPointer<rich::RichDocEditor> rich_;
    PaneTitleEdit titleEdit_;
    PaneShown shown_;
    QPlainTextEdit* source_ = nullptr;
    SourceMode* sourceMode_ = nullptr;
    PaneOutline* outline_ = nullptr;
    PaneSidePanel* side_ = nullptr;
    PaneToolbox toolbox_;
    PaneStyleDialog styleDialog_;
    PanePageZoom zoom_;
    std::unique_ptr<PaneFormatDispatch> dispatch_;
    PaneChrome chrome_;
    PaneSourceState sourceState_;
    PaneInserts inserts_;
    int reloadCount_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The links tab's mentions and related notes, and the link index followed for the links.
    PaneLinksTab linksTab_;
    // A stored document that moved on under the pane (sync) taken in.
    PaneStoredFollower storedFollower_;
};

}  // namespace skerrow
