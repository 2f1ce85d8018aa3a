#pragma once

// The notes screen's top row: the vault's name (it opens the switcher), new note, save, the
// sidebar's button, the vault centre, then theme, language, the command palette, the shortcut
// sheet, the feature tour and about. Theme and language are set here; the other buttons call
// the page's actions. The labels follow the localisation, the theme and language chosen, the
// open vault and whether an update waits; when narrow they give way to icons (ui/home/top_bar).

#include "utils/app_api.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QPushButton;
class QWidget;

namespace skerrow {

class NotesApp;
class TopBar;
class TopBarButton;

class SKERROW_APP_API HomeTopRow {
public:
    struct Actions {
        std::function<void()> switchVault, newNote, save, toggleSidebar, openVaultCentre;
        std::function<void()> commandPalette, shortcuts, featureTour, about;
    };

    HomeTopRow(NotesApp& app, Actions actions, QWidget* parent);

    TopBar* widget() const { return bar_; }
    // Its text is the navigation's to set (the sidebar shown or hidden).
    QPushButton* sidebarButton() const;
    QPushButton* vaultCentreButton() const;
    // The buttons the narrow layout leaves to its more panel.
    QList<QPushButton*> wideOnlyButtons() const;

    // Texts and state: the open vault's folder (none: no vault), and whether a pane is shown
    // (Save acts on it).
    void retranslate(const std::optional<QString>& vaultDir, bool vaultOpen, bool paneShown);
    void setSaveEnabled(bool enabled);

private:
    // "About" marks an update waiting; the vault centre's label goes with it.
    static void labelAbout(QPushButton& about, QPushButton& centre);

    NotesApp& app_;
    TopBar* bar_;
    TopBarButton* vaultName_;
    TopBarButton* newNote_;
    TopBarButton* save_;
    TopBarButton* sidebar_;
    TopBarButton* centre_;
    TopBarButton* theme_;
    TopBarButton* language_;
    TopBarButton* palette_;
    TopBarButton* shortcuts_;
    TopBarButton* tour_;
    TopBarButton* about_;
};

}  // namespace skerrow
