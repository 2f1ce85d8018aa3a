#pragma once

// Case folding for the keyword search. Text is folded one code point at a time
// to a lower-case form of the same UTF-16 length, so a position found in the
// folded copy is the same position in the text itself (snippets are cut from
// the original). Full lower-casing would lengthen some texts (U+0130 becomes
// "i" plus a combining dot) and shift every later position; here U+0130 folds
// to "i". The folding does not depend on the user's locale.

#include <QString>
#include <QByteArrayView>
#include <QStringView>

namespace skerrow {

// The folded copy; shares the text's storage when folding changes nothing.
QString foldForSearch(const QString& text);

// First position of needle in haystack (both already folded), or -1. An empty needle is found at 0.
qsizetype findFolded(QStringView haystack, QStringView needle);

// First position of needle (folded) in haystack with its A to Z read as a to z, or -1: the
// search of a short text (a title) whose folding changes only those letters.
qsizetype findIgnoringAsciiCase(QStringView haystack, QStringView needle);
// Whether the text with its A to Z read as a to z is the needle (folded).
bool equalsIgnoringAsciiCase(QStringView text, QStringView needle);

// First byte offset of needle (UTF-8 without A to Z) in the UTF-8 haystack with its A to Z read
// as a to z, or -1: the search of a text whose folding changes only those letters.
qsizetype findIgnoringAsciiCase(QByteArrayView haystack, QByteArrayView needle);

}  // namespace skerrow
