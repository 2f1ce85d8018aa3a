#pragma once

// The Markdown form of a note, written from its blocks (the draft's "blocks" in
// root order): one paragraph per line, an empty paragraph as a line holding only
// U+200B, blank lines only after the block kinds that need them.

#include "utils/json.h"

#include <QString>
#include <vector>

namespace skerrow::markdown {

QString writeMarkdown(const std::vector<json::Object>& blocks);

// The fence for a code text: three backticks, or one more than its longest run of three or more.
QString fenceFor(const QString& code);

}  // namespace skerrow::markdown
