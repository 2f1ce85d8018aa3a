#pragma once

// Inline Markdown of the notes' dialect and the editor's text with spans, both
// ways. Reading: code, inline formulas, strike-through, underline, superscript,
// subscript, bold, italic, wiki links, links, bare web addresses and the
// highlight, colour and size forms the writer stores. Writing: markers inserted
// around the visible text in a fixed nesting order.

#include "models/document/format_text.h"

#include <QString>

namespace skerrow::markdown {

// Whether the text holds one of "$", "~", "<", "*", "`", "[" (then it is read styled).
bool hasInlineStyles(const QString& text);

// One line (or a quote's lines) of inline Markdown as visible text and spans.
doc::FormatText parseInlineMarkdown(const QString& text);
// The reader's rule: styled when hasInlineStyles holds, else the plain text.
doc::FormatText readInlineText(const QString& text);

// "[[Target|label]]" and "[text](url)" (not after "!") as their shown text with
// "wiki" and "link" spans.
doc::FormatText legacyLinksToNative(const QString& text);

// The inline Markdown of a stored text (raw text with spans, style sentinels allowed).
QString encodeInlineMarkdown(const doc::FormatText& text);

// Style sentinel pairs as Markdown markers.
QString restoreStyling(const QString& text);
// One paragraph's Markdown with legacy prefixes normalised.
QString toMarkdownLine(const QString& text);

// A colour the writer may put into a style attribute: "#" and 3 to 8 hex digits.
bool isSafeColour(const QString& colour);
// The shortest decimal that reads back as the same number, always with a fraction.
QString scaleText(double scale);
// A link address with the characters that would end or break "[text](address)" encoded.
QString encodeLinkAddress(const QString& url);
// A link's address as "[text](address)" writes it for a CommonMark reader: parentheses that
// pair kept as they are, others escaped, spaces and line breaks encoded.
QString linkDestination(const QString& url);
// A link's or picture's address and its title ("b.png \"Title\"" or "b.png 'Title'"): the
// title is never part of the address.
std::pair<QString, QString> splitLinkTitle(const QString& target);
QString linkTitle(const QString& title);

// The fence for a code text: three backticks, or one more than its longest run of three or
// more (the reader closes a fence only at a run at least as long).
QString fenceFor(const QString& code);

}  // namespace skerrow::markdown
