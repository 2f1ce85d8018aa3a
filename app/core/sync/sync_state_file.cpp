#include "core/sync/sync_state_file.h"

#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/errors.h"

#include <QFile>
#include <QFileInfo>
#include <exception>

namespace skerrow::syncstate {

namespace {

std::optional<json::Array> parseArray(const QByteArray& bytes, const ArrayCheck& check) {
    try {
        json::Value value = json::parseUtf8(bytes);
        if (!value.is_array()) return std::nullopt;
        json::Array items = std::move(value.as_array());
        if (check) check(items);
        return items;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<json::Array> readArrayFile(const QString& path, const ArrayCheck& check) {
    std::optional<QByteArray> bytes;
    try {
        bytes = fileio::readIfExistsNoFollow(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!bytes) return json::Array{};
    return parseArray(*bytes, check);
}

QString setAside(const QString& path, qint64 nowMs) {
    const QString stem = path + QStringLiteral(".unreadable-") + QString::number(nowMs);
    QString target = stem;
    for (int n = 2; fileio::entryExists(target); ++n) target = stem + u'-' + QString::number(n);
    if (!QFile::rename(path, target)) throw IoError(QStringLiteral("Cannot set aside %1 as %2").arg(path, target));
    return target;
}

QCoro::Task<void> editArrayFile(QString path, ArrayEdit edit) {
    std::optional<QString> setAsidePath;
    auto change = [&](std::optional<QByteArray> current) -> std::optional<QByteArray> {
        std::optional<json::Array> items = current ? parseArray(*current, edit.check) : json::Array{};
        const bool unreadable = !items;
        std::optional<json::Array> next = edit.change(unreadable ? json::Array{} : std::move(*items));
        if (!next) return std::nullopt;
        // Only ".sync" itself is made: a vault folder that was removed (or closed and then
        // removed while this write waited its turn) is not made again around it.
        const QString folder = QFileInfo(path).absolutePath();
        const QString vault = QFileInfo(folder).path();
        if (!QFileInfo(vault).isDir())
            throw IoError(ErrorCode::notFound, QStringLiteral("The vault folder %1 is gone").arg(vault));
        fileio::ensureDirBelow(vault, folder);
        if (unreadable) setAsidePath = setAside(path, Clock::current().nowMs());
        return json::writeUtf8(*next);
    };
    std::exception_ptr failure;
    try {
        co_await fileio::editAtomic(path, change);
    } catch (...) {
        failure = std::current_exception();
    }
    // Told even when the write then failed: the old file has its new name all the same.
    if (setAsidePath && edit.onSetAside) edit.onSetAside(*setAsidePath);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace skerrow::syncstate
