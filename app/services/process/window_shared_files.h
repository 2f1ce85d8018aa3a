#pragma once

// The two files that the windows share ("window_messages.json" and
// "window_registry.json" in the ".skerrow" folder of the application data
// folder). Every read-modify-write holds a lock file beside the file and
// replaces it atomically, so two writers never lose each other's change and a
// reader never sees half a file.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow::windowfiles {

// "<application data>/.skerrow/<name>", folder created; the file is created with
// initial when missing. IoError when the folder or the file cannot be made.
QString resolve(const QString& name, const QByteArray& initial);
// The same path when the file exists, else empty; nothing is made.
QString existing(const QString& name);

// The new content of the file from its current content; nothing leaves the file as it is.
using Update = std::function<std::optional<QByteArray>(const QByteArray& current)>;

// Runs update on a worker while holding "<path>.lock" (waiting up to 5 s for another
// writer; a lock left by a dead process is taken over), then replaces the file through
// "<path>.tmp". Calls from this process run one after another in call order. The
// update's error, a read error or a lock that cannot be had (IoError) reaches the caller.
QCoro::Task<void> updateLocked(QString path, Update update);

}  // namespace skerrow::windowfiles
