#pragma once

// Binds the handlers that the main window supplies to command ids. A command whose
// handler is left empty stays registered but cannot run: the palette shows it
// dimmed and its shortcut is not bound.

#include "core/commands/command_registry.h"

#include <QHash>
#include <QStringList>

namespace skerrow {

// One handler per command of the main window, in binding order.
struct GlobalCommandHandlers {
    CommandHandler fileNewNote;  // file.newNote
    CommandHandler fileSave;  // file.save
    CommandHandler fileExport;  // file.export
    CommandHandler filePrint;  // file.print
    CommandHandler fileViewHistory;  // file.viewHistory
    CommandHandler appSettings;  // app.settings
    CommandHandler tabNext;  // tab.next
    CommandHandler tabPrevious;  // tab.previous
    CommandHandler tabClose;  // tab.close
    CommandHandler listRename;  // list.rename
    CommandHandler listCopyLink;  // list.copyLink
    CommandHandler listDuplicate;  // list.duplicate
    CommandHandler viewToggleSidebar;  // view.toggleSidebar
    CommandHandler viewToggleFocusMode;  // view.toggleFocusMode
    CommandHandler viewToggleToolbox;  // view.toggleToolbox
    CommandHandler viewToggleFilterPanel;  // view.toggleFilterPanel
    CommandHandler navigateQuickOpen;  // navigate.quickOpen
    CommandHandler navigateGraphView;  // navigate.graphView
    CommandHandler vaultSwitch;  // vault.switch
    CommandHandler vaultCreate;  // vault.create
    CommandHandler vaultSync;  // vault.sync
    CommandHandler vaultBackup;  // vault.backup
    CommandHandler securityLockAllNotes;  // security.lockAllNotes
    CommandHandler tagManage;  // tag.manage
    CommandHandler tagAddToNote;  // tag.addToNote
    CommandHandler helpCommandPalette;  // help.commandPalette
    CommandHandler helpShortcuts;  // help.shortcuts
    CommandHandler helpUserGuide;  // help.userGuide
    CommandHandler helpAbout;  // help.about
};

// One handler per command acting on the open note, in binding order. Handlers look
// up the active editor when they run, so bindings survive tab changes.
struct EditorCommandHandlers {
    CommandHandler editorUndo;  // editor.undo
    CommandHandler editorRedo;  // editor.redo
    CommandHandler editorToggleBold;  // editor.toggleBold
    CommandHandler editorToggleItalic;  // editor.toggleItalic
    CommandHandler editorToggleUnderline;  // editor.toggleUnderline
    CommandHandler editorToggleStrikethrough;  // editor.toggleStrikethrough
    CommandHandler editorToggleCode;  // editor.toggleCode
    CommandHandler editorToggleSuperscript;  // editor.toggleSuperscript
    CommandHandler editorToggleSubscript;  // editor.toggleSubscript
    CommandHandler editorHeading1;  // editor.heading1
    CommandHandler editorHeading2;  // editor.heading2
    CommandHandler editorHeading3;  // editor.heading3
    CommandHandler editorBulletList;  // editor.bulletList
    CommandHandler editorNumberedList;  // editor.numberedList
    CommandHandler editorTaskList;  // editor.taskList
    CommandHandler editorBlockquote;  // editor.blockquote
    CommandHandler editorIndent;  // editor.indent
    CommandHandler editorOutdent;  // editor.outdent
    CommandHandler editorMoveBlockUp;  // editor.moveBlockUp
    CommandHandler editorMoveBlockDown;  // editor.moveBlockDown
    CommandHandler editorInsertLink;  // editor.insertLink
    CommandHandler editorInsertImage;  // editor.insertImage
    CommandHandler editorInsertTable;  // editor.insertTable
    CommandHandler editorInsertCodeBlock;  // editor.insertCodeBlock
    CommandHandler editorInsertMathInline;  // editor.insertMathInline
    CommandHandler editorInsertMathBlock;  // editor.insertMathBlock
    CommandHandler editorInsertDiagram;  // editor.insertDiagram
    CommandHandler editorInsertCanvas;  // editor.insertCanvas
    CommandHandler editorInsertInkCanvas;  // editor.insertInkCanvas
    CommandHandler editorInsertHorizontalRule;  // editor.insertHorizontalRule
    CommandHandler editorInsertCollapsible;  // editor.insertCollapsible
    CommandHandler editorInsertAttachment;  // editor.insertAttachment
    CommandHandler editorInsertTemplate;  // editor.insertTemplate
    CommandHandler editorInsertMathFormula;  // editor.insertMathFormula
    CommandHandler editorInsertDecoration;  // editor.insertDecoration
    CommandHandler editorFind;  // editor.find
    CommandHandler editorFindReplace;  // editor.findReplace
    CommandHandler editorFindNext;  // editor.findNext
    CommandHandler editorFindPrevious;  // editor.findPrevious
    CommandHandler editorIncreaseFontSize;  // editor.increaseFontSize
    CommandHandler editorDecreaseFontSize;  // editor.decreaseFontSize
    CommandHandler editorResetFontSize;  // editor.resetFontSize
    CommandHandler editorPageZoomIn;  // editor.pageZoomIn
    CommandHandler editorPageZoomOut;  // editor.pageZoomOut
    CommandHandler editorPageZoomReset;  // editor.pageZoomReset
    CommandHandler editorClearFormatting;  // editor.clearFormatting
    CommandHandler viewTogglePreview;  // view.togglePreview
    CommandHandler navigateBacklinks;  // navigate.backlinks
    CommandHandler editorChangeKind;  // editor.changeKind
    CommandHandler aiContinueWriting;  // ai.continueWriting
    CommandHandler aiRewrite;  // ai.rewrite
    CommandHandler aiTranslate;  // ai.translate
    CommandHandler aiSummarize;  // ai.summarize
    CommandHandler aiExplain;  // ai.explain
    CommandHandler aiCustom;  // ai.custom
    CommandHandler aiTemplate;  // ai.template
    CommandHandler aiExtractActionItems;  // ai.extractActionItems
    CommandHandler aiExtractKeyPoints;  // ai.extractKeyPoints
    CommandHandler aiExtractOutline;  // ai.extractOutline
    CommandHandler aiExtractSummaryCard;  // ai.extractSummaryCard
    CommandHandler aiOpenChatPanel;  // ai.openChatPanel
    CommandHandler aiOpenPopover;  // ai.openPopover
    CommandHandler aiToggleGhostText;  // ai.toggleGhostText
    CommandHandler aiToggleRagWriting;  // ai.toggleRagWriting
    CommandHandler aiToggleTagAssistant;  // ai.toggleTagAssistant
    CommandHandler noteStyleThisNote;  // note.style.thisNote
    CommandHandler noteStyleKindTheme;  // note.style.kindTheme
};

class CommandBindingContext {
public:
    static CommandBindingContext& instance();

    // The 29 main-window commands; empty handlers are skipped.
    void bindGlobalCommands(const GlobalCommandHandlers& handlers);
    // The 67 editor commands, recorded under the context "main_editor" (replacing
    // any earlier record); empty handlers are skipped.
    void bindEditorCommands(const EditorCommandHandlers& handlers);

    // Ids bound in a context, in binding order; empty for an unknown context.
    QStringList commandIds(const QString& context) const;

    static const QStringList& globalCommandIds();
    static const QStringList& editorCommandIds();

private:
    CommandBindingContext() = default;
    QHash<QString, QStringList> contexts_;
};

}  // namespace skerrow
