#include "main/sub_windows.h"

#include "config/s.h"
#include "main/app_entry.h"
#include "services/process/signal_service.h"
#include "services/process/window_registry.h"
#include "services/session/vault_session.h"
#include "ui/windows/editor_window.h"
#include "ui/windows/guide_window.h"
#include "ui/windows/widget_window.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/log.h"

#include <algorithm>
#include <vector>

namespace skerrow {

void installSubWindowFactory(WindowHost& host, StickerServicesSource stickers) {
    host.setWindowFactory([stickers = std::move(stickers)](WindowHost::WindowId id, const QString& argument) -> std::unique_ptr<WindowHost::Window> {
        const EntryRoute route =
            parseEntryArguments({QStringLiteral("multi_window"), QString::number(id), argument});
        if (route.kind == EntryRoute::Kind::editorWindow) {
            const std::optional<NoteId> noteId = NoteId::tryFrom(route.noteId);
            if (!noteId) return nullptr;
            // The window belongs to the vault open as it opens.
            auto* window = new EditorWindow(id, *noteId, VaultSession::currentShared());
            if (stickers) window->setStickerServices(stickers());
            auto hosted = std::make_unique<WidgetWindow>(window);
            window->start();
            return hosted;
        }
        if (route.kind == EntryRoute::Kind::guideWindow) {
            auto* window = new GuideWindow(id, route.locale);
            auto hosted = std::make_unique<WidgetWindow>(window);
            window->start();
            return hosted;
        }
        return nullptr;
    });
}

QRect editorWindowFrame(const std::optional<QPoint>& pos) {
    if (!pos) return QRect(100, 100, 1200, 800);
    const int x = pos->x() + 60 + 1200 > 1366 ? 100 : pos->x() + 60;
    const int y = pos->y() + 60 + 800 > 768 ? 60 : pos->y() + 60;
    return QRect(x, y, 1200, 800);
}

QRect editorWindowFrame(const std::optional<QPoint>& pos, const std::optional<QRect>& available) {
    if (!pos || !available || available->isEmpty()) return editorWindowFrame(pos);
    const QRect& a = *available;
    const int w = std::min(1200, a.width());
    const int h = std::min(800, a.height());
    int x = pos->x() + 60;
    int y = pos->y() + 60;
    if (x + w > a.x() + a.width()) x = a.x() + 100;
    if (y + h > a.y() + a.height()) y = a.y() + 60;
    x = std::clamp(x, a.x(), a.x() + a.width() - w);
    y = std::clamp(y, a.y(), a.y() + a.height() - h);
    return QRect(x, y, w, h);
}

QSize guideWindowSize(const QSize& main) {
    return QSize(std::clamp(int(main.width() * 0.75), 1100, 1600), std::clamp(int(main.height() * 0.8), 700, 1000));
}

QCoro::Task<WindowHost::WindowId> openNoteWindow(NoteId note, QString title, std::optional<QPoint> mainWindowPos,
                                                 std::optional<QRect> available) {
    WindowHost& host = WindowHost::instance();
    const QString noteId = note.toString();
    // A note already open in a live window of its own is brought to the front, not opened twice.
    const std::optional<qint64> registered = co_await WindowRegistry::instance().findNoteWindow(noteId);
    if (registered && *registered > 0 && host.hasWindow(*registered)) {
        try {
            co_await host.invokeMethod(*registered, QStringLiteral("focus"), json::Object(), WindowHost::kMainWindow);
        } catch (const AppError& e) {
            log::swallowed(QStringLiteral("SubWindows"), QStringLiteral("focusing window %1").arg(*registered), e);
        }
        SignalService::instance().emitSignal(
            SignalType::info, localized(QStringLiteral("Note is already open in another window"), QStringLiteral("笔记已在独立窗口中打开")));
        co_return *registered;
    }
    json::Object argument;
    argument["type"] = "editor";
    argument["note_id"] = json::str(noteId);
    // The argument keeps its shape; the window finds the note by its id in the open vault.
    argument["note_path"] = json::str(QString());
    const WindowHost::WindowId id = host.createWindow(json::write(argument));
    host.setFrame(id, editorWindowFrame(mainWindowPos, available));
    host.setTitle(id, title);
    host.show(id);
    co_await WindowRegistry::instance().registerNote(noteId, id);
    co_return id;
}

namespace {

QCoro::Task<void> askToClose(WindowHost::WindowId id, qint64 limitMs) {
    try {
        co_await WindowHost::instance().invokeMethod(id, QStringLiteral("close"), json::Object(), WindowHost::kMainWindow,
                                                     limitMs);
    } catch (const std::exception& e) {
        log::swallowed(QStringLiteral("SubWindows"), QStringLiteral("closing window %1").arg(id), e);
    }
}

}  // namespace

QCoro::Task<void> closeSubWindows(qint64 limitMs) {
    // Started together, so that the wait is that of the slowest window, not their sum.
    std::vector<QCoro::Task<void>> closing;
    for (WindowHost::WindowId id : WindowHost::instance().subWindowIds()) closing.push_back(askToClose(id, limitMs));
    for (QCoro::Task<void>& task : closing) co_await std::move(task);
}

WindowHost::WindowId openGuideWindow(const QString& locale, const QRect& mainWindowFrame) {
    json::Object argument;
    argument["type"] = "user_guide";
    argument["locale"] = json::str(locale);
    WindowHost& host = WindowHost::instance();
    const WindowHost::WindowId id = host.createWindow(json::write(argument));
    const QSize size = guideWindowSize(mainWindowFrame.size());
    host.setFrame(id, QRect(mainWindowFrame.center() - QPoint(size.width() / 2, size.height() / 2), size));
    host.setTitle(id, localized(QStringLiteral("User Guide"), QStringLiteral("用户手册")));
    host.show(id);
    return id;
}

}  // namespace skerrow
