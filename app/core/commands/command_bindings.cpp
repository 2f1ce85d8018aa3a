#include "core/commands/command_bindings.h"

namespace skerrow {

namespace {

template <typename Handlers>
struct Slot {
    const char* id;
    CommandHandler Handlers::*handler;
};

constexpr Slot<GlobalCommandHandlers> kGlobalSlots[] = {
    {"file.newNote", &GlobalCommandHandlers::fileNewNote},
    {"file.save", &GlobalCommandHandlers::fileSave},
    {"file.export", &GlobalCommandHandlers::fileExport},
    {"file.print", &GlobalCommandHandlers::filePrint},
    {"file.viewHistory", &GlobalCommandHandlers::fileViewHistory},
    {"app.settings", &GlobalCommandHandlers::appSettings},
    {"tab.next", &GlobalCommandHandlers::tabNext},
    {"tab.previous", &GlobalCommandHandlers::tabPrevious},
    {"tab.close", &GlobalCommandHandlers::tabClose},
    {"list.rename", &GlobalCommandHandlers::listRename},
    {"list.copyLink", &GlobalCommandHandlers::listCopyLink},
    {"list.duplicate", &GlobalCommandHandlers::listDuplicate},
    {"view.toggleSidebar", &GlobalCommandHandlers::viewToggleSidebar},
    {"view.toggleFocusMode", &GlobalCommandHandlers::viewToggleFocusMode},
    {"view.toggleToolbox", &GlobalCommandHandlers::viewToggleToolbox},
    {"view.toggleFilterPanel", &GlobalCommandHandlers::viewToggleFilterPanel},
    {"navigate.quickOpen", &GlobalCommandHandlers::navigateQuickOpen},
    {"navigate.graphView", &GlobalCommandHandlers::navigateGraphView},
    {"vault.switch", &GlobalCommandHandlers::vaultSwitch},
    {"vault.create", &GlobalCommandHandlers::vaultCreate},
    {"vault.sync", &GlobalCommandHandlers::vaultSync},
    {"vault.backup", &GlobalCommandHandlers::vaultBackup},
    {"security.lockAllNotes", &GlobalCommandHandlers::securityLockAllNotes},
    {"tag.manage", &GlobalCommandHandlers::tagManage},
    {"tag.addToNote", &GlobalCommandHandlers::tagAddToNote},
    {"help.commandPalette", &GlobalCommandHandlers::helpCommandPalette},
    {"help.shortcuts", &GlobalCommandHandlers::helpShortcuts},
    {"help.userGuide", &GlobalCommandHandlers::helpUserGuide},
    {"help.about", &GlobalCommandHandlers::helpAbout},
};

constexpr Slot<EditorCommandHandlers> kEditorSlots[] = {
    {"editor.undo", &EditorCommandHandlers::editorUndo},
    {"editor.redo", &EditorCommandHandlers::editorRedo},
    {"editor.toggleBold", &EditorCommandHandlers::editorToggleBold},
    {"editor.toggleItalic", &EditorCommandHandlers::editorToggleItalic},
    {"editor.toggleUnderline", &EditorCommandHandlers::editorToggleUnderline},
    {"editor.toggleStrikethrough", &EditorCommandHandlers::editorToggleStrikethrough},
    {"editor.toggleCode", &EditorCommandHandlers::editorToggleCode},
    {"editor.toggleSuperscript", &EditorCommandHandlers::editorToggleSuperscript},
    {"editor.toggleSubscript", &EditorCommandHandlers::editorToggleSubscript},
    {"editor.heading1", &EditorCommandHandlers::editorHeading1},
    {"editor.heading2", &EditorCommandHandlers::editorHeading2},
    {"editor.heading3", &EditorCommandHandlers::editorHeading3},
    {"editor.bulletList", &EditorCommandHandlers::editorBulletList},
    {"editor.numberedList", &EditorCommandHandlers::editorNumberedList},
    {"editor.taskList", &EditorCommandHandlers::editorTaskList},
    {"editor.blockquote", &EditorCommandHandlers::editorBlockquote},
    {"editor.indent", &EditorCommandHandlers::editorIndent},
    {"editor.outdent", &EditorCommandHandlers::editorOutdent},
    {"editor.moveBlockUp", &EditorCommandHandlers::editorMoveBlockUp},
    {"editor.moveBlockDown", &EditorCommandHandlers::editorMoveBlockDown},
    {"editor.insertLink", &EditorCommandHandlers::editorInsertLink},
    {"editor.insertImage", &EditorCommandHandlers::editorInsertImage},
    {"editor.insertTable", &EditorCommandHandlers::editorInsertTable},
    {"editor.insertCodeBlock", &EditorCommandHandlers::editorInsertCodeBlock},
    {"editor.insertMathInline", &EditorCommandHandlers::editorInsertMathInline},
    {"editor.insertMathBlock", &EditorCommandHandlers::editorInsertMathBlock},
    {"editor.insertDiagram", &EditorCommandHandlers::editorInsertDiagram},
    {"editor.insertCanvas", &EditorCommandHandlers::editorInsertCanvas},
    {"editor.insertInkCanvas", &EditorCommandHandlers::editorInsertInkCanvas},
    {"editor.insertHorizontalRule", &EditorCommandHandlers::editorInsertHorizontalRule},
    {"editor.insertCollapsible", &EditorCommandHandlers::editorInsertCollapsible},
    {"editor.insertAttachment", &EditorCommandHandlers::editorInsertAttachment},
    {"editor.insertTemplate", &EditorCommandHandlers::editorInsertTemplate},
    {"editor.insertMathFormula", &EditorCommandHandlers::editorInsertMathFormula},
    {"editor.insertDecoration", &EditorCommandHandlers::editorInsertDecoration},
    {"editor.find", &EditorCommandHandlers::editorFind},
    {"editor.findReplace", &EditorCommandHandlers::editorFindReplace},
    {"editor.findNext", &EditorCommandHandlers::editorFindNext},
    {"editor.findPrevious", &EditorCommandHandlers::editorFindPrevious},
    {"editor.increaseFontSize", &EditorCommandHandlers::editorIncreaseFontSize},
    {"editor.decreaseFontSize", &EditorCommandHandlers::editorDecreaseFontSize},
    {"editor.resetFontSize", &EditorCommandHandlers::editorResetFontSize},
    {"editor.pageZoomIn", &EditorCommandHandlers::editorPageZoomIn},
    {"editor.pageZoomOut", &EditorCommandHandlers::editorPageZoomOut},
    {"editor.pageZoomReset", &EditorCommandHandlers::editorPageZoomReset},
    {"editor.clearFormatting", &EditorCommandHandlers::editorClearFormatting},
    {"view.togglePreview", &EditorCommandHandlers::viewTogglePreview},
    {"navigate.backlinks", &EditorCommandHandlers::navigateBacklinks},
    {"editor.changeKind", &EditorCommandHandlers::editorChangeKind},
    {"ai.continueWriting", &EditorCommandHandlers::aiContinueWriting},
    {"ai.rewrite", &EditorCommandHandlers::aiRewrite},
    {"ai.translate", &EditorCommandHandlers::aiTranslate},
    {"ai.summarize", &EditorCommandHandlers::aiSummarize},
    {"ai.explain", &EditorCommandHandlers::aiExplain},
    {"ai.custom", &EditorCommandHandlers::aiCustom},
    {"ai.template", &EditorCommandHandlers::aiTemplate},
    {"ai.extractActionItems", &EditorCommandHandlers::aiExtractActionItems},
    {"ai.extractKeyPoints", &EditorCommandHandlers::aiExtractKeyPoints},
    {"ai.extractOutline", &EditorCommandHandlers::aiExtractOutline},
    {"ai.extractSummaryCard", &EditorCommandHandlers::aiExtractSummaryCard},
    {"ai.openChatPanel", &EditorCommandHandlers::aiOpenChatPanel},
    {"ai.openPopover", &EditorCommandHandlers::aiOpenPopover},
    {"ai.toggleGhostText", &EditorCommandHandlers::aiToggleGhostText},
    {"ai.toggleRagWriting", &EditorCommandHandlers::aiToggleRagWriting},
    {"ai.toggleTagAssistant", &EditorCommandHandlers::aiToggleTagAssistant},
    {"note.style.thisNote", &EditorCommandHandlers::noteStyleThisNote},
    {"note.style.kindTheme", &EditorCommandHandlers::noteStyleKindTheme},
};

template <typename Handlers, size_t N>
QStringList idsOf(const Slot<Handlers> (&table)[N]) {
    QStringList ids;
    for (const auto& slot : table) ids << QString::fromLatin1(slot.id);
    return ids;
}

}  // namespace

CommandBindingContext& CommandBindingContext::instance() {
    static CommandBindingContext context;
    return context;
}

void CommandBindingContext::bindGlobalCommands(const GlobalCommandHandlers& handlers) {
    CommandRegistry& registry = CommandRegistry::instance();
    for (const auto& slot : kGlobalSlots) {
        const CommandHandler& handler = handlers.*slot.handler;
        if (handler) registry.bindHandler(QString::fromLatin1(slot.id), handler);
    }
}

void CommandBindingContext::bindEditorCommands(const EditorCommandHandlers& handlers) {
    CommandRegistry& registry = CommandRegistry::instance();
    QStringList& record = contexts_[QStringLiteral("main_editor")];
    record.clear();
    for (const auto& slot : kEditorSlots) {
        const CommandHandler& handler = handlers.*slot.handler;
        if (!handler) continue;
        const QString id = QString::fromLatin1(slot.id);
        record << id;
        registry.bindHandler(id, handler);
    }
}

QStringList CommandBindingContext::commandIds(const QString& context) const { return contexts_.value(context); }

const QStringList& CommandBindingContext::globalCommandIds() {
    static const QStringList ids = idsOf(kGlobalSlots);
    return ids;
}

const QStringList& CommandBindingContext::editorCommandIds() {
    static const QStringList ids = idsOf(kEditorSlots);
    return ids;
}

}  // namespace skerrow
