#pragma once

// The three-way decision of a sync round: for every path of the base, local and remote maps,
// one action. Content hashes decide; where they cannot tell two alive sides apart the path is
// a conflict, never a choice by modification times (clocks skew, directory scans stamp now).

#include "core/sync/sync_index.h"
#include "utils/app_api.h"

#include <QString>
#include <initializer_list>

namespace skerrow {

enum class MergeAction { noop, download, upload, delete_, conflict };

// "MergeAction.noop" ... "MergeAction.delete" ... "MergeAction.conflict".
SKERROW_APP_API QString mergeActionName(MergeAction action);

struct MergeEntry {
    Idx idx;  // what both indexes hold for the path after the round
    MergeAction action = MergeAction::noop;

    bool operator==(const MergeEntry&) const = default;
};

// Paths in first-seen order: base, then local-only, then remote-only.
using MergeResult = OrderedMap<MergeEntry>;

// Tombstones older than this are forgotten.
inline constexpr qint64 kTombstoneMaxAgeMs = 7'776'000'000;  // 90 days

// nowMs stamps new tombstones and ages old ones.
SKERROW_APP_API MergeResult threeWayMerge(const IdxMap& base, const IdxMap& local, const IdxMap& remote, qint64 nowMs);

// Three alive entries with a base.
SKERROW_APP_API MergeEntry mergeWithHash(const Idx& base, const Idx& local, const Idx& remote);
// Two alive sides the base cannot settle: equal hashes are the same file, anything else a conflict.
SKERROW_APP_API MergeEntry sameOrConflict(const Idx& local, const Idx& remote);
// The newest ts of the entries given (null ones skipped); nowMs when none is above 0.
SKERROW_APP_API qint64 newestTs(std::initializer_list<const Idx*> entries, qint64 nowMs);

}  // namespace skerrow
