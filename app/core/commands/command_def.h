#pragma once

// A command: one user action reachable by name or keyboard shortcut, described
// once as a constant definition.

#include <QString>
#include <QStringList>
#include <Qt>
#include <optional>

namespace skerrow {

// Display order of the shortcut sheet.
enum class CommandCategory { file, edit, format, insert, navigate, view, tag, vault, help };
inline constexpr CommandCategory kCommandCategories[] = {
    CommandCategory::file,     CommandCategory::edit, CommandCategory::format, CommandCategory::insert,
    CommandCategory::navigate, CommandCategory::view, CommandCategory::tag,    CommandCategory::vault,
    CommandCategory::help};

// Where a command belongs; nothing consults it for dispatch.
enum class CommandScope { global, editor };

// One trigger key with exactly these modifiers held. Meta is the Windows key on
// Windows and Command on macOS.
struct KeyActivator {
    Qt::Key key = Qt::Key_unknown;
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool meta = false;

    friend bool operator==(const KeyActivator&, const KeyActivator&) = default;
    friend auto operator<=>(const KeyActivator&, const KeyActivator&) = default;
};

// Builders for the command tables.
constexpr KeyActivator key(Qt::Key k) { return {k}; }
constexpr KeyActivator ctrl(Qt::Key k) { return {k, true}; }
constexpr KeyActivator ctrlShift(Qt::Key k) { return {k, true, true}; }
constexpr KeyActivator ctrlAlt(Qt::Key k) { return {k, true, false, true}; }
constexpr KeyActivator shift(Qt::Key k) { return {k, false, true}; }
constexpr KeyActivator alt(Qt::Key k) { return {k, false, false, true}; }
constexpr KeyActivator cmd(Qt::Key k) { return {k, false, false, false, true}; }
constexpr KeyActivator cmdShift(Qt::Key k) { return {k, false, true, false, true}; }
constexpr KeyActivator cmdAlt(Qt::Key k) { return {k, false, false, true, true}; }

struct CommandDef {
    QString id;              // "area.name", the registry key
    QString labelKey;        // key of the display label in the localisation table
    QString descriptionKey;  // empty when there is none
    CommandCategory category = CommandCategory::file;
    QString icon;  // glyph name of the icon set ("note_add_outlined")
    std::optional<KeyActivator> shortcut;
    std::optional<KeyActivator> macShortcut;  // absent: shortcut stands for macOS too
    CommandScope scope = CommandScope::global;
    QStringList keywords;
    bool requiresSelection = false;

    // The shortcut as display text: "Ctrl+Shift+P" (Windows) or "⇧⌘P" (macOS).
    std::optional<QString> formatShortcut(bool isMac) const;
    std::optional<QString> formattedShortcut() const { return formatShortcut(false); }
    // The shortcut of the platform: macShortcut (or shortcut) on macOS.
    std::optional<KeyActivator> platformShortcut(bool isMac) const;
    // Display label of a trigger key.
    static QString keyLabel(Qt::Key key, bool isMac);
};

// A command of the tables: its description key is the label key plus "_desc".
CommandDef makeCommandDef(CommandScope scope, const char* id, const char* labelKey, CommandCategory category,
                          const char* icon, std::optional<KeyActivator> shortcut,
                          std::optional<KeyActivator> macShortcut, QStringList keywords,
                          bool requiresSelection = false);

// The display text of an activator in the Windows or the macOS form.
QString formatActivator(const KeyActivator& activator, bool isMac);

}  // namespace skerrow
