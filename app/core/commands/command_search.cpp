#include "core/commands/command_search.h"

#include <algorithm>

namespace skerrow {

namespace {

bool startsWord(const QString& target, qsizetype i) {
    if (i == 0) return true;
    const QChar before = target[i - 1];
    if (before == QLatin1Char('.') || before == QLatin1Char('_') || before == QLatin1Char(' ')) return true;
    // A caseless or upper-case character after a lower-case or caseless one (digits, CJK).
    const QChar here = target[i];
    return before == before.toLower() && here == here.toUpper();
}

}  // namespace

int fuzzyMatch(const QString& target, const QString& query) {
    if (query.isEmpty() || target.isEmpty()) return 0;
    qsizetype q = 0;
    int score = 0;
    int run = 0;
    bool previousMatched = false;
    for (qsizetype i = 0; i < target.size() && q < query.size(); ++i) {
        if (target[i] != query[q]) {
            previousMatched = false;
            run = 0;
            continue;
        }
        if (previousMatched) {
            run += 5;
            score += 10 + run;
        } else {
            run = 0;
            score += 10;
        }
        if (startsWord(target, i)) score += 15;
        ++q;
        previousMatched = true;
    }
    if (q < query.size()) return 0;
    score -= int((target.size() - query.size()) / 3);
    return std::max(score, 1);
}

std::vector<CommandSearchResult> searchCommands(const std::vector<CommandDef>& commands, const QString& query,
                                                const CommandLabelFn& label) {
    const QString q = query.trimmed().toLower();
    std::vector<CommandSearchResult> results;
    if (q.isEmpty()) {
        for (const CommandDef& c : commands) results.push_back({c, 0});
        return results;
    }
    for (const CommandDef& c : commands) {
        const QString id = c.id.toLower();
        int best = 0;
        if (id == q) {
            best = 1000;
        } else if (const int f = fuzzyMatch(id, q); f > 0) {
            best = f + 100;
        }
        best = std::max(best, fuzzyMatch(label(c).toLower(), q));
        for (const QString& keyword : c.keywords)
            if (const int f = fuzzyMatch(keyword.toLower(), q); f > 0) best = std::max(best, f + 50);
        if (best > 0) results.push_back({c, best});
    }
    std::stable_sort(results.begin(), results.end(),
                     [](const CommandSearchResult& a, const CommandSearchResult& b) { return a.score > b.score; });
    return results;
}

bool cheatsheetMatches(const CommandDef& command, const QString& label, const QString& query, bool isMac) {
    const std::optional<QString> shortcut = command.formatShortcut(isMac);
    if (!shortcut) return false;
    if (query.isEmpty()) return true;
    const QString q = query.toLower();
    if (label.toLower().contains(q) || shortcut->toLower().contains(q)) return true;
    return std::any_of(command.keywords.begin(), command.keywords.end(),
                       [&q](const QString& k) { return k.toLower().contains(q); });
}

}  // namespace skerrow
