#pragma once

// The main window's keys, in the order a press is handled: the focused widget; then, for a
// press no widget took, the page's own keys (tabs, focus mode), the command bindings and the
// shortcut map. Before all of them a process-wide filter sees every press the window gets,
// whatever has the focus: Ctrl+Shift+B toggles the sidebar there (and nowhere else, so one
// press toggles once), F6 and Shift+F6 move the keyboard to the next or previous region of the
// window (an editor that keeps Tab for indenting cannot hold them), and a copy or cut with the
// keyboard arms the clipboard's clear timer.

#include "utils/app_api.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QKeyEvent;
class QWidget;
class QWindow;

namespace skerrow {

class CommandShortcutLayer;

class SKERROW_APP_API HomeKeys : public QObject {
    Q_OBJECT
public:
    // What answered the last press the window saw.
    enum class Layer { none, global, page, commands, shortcutMap };

    struct Actions {
        // The page's tab keys act only while tabs are shown and one is open.
        std::function<bool()> tabsOpen;
        std::function<void()> nextTab;
        std::function<void()> previousTab;
        std::function<void()> closeTab;
        std::function<void()> toggleFocusMode;
        std::function<void()> toggleSidebar;
        // F6 and Shift+F6: the next and the previous region (list, tabs, editor, toolbox).
        std::function<void()> nextRegion;
        std::function<void()> previousRegion;
        // The shortcut map.
        std::function<void()> save;
        std::function<void()> openSearch;   // Ctrl+P: the library, the sidebar and its search
        std::function<void()> focusSearch;  // Ctrl+F: the search field, the sidebar left as it is
        std::function<void()> openVault;
        std::function<void()> commandPalette;
        std::function<void()> quickReminder;  // Ctrl+Shift+R
        // A copy or cut with the keyboard.
        std::function<void()> keyboardCopy;
    };

    explicit HomeKeys(Actions actions, QObject* parent = nullptr);
    ~HomeKeys() override;

    // Watches this top-level window (nullptr stops).
    void attach(QWidget* window);
    // The command bindings asked after the page's keys.
    void setCommandLayer(const CommandShortcutLayer* layer) { commands_ = layer; }
    Layer lastHandled() const { return last_; }

    // Each layer alone; true when it handled the press.
    bool globalKey(const QKeyEvent& event);
    bool pageKey(const QKeyEvent& event);
    bool shortcutMapKey(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Actions actions_;
    QPointer<QWidget> window_;
    const QObject* windowObject_ = nullptr;  // compared without a cast
    const CommandShortcutLayer* commands_ = nullptr;
    Layer last_ = Layer::none;
};

}  // namespace skerrow
