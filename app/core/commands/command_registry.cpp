#include "core/commands/command_registry.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "core/commands/ai_commands.h"
#include "core/commands/command_tables.h"

namespace skerrow {

CommandRegistry& CommandRegistry::instance() {
    static CommandRegistry registry;
    return registry;
}

void CommandRegistry::registerAll(const std::vector<CommandDef>& defs) {
    for (const CommandDef& def : defs) {
        const auto it = positions_.constFind(def.id);
        if (it != positions_.constEnd()) {
            commands_[it.value()] = def;
            continue;
        }
        positions_.insert(def.id, commands_.size());
        commands_.push_back(def);
    }
}

void CommandRegistry::clear() {
    commands_.clear();
    positions_.clear();
    handlers_.clear();
    recent_.clear();
}

void CommandRegistry::bindHandler(const QString& id, CommandHandler handler) {
    handlers_.insert(id, std::move(handler));
}

bool CommandRegistry::hasHandler(const QString& id) const { return handlers_.contains(id); }

bool CommandRegistry::execute(const QString& id) {
    const auto it = handlers_.constFind(id);
    if (it == handlers_.constEnd()) return false;
    // A copy: the handler may rebind or clear the registry while it runs.
    const CommandHandler handler = it.value();
    handler();
    recordRecentCommand(id);
    return true;
}

void CommandRegistry::recordRecentCommand(const QString& id) {
    recent_.removeAll(id);
    recent_.prepend(id);
    while (recent_.size() > kMaxRecent) recent_.removeLast();
}

const CommandDef* CommandRegistry::find(const QString& id) const {
    const auto it = positions_.constFind(id);
    return it == positions_.constEnd() ? nullptr : &commands_[it.value()];
}

std::vector<CommandDef> CommandRegistry::recentCommands() const {
    std::vector<CommandDef> out;
    for (const QString& id : recent_)
        if (const CommandDef* def = find(id)) out.push_back(*def);
    return out;
}

std::vector<CommandDef> CommandRegistry::byCategory(CommandCategory category) const {
    std::vector<CommandDef> out;
    for (const CommandDef& def : commands_)
        if (def.category == category) out.push_back(def);
    return out;
}

ShortcutBindings CommandRegistry::buildShortcutBindings() const {
    ShortcutBindings bindings;
    for (const CommandDef& def : commands_) {
        if (!def.shortcut) continue;
        const auto it = handlers_.constFind(def.id);
        if (it == handlers_.constEnd()) continue;
        bindings[*def.shortcut] = it.value();
    }
    return bindings;
}

std::optional<QString> CommandRegistry::getShortcutText(const QString& id) const {
    const CommandDef* def = find(id);
    if (!def) return std::nullopt;
    return def->formattedShortcut();
}

void initializeCommands() {
    CommandRegistry& registry = CommandRegistry::instance();
    registry.clear();
    registry.registerAll(globalCommands());
    registry.registerAll(editorCommands());
    registry.registerAll(aiCommands());
    registry.registerAll(aiWritingCommands());
    registry.registerAll(aiFeatureCommands());
}

std::optional<QString> getCommandShortcut(const QString& commandId) {
    return CommandRegistry::instance().getShortcutText(commandId);
}

QString buildTooltipWithShortcut(const QString& label, const QString& commandId) {
    const std::optional<QString> shortcut = getCommandShortcut(commandId);
    if (!shortcut) return label;
    return label + QStringLiteral(" (") + *shortcut + QLatin1Char(')');
}

QString commandLabel(const QString& labelKey) {
    return S::current().textOf(labelKey).value_or(labelKey);
}

}  // namespace skerrow
