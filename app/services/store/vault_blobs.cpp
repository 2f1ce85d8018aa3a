#include "services/store/vault_blobs.h"

#include "services/store/enc_store_index_file.h"
#include "services/store/enc_store_internal.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <utility>
#include <vector>

namespace skerrow::encstore {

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

// The bytes and which of the keys opened the text, trying them in order.
std::optional<std::pair<QByteArray, int>> openWithKeys(const QString& text,
                                                       const std::vector<const crypto::SecretKey*>& keys) {
    for (int i = 0; i < int(keys.size()); ++i)
        if (std::optional<QByteArray> bytes = crypto::tryDecryptBytes(*keys[size_t(i)], text))
            return std::make_pair(std::move(*bytes), i);
    return std::nullopt;
}

bool opensWith(const QString& text, const crypto::SecretKey& key) { return crypto::tryDecryptBytes(key, text).has_value(); }

const QString kNoKeyOpensIt = QStringLiteral("no key opens it");

QString shortHash(const QString& h) { return h.left(8) + QStringLiteral("…"); }

}  // namespace

// ---- key rules and paths ----

bool VaultBlobs::isUnsafeKey(const QString& key) {
    if (key.isEmpty() || key.startsWith(QLatin1Char('/')) || key.contains(QStringLiteral(".."))) return true;
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        // ":" would name a drive or stream elsewhere; a back slash is a separator elsewhere;
        // control characters (NUL included) have no place in a file name.
        if (u == u':' || u == u'\\' || u < 0x20 || u == 0x7f) return true;
    }
    return false;
}

bool VaultBlobs::isDecorationHash(QStringView h) {
    if (h.size() != 64) return false;
    for (const QChar c : h) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f'))) return false;
    }
    return true;
}

QString VaultBlobs::pathOf(const QString& key) const { return root_ + QLatin1Char('/') + key + kBlobSuffix; }

QString VaultBlobs::decorationsDir() const { return root_ + QLatin1Char('/') + kDecorationFolder; }

// ---- vault blobs ----

std::optional<QByteArray> VaultBlobs::read(const QString& key) {
    if (!keys_.master) return std::nullopt;
    if (isUnsafeKey(key)) throw invalidVaultBlobKey(key);
    const QString path = pathOf(key);
    if (!fileExists(path)) return std::nullopt;
    const QString text = readBlobText(path);

    if (keys_.vaultDek) {
        if (std::optional<QByteArray> plain = crypto::tryDecryptBytes(*keys_.vaultDek, text)) return plain;
        if (!fallbackLogged_) {
            fallbackLogged_ = true;
            log::info(kLogRepo,
                      QStringLiteral("readVaultBlob fell back to MK path (v1 blob or vault DEK mismatch) — key=") + key);
        }
    }
    if (auto opened = openWithKeys(text, keys_.candidates())) return std::move(opened->first);
    log::error(kLogRepo, QStringLiteral("readVaultBlob ") + key + QStringLiteral(" decrypt failed: ") + kNoKeyOpensIt);
    return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> VaultBlobs::readLarge(QString key) {
    if (!keys_.master) co_return std::nullopt;
    if (isUnsafeKey(key)) throw invalidVaultBlobKey(key);
    const QString path = pathOf(key);
    if (!fileExists(path)) co_return std::nullopt;
    if (keys_.vaultDek) {
        auto work = [dek = *keys_.vaultDek, path] { return crypto::tryDecryptBytesUtf8(dek, fileio::readAll(path)); };
        std::optional<QByteArray> plain = co_await runInWorker(std::move(work));
        if (plain) co_return plain;
    }
    co_return read(key);  // older blobs under the master key, and the logging of failures
}

QCoro::Task<void> VaultBlobs::write(QString key, QByteArray bytes) {
    if (!keys_.master) throw writeProhibited();
    if (isUnsafeKey(key)) throw invalidVaultBlobKey(key);
    const crypto::SecretKey blobKey = keys_.vaultDek ? *keys_.vaultDek : *keys_.master;
    QString text;
    if (bytes.size() > kWorkerBlobBytes) {
        // Handed over, so that a large blob is freed on the worker.
        auto work = [blobKey, bytes = std::move(bytes)] { return crypto::encryptBytesWithDek(blobKey, bytes); };
        text = co_await runInWorker(std::move(work));
    } else {
        text = crypto::encryptBytesWithDek(blobKey, bytes);
    }
    const QString path = pathOf(key);
    fileio::ensureDirBelow(root_, QFileInfo(path).absolutePath());
    co_await write_(path, std::move(text));
}

// ---- decoration blobs ----

QCoro::Task<void> VaultBlobs::writeDecoration(QString sha256Hex, QByteArray bytes) {
    if (!keys_.master) throw writeProhibited();
    if (!isDecorationHash(sha256Hex))
        throw ArgumentError(localized(QStringLiteral("sha256Hex must be 64-char lowercase hex"),
                                      QStringLiteral("sha256Hex 必须是 64 位小写十六进制字符")));
    const QString key = decorationKey(sha256Hex);
    if (isUnsafeKey(key))
        throw ArgumentError(localized(QStringLiteral("Invalid decoration blob key: ") + key,
                                      QStringLiteral("无效的装饰数据块键：") + key));
    // The nonce comes from the name: refuse bytes that the name does not describe.
    if (skerrow::sha256Hex(bytes) != sha256Hex)
        throw ArgumentError(localized(QStringLiteral("Decoration image does not match its hash: ") + sha256Hex,
                                      QStringLiteral("装饰图片内容与其哈希不符：") + sha256Hex));
    const QString text = crypto::encryptBytesWithDekDeterministic(*keys_.master, bytes, crypto::contentNonce(bytes));
    fileio::ensureDirBelow(root_, decorationsDir());
    co_await write_(pathOf(key), text);
}

bool VaultBlobs::hasDecoration(const QString& sha256Hex) const {
    return isDecorationHash(sha256Hex) && fileExists(pathOf(decorationKey(sha256Hex)));
}

bool VaultBlobs::removeDecoration(const QString& sha256Hex) {
    if (!isDecorationHash(sha256Hex)) return false;
    const QString path = pathOf(decorationKey(sha256Hex));
    return fileExists(path) && QFile::remove(path);
}

std::optional<QByteArray> VaultBlobs::readDecoration(const QString& sha256Hex) {
    if (!keys_.master) return std::nullopt;
    const QString key = decorationKey(sha256Hex);
    if (isUnsafeKey(key)) throw invalidVaultBlobKey(key);
    const QString path = pathOf(key);
    if (!fileExists(path)) return std::nullopt;
    const QString text = readBlobText(path);
    // Master key first (the current form), then the vault DEK of a blob not migrated yet.
    std::vector<const crypto::SecretKey*> keys = keys_.candidates();
    if (keys_.vaultDek) keys.push_back(&*keys_.vaultDek);
    if (auto opened = openWithKeys(text, keys)) return std::move(opened->first);
    log::error(kLogRepo, QStringLiteral("readVaultBlob ") + key + QStringLiteral(" decrypt failed: ") + kNoKeyOpensIt);
    return std::nullopt;
}

QCoro::Task<VaultBlobs::DecorationReencryptReport> VaultBlobs::reencryptDecorations(crypto::SecretKey from,
                                                                                      crypto::SecretKey to) {
    DecorationReencryptReport report;
    const QString dir = decorationsDir();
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
            if (opensWith(text, to)) {
                ++report.alreadyUnderTarget;
                continue;
            }
            const std::optional<QByteArray> opened = crypto::tryDecryptBytes(from, text);
            if (!opened) {
                skip(QStringLiteral("opened by neither key"));
                continue;
            }
            if (skerrow::sha256Hex(*opened) != h) {
                skip(QStringLiteral("content does not match its name"));
                continue;
            }
            const QString out = crypto::encryptBytesWithDekDeterministic(to, *opened, crypto::contentNonce(*opened));
            co_await write_(e.path, out);
            ++report.reencrypted;
        } catch (const std::exception& ex) {
            skip(errorText(ex));
        }
    }
    co_return report;
}

QCoro::Task<int> VaultBlobs::reencryptMasterKeyBlobs(crypto::SecretKey from, crypto::SecretKey to) {
    QStringList paths;
    {
        // Links are neither followed nor listed, so nothing outside the vault is touched.
        QDirIterator it(root_, {QStringLiteral("*") + kBlobSuffix}, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
        const QString decorations = decorationsDir() + QLatin1Char('/');
        const QString keyguard = keyguardDir_ + QLatin1Char('/');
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
            if (opensWith(text, to)) continue;
            const std::optional<QByteArray> opened = crypto::tryDecryptBytes(from, text);
            if (!opened) continue;  // under the vault DEK, or not ours
            const QString out = crypto::encryptBytesWithDek(to, *opened);
            co_await write_(path, out);
            ++rewritten;
        } catch (const std::exception& ex) {
            log::error(kLogRepo, QStringLiteral("vault blob re-encrypt skipped ") + QDir(root_).relativeFilePath(path) +
                                     QStringLiteral(": ") + errorText(ex));
        }
    }
    co_return rewritten;
}

// ---- texts under the master key ----

QString VaultBlobs::encryptWithMk(const QString& text) const {
    if (!keys_.master) throw vaultNotUnlocked();
    return crypto::encryptTextWithDek(*keys_.master, text);
}

std::optional<QString> VaultBlobs::decryptWithMk(const QString& text) const {
    if (!keys_.master) return std::nullopt;
    const std::optional<std::pair<QByteArray, int>> opened = openWithKeys(text, keys_.candidates());
    return opened ? utf8IfValid(opened->first) : std::nullopt;
}

// ---- the marker of the blob migrations ----

json::Object VaultBlobs::readMigrationMarker() const {
    try {
        const json::Value v = json::parseUtf8(fileio::readAll(keyguardDir_ + QStringLiteral("/migrations.json")));
        if (v.is_object()) return v.get_object();
    } catch (const std::exception& e) {
        log::swallowed(kLogEncStore, QStringLiteral("Reading the migration marker"), e);
    }
    return {};
}

void VaultBlobs::writeMigrationMarker(const json::Object& marker) const {
    fileio::ensureDirBelow(root_, keyguardDir_);
    writeNow_(keyguardDir_ + QStringLiteral("/migrations.json"), json::writeUtf8(marker));
}

// ---- plain derived files into vault blobs ----

QCoro::Task<void> VaultBlobs::migrateDerivedPlaintext() {
    if (!keys_.master) co_return;
    if (json::isTrue(readMigrationMarker(), "derived_encryption_v1")) co_return;
    bool failed = false;

    const QString derivedIndex = root_ + QStringLiteral("/derived_index.json");
    const QFileInfo derivedIndexInfo(derivedIndex);
    if (derivedIndexInfo.isFile() || derivedIndexInfo.isSymLink()) {
        try {
            removeFile(derivedIndex);
            log::info(kLogRepo, QStringLiteral("Migrated: deleted plaintext derived_index.json"));
        } catch (const std::exception& e) {
            log::error(kLogRepo, QStringLiteral("Migrate derived_index.json failed: ") + errorText(e));
            failed = true;
        }
    }

    static const std::pair<QString, QString> kPairs[] = {
        {QStringLiteral("derived/ai_topic_cache.json"), QStringLiteral("derived/ai_topic_cache")},
        {QStringLiteral("derived/agent_audit.json"), QStringLiteral("derived/agent_audit")},
    };
    for (const auto& pair : kPairs) {
        const QString& rel = pair.first;
        const QString& key = pair.second;
        const QString plainPath = root_ + QLatin1Char('/') + rel;
        if (!fileExists(plainPath)) continue;
        try {
            const QByteArray bytes = fileio::readAll(plainPath);
            json::parse(decodeUtf8Strict(bytes));  // only to prove that it is JSON
            co_await write(key, bytes);
            removeFile(plainPath);
            log::info(kLogRepo, QStringLiteral("Migrated: ") + rel + QStringLiteral(" → ") + key + QStringLiteral(".enc.json"));
        } catch (const std::exception& e) {
            log::error(kLogRepo, QStringLiteral("Migrate ") + rel + QStringLiteral(" failed: ") + errorText(e));
            failed = true;
        }
    }

    if (failed) co_return;  // tried again at the next opening
    try {
        json::Object marker = readMigrationMarker();
        marker["derived_encryption_v1"] = true;
        marker["derived_encryption_v1_ts"] = std::int64_t(Clock::current().nowMs());
        writeMigrationMarker(marker);
    } catch (const std::exception& e) {
        log::error(kLogRepo, QStringLiteral("Write migration marker failed: ") + errorText(e));
    }
}

// ---- master-key vault blobs to the vault DEK ----

QCoro::Task<void> VaultBlobs::migrateV1ToV2() {
    if (!keys_.master || !keys_.vaultDek) co_return;
    if (json::isTrue(readMigrationMarker(), "derived_encryption_v2")) co_return;
    bool failed = false;

    static const QString kKeys[] = {QStringLiteral("derived_index"), QStringLiteral("derived/ai_topic_cache"),
                                    QStringLiteral("derived/agent_audit")};
    for (const QString& key : kKeys) {
        const QString path = pathOf(key);
        if (!fileExists(path)) continue;
        try {
            const QString text = QString::fromUtf8(fileio::readAll(path));
            if (opensWith(text, *keys_.vaultDek)) continue;  // already in the current form
            const QByteArray plain = crypto::decryptBytesWithDek(*keys_.master, text);
            const QString out = crypto::encryptBytesWithDek(*keys_.vaultDek, plain);
            co_await write_(path, out);
            log::info(kLogRepo, QStringLiteral("Migrated v1→v2: ") + key);
        } catch (const std::exception& e) {
            log::error(kLogRepo, QStringLiteral("Migrate v1→v2 ") + key + QStringLiteral(" failed: ") + errorText(e));
            failed = true;
        }
    }

    if (failed) co_return;
    try {
        json::Object marker = readMigrationMarker();
        marker["derived_encryption_v2"] = true;
        marker["derived_encryption_v2_ts"] = std::int64_t(Clock::current().nowMs());
        if (keys_.vaultDek && !keys_.vaultDek->isEmpty())
            marker["derived_encryption_v2_dek_fp"] = json::str(sha256Hex(keys_.vaultDek->bytes()).left(16));
        writeMigrationMarker(marker);
    } catch (const std::exception& e) {
        log::error(kLogRepo, QStringLiteral("Write v2 migration marker failed: ") + errorText(e));
    }
}

// ---- vault-DEK decoration blobs to the master key ----

QCoro::Task<void> VaultBlobs::migrateDecorationsToMk() {
    if (!keys_.master) co_return;
    const QString dir = decorationsDir();
    const QFileInfo dirInfo(dir);
    if (!dirInfo.isDir() || dirInfo.isSymLink()) co_return;

    int migrated = 0;
    int alreadyMk = 0;
    int otherDevice = 0;
    const QList<DirEntry> entries = listDirNoFollow(dir);  // a failure here ends the opening
    for (const DirEntry& e : entries) {
        if (!e.isRegularFile || !e.name.endsWith(kDecorationFileSuffix)) continue;
        const QString h = e.name.left(e.name.size() - kDecorationFileSuffix.size());
        if (!isDecorationHash(h)) continue;
        try {
            const QString text = QString::fromUtf8(fileio::readAll(e.path));
            if (openWithKeys(text, keys_.candidates())) {
                ++alreadyMk;
                continue;
            }
            const std::optional<QByteArray> opened =
                keys_.vaultDek ? crypto::tryDecryptBytes(*keys_.vaultDek, text) : std::nullopt;
            if (!opened) {
                ++otherDevice;
                continue;
            }
            // The new nonce comes from the name: only content that the name describes may take it.
            if (sha256Hex(*opened) != h) throw FormatError(QStringLiteral("content does not match its name"));
            const QString out =
                crypto::encryptBytesWithDekDeterministic(*keys_.master, *opened, crypto::contentNonce(*opened));
            co_await write_(e.path, out);
            ++migrated;
        } catch (const std::exception& ex) {
            log::error(kLogRepo, QStringLiteral("decoration blob migrate skipped ") + h.left(8) + QStringLiteral("…: ") +
                                     errorText(ex));
        }
    }
    if (migrated > 0 || otherDevice > 0)
        log::info(kLogRepo, QStringLiteral("decoration blob migration: migrated=%1, already_mk=%2, other_device=%3")
                                .arg(migrated)
                                .arg(alreadyMk)
                                .arg(otherDevice));
}

// ---- construction ----

VaultBlobs::VaultBlobs(const MasterKeys& keys, Write write, WriteNow writeNow)
    : keys_(keys), write_(std::move(write)), writeNow_(std::move(writeNow)) {}

void VaultBlobs::open(QString root, QString keyguardDir) {
    root_ = std::move(root);
    keyguardDir_ = std::move(keyguardDir);
}

}  // namespace skerrow::encstore
