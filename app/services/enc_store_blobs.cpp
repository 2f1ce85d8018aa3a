// Vault blobs: named payloads "<key>.enc.json" under the vault DEK (older ones
// under the master key); decoration images under the master key with a nonce
// taken from their content hash; texts under the master key.
//
// A decoration blob's nonce is a function of its name, so the name must be the
// hash of what is encrypted: otherwise two different images could share one
// nonce under one key. Every write and re-encryption checks that.

#include "services/enc_store.h"

#include "services/enc_store_internal.h"
#include "utils/atomic_file.h"
#include "utils/encoding.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace skerrow {

using namespace encstore;

namespace {

const QString kBlobSuffix = QStringLiteral(".enc.json");
const QString kDecorationFolder = QStringLiteral("decoration_blobs");
const QString kDecorationFileSuffix = QStringLiteral(".png.enc.json");
// Payloads above this are encrypted and decrypted on a worker, off the UI thread.
constexpr qsizetype kWorkerBlobBytes = 256 * 1024;

ArgumentError invalidVaultBlobKey(const QString& key) {
    return ArgumentError(localized(QStringLiteral("Invalid vault blob key: ") + key,
                                   QStringLiteral("无效的仓库数据块键：") + key));
}

QString decorationKey(const QString& h) { return kDecorationFolder + QLatin1Char('/') + h + QStringLiteral(".png"); }

// Reads a blob file as text; a file that is not UTF-8 simply fails to decrypt later.
QString readBlobText(const QString& path) { return QString::fromUtf8(fileio::readAll(path)); }

QString shortHash(const QString& h) { return h.left(8) + QStringLiteral("…"); }

}  // namespace

// ---- key rules and paths ----

bool EncryptedRepo::isUnsafeVaultBlobKey(const QString& key) {
    if (key.isEmpty() || key.startsWith(QLatin1Char('/')) || key.contains(QStringLiteral(".."))) return true;
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        // ":" would name a drive or stream elsewhere; a back slash is a separator elsewhere;
        // control characters (NUL included) have no place in a file name.
        if (u == u':' || u == u'\\' || u < 0x20 || u == 0x7f) return true;
    }
    return false;
}

bool EncryptedRepo::isDecorationHash(QStringView h) {
    if (h.size() != 64) return false;
    for (const QChar c : h) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f'))) return false;
    }
    return true;
}

QString EncryptedRepo::vaultBlobPath(const QString& key) const { return root_ + QLatin1Char('/') + key + kBlobSuffix; }

QString EncryptedRepo::decorationBlobsDir() const { return root_ + QLatin1Char('/') + kDecorationFolder; }

// ---- keys ----

namespace {

// Tries the keys in order; the first failure's text goes to firstError.
std::optional<std::pair<QByteArray, int>> openWithKeys(const QString& text, const std::vector<const crypto::SecretKey*>& keys,
                                                       QString* firstError) {
    for (int i = 0; i < int(keys.size()); ++i) {
        try {
            return std::make_pair(crypto::decryptBytesWithDek(*keys[size_t(i)], text), i);
        } catch (const std::exception& e) {
            if (firstError && firstError->isEmpty()) *firstError = errorText(e);
        }
    }
    if (firstError && firstError->isEmpty()) *firstError = QStringLiteral("no key to decrypt with");
    return std::nullopt;
}

}  // namespace

std::optional<EncryptedRepo::OpenedWith> EncryptedRepo::decryptWithAnyKey(const QString& secretBoxJson,
                                                                          const KeyList& keys) {
    auto opened = openWithKeys(secretBoxJson, keys, nullptr);
    if (!opened) return std::nullopt;
    return OpenedWith{std::move(opened->first), opened->second};
}

std::optional<std::pair<crypto::SecretKey, int>> EncryptedRepo::unwrapWithAnyKey(const crypto::Wrapped& wrapped,
                                                                                 const KeyList& keys) {
    for (int i = 0; i < int(keys.size()); ++i)
        if (std::optional<crypto::SecretKey> key = crypto::tryUnwrapDek(*keys[size_t(i)], wrapped))
            return std::make_pair(std::move(*key), i);
    return std::nullopt;
}

// ---- vault blobs ----

std::optional<QByteArray> EncryptedRepo::readVaultBlob(const QString& key) {
    if (!keys_.master) return std::nullopt;
    if (isUnsafeVaultBlobKey(key)) throw invalidVaultBlobKey(key);
    const QString path = vaultBlobPath(key);
    if (!fileExists(path)) return std::nullopt;
    const QString text = readBlobText(path);

    if (keys_.vaultDek) {
        if (std::optional<QByteArray> plain = crypto::tryDecryptBytes(*keys_.vaultDek, text)) return plain;
        if (!blobFallbackLogged_) {
            blobFallbackLogged_ = true;
            log::info(kLogRepo,
                      QStringLiteral("readVaultBlob fell back to MK path (v1 blob or vault DEK mismatch) — key=") + key);
        }
    }
    QString error;
    if (auto opened = openWithKeys(text, keys_.candidates(), &error)) return std::move(opened->first);
    log::error(kLogRepo, QStringLiteral("readVaultBlob ") + key + QStringLiteral(" decrypt failed: ") + error);
    return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> EncryptedRepo::readLargeVaultBlob(QString key) {
    auto keep = keepAlive();
    if (!keys_.master) co_return std::nullopt;
    if (isUnsafeVaultBlobKey(key)) throw invalidVaultBlobKey(key);
    const QString path = vaultBlobPath(key);
    if (!fileExists(path)) co_return std::nullopt;
    if (keys_.vaultDek) {
        auto work = [dek = *keys_.vaultDek, path] { return crypto::tryDecryptBytes(dek, readBlobText(path)); };
        std::optional<QByteArray> plain = co_await runInWorker(std::move(work));
        if (plain) co_return plain;
    }
    co_return readVaultBlob(key);  // older blobs under the master key, and the logging of failures
}

QCoro::Task<void> EncryptedRepo::writeVaultBlob(QString key, QByteArray bytes) {
    auto keep = keepAlive();
    if (!keys_.master) throw writeProhibited();
    if (isUnsafeVaultBlobKey(key)) throw invalidVaultBlobKey(key);
    const crypto::SecretKey blobKey = keys_.vaultDek ? *keys_.vaultDek : *keys_.master;
    QString text;
    if (bytes.size() > kWorkerBlobBytes) {
        auto work = [blobKey, bytes] { return crypto::encryptBytesWithDek(blobKey, bytes); };
        text = co_await runInWorker(std::move(work));
    } else {
        text = crypto::encryptBytesWithDek(blobKey, bytes);
    }
    const QString path = vaultBlobPath(key);
    ensureOwnDir(QFileInfo(path).absolutePath());
    co_await writeInside(path, text);
}

// ---- decoration blobs ----

QCoro::Task<void> EncryptedRepo::writeDecorationBlob(QString sha256Hex, QByteArray bytes) {
    auto keep = keepAlive();
    if (!keys_.master) throw writeProhibited();
    if (!isDecorationHash(sha256Hex))
        throw ArgumentError(localized(QStringLiteral("sha256Hex must be 64-char lowercase hex"),
                                      QStringLiteral("sha256Hex 必须是 64 位小写十六进制字符")));
    const QString key = decorationKey(sha256Hex);
    if (isUnsafeVaultBlobKey(key))
        throw ArgumentError(localized(QStringLiteral("Invalid decoration blob key: ") + key,
                                      QStringLiteral("无效的装饰数据块键：") + key));
    // The nonce comes from the name: refuse bytes that the name does not describe.
    if (skerrow::sha256Hex(bytes) != sha256Hex)
        throw ArgumentError(localized(QStringLiteral("Decoration image does not match its hash: ") + sha256Hex,
                                      QStringLiteral("装饰图片内容与其哈希不符：") + sha256Hex));
    const QString text = crypto::encryptBytesWithDekDeterministic(*keys_.master, bytes, crypto::contentNonce(bytes));
    ensureOwnDir(decorationBlobsDir());
    co_await writeInside(vaultBlobPath(key), text);
}

std::optional<QByteArray> EncryptedRepo::readDecorationBlob(const QString& sha256Hex) {
    if (!keys_.master) return std::nullopt;
    const QString key = decorationKey(sha256Hex);
    if (isUnsafeVaultBlobKey(key)) throw invalidVaultBlobKey(key);
    const QString path = vaultBlobPath(key);
    if (!fileExists(path)) return std::nullopt;
    const QString text = readBlobText(path);
    // Master key first (the current form), then the vault DEK of a blob not migrated yet.
    KeyList keys = keys_.candidates();
    if (keys_.vaultDek) keys.push_back(&*keys_.vaultDek);
    QString error;
    if (auto opened = openWithKeys(text, keys, &error)) return std::move(opened->first);
    log::error(kLogRepo, QStringLiteral("readVaultBlob ") + key + QStringLiteral(" decrypt failed: ") + error);
    return std::nullopt;
}

QCoro::Task<EncryptedRepo::DecorationReencryptReport> EncryptedRepo::reencryptDecorationBlobs(crypto::SecretKey from,
                                                                                            crypto::SecretKey to) {
    auto keep = keepAlive();
    DecorationReencryptReport report;
    const QString dir = decorationBlobsDir();
    if (!QFileInfo(dir).isDir() || QFileInfo(dir).isSymLink()) co_return report;
    const QList<DirEntry> entries = listDirNoFollow(dir);
    for (const DirEntry& e : entries) {
        if (!e.isRegularFile || !e.name.endsWith(kDecorationFileSuffix)) continue;
        const QString h = e.name.left(e.name.size() - kDecorationFileSuffix.size());
        if (!isDecorationHash(h)) continue;
        auto skip = [&](const QString& why) {
            ++report.skipped;
            log::error(kLogRepo, QStringLiteral("decoration blob re-encrypt skipped ") + shortHash(h) +
                                     QStringLiteral(": ") + why);
        };
        try {
            const QString text = readBlobText(e.path);
            if (decryptWithAnyKey(text, {&to})) {
                ++report.alreadyUnderTarget;
                continue;
            }
            const std::optional<OpenedWith> opened = decryptWithAnyKey(text, {&from});
            if (!opened) {
                skip(QStringLiteral("opened by neither key"));
                continue;
            }
            if (skerrow::sha256Hex(opened->bytes) != h) {
                skip(QStringLiteral("content does not match its name"));
                continue;
            }
            const QString out =
                crypto::encryptBytesWithDekDeterministic(to, opened->bytes, crypto::contentNonce(opened->bytes));
            co_await writeInside(e.path, out);
            ++report.reencrypted;
        } catch (const std::exception& ex) {
            skip(errorText(ex));
        }
    }
    co_return report;
}

QCoro::Task<int> EncryptedRepo::reencryptMasterKeyVaultBlobs(crypto::SecretKey from, crypto::SecretKey to) {
    auto keep = keepAlive();
    QStringList paths;
    {
        // Links are neither followed nor listed, so nothing outside the vault is touched.
        QDirIterator it(root_, {QStringLiteral("*") + kBlobSuffix}, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
        const QString decorations = decorationBlobsDir() + QLatin1Char('/');
        const QString keyguard = keyguardDir() + QLatin1Char('/');
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.startsWith(decorations) || path.startsWith(keyguard)) continue;
            paths.push_back(path);
        }
    }
    paths.sort();
    int rewritten = 0;
    for (const QString& path : paths) {
        try {
            const QString text = readBlobText(path);
            if (decryptWithAnyKey(text, {&to})) continue;
            const std::optional<OpenedWith> opened = decryptWithAnyKey(text, {&from});
            if (!opened) continue;  // under the vault DEK, or not ours
            const QString out = crypto::encryptBytesWithDek(to, opened->bytes);
            co_await writeInside(path, out);
            ++rewritten;
        } catch (const std::exception& ex) {
            log::error(kLogRepo, QStringLiteral("vault blob re-encrypt skipped ") + QDir(root_).relativeFilePath(path) +
                                     QStringLiteral(": ") + errorText(ex));
        }
    }
    co_return rewritten;
}

// ---- texts under the master key ----

QString EncryptedRepo::encryptWithMk(const QString& text) const {
    if (!keys_.master) throw vaultNotUnlocked();
    return crypto::encryptTextWithDek(*keys_.master, text);
}

std::optional<QString> EncryptedRepo::decryptWithMk(const QString& text) const {
    if (!keys_.master) return std::nullopt;
    const std::optional<OpenedWith> opened = decryptWithAnyKey(text, keys_.candidates());
    if (!opened) return std::nullopt;
    try {
        return decodeUtf8Strict(opened->bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace skerrow
