#pragma once

// The words of a stored note document that an embedding is made from, read through the block
// codec the editor reads the note with (legacy forms converted, raw Markdown read, spans and
// zero-width marks dropped, inline formulas as their LaTeX): the text of text blocks, the code
// of code and diagram blocks, the LaTeX of formula blocks, each on a line of its own in the
// note's order. Pictures, boards, embeds and rules give no words.

#include "utils/json.h"

#include <QString>

#include <optional>

namespace skerrow::emb {

// None when the document holds no "doc" map or its blocks cannot be read.
std::optional<QString> embeddingTextOfDocument(const json::Object& primaryDocument);

}  // namespace skerrow::emb
