#include "core/commands/command_bindings.h"
#include "core/commands/command_registry.h"
#include "core/commands/command_tables.h"
#include "config/s.h"
#include "qstring_printer.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

std::string describe(const std::vector<KeyClash>& clashes) {
    std::string out;
    for (const KeyClash& c : clashes)
        out += (formatActivator(c.keys, false) + QStringLiteral(": ") + c.first + QStringLiteral(" / ") + c.second +
                QLatin1Char('\n'))
                   .toStdString();
    return out;
}

KeyBinding entry(const char* id, KeyContext context, KeyActivator keys, const char* actsAs = "", const char* yieldsTo = "") {
    KeyBinding b;
    b.id = QString::fromLatin1(id);
    b.context = context;
    b.keys = keys;
    b.actsAs = QString::fromLatin1(actsAs);
    b.yieldsTo = QString::fromLatin1(yieldsTo);
    return b;
}

}  // namespace

// Every key of the program in one table, and no key means two things where both are live:
// the editor's keys count with the window's, since the editor sits inside it.
TEST(KeyBindings, NoKeyMeansTwoThingsWhereBothAreLive) {
    const std::vector<KeyClash> clashes = keyClashes(keyBindings());
    EXPECT_TRUE(clashes.empty()) << describe(clashes);
}

// What counts as a clash: the same key for two actions in contexts live at once. A second key
// of one action, a panel's own keys and a key that yields to a bound command do not.
TEST(KeyBindings, AClashIsOneKeyForTwoActionsInOverlappingContexts) {
    constexpr KeyContext W = KeyContext::window, E = KeyContext::editor, P = KeyContext::panel;
    const struct {
        const char* name;
        KeyBinding a, b;
        bool clash;
    } cases[] = {
        {"window and editor", entry("app.quit", W, ctrl(Qt::Key_Q)), entry("editor.blockquote", E, ctrl(Qt::Key_Q)), true},
        {"two in the editor", entry("x", E, ctrlShift(Qt::Key_H)), entry("y", E, ctrlShift(Qt::Key_H)), true},
        {"two in the window", entry("x", W, key(Qt::Key_F2)), entry("y", W, key(Qt::Key_F2)), true},
        {"panel over the window", entry("panel.close", P, key(Qt::Key_Escape)), entry("x", W, key(Qt::Key_Escape)), false},
        {"two in one panel", entry("x", P, key(Qt::Key_Up)), entry("y", P, key(Qt::Key_Up)), true},
        {"the same action", entry("window.save", W, ctrl(Qt::Key_S), "file.save"), entry("file.save", W, ctrl(Qt::Key_S)),
         false},
        {"yields to the command", entry("window.focusSearch", W, ctrl(Qt::Key_F), "", "editor.find"),
         entry("editor.find", E, ctrl(Qt::Key_F)), false},
        {"yields to another command", entry("window.focusSearch", W, ctrl(Qt::Key_F), "", "editor.find"),
         entry("other", E, ctrl(Qt::Key_F)), true},
        {"Shift makes another key", entry("x", W, ctrl(Qt::Key_Q)), entry("y", E, ctrlShift(Qt::Key_Q)), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keyClashes({c.a, c.b}).size(), c.clash ? 1u : 0u) << c.name;
        EXPECT_EQ(keyClashes({c.b, c.a}).size(), c.clash ? 1u : 0u) << c.name << " (reversed)";
    }
}

// The keys the table gives are the ones a press is matched against, with exact modifiers.
TEST(KeyBindings, PressesMatchTheirKeysExactly) {
    const struct {
        const char* id;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool matches;
    } cases[] = {
        {"app.quit", Qt::Key_Q, Qt::ControlModifier, true},
        {"app.quit", Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier, false},
        {"editor.blockquote", Qt::Key_Q, Qt::ControlModifier, false},
        {"editor.blockquote", Qt::Key_ParenLeft, Qt::ControlModifier | Qt::ShiftModifier, true},  // Shift+9
        {"file.viewHistory", Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier, true},
        {"editor.findReplace", Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier, false},
        {"editor.findReplace", Qt::Key_H, Qt::ControlModifier, true},
        {"list.duplicate", Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier, true},
        {"editor.insertDecoration", Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier, false},
        {"window.openSearch", Qt::Key_P, Qt::MetaModifier, true},
        {"window.openSearch", Qt::Key_P, Qt::ControlModifier, true},
        {"panel.run", Qt::Key_Enter, Qt::KeypadModifier, true},
        {"no.such.id", Qt::Key_Q, Qt::ControlModifier, false},
    };
    for (const auto& c : cases) {
        const QKeyEvent press(QEvent::KeyPress, c.key, c.mods);
        EXPECT_EQ(keyMatches(QString::fromLatin1(c.id), press), c.matches)
            << c.id << " " << QKeySequence(QKeyCombination(c.mods, c.key)).toString().toStdString();
    }
    // Display text of an id and of a command reached through its second key (Undo: Ctrl+Z).
    EXPECT_EQ(keyTextOf(QStringLiteral("editor.blockquote")), std::optional<QString>(QStringLiteral("Ctrl+Shift+9")));
    EXPECT_EQ(keyTextOf(QStringLiteral("editor.undo")), std::optional<QString>(QStringLiteral("Ctrl+Z")));
    EXPECT_EQ(keyTextOf(QStringLiteral("vault.lock")), std::nullopt);
    EXPECT_EQ(keySequenceOf(QStringLiteral("view.toggleToolbox")), QKeySequence(Qt::CTRL | Qt::Key_Semicolon));
}

// Lock Vault and Quit are commands of the palette, in both languages.
TEST(KeyBindings, LockVaultAndQuitAreCommands) {
    initializeCommands();
    for (const auto& [id, en, zh] : {std::tuple{"vault.lock", "Lock Vault", "锁定笔记库"}, std::tuple{"app.quit", "Quit", "退出"}}) {
        const CommandDef* def = CommandRegistry::instance().find(QString::fromLatin1(id));
        ASSERT_NE(def, nullptr) << id;
        EXPECT_TRUE(CommandBindingContext::globalCommandIds().contains(QString::fromLatin1(id))) << id;
        {
            ScopedLocalization l{QStringLiteral("en")};
            EXPECT_EQ(commandLabel(def->labelKey), QString::fromUtf8(en));
        }
        {
            ScopedLocalization l{QStringLiteral("zh")};
            EXPECT_EQ(commandLabel(def->labelKey), QString::fromUtf8(zh));
        }
    }
    CommandRegistry::instance().clear();
}
