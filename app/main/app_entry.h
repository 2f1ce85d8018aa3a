#pragma once

#include "utils/app_api.h"

#include <QSizeF>
#include <QStringList>
#include <optional>

// The application library's one entry point: the host hands over its arguments
// and gets the process exit code back.
extern "C" SKERROW_APP_API int skerrowAppMain(int argc, char** argv);

namespace skerrow {

// What a process runs, decided once from its arguments: "multi_window", a window
// id and a JSON object ("type" "editor" with "note_id" and "note_path", or
// "user_guide" with an optional "locale") start a sub-window; anything else,
// malformed sub-window arguments included, starts the main window.
struct EntryRoute {
    enum class Kind { mainWindow, editorWindow, guideWindow };
    Kind kind = Kind::mainWindow;
    qint64 windowId = 0;
    QString noteId;
    std::optional<QString> locale;
};
SKERROW_APP_API EntryRoute parseEntryArguments(const QStringList& arguments);

// 85 % of the first screen's logical size when that is at least 680 x 480, kept
// within 680..1200 by 480..800; else (or without a screen) 1200 x 800.
SKERROW_APP_API QSizeF initialWindowSize(const std::optional<QSizeF>& screenLogicalSize);

// Milliseconds since this process started (the kernel's start time).
SKERROW_APP_API double msSinceProcessStart();

}  // namespace skerrow
