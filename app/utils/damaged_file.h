#pragma once

// Keeping a file that could not be understood before anything is written in its place.

#include <QString>

namespace skerrow::fileio {

// Renames path to "<path>.damaged-<yyyyMMdd-HHmmss>" (by the current clock), adding "-1", "-2"..
// when that name is taken, never replacing another kept copy. The new path; IoError when the
// rename fails.
QString setAsideDamaged(const QString& path);

}  // namespace skerrow::fileio
