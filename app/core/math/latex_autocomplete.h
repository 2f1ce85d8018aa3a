#pragma once

// The backslash commands offered while a formula is typed: each with a glyph to show, the text
// that replaces the typed command ("·" marks a place to fill) and an English description.

#include <QString>
#include <vector>

namespace skerrow::math {

struct AutocompleteEntry {
    QString command;  // with its backslash
    QString preview;
    QString insertText;
    QString description;
};

class LatexAutocompleteService {
public:
    // Every command whose name (without the backslash) starts with the prefix, ignoring case,
    // in table order; empty for an empty prefix.
    static std::vector<AutocompleteEntry> suggest(const QString& prefix);
    // The whole table in order.
    static const std::vector<AutocompleteEntry>& all();
};

}  // namespace skerrow::math
