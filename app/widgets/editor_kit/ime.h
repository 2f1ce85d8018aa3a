#pragma once

// How an editor presents itself to the input method: a role naming it, the
// keyboard appearance and what the Enter key does. The view answers these
// through inputMethodQuery (hints, enter key type, platform data) and tells the
// input method again whenever they change, so that input methods and on-screen
// keyboards that read them (ibus, fcitx, the Wayland text-input protocols,
// virtual keyboards) set themselves up for this editor.

#include <QColor>
#include <QString>
#include <QVariant>

namespace skerrow::kit {

enum class KeyboardAppearance : quint8 { light, dark };

enum class EnterKeyAction : quint8 { newline, done, go, send, search, next, previous };

struct ImeConfiguration {
    // Names this editor to the input method (per-field history, learned words).
    QString inputRole;
    KeyboardAppearance keyboardAppearance = KeyboardAppearance::light;
    EnterKeyAction enterAction = EnterKeyAction::newline;
    // Added to the hints the enter action implies (multi-line for newline).
    Qt::InputMethodHints extraHints = Qt::ImhNone;

    bool operator==(const ImeConfiguration&) const = default;

    // The role of a document editor: "skerrow_editor_" followed by its id.
    static QString editorInputRole(const QString& editorId);
    // Light keys on a light page (relative luminance above 0.5), dark keys otherwise.
    static KeyboardAppearance appearanceFor(const QColor& pageColor);

    Qt::InputMethodHints hints() const;
    Qt::EnterKeyType enterKeyType() const;
    // Qt::ImPlatformData: {"inputRole", "keyboardAppearance" ("light"/"dark"), "enterAction"}.
    QVariantMap platformData() const;
};

QString enterKeyActionName(EnterKeyAction action);

}  // namespace skerrow::kit
