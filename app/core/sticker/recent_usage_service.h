#pragma once

// Which resource ids the user picked most recently in one vault, kept in ".decoration_usage.json"
// in the vault folder (a compact JSON array, most recent first, at most 50 ids, never twice).
// The list is cached with the file's time and size, so a rebuild of the sticker panel costs one
// attribute query; the file is read again only after it changed on disk. Records are serialised
// and replace the file whole, so two quick picks never lose one another.

#include "core/sticker/sticker_catalogue.h"
#include "utils/async_lock.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class RecentUsageService {
public:
    static constexpr int kMaxEntries = 50;
    static inline const QString kFileName = QStringLiteral(".decoration_usage.json");

    // Binds the usage file of that vault folder and clears the cache; reads nothing.
    void init(const QString& vaultFolder);
    // Unbinds and clears the cache.
    void dispose();
    bool isBound() const { return !file_.isEmpty(); }
    QString filePath() const { return file_; }

    // The ids, most recent first; the cached list when the file did not change. A read that
    // fails answers the cached list and is tried again next time.
    QCoro::Task<QStringList> getRecent();
    // True when the id was recorded and the file written; false unbound, for an empty id or
    // when the write failed (the file and the cache keep what they had).
    QCoro::Task<bool> recordUsage(QString resourceId);

    // How many of the pack's specs occur among the recent ids (each spec once).
    static int recentHitsInPack(const StickerPack& pack, const QStringList& recentIds);
    // The ids of an array's text elements; any other JSON gives an empty list.
    static QStringList parseUsage(const QByteArray& bytes, bool* failed = nullptr);

private:
    QStringList readIfChanged();

    QString file_;
    QStringList cached_;
    std::optional<QDateTime> cachedTime_;
    qint64 cachedSize_ = -1;
    quint64 binding_ = 0;  // a record that outlives its binding writes nothing back
    AsyncMutex writes_;
};

}  // namespace skerrow
