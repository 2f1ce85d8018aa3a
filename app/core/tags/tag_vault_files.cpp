#include "core/tags/tag_vault_files.h"

#include "config/s.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace skerrow {

TagVaultFiles::TagVaultFiles(QString folder) : folder_(std::move(folder)) {}

QString TagVaultFiles::pathOf(const QString& key) const { return QDir(folder_).filePath(key + QStringLiteral(".json")); }

void TagVaultFiles::setSealed(TagSealedStore store, QStringList keys) {
    sealed_ = std::move(store);
    sealedKeys_ = QSet<QString>(keys.begin(), keys.end());
}

std::optional<QByteArray> TagVaultFiles::read(const QString& key) {
    if (!isSealed(key)) return fileio::readIfExistsNoFollow(pathOf(key));
    readFrom_[key] = Source::sealed;
    if (std::optional<QByteArray> sealed = sealed_->read(key)) {
        if (fileio::entryExists(pathOf(key))) plainBesideSealed_.insert(key);
        // What the file holds: a save of the same text writes nothing (sealed afresh, the same
        // text would give other bytes at every open).
        queued_.insert(key, *sealed);
        return sealed;
    }
    readFrom_[key] = Source::plain;
    std::optional<QByteArray> plain = fileio::readIfExistsNoFollow(pathOf(key));
    if (plain) toSeal_.insert(key, *plain);
    return plain;
}

QCoro::Task<void> TagVaultFiles::sealClearDocuments(QString logTag) {
    if (!sealed_) co_return;
    const TagSealedStore store = *sealed_;
    const QHash<QString, QByteArray> toSeal = std::exchange(toSeal_, {});
    const QSet<QString> beside = std::exchange(plainBesideSealed_, {});
    for (auto it = toSeal.cbegin(); it != toSeal.cend(); ++it) {
        // What could not be read stays as it was found (its .damaged copy beside it).
        if (degraded_.contains(it.key())) continue;
        try {
            co_await store.write(it.key(), it.value());
            fileio::removeFile(pathOf(it.key()));
            log::info(logTag, QStringLiteral("Sealed %1.json under the vault's keys").arg(it.key()));
        } catch (const std::exception& e) {
            log::error(logTag, QStringLiteral("Could not seal %1.json: %2").arg(it.key(), errorText(e)));
        }
    }
    for (const QString& key : beside) {
        try {
            fileio::removeFile(pathOf(key));
            log::info(logTag, QStringLiteral("Removed a plain %1.json left beside its sealed file").arg(key));
        } catch (const std::exception& e) {
            log::error(logTag, QStringLiteral("Could not remove the plain %1.json: %2").arg(key, errorText(e)));
        }
    }
}

QCoro::Task<void> TagVaultFiles::write(QString key, QByteArray text, QString logTag) {
    if (degraded_.contains(key)) {
        log::error(logTag, QStringLiteral("Not saving %1: it could not be read whole when the vault was loaded; "
                                          "the file on disk and its .damaged copy are kept")
                               .arg(key));
        throw StateError(localizedOrEnglish(
            QStringLiteral("%1.json could not be read whole when the vault was opened and is kept as it was").arg(key),
            QStringLiteral("%1.json 在打开仓库时未能完整读取，已保持原样").arg(key)));
    }
    if (isSealed(key)) {
        // The last text handed over is what the sealed file holds or will hold.
        if (queued_.contains(key) && queued_.value(key) == text) co_return;
        written_.insert(key);
        queued_.insert(key, text);
        const TagSealedStore store = *sealed_;
        std::exception_ptr failed;
        try {
            co_await store.write(key, text);
        } catch (...) {
            failed = std::current_exception();
        }
        // A text that did not land is written again by the next save of it.
        if (failed && queued_.value(key) == text) queued_.remove(key);
        if (failed) std::rethrow_exception(failed);
        co_return;
    }
    const QString path = pathOf(key);
    // Saves follow every list and tag change: a document the file holds, or will hold once the
    // writes on their way land, is not written again. Nothing is awaited before the write is
    // queued, so the writes keep their order.
    std::optional<QByteArray> landing;
    if (inFlight_->value(key) > 0) {
        landing = queued_.value(key);
    } else {
        try {
            landing = fileio::readIfExistsNoFollow(path);
        } catch (const std::exception&) {
            // Unreadable here: the write below replaces it or says why it cannot.
        }
    }
    if (landing && *landing == text) co_return;
    written_.insert(key);
    queued_.insert(key, text);
    ++(*inFlight_)[key];
    struct Landed {
        std::shared_ptr<QHash<QString, int>> inFlight;
        QString key;
        ~Landed() { --(*inFlight)[key]; }
    } landed{inFlight_, key};
    co_await fileio::writeAtomic(path, std::move(text));
}

QCoro::Task<void> TagVaultFiles::drain() {
    for (const QString& key : QStringList(written_.begin(), written_.end())) {
        const QString path = isSealed(key) ? sealed_->path(key) : pathOf(key);
        co_await fileio::drainWrites(path);
    }
}

void TagVaultFiles::markDamaged(const QString& key, const QString& logTag) {
    degraded_.insert(key);
    const bool sealedFile = isSealed(key) && readFrom_.value(key) == Source::sealed;
    const QString path = sealedFile ? sealed_->path(key) : pathOf(key);
    try {
        // A link is refused here as in read: nothing is read through it, nothing copied.
        const std::optional<QByteArray> read = fileio::readIfExistsNoFollow(path);
        if (!read) return;
        const QByteArray& bytes = *read;
        // An earlier damaged copy is kept too: the new one takes the next free name.
        QString target = path + QStringLiteral(".damaged");
        for (int i = 1; fileio::entryExists(target); ++i) {
            try {
                if (fileio::readIfExistsNoFollow(target) == bytes) return;  // this damage is already kept
            } catch (const IoError&) {
                // a name taken by something unreadable, or a link: the next one
            }
            target = path + QStringLiteral(".damaged.%1").arg(i);
        }
        fileio::writeAtomicSync(target, bytes);
        log::error(logTag, QStringLiteral("Kept the unreadable %1 as %2").arg(QFileInfo(path).fileName(),
                                                                              QFileInfo(target).fileName()));
    } catch (const std::exception& e) {
        log::error(logTag, QStringLiteral("Could not keep a copy of the unreadable %1: %2").arg(key, errorText(e)));
    }
}

}  // namespace skerrow
