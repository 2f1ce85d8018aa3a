#include "main/home_page_commands.h"

#include "core/commands/command_bindings.h"
#include "main/notes_app.h"
#include "widgets/help/command_palette_dialog.h"
#include "widgets/help/shortcut_cheatsheet_dialog.h"

#include <QWidget>

namespace skerrow {

HomePageCommands::HomePageCommands(NotesApp& app, QWidget& page) : QObject(&page), app_(app), page_(page) {}

void HomePageCommands::bind() {
    GlobalCommandHandlers global;
    global.helpCommandPalette = [this] { openCommandPalette(); };
    global.helpShortcuts = [this] { openShortcuts(); };
    CommandBindingContext::instance().bindGlobalCommands(global);

    EditorCommandHandlers editor;
    // Settings switches work without an open note.
    editor.aiToggleGhostText = [this] {
        app_.updateFullSettings(app_.settings().copyWith({.aiGhostTextEnabled = !app_.settings().aiGhostTextEnabled}));
    };
    editor.aiToggleRagWriting = [this] {
        app_.updateFullSettings(app_.settings().copyWith({.aiRagWritingEnabled = !app_.settings().aiRagWritingEnabled}));
    };
    editor.aiToggleTagAssistant = [this] {
        app_.updateFullSettings(app_.settings().copyWith({.tagAssistantEnabled = !app_.settings().tagAssistantEnabled}));
    };
    CommandBindingContext::instance().bindEditorCommands(editor);
    rebuild();
}

void HomePageCommands::rebuild() {
    layer_.attach(page_.window());
    layer_.rebuild();
}

void HomePageCommands::openCommandPalette() { showCommandPalette(&page_); }

void HomePageCommands::openShortcuts() { showShortcutCheatsheet(&page_); }

}  // namespace skerrow
