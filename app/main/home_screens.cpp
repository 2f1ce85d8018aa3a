#include "main/home_screens.h"

#include "main/window_vault.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/password_form.h"
#include "widgets/dialogs/screen_fade.h"
#include "widgets/dialogs/vault_screens.h"

#include <QApplication>
#include <QStackedWidget>

namespace skerrow {

HomeScreens::HomeScreens(WindowVault& vault, Hooks hooks, QWidget* parent)
    : vault_(vault), hooks_(std::move(hooks)), stack_(new QStackedWidget(parent)) {}

HomeScreens::~HomeScreens() = default;

UnlockScreen* HomeScreens::unlockScreen() const { return unlock_.data(); }

HomeScreens::Screen HomeScreens::screen() const {
    if (unlock_) return Screen::unlock;
    if (vault_.bootstrapping() && !vault_.vaultDir()) return Screen::splash;
    if (vault_.switching() && !vault_.switchingLabel().isEmpty()) return Screen::switching;
    if (!vault_.vaultDir()) return Screen::gate;
    return Screen::notes;
}

VaultGate* HomeScreens::gate() {
    // Built when first shown or asked for: a launch into the unlock screen never needs it.
    if (gate_) return gate_;
    gate_ = new VaultGate(stack_);
    stack_->addWidget(gate_);
    WindowVault* vault = &vault_;
    QObject::connect(gate_, &VaultGate::createRequested, stack_, [vault] {
        auto t = vault->createVaultFromGate();
        Q_UNUSED(t);
    });
    QObject::connect(gate_, &VaultGate::openFolderRequested, stack_, [vault] {
        auto t = vault->openFolderFromGate();
        Q_UNUSED(t);
    });
    QObject::connect(gate_, &VaultGate::openRecentRequested, stack_, [vault](const QString& path) {
        auto t = vault->openVault(path);
        Q_UNUSED(t);
    });
    QObject::connect(gate_, &VaultGate::syncRequested, stack_, [vault] { vault->syncFromCloud(); });
    gate_->retranslate();
    return gate_;
}

QStringList HomeScreens::recents() const { return gate_ ? gate_->recents() : QStringList(); }

SplashScreen* HomeScreens::splash() {
    if (!splash_) {
        splash_ = new SplashScreen(false, stack_);
        stack_->addWidget(splash_);
    }
    return splash_;
}

SplashScreen* HomeScreens::switchingSplash() {
    if (!switching_) {
        switching_ = new SplashScreen(true, stack_);
        stack_->addWidget(switching_);
    }
    return switching_;
}

QWidget* HomeScreens::screenWidget() {
    switch (screen()) {
    case Screen::unlock:
        return unlock_;
    case Screen::splash:
        return splash();
    case Screen::switching:
        return switchingSplash();
    case Screen::gate:
        return gate();
    case Screen::notes:
        return hooks_.notesScreen();
    }
    return nullptr;
}

void HomeScreens::show() {
    if (screen() == Screen::notes) hooks_.notesScreen();
    // Until a screen was told, none was shown: the first one built becomes the stack's current
    // widget as it is added (the launch builds the gate or the unlock screen before it shows).
    QWidget* before = told_ ? stack_->currentWidget() : nullptr;
    // The screen that goes is captured before it is replaced, for the cross-fade.
    // Not from a screen the window never painted (the launch's splash before the first frame):
    // the fade's picture of it would cost the first frame a render and show nothing seen.
    QWidget* page = stack_->parentWidget();
    ScreenFade* fade =
        painted_ && page->isVisible() && before && screenWidget() != before ? ScreenFade::begin(stack_, before) : nullptr;
    // A panel open over the window keeps the keyboard; a screen that comes in takes it.
    const QWidget* focused = page->window()->focusWidget();
    const bool panelOpen = focused && ModalOverlay::of(focused);
    auto takeKeyboard = [&](QWidget* screen, QWidget* target) {
        if (!panelOpen && !(focused && focused->isVisible() && screen->isAncestorOf(focused))) target->setFocus();
    };
    switch (screen()) {
    case Screen::unlock:
        stack_->setCurrentWidget(unlock_);
        takeKeyboard(unlock_, unlock_);
        break;
    case Screen::splash:
        // Built only when it can be seen: a launch that settles before the window shows never
        // pays for it (the page builds it when the window shows first).
        if (page->isVisible() || splash_) stack_->setCurrentWidget(splash());
        break;
    case Screen::switching:
        switchingSplash()->setLabel(vault_.switchingLabel());
        stack_->setCurrentWidget(switching_);
        break;
    case Screen::gate:
        stack_->setCurrentWidget(gate());
        takeKeyboard(gate_, gate_);
        break;
    case Screen::notes: {
        QWidget* notes = hooks_.notesScreen();
        stack_->setCurrentWidget(notes);
        takeKeyboard(notes, hooks_.notesFocus());
        break;
    }
    }
    if (hooks_.shown) hooks_.shown(screen());
    if (fade) fade->start();
    if (stack_->currentWidget() != before) {
        told_ = true;
        if (hooks_.changed) hooks_.changed(screen());
    }
}

void HomeScreens::presentUnlock(DialogService::Unlock request, std::optional<int> keptUnsaved,
                                Completion<DialogService::UnlockAnswer> answer) {
    if (UnlockScreen* handingOver = std::exchange(leaving_, nullptr)) removeUnlock(handingOver);
    auto* screen = new UnlockScreen(request.vaultName, std::move(request.validator), stack_);
    unlock_ = screen;
    stack_->addWidget(screen);
    PasswordForm* form = screen->form();
    form->setHint(request.hint);
    form->setRecoveryAvailable(request.recoveryAvailable);
    if (request.cooldownSeconds > 0) form->startCooldown(request.cooldownSeconds);
    if (keptUnsaved) screen->setKeptUnsaved(*keptUnsaved);
    // The store unlocks with the accepted password while the form shows its hand-over; the
    // screen goes when that ends.
    QObject::connect(form, &PasswordForm::accepted, stack_, [answer](const QString& p) mutable {
        answer.complete(DialogService::UnlockAnswer{p, false});
    });
    QObject::connect(form, &PasswordForm::submitted, stack_, [this, screen = QPointer<UnlockScreen>(screen)] {
        if (screen && screen == leaving_) removeUnlock(std::exchange(leaving_, nullptr));
    });
    QObject::connect(form, &PasswordForm::cancelled, stack_, [answer]() mutable { answer.complete({}); });
    QObject::connect(form, &PasswordForm::recoveryRequested, stack_, [answer]() mutable {
        answer.complete(DialogService::UnlockAnswer{std::nullopt, true});
    });
    show();
}

void HomeScreens::dismissUnlock() {
    UnlockScreen* screen = unlock_;
    if (screen && screen->form()->unlocked() && screen->form()->handingOver()) {
        leaving_ = screen;  // removed when its hand-over ends
        return;
    }
    removeUnlock(screen);
}

void HomeScreens::removeUnlock(UnlockScreen* screen) {
    if (screen && unlock_ == screen) unlock_ = nullptr;
    if (!screen) {
        show();
        return;
    }
    // Else hiding it hands the keyboard to the next widget in the chain (a tab of the notes
    // behind it), and the screen that comes in keeps it there.
    if (QWidget* focused = QApplication::focusWidget(); focused && screen->isAncestorOf(focused)) focused->clearFocus();
    // The screen that comes in replaces it while it is still the current one: the cross-fade
    // starts from the unlock screen, not from whichever page the stack would fall back to.
    show();
    stack_->removeWidget(screen);
    screen->deleteLater();
}

void HomeScreens::retranslate() {
    if (splash_) splash_->retranslate();
    if (switching_) switching_->retranslate();
    if (gate_) gate_->retranslate();
    if (unlock_) unlock_->retranslate();
}

}  // namespace skerrow
