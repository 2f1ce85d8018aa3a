#include "core/commands/ai_commands.h"
#include "core/commands/command_bindings.h"
#include "core/commands/command_registry.h"
#include "core/commands/command_shortcut_layer.h"
#include "core/commands/command_tables.h"
#include "config/s.h"
#include "l10n/app_localizations.h"
#include "qstring_printer.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QSet>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

class CommandRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { initializeCommands(); }
    void TearDown() override { CommandRegistry::instance().clear(); }
    CommandRegistry& registry = CommandRegistry::instance();
};

QStringList ids(const std::vector<CommandDef>& defs) {
    QStringList out;
    for (const auto& d : defs) out << d.id;
    return out;
}

const CommandDef& def(const QString& id) {
    const CommandDef* d = CommandRegistry::instance().find(id);
    EXPECT_NE(d, nullptr) << id.toStdString();
    static CommandDef empty;
    return d ? *d : empty;
}

}  // namespace

TEST_F(CommandRegistryTest, RegistersTheTablesInOrder) {
    EXPECT_EQ(globalCommands().size(), 33u);
    EXPECT_EQ(editorCommands().size(), 59u);  // with "Select decoration"
    EXPECT_EQ(aiCommands().size() + aiWritingCommands().size() + aiFeatureCommands().size(), 20u);
    const auto all = registry.allCommands();
    ASSERT_EQ(all.size(), 112u);
    EXPECT_EQ(all.front().id, "file.newNote");
    EXPECT_EQ(all[33].id, "editor.undo");
    EXPECT_EQ(all[92].id, "ai.generateTags");
    EXPECT_EQ(all.back().id, "ai.extractSummaryCard");
    QSet<QString> seen;
    for (const auto& d : all) {
        EXPECT_FALSE(seen.contains(d.id)) << d.id.toStdString();
        seen.insert(d.id);
        EXPECT_EQ(d.scope, d.id.startsWith("editor.") || d.id.startsWith("note.") ? CommandScope::editor
                           : d.id.startsWith("ai.")                                  ? d.scope
                                                                                     : CommandScope::global)
            << d.id.toStdString();
    }
}

TEST_F(CommandRegistryTest, NoTwoCommandsShareAShortcutOnEitherPlatform) {
    for (bool mac : {false, true}) {
        QSet<QString> seen;
        for (const auto& d : registry.allCommands()) {
            const auto text = d.formatShortcut(mac);
            if (!text) continue;
            EXPECT_FALSE(seen.contains(*text)) << text->toStdString();
            seen.insert(*text);
        }
    }
}

TEST_F(CommandRegistryTest, DescriptionKeysAndSelectionFlags) {
    EXPECT_EQ(def("file.newNote").descriptionKey, "cmd_new_note_desc");
    for (int level = 1; level <= 6; ++level)
        EXPECT_EQ(def(QStringLiteral("editor.heading%1").arg(level)).descriptionKey, "cmd_heading_desc");
    EXPECT_TRUE(def("note.style.thisNote").descriptionKey.isEmpty());
    EXPECT_TRUE(def("note.style.kindTheme").descriptionKey.isEmpty());
    QStringList selecting;
    for (const auto& d : registry.allCommands())
        if (d.requiresSelection) selecting << d.id;
    EXPECT_EQ(selecting.size(), 16);
    EXPECT_TRUE(selecting.contains("editor.formatPainter"));
    EXPECT_TRUE(selecting.contains("ai.custom"));
    EXPECT_FALSE(selecting.contains("editor.paste"));
}

TEST_F(CommandRegistryTest, ShortcutTextsInBothForms) {
    struct Case {
        const char* id;
        const char* win;
        const char* mac;
    };
    const Case cases[] = {
        {"editor.heading1", "Ctrl+Alt+1", "⌥⌘1"},
        {"editor.findPrevious", "Shift+F3", "⇧⌘G"},
        {"tab.next", "Ctrl+Tab", "⌃⇥"},
        {"tab.previous", "Ctrl+Shift+Tab", "⌃⇧⇥"},
        {"editor.indent", "Tab", "⇥"},
        {"editor.moveBlockUp", "Alt+↑", "⌥↑"},
        {"help.commandPalette", "Ctrl+Shift+P", "⇧⌘P"},
        {"view.toggleFocusMode", "F11", "⇧⌘F"},
        {"view.toggleSidebar", "Ctrl+\\", "⌘\\"},
        {"editor.clearFormatting", "Ctrl+Shift+Space", "⇧⌘Space"},
        {"editor.toggleCode", "Ctrl+`", "⌘`"},
        {"app.settings", "Ctrl+,", "⌘,"},
        {"ai.openPopover", "Ctrl+/", "⌘/"},
        {"editor.bulletList", "Ctrl+Shift+8", "⇧⌘8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(def(c.id).formatShortcut(false), QString::fromUtf8(c.win)) << c.id;
        EXPECT_EQ(def(c.id).formatShortcut(true), QString::fromUtf8(c.mac)) << c.id;
    }
    EXPECT_EQ(def("file.print").formatShortcut(false), std::nullopt);
    EXPECT_EQ(def("file.print").formatShortcut(true), std::nullopt);
    EXPECT_EQ(formatActivator({Qt::Key_Escape, false, false, false, true}, false), "Win+Esc");
    EXPECT_EQ(CommandDef::keyLabel(Qt::Key_Return, true), "↩");
    EXPECT_EQ(CommandDef::keyLabel(Qt::Key_PageDown, false), "PgDn");
    EXPECT_EQ(CommandDef::keyLabel(Qt::Key_Z, false), "Z");
}

TEST_F(CommandRegistryTest, ExecuteRecordsRecentCommands) {
    int runs = 0;
    EXPECT_FALSE(registry.execute("nope"));
    EXPECT_FALSE(registry.execute("file.save"));  // registered, no handler
    EXPECT_TRUE(registry.recentCommands().empty());

    const QStringList some = ids(registry.allCommands()).mid(0, 11);
    for (const QString& id : some) registry.bindHandler(id, [&runs] { ++runs; });
    ASSERT_TRUE(registry.execute(some[0]));
    ASSERT_TRUE(registry.execute(some[1]));
    ASSERT_TRUE(registry.execute(some[0]));
    EXPECT_EQ(ids(registry.recentCommands()), (QStringList{some[0], some[1]}));

    for (const QString& id : some) registry.execute(id);
    const QStringList recent = ids(registry.recentCommands());
    ASSERT_EQ(recent.size(), 10);
    EXPECT_EQ(recent.first(), some[10]);
    EXPECT_EQ(recent.last(), some[1]);
    EXPECT_EQ(runs, 14);

    // A bound id that is not registered runs and is recorded, but recentCommands skips it.
    registry.bindHandler("ghost.command", [&runs] { ++runs; });
    EXPECT_TRUE(registry.execute("ghost.command"));
    EXPECT_EQ(registry.recentCommands().front().id, some[10]);
}

TEST_F(CommandRegistryTest, AThrowingHandlerIsNotRecorded) {
    registry.bindHandler("file.save", [] { throw std::runtime_error("boom"); });
    EXPECT_THROW(registry.execute("file.save"), std::runtime_error);
    EXPECT_TRUE(registry.recentCommands().empty());
}

TEST_F(CommandRegistryTest, ReRegisteringKeepsThePosition) {
    CommandDef changed = def("file.save");
    changed.icon = "other";
    registry.registerAll({changed});
    EXPECT_EQ(registry.allCommands()[1].icon, "other");
    EXPECT_EQ(registry.allCommands().size(), 112u);
}

TEST_F(CommandRegistryTest, TooltipsAndShortcutText) {
    EXPECT_EQ(buildTooltipWithShortcut("Print", "file.print"), "Print");
    EXPECT_EQ(buildTooltipWithShortcut("Bold", "editor.toggleBold"), "Bold (Ctrl+B)");
    EXPECT_EQ(buildTooltipWithShortcut("X", "unknown.id"), "X");
    EXPECT_EQ(getCommandShortcut("editor.findNext"), "F3");
}

TEST_F(CommandRegistryTest, EveryCommandHasLabelsInBothLanguages) {
    for (const char* locale : {"en", "zh"}) {
        ScopedLocalization scoped(QString::fromLatin1(locale));
        for (const auto& d : registry.allCommands()) {
            const QString label = commandLabel(d.labelKey);
            EXPECT_NE(label, d.labelKey) << locale << " " << d.id.toStdString();
            EXPECT_FALSE(label.isEmpty());
        }
    }
    ScopedLocalization zh(QStringLiteral("zh"));
    EXPECT_EQ(commandLabel("cmd_show_shortcuts"), "快捷键速查");
    EXPECT_EQ(commandLabel("cmd_manage_tags"), "标签管理中心");
    EXPECT_EQ(commandLabel("cmd_paste_plain"), "粘贴为纯文本");
    EXPECT_EQ(commandLabel("cmd_no_such_key"), "cmd_no_such_key");
}

TEST_F(CommandRegistryTest, LabelsNeedALocalisation) {
    ScopedLocalization keep(QStringLiteral("en"));
    S::setCurrent(nullptr);
    EXPECT_FALSE(S::isLoaded());
    EXPECT_ANY_THROW(commandLabel("cmd_save"));
}

TEST_F(CommandRegistryTest, ByCategoryKeepsRegistrationOrder) {
    const QStringList tags = ids(registry.byCategory(CommandCategory::tag));
    EXPECT_EQ(tags, (QStringList{"tag.manage", "tag.addToNote", "ai.generateTags", "ai.knowledgeOrganizer"}));
}

TEST_F(CommandRegistryTest, BindingsOnlyCoverCommandsWithHandlers) {
    GlobalCommandHandlers global;
    int palette = 0;
    global.helpCommandPalette = [&palette] { ++palette; };
    global.fileSave = [] {};
    CommandBindingContext::instance().bindGlobalCommands(global);

    EditorCommandHandlers editor;
    int bold = 0;
    editor.editorToggleBold = [&bold] { ++bold; };
    editor.editorUndo = [] {};
    CommandBindingContext::instance().bindEditorCommands(editor);
    EXPECT_EQ(CommandBindingContext::instance().commandIds("main_editor"),
              (QStringList{"editor.undo", "editor.toggleBold"}));

    EXPECT_TRUE(registry.hasHandler("editor.undo"));
    EXPECT_FALSE(registry.hasHandler("editor.copy"));
    const ShortcutBindings bindings = registry.buildShortcutBindings();
    EXPECT_EQ(bindings.size(), 3u);  // palette, save, bold; undo has no shortcut
    EXPECT_FALSE(bindings.contains(ctrl(Qt::Key_C)));
    bindings.at(ctrlShift(Qt::Key_P))();
    EXPECT_EQ(palette, 1);
    EXPECT_TRUE(registry.recentCommands().empty());  // key presses do not touch the recent list

    // With no editor open the handler still runs through execute.
    EXPECT_TRUE(registry.execute("editor.toggleBold"));
    EXPECT_EQ(bold, 1);
}

TEST_F(CommandRegistryTest, BindingEditorCommandsTwiceKeepsOneRecord) {
    EXPECT_EQ(CommandBindingContext::globalCommandIds().size(), 35);
    EXPECT_EQ(CommandBindingContext::editorCommandIds().size(), 67);
    for (const QString& id : CommandBindingContext::globalCommandIds() + CommandBindingContext::editorCommandIds())
        EXPECT_NE(registry.find(id), nullptr) << id.toStdString();
    EditorCommandHandlers handlers;
    handlers.editorUndo = [] {};
    handlers.noteStyleKindTheme = [] {};
    handlers.aiToggleGhostText = [] {};
    CommandBindingContext::instance().bindEditorCommands(handlers);
    CommandBindingContext::instance().bindEditorCommands(handlers);
    EXPECT_EQ(CommandBindingContext::instance().commandIds("main_editor"),
              (QStringList{"editor.undo", "ai.toggleGhostText", "note.style.kindTheme"}));
    EXPECT_TRUE(CommandBindingContext::instance().commandIds("other").isEmpty());
}

TEST(CommandShortcutLayerTest, MatchesExactModifiersAndShiftedSymbols) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        std::optional<KeyActivator> want;
    };
    const Case cases[] = {
        {Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier, ctrlShift(Qt::Key_P)},
        {Qt::Key_Asterisk, Qt::ControlModifier | Qt::ShiftModifier, ctrlShift(Qt::Key_8)},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, ctrlShift(Qt::Key_Tab)},
        {Qt::Key_Backtab, Qt::ShiftModifier, shift(Qt::Key_Tab)},
        {Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier, ctrl(Qt::Key_0)},
        {Qt::Key_Asterisk, Qt::NoModifier, key(Qt::Key_Asterisk)},
        {Qt::Key_Control, Qt::ControlModifier, std::nullopt},
    };
    for (const auto& c : cases) {
        QKeyEvent e(QEvent::KeyPress, c.key, c.mods);
        EXPECT_EQ(activatorOf(e), c.want) << c.key;
    }
}

TEST(CommandShortcutLayerTest, OnlyKeysReachingTheWindowRunCommands) {
    initializeCommands();
    int runs = 0;
    CommandRegistry::instance().bindHandler("help.shortcuts", [&runs] { ++runs; });
    QObject window;
    QObject child(&window);
    CommandShortcutLayer layer;
    layer.attach(&window);
    layer.rebuild();

    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(&child, &f1);  // a widget's own delivery is not ours
    EXPECT_EQ(runs, 0);
    QCoreApplication::sendEvent(&window, &f1);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(f1.isAccepted());
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(&window, &repeat);
    EXPECT_EQ(runs, 2);
    QKeyEvent shiftF1(QEvent::KeyPress, Qt::Key_F1, Qt::ShiftModifier);
    QCoreApplication::sendEvent(&window, &shiftF1);
    EXPECT_EQ(runs, 2);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &release);
    EXPECT_EQ(runs, 2);

    // A failing handler is logged, not thrown into the event loop.
    CommandRegistry::instance().bindHandler("help.shortcuts", [] { throw std::runtime_error("x"); });
    layer.rebuild();
    QKeyEvent again(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    EXPECT_NO_THROW(QCoreApplication::sendEvent(&window, &again));
    CommandRegistry::instance().clear();
}
