#include "main/home_page_commands.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "core/ai/writing/ai_writing_service.h"
#include "core/commands/command_bindings.h"
#include "core/commands/command_registry.h"
#include "core/update/update_service.h"
#include "main/home_navigation.h"
#include "main/home_page.h"
#include "main/note_actions.h"
#include "main/window_notes.h"

#include "main/notes_app.h"
#include "main/sub_windows.h"
#include "main/tag_centre_entry.h"
#include "main/window_vault.h"
#include "platform/window_host.h"
#include "services/process/window_message_bus.h"
#include "ui/editor_pane/editor_pane.h"
#include "ui/sidebar/panel/note_list_body.h"
#include "ui/sidebar/panel/note_list_panel.h"
#include "ui/tag_center/tag_palette.h"
#include "ui/windows/editor_window.h"
#include "widgets/dialogs/about_dialog.h"
#include "widgets/help/command_palette_dialog.h"
#include "widgets/help/shortcut_cheatsheet_dialog.h"
#include "widgets/help/welcome_dialog.h"
#include "widgets/rich_doc_editor/math_editing.h"
#include "widgets/rich_doc_editor/platform_undo.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/rich_doc_editor/wys_controller.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace skerrow {

HomePageCommands::HomePageCommands(NotesApp& app, QWidget& page) : QObject(&page), app_(app), page_(page) {}

void HomePageCommands::bind() {
    GlobalCommandHandlers global;
    global.helpCommandPalette = [this] { openCommandPalette(); };
    global.helpShortcuts = [this] { openShortcuts(); };
    global.helpAbout = [this] { openAbout(); };
    global.appSettings = [this] {
        if (auto* home = qobject_cast<HomePage*>(&page_)) home->openSettings();
    };
    global.helpUserGuide = [this] { openUserGuide(); };
    // The main window's note when its pane is live, else that of the editor window the user
    // was in last.
    global.fileViewHistory = [this] {
        if (auto* home = qobject_cast<HomePage*>(&page_); home && home->pane() && home->window()->isActiveWindow()) {
            home->pane()->showHistoryDialog();
            return;
        }
        if (EditorWindow* window = EditorWindow::current()) window->openHistory();
    };
    // The same choice of note for printing; the main window's when no editor window has one.
    global.filePrint = [this] {
        auto* home = qobject_cast<HomePage*>(&page_);
        EditorWindow* window = EditorWindow::current();
        const bool other = window && window->pane();
        if (home && home->pane() && (home->window()->isActiveWindow() || !other))
            home->pane()->handlePrint();
        else if (other)
            window->pane()->handlePrint();
    };
    // Windows of notes with a password save and close on this message.
    global.securityLockAllNotes = [this] {
        if (auto* home = qobject_cast<HomePage*>(&page_)) {
            auto t = home->windowVault().lockAllNotes();
            Q_UNUSED(t);
            return;
        }
        auto sent = WindowMessageBus::instance().broadcast(
            WindowMessage(QStringLiteral("lock_all_notes"), json::Object(), WindowHost::kMainWindow));
        Q_UNUSED(sent);
    };
    global.vaultLock = [this] {
        if (auto* home = qobject_cast<HomePage*>(&page_)) {
            auto t = home->windowVault().lockVaultNow();
            Q_UNUSED(t);
        }
    };
    global.appQuit = [this] {
        if (auto* home = qobject_cast<HomePage*>(&page_)) {
            auto t = home->windowVault().quit();
            Q_UNUSED(t);
        }
    };
    global.vaultSwitch = [this] {
        if (auto* home = qobject_cast<HomePage*>(&page_)) {
            auto t = home->windowVault().showVaultSwitcher();
            Q_UNUSED(t);
        }
    };
    global.vaultCreate = [this] {
        if (auto* home = qobject_cast<HomePage*>(&page_)) {
            auto t = home->windowVault().switchOrCreateVault(true);
            Q_UNUSED(t);
        }
    };
    // Tabs and the current note; each handler finds the page's state when it runs.
    auto home = [this] { return qobject_cast<HomePage*>(&page_); };
    global.fileNewNote = [home] {
        if (HomePage* h = home(); h && h->windowVault().session()) {
            auto t = h->windowNotes().createNote();
            Q_UNUSED(t);
        }
    };
    // The export panel for the note shown (the selection's export is the list's menu).
    global.fileExport = [home] {
        if (HomePage* h = home(); h && h->windowVault().session()) h->noteActions().exportCurrentNote();
    };
    global.fileSave = [home] {
        if (HomePage* h = home()) h->windowNotes().save();
    };
    global.tabNext = [home] {
        if (HomePage* h = home()) h->windowNotes().nextTab();
    };
    global.tabPrevious = [home] {
        if (HomePage* h = home()) h->windowNotes().previousTab();
    };
    global.tabClose = [home] {
        if (HomePage* h = home()) h->windowNotes().closeActiveTab();
    };
    // The tag palette, whose first row opens the tag centre.
    global.tagAddToNote = [home] {
        HomePage* h = home();
        if (!h || !h->windowVault().session()) return;
        QPointer<HomePage> p(h);
        TagPalette::show(h, h->windowVault().session(), [p] {
            if (p) auto t = openTagCentre(p);
        });
    };
    global.tagManage = [home] {
        if (HomePage* h = home()) auto t = openTagCentre(h);
    };
    global.navigateQuickOpen = [home] {
        if (HomePage* h = home()) h->openSearchHighlight();
    };
    global.listCopyLink = [home] {
        if (HomePage* h = home()) h->noteActions().copyCurrentLink();
    };
    global.viewToggleSidebar = [home] {
        if (HomePage* h = home()) h->navigation().setSidebarCollapsed(!h->navigation().sidebarCollapsed());
    };
    global.viewToggleFocusMode = [home] {
        if (HomePage* h = home()) h->navigation().toggleFocusMode();
    };
    // The toolbox of the note shown (rich mode; the pane ignores it otherwise).
    global.viewToggleToolbox = [home] {
        if (HomePage* h = home(); h && h->pane()) h->pane()->toggleToolbox();
    };
    global.viewToggleFilterPanel = [home] {
        if (HomePage* h = home()) h->navigation().toggleFilterPanel();
    };
    global.listDuplicate = [home] {
        HomePage* h = home();
        if (const std::shared_ptr<NoteEntry> current = h ? h->currentEntry() : nullptr) {
            auto t = h->noteActions().duplicateNote(current);
            Q_UNUSED(t);
        }
    };
    global.listRename = [this] {
        if (auto* home = qobject_cast<HomePage*>(&page_)) home->windowNotes().renameCurrentInList();
    };

    EditorCommandHandlers editor;
    // Settings switches work without an open note.
    editor.aiToggleGhostText = [this] {
        app_.updateFullSettings(app_.settings().copyWith({.aiGhostTextEnabled = !app_.settings().aiGhostTextEnabled}));
    };
    editor.aiToggleRagWriting = [this] {
        app_.updateFullSettings(
            app_.settings().copyWith({.aiRagWritingEnabled = !app_.settings().aiRagWritingEnabled}));
    };
    editor.aiToggleTagAssistant = [this] {
        app_.updateFullSettings(
            app_.settings().copyWith({.tagAssistantEnabled = !app_.settings().tagAssistantEnabled}));
    };
    // AI writing on the current note's selection (the editor refuses a note with its own
    // password and AI switched off).
    const auto aiWriting = [home](AiWritingAction action) {
        return [home, action] {
            HomePage* h = home();
            EditorPane* pane = h ? h->pane() : nullptr;
            if (!pane) return;
            if (action == AiWritingAction::custom)
                pane->controller().showAiCustomInstructionDialog();
            else if (action == AiWritingAction::translate)
                pane->controller().showAiTranslateDialog();
            else
                pane->controller().launchAiWriting(action);
        };
    };
    editor.aiContinueWriting = aiWriting(AiWritingAction::continueWriting);
    editor.aiRewrite = aiWriting(AiWritingAction::rewrite);
    editor.aiTranslate = aiWriting(AiWritingAction::translate);
    editor.aiSummarize = aiWriting(AiWritingAction::summarize);
    editor.aiExplain = aiWriting(AiWritingAction::explain);
    editor.aiCustom = aiWriting(AiWritingAction::custom);
    // Extraction of the whole note (rich mode; the pane's AI guard refuses a locked note).
    const auto aiExtraction = [home](const char* kind) {
        return [home, kind] {
            HomePage* h = home();
            if (EditorPane* pane = h ? h->pane() : nullptr) pane->ai().launchAiExtraction(QString::fromLatin1(kind));
        };
    };
    editor.aiTemplate = [home] {
        HomePage* h = home();
        if (EditorPane* pane = h ? h->pane() : nullptr) pane->ai().showAiTemplateDialog();
    };
    // Ctrl+/: the AI popover in focus mode, the chat toggle elsewhere; Ctrl+Shift+A: the chat toggle.
    editor.aiOpenPopover = [home] {
        HomePage* h = home();
        if (EditorPane* pane = h ? h->pane() : nullptr) pane->showAiPopover();
    };
    editor.aiOpenChatPanel = [home] {
        HomePage* h = home();
        if (EditorPane* pane = h ? h->pane() : nullptr) pane->ai().openAiChatPanel();
    };
    global.aiOpenSettings = [home] {
        if (HomePage* h = home()) h->openSettings(QStringLiteral("aiSettings"));
    };
    global.aiKnowledgeOrganizer = [home] {
        HomePage* h = home();
        if (h && h->noteListPanel()) h->noteListPanel()->body()->openKnowledgeOrganizer();
    };
    // Asked for by the user: the tag proposals of the note now, whatever its tags or an earlier dismissal.
    global.aiGenerateTags = [home] {
        HomePage* h = home();
        if (EditorPane* pane = h ? h->pane() : nullptr) {
            auto t = pane->smartTags().checkAndShowTagAssistant(true);
            Q_UNUSED(t);
        }
    };
    global.aiGenerateSummary = aiExtraction("summaryCard");
    editor.aiExtractActionItems = aiExtraction("actionItems");
    editor.aiExtractKeyPoints = aiExtraction("keyPoints");
    editor.aiExtractOutline = aiExtraction("outline");
    editor.aiExtractSummaryCard = aiExtraction("summaryCard");
    editor.editorChangeKind = [home] {
        if (HomePage* h = home()) h->noteActions().showKindPicker();
    };
    // The open note's editing commands go through its pane, which routes them by mode.
    const auto onPane = [home](std::function<void(EditorPane&)> run) {
        return [home, run] {
            HomePage* h = home();
            if (EditorPane* pane = h ? h->pane() : nullptr) run(*pane);
        };
    };
    // The notes linking here: the toolbox's links tab over the rich page, the side panel beside the source.
    editor.navigateBacklinks = onPane([](EditorPane& p) { p.showBacklinks(); });
    const auto format = [onPane](const char* word) {
        const QString w = QString::fromLatin1(word);
        return onPane([w](EditorPane& p) { p.formatDispatch().dispatchFormat(w); });
    };
    editor.editorToggleBold = format("bold");
    editor.editorToggleItalic = format("italic");
    editor.editorToggleUnderline = format("underline");
    editor.editorToggleStrikethrough = format("strike");
    editor.editorToggleCode = format("code");
    editor.editorToggleSuperscript = format("sup");
    editor.editorToggleSubscript = format("sub");
    editor.editorBulletList = format("bullet");
    editor.editorNumberedList = format("ordered");
    editor.editorTaskList = format("task");
    editor.editorBlockquote = format("quote");
    editor.editorInsertLink = format("link");
    editor.editorInsertCodeBlock = format("fence");
    editor.editorHeading1 = onPane([](EditorPane& p) { p.formatDispatch().setHeading(1); });
    editor.editorHeading2 = onPane([](EditorPane& p) { p.formatDispatch().setHeading(2); });
    editor.editorHeading3 = onPane([](EditorPane& p) { p.formatDispatch().setHeading(3); });
    const auto insert = [onPane](const char* id) {
        const QString i = QString::fromLatin1(id);
        return onPane([i](EditorPane& p) {
            if (const auto run = p.formatDispatch().insertMenuActions().forId(i)) run();
        });
    };
    editor.editorInsertImage = insert("image");
    editor.editorInsertAttachment = insert("attach");
    editor.editorInsertTable = insert("table");
    editor.editorInsertDiagram = insert("diagram");
    editor.editorInsertCanvas = insert("canvas");
    editor.editorInsertInkCanvas = insert("inkCanvas");
    editor.editorInsertHorizontalRule = insert("hr");
    editor.editorInsertCollapsible = insert("fold");
    // The command names the panel; the insert menus' entry opens the formula dialog.
    editor.editorInsertMathFormula = onPane([](EditorPane& p) { p.openMathFormulaPanel(); });
    // The math dialog first, in the command's mode; its answer goes in at the caret.
    const auto formula = [onPane](bool asBlock) {
        return onPane([asBlock](EditorPane& p) {
            if (!p.isWysiwyg() || !p.controller().editor()) return;
            auto asked = p.controller().editor()->math().openFormulaEditorFromMenu(asBlock);
            Q_UNUSED(asked);
        });
    };
    editor.editorInsertMathBlock = formula(true);
    editor.editorInsertMathInline = formula(false);
    editor.editorClearFormatting = onPane([](EditorPane& p) {
        if (p.isWysiwyg()) p.controller().clearInlineFormatting();
    });
    editor.editorInsertTemplate = onPane([](EditorPane& p) {
        auto t = p.openTemplatePicker();
        Q_UNUSED(t);
    });
    editor.editorInsertDecoration = onPane([](EditorPane& p) {
        auto t = p.openStickerPanel();
        Q_UNUSED(t);
    });
    editor.noteStyleThisNote = onPane([](EditorPane& p) {
        auto t = p.openNoteStyleDialog();
        Q_UNUSED(t);
    });
    editor.noteStyleKindTheme = onPane([](EditorPane& p) {
        auto t = p.openKindStyleDialog();
        Q_UNUSED(t);
    });
    editor.editorIncreaseFontSize = onPane([](EditorPane& p) { p.increaseFontSize(); });
    editor.editorDecreaseFontSize = onPane([](EditorPane& p) { p.decreaseFontSize(); });
    editor.editorResetFontSize = [this] { app_.updateFullSettings(app_.settings().copyWith({.editorFontSize = 16})); };
    editor.editorPageZoomIn = onPane([](EditorPane& p) { p.pageZoom().bump(page::kZoomStep); });
    editor.editorPageZoomOut = onPane([](EditorPane& p) { p.pageZoom().bump(-page::kZoomStep); });
    editor.editorPageZoomReset = onPane([](EditorPane& p) { p.pageZoom().set(1.0); });
    // Source mode: the preview and the field trade places; rich mode: the note opens as source.
    editor.viewTogglePreview = onPane([](EditorPane& p) { p.togglePreviewCommand(); });
    // Undo and redo of the window the user is in: the rich editor that has (or last had) its
    // keyboard there, through the window's bridge.
    auto windowBridge = [this] {
        QWidget* active = QApplication::activeWindow();
        return rich::PlatformUndoBridge::of(active ? active : page_.window());
    };
    editor.editorUndo = [windowBridge] { windowBridge()->undo(); };
    editor.editorRedo = [windowBridge] { windowBridge()->redo(); };
    CommandBindingContext::instance().bindGlobalCommands(global);
    CommandBindingContext::instance().bindEditorCommands(editor);
    // The keyboard's way onto the note's decorations, bound beside the editor's table.
    CommandRegistry::instance().bindHandler(QStringLiteral("editor.selectDecoration"),
                                            onPane([](EditorPane& p) { p.selectDecorationByKeyboard(); }));
    rebuild();

    // An unforced update check once the window has settled, if the page is still shown.
    QTimer::singleShot(5000, this, [this] {
        if (!page_.isVisible()) return;
        auto check = UpdateService::instance().checkForUpdate();
        Q_UNUSED(check);
    });
}

void HomePageCommands::rebuild() { layer_.rebuild(); }

void HomePageCommands::openCommandPalette() { showCommandPalette(&page_, CommandRegistry::instance()); }

void HomePageCommands::openShortcuts() { showShortcutCheatsheet(&page_, CommandRegistry::instance()); }

void HomePageCommands::openUserGuide() {
    const QString locale = S::isLoaded() ? S::current().localeName() : QStringLiteral("en");
    openGuideWindow(locale, page_.window()->frameGeometry());
}

void HomePageCommands::openFeatureTour() { showWelcomeDialog(&page_); }

void HomePageCommands::openAbout() {
    CustomAboutDialog::Config config;
    config.autoCheckUpdates = app_.settings().autoCheckUpdates;
    config.devModeEnabled = app_.settings().devModeEnabled;
    config.onAutoCheckChanged = [this](bool on) {
        app_.updateFullSettings(app_.settings().copyWith({.autoCheckUpdates = on}));
    };
    config.onDevModeEnabled = [this] { app_.updateFullSettings(app_.settings().copyWith({.devModeEnabled = true})); };
    CustomAboutDialog::show(&page_, std::move(config), UpdateService::instance());
}

}  // namespace skerrow
