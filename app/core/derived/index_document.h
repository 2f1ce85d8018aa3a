#pragma once

// Reading the index document: the JSON object, shaped like the primary note
// document, from which one note's entries are derived ("meta", "doc" /
// "blocks", "refs", "resources", "tags"). The builders' input records point
// into a document, which must outlive them.

#include "utils/json.h"

#include <QString>
#include <vector>

namespace skerrow {

// A note's blocks: those of "doc" / "blocks" in the document's root order (an object; in
// stored order without a root), or its items (an array); items that are not objects are
// left out.
using BlockList = std::vector<const json::Object*>;

namespace indexdoc {

BlockList blocks(const json::Object& doc);
// The items of a "children" array that are objects; TypeError when "children" is not an array.
BlockList children(const json::Object& block);
// "meta" / "updated_at" (any number, truncated); the fallback when absent. TypeError for another type.
qint64 updatedAt(const json::Object& doc, qint64 fallback);
// "meta" / "title"; "Untitled" when absent.
QString title(const json::Object& doc);
// The object under the key; an empty object when absent or null, TypeError for another type.
const json::Object& section(const json::Object& doc, std::string_view key);

}  // namespace indexdoc

}  // namespace skerrow
