#pragma once

// User text inside the AI prompts stands in wrapper tags that the prompts tell the model to
// read as data. Nothing wrapped may close a wrapper early: attribute values are escaped, and a
// closing wrapper tag inside wrapped text is broken so that it no longer reads as one.

#include <QString>

namespace skerrow {

// "&", "<", ">" and the double quote as entities, in that order.
QString escapePromptAttribute(const QString& text);

// "</context>", "</user_content>", "</note_content>" and "</user_instruction>" (any case,
// blanks inside the tag allowed) written as "<\/context>" ...; the rest unchanged.
QString neutraliseWrapperTags(const QString& text);

}  // namespace skerrow
