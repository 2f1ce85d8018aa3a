#include "core/commands/command_bindings.h"

#include "config/s.h"
#include "core/commands/ai_commands.h"
#include "core/commands/command_shortcut_layer.h"
#include "core/commands/command_tables.h"

#include <QKeyEvent>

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
    {"vault.lock", &GlobalCommandHandlers::vaultLock},
    {"tag.manage", &GlobalCommandHandlers::tagManage},
    {"tag.addToNote", &GlobalCommandHandlers::tagAddToNote},
    {"help.commandPalette", &GlobalCommandHandlers::helpCommandPalette},
    {"help.shortcuts", &GlobalCommandHandlers::helpShortcuts},
    {"help.userGuide", &GlobalCommandHandlers::helpUserGuide},
    {"help.about", &GlobalCommandHandlers::helpAbout},
    {"app.quit", &GlobalCommandHandlers::appQuit},
    {"ai.generateTags", &GlobalCommandHandlers::aiGenerateTags},
    {"ai.generateSummary", &GlobalCommandHandlers::aiGenerateSummary},
    {"ai.openSettings", &GlobalCommandHandlers::aiOpenSettings},
    {"ai.knowledgeOrganizer", &GlobalCommandHandlers::aiKnowledgeOrganizer},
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

KeyBinding own(const char* id, KeyContext context, KeyActivator keys, std::optional<KeyActivator> macKeys,
                const char* en, const char* zh) {
    return {QString::fromLatin1(id), context, keys, macKeys, QString::fromUtf8(en), QString::fromUtf8(zh), {}, {}};
}

// A second key for a command's action.
KeyBinding alias(const char* id, const char* actsAs, KeyContext context, KeyActivator keys,
                 std::optional<KeyActivator> macKeys = std::nullopt) {
    return {QString::fromLatin1(id), context, keys, macKeys, {}, {}, QString::fromLatin1(actsAs), {}};
}

std::vector<KeyBinding> buildKeyBindings() {
    std::vector<KeyBinding> out;
    for (const std::vector<CommandDef>* table :
         {&globalCommands(), &editorCommands(), &aiCommands(), &aiWritingCommands(), &aiFeatureCommands()}) {
        for (const CommandDef& def : *table) {
            if (!def.shortcut) continue;
            const KeyContext context = def.scope == CommandScope::global ? KeyContext::window : KeyContext::editor;
            out.push_back({def.id, context, *def.shortcut, def.macShortcut, {}, {}, {}, {}});
        }
    }
    constexpr KeyContext W = KeyContext::window, E = KeyContext::editor;
    const KeyActivator metaF = cmd(Qt::Key_F);
    // The window's shortcut map: reached by the keys no widget and no command took. Its
    // Meta chords work on every platform.
    out.push_back(own("window.openSearch", W, ctrl(Qt::Key_P), cmd(Qt::Key_P), "Search Notes", "搜索笔记"));
    out.push_back(own("window.openSearch", W, cmd(Qt::Key_P), std::nullopt, "Search Notes", "搜索笔记"));
    out.push_back(own("window.focusSearch", W, metaF, std::nullopt, "Focus the Search Field", "聚焦搜索框"));
    // Ctrl+F reaches the map only while the editor's find is unbound.
    KeyBinding focusSearch = own("window.focusSearch", W, ctrl(Qt::Key_F), std::nullopt, "Focus the Search Field",
                                 "聚焦搜索框");
    focusSearch.yieldsTo = QStringLiteral("editor.find");
    out.push_back(focusSearch);
    out.push_back(own("window.openVault", W, ctrl(Qt::Key_O), cmd(Qt::Key_O), "Open Vault", "打开笔记库"));
    out.push_back(own("window.openVault", W, cmd(Qt::Key_O), std::nullopt, "Open Vault", "打开笔记库"));
    out.push_back(own("window.quickReminder", W, ctrlShift(Qt::Key_R), cmdShift(Qt::Key_R), "Quick Reminder",
                      "快速提醒"));
    out.push_back(own("window.quickReminder", W, cmdShift(Qt::Key_R), std::nullopt, "Quick Reminder", "快速提醒"));
    out.push_back(alias("window.save", "file.save", W, ctrl(Qt::Key_S)));
    out.push_back(alias("window.save", "file.save", W, cmd(Qt::Key_S)));
    out.push_back(alias("window.tagPalette", "tag.addToNote", W, ctrlShift(Qt::Key_T)));
    out.push_back(alias("window.tagPalette", "tag.addToNote", W, cmdShift(Qt::Key_T)));
    out.push_back(alias("window.commandPalette", "help.commandPalette", W, ctrlShift(Qt::Key_P)));
    out.push_back(alias("window.commandPalette", "help.commandPalette", W, cmdShift(Qt::Key_P)));
    // Seen by the whole window, whatever has the focus.
    out.push_back(alias("window.toggleSidebar", "view.toggleSidebar", W, ctrlShift(Qt::Key_B), cmdShift(Qt::Key_B)));
    out.push_back(alias("window.toggleSidebar", "view.toggleSidebar", W, cmdShift(Qt::Key_B)));
    out.push_back(alias("window.toggleFocusMode", "view.toggleFocusMode", W, ctrlShift(Qt::Key_F)));
    out.push_back(alias("window.toggleFocusMode", "view.toggleFocusMode", W, cmdShift(Qt::Key_F)));
    out.push_back(own("window.nextRegion", W, key(Qt::Key_F6), std::nullopt,
                      "Next area (note list, tabs, editor, toolbox)", "下一个区域（笔记列表、标签页、编辑器、工具箱）"));
    out.push_back(own("window.previousRegion", W, shift(Qt::Key_F6), std::nullopt, "Previous area", "上一个区域"));
    // The rich editor's own keys.
    out.push_back(alias("editor.undoKey", "editor.undo", E, ctrl(Qt::Key_Z), cmd(Qt::Key_Z)));
    out.push_back(alias("editor.redoKey", "editor.redo", E, ctrl(Qt::Key_Y), cmdShift(Qt::Key_Z)));
    out.push_back(alias("editor.redoKey", "editor.redo", E, ctrlShift(Qt::Key_Z), cmdShift(Qt::Key_Z)));
    out.push_back(own("editor.alignLeft", E, ctrl(Qt::Key_L), cmd(Qt::Key_L), "Align Left", "左对齐"));
    out.push_back(own("editor.alignCenter", E, ctrl(Qt::Key_E), cmd(Qt::Key_E), "Align Center", "居中对齐"));
    out.push_back(own("editor.alignRight", E, ctrl(Qt::Key_R), cmd(Qt::Key_R), "Align Right", "右对齐"));
    out.push_back(own("editor.bodyText", E, ctrlAlt(Qt::Key_0), cmdAlt(Qt::Key_0), "Body Text", "正文"));
    // The keypad's + (no Shift) zooms in as = does.
    out.push_back(alias("editor.zoomInKeypad", "editor.increaseFontSize", E, ctrl(Qt::Key_Plus), cmd(Qt::Key_Plus)));
    // A panel over the window (the command palette, the shortcut sheet).
    constexpr KeyContext P = KeyContext::panel;
    out.push_back(own("panel.close", P, key(Qt::Key_Escape), std::nullopt, "Close the panel", "关闭面板"));
    out.push_back(own("panel.next", P, key(Qt::Key_Down), std::nullopt, "Next item", "下一项"));
    out.push_back(own("panel.previous", P, key(Qt::Key_Up), std::nullopt, "Previous item", "上一项"));
    out.push_back(own("panel.run", P, key(Qt::Key_Return), std::nullopt, "Run the selected command", "执行所选命令"));
    return out;
}

}  // namespace

const std::vector<KeyBinding>& keyBindings() {
    static const std::vector<KeyBinding> table = buildKeyBindings();
    return table;
}

bool contextsOverlap(KeyContext a, KeyContext b) {
    // The window's keys reach it from inside the editor; a panel open over the window
    // keeps every key to itself.
    return a == b || (a != KeyContext::panel && b != KeyContext::panel);
}

std::vector<KeyClash> keyClashes(const std::vector<KeyBinding>& bindings) {
    std::vector<KeyClash> out;
    for (size_t i = 0; i < bindings.size(); ++i) {
        for (size_t j = i + 1; j < bindings.size(); ++j) {
            const KeyBinding& a = bindings[i];
            const KeyBinding& b = bindings[j];
            if (a.keys != b.keys || a.action() == b.action()) continue;
            if (a.yieldsTo == b.action() || b.yieldsTo == a.action()) continue;
            if (!contextsOverlap(a.context, b.context)) continue;
            out.push_back({a.id, b.id, a.keys});
        }
    }
    return out;
}

bool keyMatches(const QString& id, const KeyActivator& activator) {
    for (const KeyBinding& b : keyBindings())
        if (b.id == id && b.keys == activator) return true;
    return false;
}

bool keyMatches(const QString& id, const QKeyEvent& event) {
    const std::optional<KeyActivator> activator = activatorOf(event);
    return activator && keyMatches(id, *activator);
}

namespace {
const KeyBinding* firstKeyOf(const QString& id) {
    for (const KeyBinding& b : keyBindings())
        if ((b.id == id || b.actsAs == id) && b.yieldsTo.isEmpty()) return &b;
    return nullptr;
}
}  // namespace

std::optional<KeyActivator> keyOf(const QString& id) {
    if (const KeyBinding* b = firstKeyOf(id)) return b->keys;
    return std::nullopt;
}

std::optional<QString> keyTextOf(const QString& id, bool isMac) {
    if (const KeyBinding* b = firstKeyOf(id)) return formatActivator(*b->platformKeys(isMac), isMac);
    return std::nullopt;
}

QKeySequence keySequenceOf(const QString& id) {
    const std::optional<KeyActivator> a = keyOf(id);
    if (!a) return {};
    Qt::KeyboardModifiers mods;
    if (a->control) mods |= Qt::ControlModifier;
    if (a->shift) mods |= Qt::ShiftModifier;
    if (a->alt) mods |= Qt::AltModifier;
    if (a->meta) mods |= Qt::MetaModifier;
    return QKeySequence(QKeyCombination(mods, a->key));
}

QString keyBindingLabel(const KeyBinding& binding) {
    if (!binding.labelEn.isEmpty()) return localized(binding.labelEn, binding.labelZh);
    const QString command = binding.action();
    for (const std::vector<CommandDef>* table :
         {&globalCommands(), &editorCommands(), &aiCommands(), &aiWritingCommands(), &aiFeatureCommands()})
        for (const CommandDef& def : *table)
            if (def.id == command) return commandLabel(def.labelKey);
    return command;
}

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
