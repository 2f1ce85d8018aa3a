#pragma once

// Display formulas in Markdown text: a block between lines of "$$" (or "\[" and "\]"), and for
// outside clients also a whole formula on one line. The preview and the printout read the
// multi-line form; the agent dialect reads the one-line form first, then the multi-line one.
// Equation labels: "\notag" gives none, "\tag*{x}" x, "\tag{x}" "(x)", any other formula the
// next number of its pane's controller.

#include "utils/app_api.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <optional>

namespace skerrow::markdown {

// A formula taken from the lines of a text, and the index of the first line after it.
struct TexBlock {
    QString latex;  // the lines between the delimiters, each with its line feed
    qsizetype next = 0;
};

class SKERROW_APP_API TexBlockSyntax {
public:
    // A line holding only "$$" or "\[" (group 1), blanks around it allowed.
    static const QRegularExpression& openLine();
    // A line holding only "$$" or "\]" (group 1).
    static const QRegularExpression& closeLine();
    static bool canParse(const QString& line);
    // From an opening line: the lines up to the closer that partners the opener ("$$" for
    // "$$", "\]" for "\["), or up to the end of the text when it never comes.
    static TexBlock parse(const QStringList& lines, qsizetype at);
};

class SKERROW_APP_API SingleLineMathBlockSyntax {
public:
    // "$$" or "\[", at least one character, "$$" or "\]" on one line (the pair need not match).
    static const QRegularExpression& pattern();
    static bool canParse(const QString& line);
    // The text between the delimiters, trimmed.
    static TexBlock parse(const QStringList& lines, qsizetype at);
};

// The numbers of one pane's display equations: 1, 2, 3 after each reset.
class SKERROW_APP_API TexNumberingController {
public:
    int next() { return ++counter_; }
    void reset() { counter_ = 0; }
    int counter() const { return counter_; }

private:
    int counter_ = 0;
};

// A display formula ready to draw: the source without its label commands, and its label.
struct TexLabelled {
    QString latex;  // trimmed
    QString label;  // "(3)", "(3a)", "A"; empty with "\notag"
};

// The label of a display formula, a number taken from the controller only when neither
// "\notag" nor a tag command gives one.
SKERROW_APP_API TexLabelled labelTexBlock(const QString& source, TexNumberingController& numbering);

}  // namespace skerrow::markdown
