#pragma once

// The narrow layout's navigation: the bottom bar (Library, Calendar, Tags, Topics, More) and
// the more panel shown in the list pane's place (the current vault, one other vault, Open
// Other and New Vault, then the graph, toolbox, vault centre, settings, focus mode, user guide
// and about). Neither keeps state; the page gives every value and hears every tap.

#include "services/explorer/explorer_types.h"
#include "utils/app_api.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>

class QToolButton;
class QVBoxLayout;

namespace skerrow {

class SKERROW_APP_API MobileBottomBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 72;
    explicit MobileBottomBar(std::function<void(explorer::ActivityItem)> onTap, QWidget* parent = nullptr);

    // The button drawn selected (none while the editor panel shows); the bar's colour and the
    // selected ink (none: the theme's), the others at half strength of it.
    void setState(std::optional<explorer::ActivityItem> active, std::optional<QColor> background,
                  std::optional<QColor> accent);
    void retranslate();
    QToolButton* button(explorer::ActivityItem item) const;
    std::optional<explorer::ActivityItem> active() const { return active_; }

private:
    std::function<void(explorer::ActivityItem)> onTap_;
    std::map<explorer::ActivityItem, QToolButton*> buttons_;
    std::optional<explorer::ActivityItem> active_;
    std::optional<QColor> background_;
    std::optional<QColor> accent_;
};

class SKERROW_APP_API MobileMorePanel : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(QString path)> onOpenVault;
        std::function<void()> onOpenOtherVault, onNewVault, onGraph, onToggleToolbox, onVaultCenter, onSettings,
            onToggleFocusMode, onUserGuide, onAbout;
    };
    struct State {
        std::optional<QString> currentVaultPath;
        QStringList otherVaultPaths;
        bool focusMode = false;
    };
    MobileMorePanel(Actions actions, std::function<QString(const QString&)> readVaultLabel, QWidget* parent = nullptr);

    void setState(State state);
    void retranslate() { setState(state_); }
    // By name: "currentVault", "otherVault", "openOther", "newVault", "graph", "toolbox",
    // "vaultCenter", "settings", "focusMode", "userGuide", "about"; null when not shown.
    QToolButton* entry(const QString& name) const;

private:
    Actions actions_;
    std::function<QString(const QString&)> readVaultLabel_;
    State state_;
    QWidget* content_ = nullptr;
};

}  // namespace skerrow
