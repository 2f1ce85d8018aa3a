#pragma once

// The keyboard side of the commands. It watches one top-level window and sees only
// the key presses that no widget inside handled (they bubble up to the window), so
// a focused editor or text field always gets its keys first. It is never a
// QShortcut, which would fire before the focused widget.

#include "core/commands/command_registry.h"

#include <QObject>
#include <QPointer>

class QKeyEvent;

namespace skerrow {

// The activator a key press stands for: exactly its Control, Shift, Alt and Meta
// flags (the keypad flag is ignored), with the shifted symbols of the digit and
// punctuation keys taken back to their keys ("*" with Shift is Shift+8) and Backtab
// read as Shift+Tab. Nothing for a lone modifier key.
std::optional<KeyActivator> activatorOf(const QKeyEvent& event);

class CommandShortcutLayer : public QObject {
    Q_OBJECT
public:
    explicit CommandShortcutLayer(QObject* parent = nullptr);
    ~CommandShortcutLayer() override;

    // Watches this window (nullptr stops watching).
    void attach(QObject* window);
    // Takes the bindings from the registry again (bindings made since take effect).
    void rebuild();
    // Runs the handler bound to the key press; true when one ran. Auto-repeat counts.
    bool handle(const QKeyEvent& event) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QObject> window_;
    ShortcutBindings bindings_;
};

}  // namespace skerrow
