#pragma once

// The main window's side of the sub-windows: the factory that turns a window
// argument into an editor or guide window, where new sub-windows are placed, and
// opening a note or the user guide in a window of its own.

#include "models/note_id.h"
#include "utils/app_api.h"
#include "platform/window_host.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

struct StickerPanelServices;

// Installs the factory on the host: {"type": "editor", "note_id", "note_path"} gives an
// editor window of that note of the open vault (the path is not read), {"type": "user_guide",
// "locale"} a guide window; anything else is refused.
// An editor window's sticker panels reach what stickers answers as it opens (the main window's).
using StickerServicesSource = std::function<std::shared_ptr<const StickerPanelServices>()>;
SKERROW_APP_API void installSubWindowFactory(WindowHost& host = WindowHost::instance(), StickerServicesSource stickers = {});

// 1200 x 800 at the main window's position + 60 (x 100 when x + 1200 passes 1366, y 60
// when y + 800 passes 768), or at (100, 100) when the main window's position is unknown.
SKERROW_APP_API QRect editorWindowFrame(const std::optional<QPoint>& mainWindowPos);
// The same rules against the screen's available area when it is known: the window fits in it.
SKERROW_APP_API QRect editorWindowFrame(const std::optional<QPoint>& mainWindowPos, const std::optional<QRect>& available);
// 75 % of the main window's width within 1100..1600, 80 % of its height within 700..1000.
SKERROW_APP_API QSize guideWindowSize(const QSize& mainWindowSize);

// Creates, places, titles and shows the window of the open vault's note and records it in the
// registry. A note whose registered window is still open gets that window focused instead (and
// its id back).
SKERROW_APP_API QCoro::Task<WindowHost::WindowId> openNoteWindow(NoteId noteId, QString title,
                                                                std::optional<QPoint> mainWindowPos,
                                                                std::optional<QRect> available = std::nullopt);
// The user guide in its own window ("User Guide" / "用户手册").
SKERROW_APP_API WindowHost::WindowId openGuideWindow(const QString& locale, const QRect& mainWindowFrame);

// Asks every sub-window to close, all at once, and waits for their answers (each at most
// limitMs): a note window writes its pending typing first, and one whose write failed stays
// open with its text.
SKERROW_APP_API QCoro::Task<void> closeSubWindows(qint64 limitMs);

}  // namespace skerrow
