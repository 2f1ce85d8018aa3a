#include "ui/home/home_keys.h"

#include "core/commands/command_bindings.h"
#include "core/commands/command_shortcut_layer.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/common/modal_overlay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace skerrow {

namespace {

bool run(const std::function<void()>& action) {
    if (!action) return false;
    action();
    return true;
}

// Control or Meta, with Shift exactly as asked and no Alt.
bool commandChord(const QKeyEvent& e, bool shift) {
    const Qt::KeyboardModifiers m = e.modifiers() & ~Qt::KeypadModifier;
    const bool command = m.testFlag(Qt::ControlModifier) || m.testFlag(Qt::MetaModifier);
    return command && !m.testFlag(Qt::AltModifier) && m.testFlag(Qt::ShiftModifier) == shift;
}

}  // namespace

HomeKeys::HomeKeys(Actions actions, QObject* parent) : QObject(parent), actions_(std::move(actions)) {
    qApp->installEventFilter(this);
}

HomeKeys::~HomeKeys() {
    attach(nullptr);
    if (qApp) qApp->removeEventFilter(this);
}

void HomeKeys::attach(QWidget* window) {
    if (window_ == window) return;
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    windowObject_ = window;
    if (window_) window_->installEventFilter(this);
}

bool HomeKeys::globalKey(const QKeyEvent& e) {
    if (e.type() != QEvent::KeyPress) return false;
    const auto is = [&e](const char* id) { return keyMatches(QString::fromLatin1(id), e); };
    if (is("window.toggleSidebar")) {
        // Auto-repeat would flicker the sidebar; the press is still taken.
        if (!e.isAutoRepeat()) run(actions_.toggleSidebar);
        return true;
    }
    if (is("window.nextRegion")) return run(actions_.nextRegion);
    if (is("window.previousRegion")) return run(actions_.previousRegion);
    if ((e.key() == Qt::Key_C || e.key() == Qt::Key_X) && commandChord(e, false)) run(actions_.keyboardCopy);
    return false;
}

bool HomeKeys::pageKey(const QKeyEvent& e) {
    if (e.type() != QEvent::KeyPress) return false;
    const auto is = [&e](const char* id) { return keyMatches(QString::fromLatin1(id), e); };
    if (actions_.tabsOpen && actions_.tabsOpen()) {
        if (is("tab.next")) return run(actions_.nextTab);
        if (is("tab.previous")) return run(actions_.previousTab);
        if (is("tab.close")) return run(actions_.closeTab);
    }
    if (is("view.toggleFocusMode") || is("window.toggleFocusMode")) return run(actions_.toggleFocusMode);
    return false;
}

bool HomeKeys::shortcutMapKey(const QKeyEvent& e) {
    if (e.type() != QEvent::KeyPress) return false;
    const auto is = [&e](const char* id) { return keyMatches(QString::fromLatin1(id), e); };
    if (is("window.save")) return run(actions_.save);
    if (is("window.openSearch")) return run(actions_.openSearch);
    if (is("window.focusSearch")) return run(actions_.focusSearch);
    if (is("window.openVault")) return run(actions_.openVault);
    // Ctrl+Shift+B never gets here: the process-wide filter took it.
    if (is("window.toggleSidebar")) return run(actions_.toggleSidebar);
    if (is("window.commandPalette")) return run(actions_.commandPalette);
    if (is("window.quickReminder")) return run(actions_.quickReminder);
    return false;
}

bool HomeKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !window_) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // The window's own delivery, once per press, before any widget sees it.
    if (auto* w = qobject_cast<QWindow*>(watched)) {
        if (w != window_->windowHandle()) return false;
        last_ = Layer::none;
        // A panel open over the page keeps its keys: nothing behind it moves.
        if (const QWidget* focused = QApplication::focusWidget(); focused && ModalOverlay::of(focused)) return false;
        if (!globalKey(*key)) return false;
        last_ = Layer::global;
        key->accept();
        return true;
    }
    // A press that came back up to the window: no widget on the way took it.
    if (watched != windowObject_) return false;
    Layer handled = Layer::none;
    try {
        if (pageKey(*key)) handled = Layer::page;
        else if (commands_ && commands_->handle(*key)) handled = Layer::commands;
        else if (shortcutMapKey(*key)) handled = Layer::shortcutMap;
    } catch (const std::exception& e) {
        // A failing action must not take the event loop down.
        log::error(QStringLiteral("HomeKeys"), QStringLiteral("key action failed: ") + errorText(e));
        handled = Layer::commands;
    }
    if (handled == Layer::none) return false;
    last_ = handled;
    key->accept();
    return true;
}

}  // namespace skerrow
