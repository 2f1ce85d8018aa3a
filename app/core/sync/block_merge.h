#pragma once

// Three-way merge of one note's primary document, block by block: the copy of the last
// agreed round (the base), the local copy and the remote copy. Pure: no files, no state.

#include "utils/app_api.h"
#include "utils/json.h"

#include <QString>
#include <optional>

namespace skerrow {

// Why no merged document came out; the caller logs it and keeps both versions.
enum class BlockMergeFailure {
    none,
    noDocument,  // the local or remote copy has no "doc"
    typeError,   // a field the merge reads has the wrong type
};

struct SKERROW_APP_API BlockMergeResult {
    std::optional<json::Object> mergedDoc;  // none when the merge gave up
    int autoResolved = 0;                   // taken from the one side that changed the block
    int identicalChanges = 0;               // changed on both sides to the same content
    int lwwResolved = 0;                    // changed differently: the newer document's block
    BlockMergeFailure failure = BlockMergeFailure::none;
    QString detail;  // what had the wrong type

    static BlockMergeResult failed(BlockMergeFailure why, QString detail = {});
};

SKERROW_APP_API const char* blockMergeFailureName(BlockMergeFailure failure);

// base may be null (no base copy). The merged document's top-level "updated_at" is nowMs.
SKERROW_APP_API BlockMergeResult blockLevelMerge(const json::Object* base, const json::Object& local,
                                                 const json::Object& remote, qint64 nowMs);
// The same at Clock's now.
SKERROW_APP_API BlockMergeResult blockLevelMerge(const json::Object* base, const json::Object& local,
                                                 const json::Object& remote);

// The block's top-level members other than "id", keys in UTF-16 code-unit order, nested values
// as stored: two blocks are equal when these texts are.
SKERROW_APP_API std::string canonicalBlockJson(const json::Object& block);

}  // namespace skerrow
