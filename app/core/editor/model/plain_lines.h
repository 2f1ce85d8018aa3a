#pragma once

// A plain-text form of a document: one line per block, with a prefix telling
// its kind ("# " headings, "- " and "1. " list items, "- [ ] " and "- [x] "
// tasks, "> " quotes, "---" rules, "![alt](url)" images) and two spaces per
// indent level. A line break inside a block is written as U+2028. Formatting
// is not kept. Used by tools and tests that load and save documents as text.

#include <QString>
#include <vector>

#include "core/editor/model/document.h"

namespace skerrow::kit {

std::vector<NodePtr> nodesFromPlainLines(const QString& text);
QString plainLinesFromNodes(const std::vector<NodePtr>& nodes);

}  // namespace skerrow::kit
