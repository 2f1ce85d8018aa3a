#pragma once

// What the editor's load path decides before it reads a note: whether the saved
// blocks of a draft stand for the note or the Markdown must be read again, how
// a Markdown text is cleaned first, and the form in which the editor recognises
// its own Markdown coming back.

#include "utils/json.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace skerrow::markdown {

// A rule line ("---", "***", "___") or a "<details" line outside the front matter
// and outside fenced code and "$$" formula blocks.
bool hasRuleOutsideFrontMatter(const QString& markdown);
bool hasDetailsOutsideFrontMatter(const QString& markdown);

// The saved blocks stand for the note unless there are none, or the Markdown has
// a rule (or details block) that no saved block holds: a draft of an old writer
// that lost them.
bool savedBlocksWin(const std::vector<json::Object>& blocks, const QString& markdown);

// With first-line indent on: paragraph lines lose up to two leading U+3000.
QString stripLeadingFullWidthSpaces(const QString& markdown);

// Line ends unified, U+200B lines emptied, table lines without trailing blanks
// (outside fences), trailing line feeds cut to one.
QString normalizeForEchoGuard(const QString& markdown);

// The vault's note titles and aliases, lower-cased: wiki links to them are drawn as
// resolved. A target counts lower-cased and cut at its first "#".
QSet<QString> lowerCaseTitles(const QStringList& titlesAndAliases);
bool isKnownWikiTarget(const QSet<QString>& lowerTitles, const QString& target);

}  // namespace skerrow::markdown
