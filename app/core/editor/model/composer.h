#pragma once

// The composer holds the selection (with why and how it last changed) and the
// caret styles the next typed text takes. Its listeners can be held back: while
// held, selection() answers the pending value and listeners hear once on release,
// and only when the value differs from what they last heard.

#include <functional>
#include <map>
#include <optional>

#include "core/editor/model/attribution.h"
#include "core/editor/model/position.h"

namespace skerrow::kit {

enum class SelectionChangeReason : quint8 { userInteraction, contentChange };
enum class SelectionChangeType : quint8 {
    placeCaret,
    pushCaret,
    expandSelection,
    collapseSelection,
    deleteContent,
    insertContent,
    alteredContent,
    clearSelection,
};

struct SelectionChange {
    std::optional<DocumentSelection> selection;
    SelectionChangeType type = SelectionChangeType::placeCaret;
    SelectionChangeReason reason = SelectionChangeReason::userInteraction;
};

class Composer {
public:
    using Listener = std::function<void(const SelectionChange&)>;
    using ListenerId = int;

    const std::optional<DocumentSelection>& selection() const { return current_.selection; }
    const SelectionChange& lastChange() const { return current_; }
    void setSelection(const std::optional<DocumentSelection>& selection,
                      SelectionChangeType type = SelectionChangeType::placeCaret,
                      SelectionChangeReason reason = SelectionChangeReason::userInteraction);
    void clearSelection(SelectionChangeReason reason = SelectionChangeReason::userInteraction) {
        setSelection(std::nullopt, SelectionChangeType::clearSelection, reason);
    }

    ListenerId addListener(Listener l);
    void removeListener(ListenerId id);

    void holdNotifications();
    void releaseNotifications();
    bool notificationsHeld() const { return holdDepth_ > 0; }

    // Caret styles: attributions the next typed text takes.
    const AttributionSet& caretStyles() const { return caretStyles_; }
    void addCaretStyle(const Attribution& a) { caretStyles_.add(a); }
    void removeCaretStyle(const Attribution& a) { caretStyles_.remove(a); }
    void removeCaretStylesWhere(const AttributionPredicate& pred) { caretStyles_.removeWhere(pred); }
    void clearCaretStyles() { caretStyles_.clear(); }
    bool hasCaretStyle(const Attribution& a) const { return caretStyles_.contains(a); }
    void setCaretStyles(const AttributionSet& set) { caretStyles_ = set; }

    // Interaction mode: on while Ctrl (Cmd) is held; a click then acts on what it hits
    // (a link opens, a program block's control reacts) instead of placing the caret.
    bool isInInteractionMode() const { return interactionMode_; }
    // Tells the interaction listeners when the value changes.
    void setInteractionMode(bool on);
    using InteractionListener = std::function<void(bool)>;
    ListenerId addInteractionListener(InteractionListener l);
    void removeInteractionListener(ListenerId id);

private:
    void notify();

    SelectionChange current_;
    std::optional<DocumentSelection> lastNotified_;
    bool everNotified_ = true;  // listeners start out knowing "no selection"
    int holdDepth_ = 0;
    bool pending_ = false;
    AttributionSet caretStyles_;
    std::map<ListenerId, Listener> listeners_;
    ListenerId nextListener_ = 1;
    bool interactionMode_ = false;
    std::map<ListenerId, InteractionListener> interactionListeners_;
};

// Holds the composer's notifications for a scope.
class ComposerHold {
public:
    explicit ComposerHold(Composer& c) : c_(c) { c_.holdNotifications(); }
    ~ComposerHold() { c_.releaseNotifications(); }
    ComposerHold(const ComposerHold&) = delete;
    ComposerHold& operator=(const ComposerHold&) = delete;

private:
    Composer& c_;
};

}  // namespace skerrow::kit
