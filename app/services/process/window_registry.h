#pragma once

// Which window has which note open: "window_registry.json", a JSON object from
// note id to window id (0 is the main window). Every operation reads the file;
// every change is one read, one change and one atomic write under the shared
// file lock. Failures are logged and swallowed: the registry is a hint, and the
// main window tests a registered window against the live ones before relying
// on it.
//
// An unreadable registry is never replaced by the result of one change: a file
// that is not a JSON object is kept aside as "window_registry.json.damaged"
// before the new map is written, and entries whose value is not an integer are
// dropped one by one while the others stay.

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class WindowRegistry {
public:
    using Map = QHash<QString, qint64>;

    static WindowRegistry& instance();

    QCoro::Task<void> registerNote(QString noteId, qint64 windowId);
    QCoro::Task<void> unregisterNote(QString noteId);
    QCoro::Task<std::optional<qint64>> findNoteWindow(QString noteId);
    // Note ids in ascending order.
    QCoro::Task<QStringList> getWindowNotes(qint64 windowId);
    QCoro::Task<void> cleanupWindow(qint64 windowId);
    // Removes every entry of a sub-window that is not in liveWindowIds; main-window entries stay.
    QCoro::Task<void> cleanupStaleEntries(QList<qint64> liveWindowIds);

    // The map as read now; empty when the file cannot be read.
    Map read();

    static QString filePath();

private:
    WindowRegistry() = default;
    QCoro::Task<void> change(std::function<void(Map&)> edit);
};

}  // namespace skerrow
