#pragma once

// The shape of a stored block document ({"root": [ids], "blocks": {id: block}}: the "doc" of a
// draft, the body of a primary note document or of an import): the one place that walks it by
// its keys. What a block holds is the block kinds' business (core/editor/blocks).

#include "utils/json.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace skerrow::doc {

// The root list, or nullptr when the document has none (not a block document).
const json::Array* rootOf(const json::Object& doc);
// The blocks by id, or nullptr when the document has none.
const json::Object* blocksOf(const json::Object& doc);
// The blocks in root order: entries that are texts naming a block that is an object, each id
// once. Without a "root" list, the blocks in their stored order.
std::vector<const json::Object*> inRootOrder(const json::Object& doc);
// The same blocks, to change in place. A document changed in place must be whole: a stored
// block that is not an object is a FormatError.
std::vector<json::Object*> inRootOrderToChange(json::Object& doc);
// Every block under a new id (its key, its "id" and the root entries naming it); root entries
// that name no block stay as they are.
void renameBlocks(json::Object& doc, const std::function<QString()>& newId);
// The document's root and blocks set to these, its other members kept in place ("root" and
// "blocks" added at the end when new).
void setBody(json::Object& doc, json::Array root, json::Object blocks);
// A document of blocks in order, keyed by their "id" (each block must carry one).
json::Object bodyOf(std::vector<json::Object> blocksInOrder);
// The stored blocks of a body whichever form it has: blocks by id in root order (inRootOrder),
// or the items of an older list of blocks that are objects, in list order. Empty when the body
// has no blocks (absent or null); nullopt when its blocks are neither an object nor a list.
std::optional<std::vector<const json::Object*>> storedBlocksOf(const json::Object& doc);

// Blocks put into a document before or after its root's entries, or in place of its body. A
// block under an id the document holds takes that block's place; new ones follow its blocks.
// The document's own "root" and "blocks", when present and not null, must be a list and a map,
// even when replaced: a TypeError otherwise, the document unchanged.
enum class Put { before, after, instead };
void putBlocks(json::Object& doc, json::Array root, json::Object blocks, Put where);

// The blocks of a document that may keep them in the older form, a list: the list's objects in
// its order, else inRootOrder; none without "blocks". A "blocks" of another type (null too) is
// a TypeError: storedBlocksOf for the strict readers.
std::vector<const json::Object*> inRootOrderOrListed(const json::Object& doc);

}  // namespace skerrow::doc
