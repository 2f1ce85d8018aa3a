// Attachments: how names map to files, aliases, the registry queue and the
// note-password key cache.
//
// Names with folder parts are flattened to their last part. When that file
// already belongs to another name, the name gets a file of its own,
// "<stem>~<16 hex digits of the name's SHA-256><ext>.enc", which reads prefer.
// An alias names its target, not its content: before a save changes what an
// alias would show, the alias receives that content of its own.

#include "services/store/attachment_store.h"

#include "models/note_id.h"
#include "services/store/enc_store_index_file.h"
#include "services/store/enc_store_internal.h"
#include "services/store/resource_registry.h"
#include "utils/async_lock.h"
#include "utils/atomic_file.h"
#include "utils/encoding.h"
#include "utils/log.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

namespace skerrow {

using namespace encstore;

namespace {

const QString kEnc = QStringLiteral(".enc");
constexpr int kMaxAliasDepth = 4;      // aliases followed in a row before "too deep"
constexpr int kMaxFileNameBytes = 255;  // one path component
// Larger files cannot hold an alias payload (its target is a name of at most a few thousand characters).
constexpr qint64 kMaxAliasFileBytes = 20 * 1024;

bool hasFolderParts(const QString& name) {
    return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'));
}

StateError attachmentNotFound(const QString& name) {
    return StateError(ErrorCode::notFound,
                      localized(QStringLiteral("Attachment not found: "), QStringLiteral("附件不存在: ")) + name);
}

QString missingMkOnSave() {
    return localized(QStringLiteral("Record missing MK wrap, cannot save"), QStringLiteral("记录缺少 MK 包裹，无法保存"));
}

// The file of its own of a name with folder parts: "<stem>~<digest><ext>.enc", cut to fit one path component.
QString ownFileName(const QString& name, const QString& base) {
    const QString digest = QLatin1Char('~') + sha256Hex(name.toUtf8()).left(16);
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    QString stem = dot > 0 ? base.left(dot) : base;
    const QString ext = dot > 0 ? base.mid(dot) : QString();
    auto fits = [&](const QString& s, const QString& e) {
        return (s + digest + e + kEnc).toUtf8().size() <= kMaxFileNameBytes;
    };
    while (!stem.isEmpty() && !fits(stem, ext)) {
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate()) stem.chop(1);
    }
    if (!fits(stem, ext)) return digest + kEnc;
    return stem + digest + ext + kEnc;
}

// User bytes that would read as an alias, or that begin with this marker, are stored
// behind it, so that what a user saved always reads back exactly. Files without it
// read as before, so aliases of older vaults keep resolving. The NUL bytes keep it
// from ever being an alias payload (JSON text) itself.
const QByteArray kLiteralMarker = QByteArrayLiteral("\0skerrow-attachment-bytes\0");

QByteArray decryptFile(const crypto::SecretKey& dek, const QString& path) {
    return crypto::decryptBytesWithDek(dek, readText(path));
}

// The bytes of the file when it reads and the key opens it.
std::optional<QByteArray> decryptFileIfOpens(const crypto::SecretKey& dek, const QString& path) {
    const std::optional<QString> text = readTextIfAny(path);
    return text ? crypto::tryDecryptBytes(dek, *text) : std::nullopt;
}

// The name's last folder part when a save accepts the name ("", ".", ".." and NUL are refused).
std::optional<QString> usableBaseName(const QString& name) {
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const QString base = name.mid(cut + 1);
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String("..") || name.contains(QChar(0)))
        return std::nullopt;
    return base;
}

}  // namespace

// Registry texts replace the whole file: while one is on its way to disk, later
// ones wait and only the newest is written next. A save of the registry is done
// once its text is queued here; flushResourceRegistry waits for the disk.
struct ResourceRegistryWrites {
    encstore::AttachmentStore::Write write;
    AsyncMutex busy;  // held while texts are being written
    bool running = false;
    std::optional<std::pair<QString, QString>> next;    // path and newest text not yet written
    std::optional<std::pair<QString, QString>> failed;  // the last text whose write failed
    std::exception_ptr error;
};

namespace {

using RegistryWrites = ResourceRegistryWrites;

QCoro::Task<void> writeRegistryTexts(std::shared_ptr<RegistryWrites> q) {
    auto busy = co_await q->busy.lock();
    while (q->next) {
        const std::pair<QString, QString> item = *std::exchange(q->next, std::nullopt);
        try {
            co_await q->write(item.first, item.second);
            q->failed.reset();
            q->error = nullptr;
        } catch (const std::exception& e) {
            q->failed = item;
            q->error = std::current_exception();
            log::error(kLogEncStore, QStringLiteral("Resource registry save failed: ") + errorText(e));
        }
    }
    q->running = false;
}

void queueRegistryText(const std::shared_ptr<RegistryWrites>& q, QString path, QString text) {
    q->next = {std::move(path), std::move(text)};
    if (q->running) return;
    q->running = true;
    auto running = writeRegistryTexts(q);
    Q_UNUSED(running);  // runs on by itself, holding what it needs
}

QCoro::Task<void> acceptRegistryText(std::shared_ptr<RegistryWrites> q, QString path, QString text) {
    queueRegistryText(q, std::move(path), std::move(text));
    co_return;
}

// Waits until every queued text is written; a text whose write failed is tried once more.
QCoro::Task<void> drainRegistryWrites(std::shared_ptr<RegistryWrites> q) {
    while (q->running) {
        auto turn = co_await q->busy.lock();
    }
    if (q->failed) {
        queueRegistryText(q, q->failed->first, q->failed->second);
        while (q->running) {
            auto turn = co_await q->busy.lock();
        }
        if (q->error) std::rethrow_exception(q->error);
    }
}

// Lets the registry finish its pending writes after the store has let go of it.
QCoro::Task<void> flushThenDelete(std::unique_ptr<ResourceRegistryV1> registry) {
    try {
        co_await registry->flush();
    } catch (const std::exception& e) {
        log::error(kLogEncStore, QStringLiteral("Resource registry save failed: ") + errorText(e));
    }
}

}  // namespace

// ---- the registry ----

AttachmentStore::AttachmentStore(const MasterKeys& keys, const IndexStore& index, RecordOf recordOf, Write write,
                                 Write registryWrite)
    : keys_(keys),
      index_(index),
      recordOf_(std::move(recordOf)),
      write_(std::move(write)),
      registryWrite_(std::move(registryWrite)) {}

AttachmentStore::~AttachmentStore() = default;

void AttachmentStore::open(QString root, QString notesDir) {
    root_ = std::move(root);
    attRoot_ = notesDir + QStringLiteral("/attachments");
    fileio::requireNoLinkBelow(root_, attRoot_);
    loadRegistry();
}

void AttachmentStore::moveLegacyLayout(const QString& notesDir) { attRoot_ = moveLegacyFolder(notesDir); }

QString AttachmentStore::moveLegacyFolder(const QString& notesDir) {
    const QString legacy = root_ + QStringLiteral("/attachments");
    const QString current = notesDir + QStringLiteral("/attachments");
    const QFileInfo legacyInfo(legacy);
    const bool legacyIsFolder = legacyInfo.isDir() && !legacyInfo.isSymLink();
    if (!legacyIsFolder || QFileInfo::exists(current) || QFileInfo(current).isSymLink()) {
        fileio::ensureDirBelow(root_, current);
    } else {
        try {
            renameReplacing(legacy, current);
        } catch (const IoError& e) {
            log::swallowed(kLogRepo, QStringLiteral("Moving the older attachments folder"), e);
            fileio::ensureDirBelow(root_, current);
        }
    }
    if (QFileInfo(legacy).isDir() && !QFileInfo(legacy).isSymLink() && QFileInfo(current).isDir()) {
        // A folder that cannot be listed ends the opening (QDir would hide that).
        for (const DirEntry& e : listDirNoFollow(legacy)) {
            if (!e.isDir) continue;
            const QString target = current + QLatin1Char('/') + e.name;
            if (QFileInfo::exists(target)) continue;
            try {
                renameReplacing(e.path, target);
            } catch (const IoError& err) {
                log::swallowed(kLogRepo, QStringLiteral("Moving an older attachment folder"), err);
            }
        }
    }
    return current;
}

void AttachmentStore::loadRegistry() {
    // A copy of the write callback, so that saves still running never reach back into the store.
    registryWrites_ = std::make_shared<ResourceRegistryWrites>();
    registryWrites_->write = registryWrite_;
    ResourceRegistryV1::Writer writer = [q = registryWrites_](QString path, QString text) {
        return acceptRegistryText(q, std::move(path), std::move(text));
    };
    registry_.reset(
        new ResourceRegistryV1(std::move(writer), root_ + QLatin1Char('/') + ResourceRegistryV1::kFileName, root_));
    registry_->load();
}

void AttachmentStore::touchRegistry(const QString& noteId, const QString& name, const QString& what) {
    if (!registry_) return;
    try {
        registry_->touch(noteId, name);
    } catch (const std::exception& e) {
        log::swallowed(kLogEncStore, what, e);
    }
}

void AttachmentStore::RegistryCloser::operator()(ResourceRegistryV1* registry) const {
    std::unique_ptr<ResourceRegistryV1> owned(registry);
    if (!owned || !owned->hasPendingChanges()) return;
    auto running = flushThenDelete(std::move(owned));
    Q_UNUSED(running);  // runs on by itself and deletes the registry when done
}

QCoro::Task<void> AttachmentStore::flushRegistry() {
    if (!registry_) co_return;
    co_await registry_->flush();
    co_await drainRegistryWrites(registryWrites_);
}

// ---- names and paths ----

QString AttachmentStore::baseName(const QString& name) {
    if (std::optional<QString> base = usableBaseName(name)) return std::move(*base);
    throw ArgumentError(localized(QStringLiteral("Invalid attachment name: "), QStringLiteral("附件名称无效: ")) +
                        printableNoteId(name));
}

QString AttachmentStore::folderOf(const QString& noteId) const {
    requireSafeNoteId(noteId);
    if (attRoot_.isEmpty()) throw StateError(ErrorCode::locked, QStringLiteral("EncryptedRepo is not opened"));
    const QString folder = attRoot_ + QLatin1Char('/') + noteId;
    fileio::requireNoLinkBelow(root_, folder);
    return folder;
}

QString AttachmentStore::readPath(const QString& noteId, const QString& name) const {
    const QString folder = folderOf(noteId);
    const QString base = baseName(name);
    if (hasFolderParts(name)) {
        const QString own = folder + QLatin1Char('/') + ownFileName(name, base);
        if (fileExists(own)) return own;
    }
    return folder + QLatin1Char('/') + base + kEnc;
}

QString AttachmentStore::savePath(const QString& noteId, const QString& name) {
    const QString folder = folderOf(noteId);
    const QString base = baseName(name);
    fileio::ensureDirBelow(root_, folder);
    const QString flat = folder + QLatin1Char('/') + base + kEnc;
    if (!hasFolderParts(name)) return flat;
    const QString own = folder + QLatin1Char('/') + ownFileName(name, base);
    if (fileExists(own)) return own;
    if (!QFileInfo::exists(flat)) return flat;
    // The flattened file is this name's only when the registry says so and names no other.
    QStringList owners;
    try {
        if (registry_) owners = registry_->resourceIdsStoredAt(flat);
    } catch (const std::exception& e) {
        log::swallowed(kLogEncStore, QStringLiteral("Registry lookup of the owners of an attachment file"), e);
    }
    return owners == QStringList{name} ? flat : own;
}

QByteArray AttachmentStore::storedFormOfUserBytes(const QByteArray& bytes) {
    if (bytes.startsWith(kLiteralMarker) || aliasTargetOf(bytes)) return kLiteralMarker + bytes;
    return bytes;
}

AttachmentStore::StoredAttachment AttachmentStore::readStoredForm(QByteArray stored) {
    if (stored.startsWith(kLiteralMarker)) return {std::nullopt, stored.mid(kLiteralMarker.size())};
    if (std::optional<QString> target = aliasTargetOf(stored)) return {std::move(target), {}};
    return {std::nullopt, std::move(stored)};
}

QByteArray AttachmentStore::aliasPayload(const QString& target) {
    json::Object o;
    o.emplace("qv_alias_v1", 1);
    o.emplace("target", json::str(target));
    return json::writeUtf8(o);
}

std::optional<QString> AttachmentStore::aliasTargetOf(const QByteArray& bytes) {
    // Only an object can be an alias: skip the decoding of other content.
    qsizetype i = 0;
    while (i < bytes.size() && QChar::isSpace(uchar(bytes.at(i)))) ++i;
    if (i >= bytes.size() || bytes.at(i) != '{') return std::nullopt;
    const std::optional<QString> text = utf8IfValid(bytes);
    const std::optional<json::Value> v = text ? parseIfJson(*text) : std::nullopt;
    if (!v || !v->is_object()) return std::nullopt;
    const json::Object& o = v->get_object();
    const json::Value* marker = o.if_contains("qv_alias_v1");
    if (!marker || !marker->is_number() || json::numberValue(*marker) != 1.0) return std::nullopt;
    const json::Value* target = o.if_contains("target");
    if (!target || !target->is_string()) return std::nullopt;
    const QString t = json::toQString(target->get_string()).trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

// ---- save ----

QCoro::Task<QString> AttachmentStore::save(QByteArray bytes, QString noteId, QString name) {
    if (!keys_.master) throw writeProhibited();
    requireSafeNoteId(noteId);
    baseName(name);
    // Saves of one note's attachments one at a time: each decides from the files the previous one left.
    const KeyedLocks::Lock lock = co_await locks_.lock(QStringLiteral("attachments/") + noteId);
    if (!keys_.master) throw writeProhibited();

    const IndexRecord record = recordOf_(noteId);
    if (!record.wrap("mk")) throw StateError(ErrorCode::damaged, missingMkOnSave());
    const QString h = sha256Hex(bytes);
    const QString p = savePath(noteId, name);
    ResourceRegistryV1* registry = registry_.get();

    bool unchanged = false;
    try {
        unchanged = registry && registry->canSkipAttachmentWriteBySha256(bytes.size(), noteId, name, h, p);
    } catch (const std::exception& e) {
        log::swallowed(kLogEncStore, QStringLiteral("Registry check for unchanged attachment content"), e);
    }
    if (unchanged) {
        touchRegistry(noteId, name, QStringLiteral("Registry touch after an unchanged save"));
        co_return p;
    }

    const crypto::SecretKey dek = keys_.noteDek(record, missingMkOnSave());
    if (!hasFolderParts(name)) co_await moveCollidingOwners(noteId, name, p, dek);
    co_await detachAliases(noteId, name, p, dek);

    if (const std::optional<QString> target = reusableAliasTarget(noteId, name, h, p, dek)) {
        bool aliased = false;
        try {
            const QString sealed = crypto::encryptBytesWithDek(dek, aliasPayload(*target));
            co_await write_(p, sealed);
            aliased = true;
        } catch (const std::exception& e) {
            log::info(kLogEncStore, QStringLiteral("Attachment alias not written, storing a full copy: ") + errorText(e));
        }
        if (aliased) {
            try {
                co_await registry->upsertAttachment(bytes.size(), noteId, name, name, h, p);
            } catch (const std::exception& e) {
                log::swallowed(kLogEncStore, QStringLiteral("Registry entry of a saved attachment"), e);
            }
            touchRegistry(noteId, *target, QStringLiteral("Registry touch of an alias target"));
            co_return p;
        }
    }

    const QString sealed = crypto::encryptBytesWithDek(dek, storedFormOfUserBytes(bytes));
    co_await write_(p, sealed);
    if (registry) {
        try {
            co_await registry->upsertAttachment(bytes.size(), noteId, name, name, h, p);
        } catch (const std::exception& e) {
            log::swallowed(kLogEncStore, QStringLiteral("Registry entry of a saved attachment"), e);
        }
    }
    co_return p;
}

QCoro::Task<void> AttachmentStore::moveCollidingOwners(QString noteId, QString name, QString path, crypto::SecretKey dek) {
    ResourceRegistryV1* registry = registry_.get();
    if (!registry || !fileExists(path)) co_return;
    QStringList owners;
    try {
        owners = registry->resourceIdsStoredAt(path);
    } catch (const std::exception& e) {
        log::swallowed(kLogEncStore, QStringLiteral("Registry lookup of the owners of an attachment file"), e);
        co_return;
    }
    const QString folder = folderOf(noteId);
    for (const QString& other : std::as_const(owners)) {
        if (other == name || !hasFolderParts(other)) continue;
        const std::optional<QString> base = usableBaseName(other);
        if (!base) continue;  // a name we would never have stored
        const QString own = folder + QLatin1Char('/') + ownFileName(other, *base);
        if (own == path || fileExists(own)) continue;  // reads of that name already go to its own file
        // Same note, same key: the encrypted text moves as it is.
        const QString text = readText(path);
        co_await write_(own, text);
        try {
            const std::optional<ResourceEntryV1> e = registry->entry(other);
            qint64 size = e ? e->byteSize : 0;
            QString sha = e && e->sha256 ? *e->sha256 : QString();
            if (sha.isEmpty()) {
                const QByteArray plain = readStoredForm(crypto::decryptBytesWithDek(dek, text)).content;
                size = plain.size();
                sha = sha256Hex(plain);
            }
            co_await registry->upsertAttachment(size, noteId, other, other, sha, own);
        } catch (const std::exception& e) {
            log::swallowed(kLogEncStore, QStringLiteral("Registry entry of a moved attachment"), e);
        }
    }
}

QCoro::Task<void> AttachmentStore::detachAliases(QString noteId, QString name, QString path, crypto::SecretKey dek) {
    const QString folder = folderOf(noteId);
    // A name with folder parts that gets its file of its own now stops reading the flattened file.
    const bool replacing = fileExists(path);
    const QString previousOfName = readPath(noteId, name);
    const bool ownFileIsNew = hasFolderParts(name) && !replacing && previousOfName != path && fileExists(previousOfName);
    if (!replacing && !ownFileIsNew) co_return;  // no alias can show other content after this save

    // Aliases whose content changes, grouped by the file they read until now.
    QMap<QString, QStringList> affected;
    for (const DirEntry& e : listDirNoFollow(folder)) {
        const QString file = e.path;
        if (!e.isRegularFile || file == path || !e.name.endsWith(kEnc) || e.size > kMaxAliasFileBytes) continue;
        const std::optional<QByteArray> stored = decryptFileIfOpens(dek, file);
        if (!stored) continue;  // not readable under this key: no alias of ours
        const std::optional<QString> target = readStoredForm(*stored).aliasTarget;
        if (!target || !usableBaseName(*target)) continue;
        const QString reads = readPath(noteId, *target);
        if (replacing && reads == path)
            affected[path].push_back(file);
        else if (ownFileIsNew && *target == name)
            affected[previousOfName].push_back(file);
    }

    for (auto it = affected.constBegin(); it != affected.constEnd(); ++it) {
        const std::optional<QByteArray> readable = decryptFileIfOpens(dek, it.key());
        if (!readable) continue;  // nothing readable to keep: those aliases showed an error already
        const QByteArray& old = *readable;
        const QStringList& aliases = it.value();
        // The first alias takes the content (in its stored form); the others name it. An alias
        // payload is small, so each gets it.
        const StoredAttachment oldContent = readStoredForm(old);
        const bool copyToAll = oldContent.aliasTarget.has_value();
        const QString first = aliases.first();
        const QString firstName = QFileInfo(first).fileName().chopped(kEnc.size());
        for (const QString& alias : aliases) {
            const QByteArray content =
                copyToAll || alias == first ? old : aliasPayload(firstName);
            const QString sealed = crypto::encryptBytesWithDek(dek, content);
            // A failure fails the save, before the content the aliases show is replaced.
            co_await write_(alias, sealed);
        }
        if (ResourceRegistryV1* registry = registry_.get()) {
            try {
                const QString sha = sha256Hex(oldContent.content);
                const qint64 size = oldContent.content.size();
                for (const QString& id : registry->resourceIdsStoredAt(first)) {
                    const std::optional<ResourceEntryV1> e = registry->entry(id);
                    if (e && e->sha256 == sha && e->byteSize == size) continue;
                    co_await registry->upsertAttachment(size, noteId, id, id, sha, first);
                }
            } catch (const std::exception& e) {
                log::swallowed(kLogEncStore, QStringLiteral("Registry update for detached aliases"), e);
            }
        }
        log::info(kLogEncStore, QStringLiteral("Attachment aliases given their own copy before an overwrite: %1")
                                    .arg(aliases.size()));
    }
}

std::optional<QString> AttachmentStore::reusableAliasTarget(const QString& noteId, const QString& name,
                                                          const QString& sha256, const QString& path,
                                                          const crypto::SecretKey& dek) {
    ResourceRegistryV1* registry = registry_.get();
    if (!registry) return std::nullopt;
    try {
        const std::optional<QString> found = registry->findReusableResourceIdBySha256InNote(name, noteId, sha256, path);
        if (!found || found->isEmpty()) return std::nullopt;
        // An alias's target is read back trimmed: a name with white space at either end (an
        // imported " report.pdf") would be named as another name, so its content is copied.
        if (found->trimmed() != *found) return std::nullopt;
        // The registry may be behind the files: alias only content read back here, and name
        // the end of any chain, so that reads never meet a chain longer than one.
        QString current = *found;
        QStringList visited;
        for (int depth = 0; depth <= kMaxAliasDepth; ++depth) {
            const QString file = readPath(noteId, current);
            if (file == path || !fileExists(file)) return std::nullopt;
            const StoredAttachment stored = readStoredForm(decryptFile(dek, file));
            const std::optional<QString>& next = stored.aliasTarget;
            if (!next) {
                if (sha256Hex(stored.content) != sha256) return std::nullopt;
                return current;
            }
            visited.push_back(current);
            if (visited.contains(*next)) return std::nullopt;
            current = *next;
        }
    } catch (const std::exception& e) {
        log::swallowed(kLogEncStore, QStringLiteral("Looking for content to alias"), e);
    }
    return std::nullopt;
}

// ---- read ----

QCoro::Task<QByteArray> AttachmentStore::read(QString noteId, QString name, std::optional<QString> npPassword) {
    if (!keys_.master)
        throw StateError(ErrorCode::locked, QStringLiteral("Vault not unlocked: read prohibited"));
    requireSafeNoteId(noteId);
    baseName(name);
    const IndexRecord record = recordOf_(noteId);
    if (!record.wrap("mk"))
        throw StateError(ErrorCode::damaged,
                         localized(QStringLiteral("Record missing MK wrap"), QStringLiteral("记录缺少 MK 包裹")));

    std::optional<crypto::SecretKey> dek;
    QString current = name;
    QStringList visited;
    for (int depth = 0;; ++depth) {
        const QString path = readPath(noteId, current);
        if (!fileExists(path)) throw attachmentNotFound(current);
        if (!dek) dek = co_await dekForRead(record, npPassword);
        StoredAttachment stored = readStoredForm(decryptFile(*dek, path));
        touchRegistry(noteId, current, QStringLiteral("Registry touch"));
        const std::optional<QString>& target = stored.aliasTarget;
        if (!target) co_return std::move(stored.content);
        if (depth >= kMaxAliasDepth)
            throw StateError(ErrorCode::damaged, localized(QStringLiteral("Attachment alias chain too deep: "),
                                                           QStringLiteral("附件别名链过深: ")) +
                                                     current + QStringLiteral(" -> ") + *target);
        if (*target == current || visited.contains(*target))
            throw StateError(ErrorCode::damaged,
                             localized(QStringLiteral("Attachment alias loop: "), QStringLiteral("附件别名成环: ")) +
                                 current + QStringLiteral(" -> ") + *target);
        visited.push_back(current);
        current = *target;
    }
}

QCoro::Task<crypto::SecretKey> AttachmentStore::dekForRead(IndexRecord record, std::optional<QString> npPassword) {
    if (const std::optional<json::Object> np = record.wrap("np")) {
        if (!npPassword) throw notePasswordRequired();
        crypto::SecretKey dek = co_await dekFromNotePassword(record.id, *np, *npPassword);
        co_return dek;
    }
    co_return keys_.noteDek(record, localized(QStringLiteral("Record missing MK wrap"), QStringLiteral("记录缺少 MK 包裹")));
}

QCoro::Task<crypto::SecretKey> AttachmentStore::dekFromNotePassword(QString noteId, json::Object np, QString password) {
    const crypto::MkKdfParams params = notePasswordParams(np);
    const std::optional<crypto::Wrapped> wrapped = crypto::Wrapped::tryFromJson(np);
    if (!wrapped) throw badNotePassword();

    auto unwrapCached = [&]() -> std::optional<crypto::SecretKey> {
        const std::optional<crypto::SecretKey> kek = npKeys_.find(noteId, params, password);
        if (!kek) return std::nullopt;
        std::optional<crypto::SecretKey> dek = crypto::tryUnwrapDek(*kek, *wrapped);
        if (!dek) npKeys_.drop(noteId, params, password);
        return dek;
    };

    if (std::optional<crypto::SecretKey> dek = unwrapCached()) co_return std::move(*dek);
    // Reads of one note that start together wait for one derivation instead of running their own.
    const KeyedLocks::Lock lock = co_await locks_.lock(QStringLiteral("np-key/") + noteId);
    if (std::optional<crypto::SecretKey> dek = unwrapCached()) co_return std::move(*dek);

    npKeys_.countDerivation();
    const crypto::SecretKey kek = co_await crypto::deriveMk(password, params);
    std::optional<crypto::SecretKey> dek = crypto::tryUnwrapDek(kek, *wrapped);
    if (!dek) throw badNotePassword();  // a wrong password is never kept
    // Kept only while the note still has this note password (it may have changed meanwhile).
    if (const IndexRecord* r = index_.find(noteId)) {
        if (const std::optional<json::Object> current = r->wrap("np")) {
            try {
                const crypto::MkKdfParams now = notePasswordParams(*current);
                if (now.salt == params.salt && now.iter == params.iter) npKeys_.keep(noteId, params, password, kek);
            } catch (const std::exception& e) {
                log::swallowed(kLogEncStore, QStringLiteral("Keeping a note-password key"), e);
            }
        }
    }
    co_return std::move(*dek);
}

QCoro::Task<std::optional<QStringList>> AttachmentStore::filesInUse(QString noteId, QStringList names) {
    QStringList files;
    try {
        const IndexRecord record = recordOf_(noteId);
        if (record.wrap("np")) co_return std::nullopt;  // its aliases cannot be read here
        std::optional<crypto::SecretKey> dek;
        for (const QString& name : std::as_const(names)) {
            QString current = name;
            for (int depth = 0; depth <= kMaxAliasDepth; ++depth) {
                try {
                    baseName(current);
                } catch (const ArgumentError&) {
                    break;  // no file can have this name
                }
                const QString path = readPath(noteId, current);
                if (!fileExists(path)) break;
                const QString file = QFileInfo(path).fileName();
                if (files.contains(file)) break;
                files.push_back(file);
                if (QFileInfo(path).size() > kMaxAliasFileBytes) break;
                if (!dek) dek = co_await dekForRead(record, std::nullopt);
                const std::optional<QString> target = readStoredForm(decryptFile(*dek, path)).aliasTarget;
                if (!target) break;
                current = *target;
            }
        }
    } catch (const std::exception& e) {
        log::swallowed(kLogEncStore, QStringLiteral("Telling the attachment files in use"), e);
        co_return std::nullopt;
    }
    co_return files;
}

// ---- list and delete ----

QStringList AttachmentStore::names(const QString& noteId) const {
    const QString folder = folderOf(noteId);
    QStringList names;
    if (!QFileInfo(folder).isDir()) return names;
    for (const DirEntry& e : listDirNoFollow(folder)) {
        if (e.isRegularFile && e.name.size() > kEnc.size() && e.name.endsWith(kEnc))
            names.push_back(e.name.chopped(kEnc.size()));
    }
    return names;
}

void AttachmentStore::deleteNoteFolder(const QString& noteId) {
    const QString folder = folderOf(noteId);
    npKeys_.forget(noteId);
    fileio::removeTreeNoFollow(folder);
    if (registry_) registry_->forgetNote(noteId, folder);
}

}  // namespace skerrow
