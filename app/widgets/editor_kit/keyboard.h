#pragma once

// Keyboard actions: a chain asked in order with each key event. An action
// answers continueChain (not mine), halt (handled: stop here) or blocked (not
// handled, and nobody else in the chain may: the key goes to the editor's
// parent, as for shortcuts that belong to the window). The chain sees key presses
// (repeats have isAutoRepeat()) and releases; an action about presses alone wraps
// itself in pressOnly().

#include <QKeyEvent>
#include <QKeySequence>
#include <functional>
#include <vector>

namespace skerrow::kit {

class DocumentEditorView;

enum class KeyResult : quint8 { continueChain, halt, blocked };

using KeyboardAction = std::function<KeyResult(DocumentEditorView& view, const QKeyEvent& event)>;

class KeyboardActionChain {
public:
    std::vector<KeyboardAction> actions;
    // The first answer other than continueChain; continueChain when nobody took it.
    KeyResult handle(DocumentEditorView& view, const QKeyEvent& event) const;
};

// The action, asked for key presses only (releases pass on).
KeyboardAction pressOnly(KeyboardAction action);

// The kit's default actions, in order; their behaviour is the kit's key contract.
std::vector<KeyboardAction> defaultKeyboardActions();

// Answers blocked for the given shortcuts, so that they pass to the window.
KeyboardAction shortcutPassFilter(const QList<QKeySequence>& shortcuts);

// Whether the event is the key combination (modifiers compared exactly, keypad ignored).
bool matchesKey(const QKeyEvent& event, const QKeySequence& sequence);

}  // namespace skerrow::kit
