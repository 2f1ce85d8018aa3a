#include "core/sync/sealed_files_sync_client.h"

#include "utils/atomic_file.h"
#include "utils/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUuid>

namespace skerrow {

namespace {

QString uniqueName(const QString& dir, const char* kind) {
    return dir + u'/' + QLatin1String(kind) + u'-' + QUuid::createUuid().toString(QUuid::WithoutBraces) +
           QStringLiteral(".tmp");
}

// Removes the file when the call ends, however it ends.
struct TempFile {
    QString path;
    ~TempFile() { QFile::remove(path); }
};

QByteArray readPlain(const QString& path, const QString& relativePath) {
    std::optional<QByteArray> bytes = fileio::readIfExistsNoFollow(path);
    if (!bytes) throw IoError(QStringLiteral("Cannot read %1: the file is gone").arg(relativePath));
    if (bytes->size() > SealedFilesSyncClient::kMaxPlainBytes)
        throw IoError(QStringLiteral("%1 is larger than 64 MB; not uploaded").arg(relativePath));
    return std::move(*bytes);
}

}  // namespace

SealedFilesSyncClient::SealedFilesSyncClient(std::shared_ptr<SyncClient> inner,
                                             std::shared_ptr<EncryptedIndexCodec> codec, QString tempDir)
    : inner_(std::move(inner)), codec_(std::move(codec)), tempDir_(std::move(tempDir)) {}

bool SealedFilesSyncClient::travelsSealed(const QString& relativePath) {
    // The key file travels as it is: a device reads it to derive the key the rest opens with.
    return relativePath.endsWith(QLatin1String(".json")) && relativePath != QLatin1String("index.json") &&
           relativePath != QLatin1String("mk.json");
}

QCoro::Task<void> SealedFilesSyncClient::uploadFile(QString vaultId, QString relativePath, QString localSource) {
    if (!travelsSealed(relativePath)) co_return co_await inner_->uploadFile(vaultId, relativePath, localSource);
    const QByteArray plain = readPlain(localSource, relativePath);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(plain);
    // Sealing text that is not UTF-8 would change its bytes on the other side.
    if (utf8.hasError()) throw IoError(QStringLiteral("%1 is not UTF-8 text; not uploaded").arg(relativePath));
    const QString sealed = co_await codec_->encodeTextAsync(text);
    fileio::ensureDir(tempDir_);
    const TempFile temp{uniqueName(tempDir_, "up")};
    co_await fileio::writeAtomic(temp.path, sealed.toUtf8());
    co_await inner_->uploadFile(vaultId, relativePath, temp.path);
}

QCoro::Task<void> SealedFilesSyncClient::downloadFile(QString vaultId, QString relativePath, QString localTarget) {
    if (!travelsSealed(relativePath)) co_return co_await inner_->downloadFile(vaultId, relativePath, localTarget);
    fileio::ensureDir(tempDir_);
    const TempFile temp{uniqueName(tempDir_, "down")};
    co_await inner_->downloadFile(vaultId, relativePath, temp.path);
    QFile in(temp.path);
    if (in.size() > kMaxPlainBytes * 2 + 4096)
        throw IoError(QStringLiteral("%1 on the server is too large; not applied").arg(relativePath));
    const QString text = QString::fromUtf8(fileio::readAll(temp.path));
    // A file in clear came from no device of this vault: it is not taken on trust.
    if (!EncryptedIndexCodec::looksLikeSecretBoxJson(text))
        throw IoError(QStringLiteral("%1 on the server is not sealed with the vault key; not applied").arg(relativePath));
    QString plain;
    try {
        plain = co_await codec_->decryptTextAsync(text);
    } catch (const RemoteIndexUndecryptable&) {
        throw IoError(QStringLiteral("%1 on the server does not open with the vault key; not applied").arg(relativePath));
    }
    fileio::ensureDir(QFileInfo(localTarget).absolutePath());
    co_await fileio::writeAtomic(localTarget, plain.toUtf8());
}

QCoro::Task<void> SealedFilesSyncClient::downloadFileUpTo(QString vaultId, QString relativePath, QString localTarget,
                                                         qint64 maxBytes) {
    if (travelsSealed(relativePath)) co_return co_await downloadFile(vaultId, relativePath, localTarget);
    co_return co_await inner_->downloadFileUpTo(vaultId, relativePath, localTarget, maxBytes);
}

QCoro::Task<RemoteIndexRead> SealedFilesSyncClient::readIndexJsonWithMeta(QString vaultId) {
    return inner_->readIndexJsonWithMeta(std::move(vaultId));
}
QCoro::Task<std::optional<QString>> SealedFilesSyncClient::checkActiveSyncSession(QString vaultId) {
    return inner_->checkActiveSyncSession(std::move(vaultId));
}
QCoro::Task<void> SealedFilesSyncClient::beginSyncSession(QString vaultId, QString deviceId) {
    return inner_->beginSyncSession(std::move(vaultId), std::move(deviceId));
}
QCoro::Task<QStringList> SealedFilesSyncClient::listRemoteFiles(QString vaultId, QString folder) {
    return inner_->listRemoteFiles(std::move(vaultId), std::move(folder));
}
QCoro::Task<void> SealedFilesSyncClient::deleteRemoteFile(QString vaultId, QString relativePath) {
    return inner_->deleteRemoteFile(std::move(vaultId), std::move(relativePath));
}
QCoro::Task<void> SealedFilesSyncClient::writeIndexJson(QString vaultId, QString text,
                                                        std::optional<QString> expectedEtag) {
    return inner_->writeIndexJson(std::move(vaultId), std::move(text), std::move(expectedEtag));
}
QCoro::Task<std::optional<QString>> SealedFilesSyncClient::readVaultMeta(QString vaultId) {
    return inner_->readVaultMeta(std::move(vaultId));
}
QCoro::Task<void> SealedFilesSyncClient::writeVaultMeta(QString vaultId, QString text) {
    return inner_->writeVaultMeta(std::move(vaultId), std::move(text));
}
QCoro::Task<bool> SealedFilesSyncClient::remoteFileExists(QString vaultId, QString fileName) {
    return inner_->remoteFileExists(std::move(vaultId), std::move(fileName));
}
QCoro::Task<void> SealedFilesSyncClient::endSyncSession(QString vaultId) {
    return inner_->endSyncSession(std::move(vaultId));
}

}  // namespace skerrow
