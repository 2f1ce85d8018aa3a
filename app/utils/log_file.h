#pragma once

// The program's own log: every line of utils/log to stderr and to a file in the user's state
// folder ($XDG_STATE_HOME/skerrownotes, else ~/.local/state/skerrownotes), kept to a few MB by
// rotation. The lines are the log's masked ones; the folder and the file are the user's alone.

#include <QString>
#include <QtGlobal>

namespace skerrow::log {

inline constexpr qint64 kLogFileMaxBytes = 2 * 1024 * 1024;
inline constexpr int kLogFilesKept = 2;  // "<name>.1" and "<name>.2" beside the one written

// Where the program's log is written.
QString logFilePath();

// From now on every line goes to stderr and to the file, stamped with its UTC time; a file
// grown past maxBytes becomes "<name>.1" (the one before "<name>.2", the oldest dropped). A
// folder or file that cannot be made leaves only stderr, said once there.
void startProcessLog(const QString& filePath = logFilePath(), qint64 maxBytes = kLogFileMaxBytes,
                     bool toStderr = true);
// Stops writing (the file closed); nothing before a start.
void stopProcessLog();

}  // namespace skerrow::log
