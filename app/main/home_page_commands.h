#pragma once

// The home page's side of the commands: the handlers it binds after its first
// frame and the shortcut layer on its window, rebuilt at each build of the page.

#include "core/commands/command_shortcut_layer.h"

#include <QObject>

class QWidget;

namespace skerrow {

class NotesApp;

class HomePageCommands : public QObject {
    Q_OBJECT
public:
    HomePageCommands(NotesApp& app, QWidget& page);

    // Binds the handlers the page can honour; the others stay unbound (dimmed in the
    // palette, their keys free).
    void bind();
    // Takes the current bindings.
    void rebuild();
    // The bindings, asked by the page's keys after its own (not a filter of its own, so the
    // order of the layers is the page's).
    const CommandShortcutLayer& layer() const { return layer_; }

    void openCommandPalette();
    void openShortcuts();
    void openAbout();
    // The user guide in its own window, in the current language.
    void openUserGuide();
    void openFeatureTour();

private:
    NotesApp& app_;
    QWidget& page_;
    CommandShortcutLayer layer_;
};

}  // namespace skerrow
