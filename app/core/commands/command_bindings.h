#pragma once

// Binds the handlers that the main window supplies to command ids. A command whose
// handler is left empty stays registered but cannot run: the palette shows it
// dimmed and its shortcut is not bound.

#include "core/commands/command_registry.h"

#include <QHash>
#include <QKeySequence>
#include <QStringList>
#include <vector>

class QKeyEvent;

namespace skerrow {

// Where a key is live. The editor lives inside the window, so a key of one cannot
// mean something else in the other: the two overlap. A panel over the window (the
// command palette) takes every key while it is open and overlaps neither.
enum class KeyContext { window, editor, panel };

// One key of the program. A command's entry carries the command's id (its label is
// the command's); a key that belongs to no command has an id of its own and a label.
// actsAs names the command whose action the key runs when that is not its own id
// (Ctrl+Shift+B toggles the sidebar as Ctrl+\ does).
struct KeyBinding {
    QString id;
    KeyContext context = KeyContext::window;
    KeyActivator keys;                        // the key bound on this platform
    std::optional<KeyActivator> macKeys;      // the key written in the macOS form
    QString labelEn, labelZh;                 // empty for a command's entry
    QString actsAs;                           // empty: the entry's own id
    QString yieldsTo;  // a command that takes the key first while it is bound (the map's Ctrl+F)

    QString action() const { return actsAs.isEmpty() ? id : actsAs; }
    std::optional<KeyActivator> platformKeys(bool isMac) const { return isMac && macKeys ? macKeys : keys; }
};

// Every key of the main window and its editors, in one list: first the default
// shortcut of each registered command (global commands in the window, the others in
// the editor), then the keys no command carries (the window's shortcut map, region
// keys, the editor's own block keys). Each widget asks this list for its keys.
const std::vector<KeyBinding>& keyBindings();

// Two entries whose contexts overlap, that bind the same key to different actions
// (an entry that yields to the other's command does not clash with it).
struct KeyClash {
    QString first, second;
    KeyActivator keys;
};
bool contextsOverlap(KeyContext a, KeyContext b);
std::vector<KeyClash> keyClashes(const std::vector<KeyBinding>& bindings);

// Whether the key press (or activator) is one of the keys bound to the id.
bool keyMatches(const QString& id, const KeyActivator& activator);
bool keyMatches(const QString& id, const QKeyEvent& event);
// The first key of an id or of a command's action (Undo: Ctrl+Z), for menus, tooltips
// and the sheet; nothing when it has none.
std::optional<KeyActivator> keyOf(const QString& id);
std::optional<QString> keyTextOf(const QString& id, bool isMac = false);
// The first key of the id as a key sequence (empty without one), for QShortcut.
QKeySequence keySequenceOf(const QString& id);
// The label of an entry: the command's label, or the entry's own text.
QString keyBindingLabel(const KeyBinding& binding);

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
    CommandHandler vaultLock;  // vault.lock
    CommandHandler tagManage;  // tag.manage
    CommandHandler tagAddToNote;  // tag.addToNote
    CommandHandler helpCommandPalette;  // help.commandPalette
    CommandHandler helpShortcuts;  // help.shortcuts
    CommandHandler helpUserGuide;  // help.userGuide
    CommandHandler helpAbout;  // help.about
    CommandHandler appQuit;  // app.quit
    CommandHandler aiGenerateTags;  // ai.generateTags
    CommandHandler aiGenerateSummary;  // ai.generateSummary
    CommandHandler aiOpenSettings;  // ai.openSettings
    CommandHandler aiKnowledgeOrganizer;  // ai.knowledgeOrganizer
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

    // The 34 main-window commands; empty handlers are skipped.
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
