#pragma once

// Ranking of commands for the palette and filtering for the shortcut sheet.

#include "core/commands/command_def.h"

#include <functional>
#include <vector>

namespace skerrow {

using CommandLabelFn = std::function<QString(const CommandDef&)>;

// Fuzzy score of a query against a target, both already lower-cased: every query
// character must appear in order; runs and word starts score higher, long targets
// lower. 0 means no match.
int fuzzyMatch(const QString& target, const QString& query);

struct CommandSearchResult {
    CommandDef command;
    int score = 0;
};

// Commands matching the query (lower-cased and trimmed; empty gives all of them in
// order, each with score 0), best first; equal scores keep registration order. A
// command scores the best of: 1000 for its exact id, its id's fuzzy score + 100, its
// label's fuzzy score, and each keyword's fuzzy score + 50.
std::vector<CommandSearchResult> searchCommands(const std::vector<CommandDef>& commands, const QString& query,
                                                const CommandLabelFn& label);

// The shortcut sheet's test: a command with a shortcut on the platform whose label,
// shortcut text or a keyword contains the query (lower-cased, not trimmed).
bool cheatsheetMatches(const CommandDef& command, const QString& label, const QString& query, bool isMac);

}  // namespace skerrow
