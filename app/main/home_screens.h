#pragma once

// The page's stack of screens and the one it shows: the launch's unlock screen while the start
// vault waits for its password (and the unlock screen after a lock); the launch splash while
// the launch runs with no vault; the switching splash while a vault opens; the vault gate
// while none is open; else the notes screen, which the page builds. The screens other than the
// notes are built when first shown; a change of screen runs under the cross-fade once the
// window has painted, and a screen that comes in takes the keyboard unless a panel over the
// window holds it.

#include "utils/app_api.h"
#include "utils/completion.h"
#include "widgets/dialogs/dialog_service.h"

#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>

class QStackedWidget;
class QWidget;

namespace skerrow {

class SplashScreen;
class UnlockScreen;
class VaultGate;
class WindowVault;

class SKERROW_APP_API HomeScreens {
public:
    enum class Screen { unlock, splash, switching, gate, notes };

    struct Hooks {
        // The notes screen, built when first asked for, and what takes the keyboard in it.
        std::function<QWidget*()> notesScreen;
        std::function<QWidget*()> notesFocus;
        // After each show, and when the screen shown changed.
        std::function<void(Screen)> shown;
        std::function<void(Screen)> changed;
    };

    HomeScreens(WindowVault& vault, Hooks hooks, QWidget* parent);
    ~HomeScreens();

    QStackedWidget* stack() const { return stack_; }
    // The screen the unlock screen and the window's vault call for.
    Screen screen() const;
    // The screen() made the current one.
    void show();
    // The window had its first paint: changes of screen fade from now on.
    bool painted() const { return painted_; }
    void setPainted() { painted_ = true; }

    UnlockScreen* unlockScreen() const;
    // The unlock screen in place of a dialog; the answer comes through the completion. It
    // goes once answered, or after the hand-over its form shows while the store unlocks.
    void presentUnlock(DialogService::Unlock request, std::optional<int> keptUnsaved,
                       Completion<DialogService::UnlockAnswer> answer);
    void dismissUnlock();
    VaultGate* gate();
    // The gate's recent vaults (none before it is built).
    QStringList recents() const;
    void retranslate();

private:
    SplashScreen* splash();
    SplashScreen* switchingSplash();
    QWidget* screenWidget();
    void removeUnlock(UnlockScreen* screen);

    WindowVault& vault_;
    Hooks hooks_;
    QStackedWidget* stack_;
    SplashScreen* splash_ = nullptr;
    SplashScreen* switching_ = nullptr;
    VaultGate* gate_ = nullptr;
    QPointer<UnlockScreen> unlock_;
    QPointer<UnlockScreen> leaving_;  // answered, still showing its hand-over
    bool painted_ = false;
    bool told_ = false;  // a screen was told once
};

}  // namespace skerrow
