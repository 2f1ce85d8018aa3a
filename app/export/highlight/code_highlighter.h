#pragma once

// Syntax highlighting for exported code blocks: code cut into tokens named by class
// ("keyword", "string", "title.function_", ...), each class given its colour by the writer.
// Plain C++, synchronous and without state, so a writer's worker thread may call it.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace skerrow::highlight {

struct HighlightToken {
    QString text;
    QString className;  // empty: plain text in the surrounding colour
    friend bool operator==(const HighlightToken&, const HighlightToken&) = default;
};

// Lower-cased and trimmed, aliases resolved ("JS" -> "javascript", "c++" -> "cpp"); any other
// name passes unchanged.
QString normalizeLanguage(const QString& name);

// The languages highlight() knows, by their normalised names.
const QStringList& knownLanguages();

// The code's tokens in a language (a normalised name); the empty name picks the language whose
// words the code uses most (plain tokens when none fits). None for a language not known. The
// tokens' texts joined give the code back unchanged.
std::optional<std::vector<HighlightToken>> highlight(const QString& code, const QString& language);

// The language the empty name would pick, or an empty text when none fits.
QString detectLanguage(const QString& code);

// "#RRGGBB" of a class (only its first word counts), or none for the surrounding colour.
std::optional<QString> highlightColor(const QString& className);

}  // namespace skerrow::highlight
