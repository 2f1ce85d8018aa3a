#pragma once

// The home page of the main window. Until the vault session exists it shows the
// application's state (no vault opened) and the theme and language choices, each
// change going through the root application.

#include "utils/app_api.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace skerrow {

class NotesApp;
class HomePageCommands;

class SKERROW_APP_API HomePage : public QWidget {
    Q_OBJECT
public:
    HomePage(NotesApp& app, QWidget* parent = nullptr);
    // Texts and state from the current localisation and values.
    void rebuild();
    HomePageCommands& commands() const { return *commands_; }

private:
    void cycleLanguage();
    void showAboutLabel();

    NotesApp& app_;
    QLabel* title_;
    QLabel* vaultState_;
    QLabel* hint_;
    QLabel* themeLabel_;
    QPushButton* themeButton_;
    QLabel* languageLabel_;
    QPushButton* languageButton_;
    QPushButton* paletteButton_;
    QPushButton* shortcutsButton_;
    QPushButton* tourButton_;
    QPushButton* aboutButton_;
    HomePageCommands* commands_;
};

}  // namespace skerrow
