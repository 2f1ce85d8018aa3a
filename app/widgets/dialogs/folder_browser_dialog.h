#pragma once

// The application's own folder browser: quick locations, the current folder's sub-folders with
// vault folders marked, and New Folder.

#include "utils/app_api.h"

#include <QString>
#include <optional>

namespace skerrow {

// The outcome of New Folder: the new folder's path, or the text to show.
struct FolderCreation {
    std::optional<QString> path;
    QString error;  // "Failed to create directory: <reason>" when refused or failed
};

// Makes the folder name (trimmed) inside parent. A name that is empty, "." or "..", or holds a
// path separator is refused: it would land somewhere the listing does not show, or nowhere.
SKERROW_APP_API FolderCreation createFolderIn(const QString& parent, const QString& name);

}  // namespace skerrow
