#pragma once

// The store steps of merging a tag file changed on both sides: download the remote copy,
// merge it with the local one against the base copy of the last round, replace the local
// file atomically, upload it and record it as the new base.

#include "core/sync/sync_client.h"
#include "utils/app_api.h"

#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

namespace skerrow {

struct TagFileMergeContext {
    QString vaultDir;
    QString vaultId;
    SyncClient* client = nullptr;
    std::function<void(const QString&)> onLog;
    std::function<void(const QString&)> onError;
};

// True when the merged file was written locally, uploaded and recorded as the new base; false
// (reported through the callbacks) otherwise, and the round keeps both versions. A failure after
// the local write leaves the merged content in place and the base as it was.
SKERROW_APP_API QCoro::Task<bool> tryTagFileMerge(TagFileMergeContext context, QString relativePath, QString localFile);

// Whether the path's last segment names one of the two tag files this merge knows.
SKERROW_APP_API bool isMergeableTagFile(const QString& relativePath);

}  // namespace skerrow
