#pragma once

// The process-wide command registry: definitions in registration order, the
// handlers bound to command ids, and the recently executed commands.

#include "core/commands/command_def.h"

#include <QHash>
#include <functional>
#include <map>
#include <vector>

namespace skerrow {

using CommandHandler = std::function<void()>;
using ShortcutBindings = std::map<KeyActivator, CommandHandler>;

class CommandRegistry {
public:
    static CommandRegistry& instance();

    // Stores each definition under its id; a known id keeps its first position.
    void registerAll(const std::vector<CommandDef>& defs);
    // Forgets definitions, handlers and recent commands.
    void clear();

    void bindHandler(const QString& id, CommandHandler handler);
    bool hasHandler(const QString& id) const;
    // Runs the bound handler and records the id as recent; false (and nothing
    // changes) without a handler. A handler's exception propagates and the id is
    // then not recorded.
    bool execute(const QString& id);

    std::vector<CommandDef> allCommands() const { return commands_; }
    const CommandDef* find(const QString& id) const;
    // Definitions of the recent ids, newest first; ids no longer registered are skipped.
    std::vector<CommandDef> recentCommands() const;
    std::vector<CommandDef> byCategory(CommandCategory category) const;
    // Shortcut to handler for every definition with a shortcut and a bound handler
    // (macShortcut is never bound). Handlers called through it do not touch the
    // recent list.
    ShortcutBindings buildShortcutBindings() const;
    // The Windows-form shortcut text of a registered command; nothing without one.
    std::optional<QString> getShortcutText(const QString& id) const;

    static constexpr int kMaxRecent = 10;

private:
    CommandRegistry() = default;
    void recordRecentCommand(const QString& id);

    std::vector<CommandDef> commands_;
    QHash<QString, size_t> positions_;
    QHash<QString, CommandHandler> handlers_;
    QStringList recent_;
};

// Empties the registry and registers the global, editor and AI command lists.
void initializeCommands();

// getShortcutText of the registry instance.
std::optional<QString> getCommandShortcut(const QString& commandId);
// "Bold (Ctrl+B)": the label followed by the command's shortcut, or the label alone.
QString buildTooltipWithShortcut(const QString& label, const QString& commandId);

// The display label of a command's label key in the current language; the key itself
// when the localisation table has no text for it. Raises the missing-localisation
// error when no localisation is loaded.
QString commandLabel(const QString& labelKey);

}  // namespace skerrow
