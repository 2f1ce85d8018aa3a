#pragma once

// The strip at the far left of the wide layout. Its upper group chooses what the sidebar
// shows (library, calendar, tags, topics) and opens the note graph; its lower group switches
// the vault, opens the vault centre, the settings and the help menu, whose icon and About row
// carry a dot while a newer build is offered. It keeps no state: the page says what is
// selected and hears every tap.

#include "services/explorer/explorer_types.h"
#include "utils/app_api.h"

#include <QToolButton>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>

class QAction;
class QMenu;
class QVBoxLayout;

namespace skerrow {

class UpdateService;

struct HelpMenuConfig {
    std::function<void()> onUserGuide;
    std::function<void()> onFeatureTour;
    std::function<void()> onShortcuts;
    std::function<void()> onAbout;
};

class SKERROW_APP_API ActivityBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 48;

    struct Actions {
        std::function<void(explorer::ActivityItem)> onItemTap;
        std::function<void()> onOpenSettings;
        std::function<void()> onOpenVaultCenter;
        std::function<void()> onSwitchVault;
        HelpMenuConfig helpMenu;
    };

    // updates: the service whose state draws the dots (the program's own when none).
    explicit ActivityBar(Actions actions, QWidget* parent = nullptr, UpdateService* updates = nullptr);
    ~ActivityBar() override;

    // The item drawn selected; none draws none.
    void setActiveItem(std::optional<explorer::ActivityItem> item);
    std::optional<explorer::ActivityItem> activeItem() const { return active_; }
    // The open vault's label; none (no vault) takes the Switch Vault item away.
    void setVaultLabel(std::optional<QString> label);
    void retranslate();

    // A help menu value ("user_guide", "feature_tour", "shortcuts", "about"); others do nothing.
    void chooseHelp(const QString& value);

    QToolButton* itemButton(explorer::ActivityItem item) const;
    QToolButton* switchVaultButton() const { return switchVault_; }
    QToolButton* vaultCenterButton() const { return vaultCenter_; }
    QToolButton* settingsButton() const { return settings_; }
    QToolButton* helpButton() const { return help_; }
    QMenu* helpMenu() const { return helpMenu_; }
    QAction* aboutAction() const { return about_; }
    // Whether the help icon draws the update dot now.
    bool updateDotShown() const;

private:
    void styleItems();
    void updateAboutRow();

    Actions actions_;
    UpdateService& updates_;
    std::optional<explorer::ActivityItem> active_ = explorer::ActivityItem::library;
    std::optional<QString> vaultLabel_;
    std::map<explorer::ActivityItem, QToolButton*> items_;
    QToolButton* switchVault_;
    QToolButton* vaultCenter_;
    QToolButton* settings_;
    QToolButton* help_;
    QMenu* helpMenu_;
    QAction* about_ = nullptr;
    std::map<QString, QAction*> helpRows_;
};

}  // namespace skerrow
