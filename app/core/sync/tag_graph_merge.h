#pragma once

// Three-way merges of the two tag files every device rewrites whole: the tag graph
// ("tag_graph_v2.json") and the tag styles ("tag_styles_v2.json"). Pure functions of the
// decoded objects; wrong types are a result with a reason, never an exception.

#include "utils/app_api.h"
#include "utils/json.h"

#include <QString>

namespace skerrow {

struct SKERROW_APP_API TagGraphMergeResult {
    QString mergedJson;    // the merged file; empty when the merge gave up
    int autoResolved = 0;  // a tag changed or deleted on one side only
    int lwwResolved = 0;   // changed on both sides (or differing without a base): newer timestamp
    int added = 0;         // a tag present on one side only, without a base entry
    QString typeError;     // empty on success, else the field that had the wrong type

    bool ok() const { return typeError.isEmpty(); }
};

// base may be null (no base copy).
SKERROW_APP_API TagGraphMergeResult tagGraphMerge(const json::Object* base, const json::Object& local,
                                                  const json::Object& remote);

// Per style entry: one side's value, the common value, or the side that changed it; the
// remote value wins every undecided case. Styles take any JSON values, so this cannot fail.
SKERROW_APP_API QString tagStylesMerge(const json::Object* base, const json::Object& local, const json::Object& remote);

}  // namespace skerrow
