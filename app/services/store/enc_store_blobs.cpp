// Vault blobs, decoration blobs and texts under the master key of the open
// vault; the blobs are the VaultBlobs' (services/store/vault_blobs).

#include "services/store/enc_store.h"

namespace skerrow {

std::optional<QByteArray> EncryptedRepo::readVaultBlob(const QString& key) { return blobs_.read(key); }

QCoro::Task<std::optional<QByteArray>> EncryptedRepo::readLargeVaultBlob(QString key) {
    auto keep = keepAlive();
    std::optional<QByteArray> bytes = co_await blobs_.readLarge(std::move(key));
    co_return bytes;
}

QCoro::Task<void> EncryptedRepo::writeVaultBlob(QString key, QByteArray bytes) {
    auto keep = keepAlive();
    co_await blobs_.write(std::move(key), std::move(bytes));
}

QCoro::Task<void> EncryptedRepo::writeDecorationBlob(QString sha256Hex, QByteArray bytes) {
    auto keep = keepAlive();
    co_await blobs_.writeDecoration(std::move(sha256Hex), std::move(bytes));
}

std::optional<QByteArray> EncryptedRepo::readDecorationBlob(const QString& sha256Hex) {
    return blobs_.readDecoration(sha256Hex);
}

QString EncryptedRepo::encryptWithMk(const QString& text) const { return blobs_.encryptWithMk(text); }

std::optional<QString> EncryptedRepo::decryptWithMk(const QString& text) const { return blobs_.decryptWithMk(text); }

}  // namespace skerrow
