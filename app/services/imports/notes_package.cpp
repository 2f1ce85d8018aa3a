#include "services/imports/notes_package.h"

#include "config/s.h"
#include "core/backup/backup_scratch.h"
#include "l10n/app_localizations.h"
#include "models/primary_note_document.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "services/store/index_record.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <vector>

#if defined(Q_OS_LINUX)
#include <fcntl.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace skerrow::imports {

namespace {

const QString kTag = QStringLiteral("Import");

bool startsWithSignature(const QString& path, const QByteArray& signature, qint64 minSize) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() < minSize) return false;
    return f.read(signature.size()) == signature;
}

QString strictUtf8(const QByteArray& bytes, const QString& what) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError()) throw ArgumentError(QStringLiteral("Malformed UTF-8 in ") + what);
    return text;
}

struct PackageItem {
    // Read and checked on the worker; an item that does not read carries its error, which ends
    // the import there (the notes before it stay).
    std::optional<QString> error;
    bool encryptedOnly = false;
    std::optional<QString> leftOut;    // beyond its cap: why, naming the entry
    std::optional<ImportedNote> note;  // none: nothing to import for the item
    qint64 heldBytes = 0;              // what the note holds in memory, as counted
};

QString noteTooLarge(const EntryTooLargeError& e) {
    return localized(QStringLiteral("Note too large to import (over %1): %2"), QStringLiteral("笔记过大，无法导入（超过 %1）：%2"))
        .arg(sizeText(e.limit()), e.entry());
}

QString attachmentTooLarge(const EntryTooLargeError& e) {
    return localized(QStringLiteral("Attachment too large to import (over %1): %2"), QStringLiteral("附件过大，无法导入（超过 %1）：%2"))
        .arg(sizeText(e.limit()), e.entry());
}

class PackageReader;
QCoro::Task<std::optional<QByteArray>> readAttachmentLater(std::shared_ptr<PackageReader> reader, QString entry);

// The open package, read a batch at a time on workers, one call at a time: the archive and its
// index stay open between batches, the notes' bytes do not.
class PackageReader {
public:
    PackageReader(const QString& path, const PackageLimits& limits) : zip_(path, limits.zip), limits_(limits) {
        const std::optional<QByteArray> index = zip_.read(QStringLiteral("index.partial.json"), limits.maxIndexBytes);
        if (!index)
            throw ArchiveError(localized(QStringLiteral("Missing index.partial.json in package"), QStringLiteral("包内缺少 index.partial.json")));
        json::Object root = json::parseObject(strictUtf8(*index, QStringLiteral("index.partial.json")));
        if (auto v = root.find("format_version"); v != root.end() && v->value().is_int64()) formatVersion_ = int(v->value().as_int64());
        if (json::Array* items = root.if_contains("items") ? root["items"].if_array() : nullptr) items_ = std::move(*items);
        if (items_.empty())
            throw ArchiveError(localized(QStringLiteral("No note entries in package"), QStringLiteral("包内没有任何笔记条目")));
        // Attachment entries by their note folder, listed once.
        for (const ZipEntryInfo& e : zip_.entries()) {
            if (e.isDir || !e.name.startsWith(kAttPrefix)) continue;
            const QString rest = e.name.mid(kAttPrefix.size());
            const qsizetype slash = rest.indexOf(QLatin1Char('/'));
            if (slash <= 0 || slash + 1 >= rest.size()) continue;
            attachmentsOf_[rest.left(slash)] << e.name;
        }
    }

    int total() const { return int(items_.size()); }
    bool atEnd() const { return next_ >= items_.size(); }

    // The next items, up to a batch's notes or bytes; stops after an item that does not read.
    std::vector<PackageItem> nextBatch(const std::shared_ptr<PackageReader>& self) {
        QMutexLocker lock(&mutex_);
        std::vector<PackageItem> out;
        qint64 bytes = 0;
        int notes = 0;
        while (next_ < items_.size() && notes < limits_.batchNotes && bytes < limits_.batchBytes) {
            PackageItem item = readItem(items_[next_], self);
            // Its record is read: the index's copy is not needed any more.
            items_[next_] = nullptr;
            ++next_;
            bytes += item.heldBytes;
            if (item.note) ++notes;
            const bool stop = item.error.has_value();
            out.push_back(std::move(item));
            if (stop) break;
        }
        return out;
    }

    // One attachment's bytes; nothing when it is left out (beyond its cap, recorded) or
    // damaged (skipped, as a failing attachment is). Beyond the archive's bounds the import
    // fails: fatal() says so, and the batch that asked is taken back.
    std::optional<QByteArray> readAttachment(const QString& entry) {
        QMutexLocker lock(&mutex_);
        if (fatal_) return std::nullopt;
        try {
            return zip_.read(entry, limits_.maxAttachmentBytes);
        } catch (const EntryTooLargeError& e) {
            leftOut_ << attachmentTooLarge(e);
        } catch (const ArchiveError& e) {
            if (zip_.bytesRead() > zip_.totalBound())
                fatal_ = e.message();
            else
                log::info(kTag, QStringLiteral("An attachment of the package was skipped: ") + e.message());
        }
        return std::nullopt;
    }

    std::optional<QString> fatal() const {
        QMutexLocker lock(&mutex_);
        return fatal_;
    }
    QStringList takeLeftOut() {
        QMutexLocker lock(&mutex_);
        return std::exchange(leftOut_, {});
    }
    std::pair<qint64, qint64> counters() const {
        QMutexLocker lock(&mutex_);
        return {zip_.bytesRead(), zip_.largestRead()};
    }

private:
    PackageItem readItem(const json::Value& v, const std::shared_ptr<PackageReader>& self) {
        PackageItem item;
        try {
            if (!v.is_object()) throw ArgumentError(QStringLiteral("A package item is not an object"));
            IndexRecord record = IndexRecord::fromJson(v.as_object());
            const QString sourceId = record.id;
            if (sourceId.isEmpty()) throw ArgumentError(QStringLiteral("A package item has no id"));
            // A repeated id names the same entries: they are imported once.
            if (!seen_.insert(sourceId).second) {
                log::info(kTag, QStringLiteral("A package item repeats an id; imported once"));
                return item;
            }
            const QString base = QStringLiteral("notes/") + sourceId;
            std::optional<QByteArray> jsonBytes;
            std::optional<QByteArray> md;
            if (formatVersion_ >= 2) jsonBytes = zip_.read(base + QStringLiteral(".json"), limits_.maxNoteBytes);
            if (!jsonBytes) md = zip_.read(base + QStringLiteral(".md"), limits_.maxNoteBytes);
            if (!jsonBytes && !md) {
                item.encryptedOnly = formatVersion_ < 2 && zip_.contains(base + QStringLiteral(".md.enc"));
                return item;
            }
            ImportedNote note;
            if (jsonBytes) {
                // The parsed tree takes a few times its text.
                item.heldBytes = jsonBytes->size() * 4;
                note.document = json::parseObject(strictUtf8(*jsonBytes, sourceId + QStringLiteral(".json")));
                // A document the vault could not open later is refused now, not stored.
                checkPrimaryDocumentAccepted(*note.document);
            } else {
                item.heldBytes = md->size() * 2;
                note.plain = strictUtf8(*md, sourceId + QStringLiteral(".md"));
            }
            item.heldBytes += 1024;
            note.meta = std::move(record);
            const QString prefix = kAttPrefix + sourceId + QLatin1Char('/');
            if (auto it = attachmentsOf_.find(sourceId); it != attachmentsOf_.end()) {
                for (const QString& entry : it->second) {
                    auto read = [self, entry] { return readAttachmentLater(self, entry); };
                    note.attachmentReaders.emplace_back(entry.mid(prefix.size()), std::move(read));
                }
            }
            item.note = std::move(note);
        } catch (const EntryTooLargeError& e) {
            item.leftOut = noteTooLarge(e);
        } catch (const ArchiveError& e) {
            // Damaged, or beyond the archive's bounds: the import ends here, after the notes before.
            item.error = e.message();
        } catch (const std::exception& e) {
            item.error = errorText(e);
        }
        return item;
    }

    inline static const QString kAttPrefix = QStringLiteral("notes/attachments/");
    mutable QMutex mutex_;
    BoundedZip zip_;
    PackageLimits limits_;
    int formatVersion_ = 1;
    json::Array items_;
    size_t next_ = 0;
    std::set<QString> seen_;
    std::map<QString, QStringList> attachmentsOf_;
    QStringList leftOut_;
    std::optional<QString> fatal_;
};

// On a worker, when the batch stores it.
QCoro::Task<std::optional<QByteArray>> readAttachmentLater(std::shared_ptr<PackageReader> reader, QString entry) {
    auto work = [reader, entry] { return reader->readAttachment(entry); };
    std::optional<QByteArray> bytes = co_await runInWorker(std::move(work));
    co_return bytes;
}

}  // namespace

QCoro::Task<PackageImportReport> importNotesPackage(std::shared_ptr<VaultSession> session, QString path,
                                                    PackageLimits limits, std::function<void()> onEncrypted,
                                                    std::function<void(int, int)> progress,
                                                    std::function<bool()> cancelled) {
    if (!startsWithSignature(path, QByteArray("PK\x03\x04", 4), 5))
        throw ArchiveError(localized(QStringLiteral("Not a valid notes package (ZIP/qvn/nbk)"), QStringLiteral("不是有效的笔记包（ZIP/qvn/nbk）")));
    auto open = [path, limits] { return std::make_shared<PackageReader>(path, limits); };
    std::shared_ptr<PackageReader> reader = co_await runInWorker(std::move(open));
    if (!session || !session->isOpen()) throw StateError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
    std::shared_ptr<EncryptedRepo> store = session->storeShared();
    // Asks for the vault password when the vault is locked, before any note is created.
    co_await store->list();
    if (!store->isUnlocked()) throw StateError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
    PackageImportReport report;
    auto finish = [&report, reader] {
        report.leftOut << reader->takeLeftOut();
        std::tie(report.inflatedBytes, report.largestEntryBytes) = reader->counters();
    };
    // The batch is taken back when the user cancels or the archive's bounds are passed.
    auto stop = [cancelled, reader] { return (cancelled && cancelled()) || reader->fatal().has_value(); };
    const int total = reader->total();
    int done = 0;
    while (!reader->atEnd()) {
        if (cancelled && cancelled()) {
            report.cancelled = true;
            break;
        }
        auto read = [reader] { return reader->nextBatch(reader); };
        std::vector<PackageItem> items = co_await runInWorker(std::move(read));
        std::vector<ImportedNote> batch;
        std::optional<QString> failure;
        int batchItems = 0;
        for (PackageItem& item : items) {
            if (item.error) {
                failure = item.error;
                break;
            }
            ++batchItems;
            if (item.encryptedOnly) {
                ++report.encryptedSkipped;
                if (onEncrypted) onEncrypted();
            } else if (item.leftOut) {
                report.leftOut << *item.leftOut;
            } else if (item.note) {
                batch.push_back(std::move(*item.note));
            }
        }
        items.clear();
        if (cancelled && cancelled()) {
            report.cancelled = true;
            break;
        }
        if (!batch.empty()) {
            // The vault may have closed between two batches.
            if (!session->isOpen()) throw StateError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
            auto t = session->notes().importPackage(std::move(batch), stop);
            const std::optional<QStringList> ids = co_await std::move(t);
            if (const std::optional<QString> fatal = reader->fatal()) throw ArgumentError(*fatal);
            if (!ids) {
                report.cancelled = true;
                break;
            }
            report.imported += int(ids->size());
            report.newIds << *ids;
        }
        done += batchItems;
#if defined(__GLIBC__)
        // A batch's large blocks were freed on workers, each with an arena of its own that would
        // keep them resident; given back here so the next batch does not add to them.
        ::malloc_trim(0);
#endif
        if (progress) progress(done, total);
        if (failure) throw ArgumentError(*failure);
    }
    finish();
    co_return report;
}

QString commonTopFolder(const QStringList& fileNames) {
    QString common;
    for (QString name : fileNames) {
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const qsizetype slash = name.indexOf(QLatin1Char('/'));
        if (slash <= 0) return {};
        const QString top = name.left(slash + 1);
        if (common.isEmpty())
            common = top;
        else if (common != top)
            return {};
    }
    return common;
}

QString safeEntryPath(QString name, const QString& commonTop) {
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!commonTop.isEmpty() && name.startsWith(commonTop)) name = name.mid(commonTop.size());
    if (name.isEmpty() || name.startsWith(QLatin1Char('/'))) return {};
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':')) return {};  // a drive name
    const QStringList parts = name.split(QLatin1Char('/'));
    QStringList kept;
    for (const QString& p : parts) {
        if (p == QLatin1String("..")) return {};
        if (p.isEmpty() || p == QLatin1String(".")) continue;
        if (p.contains(QChar(0))) return {};
        kept << p;
    }
    return kept.join(QLatin1Char('/'));
}

namespace {

QString canon(const QString& path) {
    QFileInfo info(path);
    const QString c = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    return c.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : c;
}

bool isInside(const QString& child, const QString& parent) {
    return child == parent || child.startsWith(parent + QLatin1Char('/'));
}

UnpackReport unpackNow(const QString& archive, const QString& target, const QString& openVault, const ZipLimits& limits) {
    const QString t = canon(target);
    if (!openVault.isEmpty()) {
        const QString v = canon(openVault);
        if (isInside(t, v) || isInside(v, t))
            throw ArchiveError(localized(QStringLiteral("Cannot unpack into the open vault or a folder that holds it"),
                                         QStringLiteral("不能解压到当前打开的笔记库或包含它的文件夹")));
    }
    const QFileInfo targetInfo(t);
    if (targetInfo.exists()) {
        if (!targetInfo.isDir() || targetInfo.isSymLink() ||
            !QDir(t).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty())
            throw ArchiveError(localized(QStringLiteral("Choose an empty or new folder"), QStringLiteral("请选择一个空文件夹或新文件夹")));
    }
    BoundedZip zip(archive, limits);
    QStringList files;
    for (const ZipEntryInfo& e : zip.entries())
        if (!e.isDir) files << e.name;
    const QString top = commonTopFolder(files);
    // A vault has its key file at its top: any other archive (loose files, two top folders)
    // is no backup of one and is refused before anything is written.
    if (std::none_of(files.begin(), files.end(),
                     [&top](const QString& name) { return safeEntryPath(name, top) == QLatin1String("mk.json"); }))
        throw ArchiveError(S::current().msg_restore_not_a_vault());
    const QString parent = QFileInfo(t).absolutePath();
    try {
        fileio::ensureDir(parent);
    } catch (const std::exception&) {
        throw ArchiveError(localized(QStringLiteral("Cannot create the folder"), QStringLiteral("无法创建文件夹")));
    }
    // What killed restores left here goes; a running one's is locked and stays.
    scratch::clearAbandoned(parent);
    const QString temp = parent + QStringLiteral("/.") + QFileInfo(t).fileName() + QStringLiteral(".unpacking-") +
                         QString::number(QRandomGenerator::global()->generate64(), 16);
    UnpackReport report;
    scratch::Hold hold;
    try {
        try {
            hold = scratch::createLockedFolder(temp);
        } catch (const std::exception&) {
            throw ArchiveError(localized(QStringLiteral("Cannot create the folder"), QStringLiteral("无法创建文件夹")));
        }
        for (const ZipEntryInfo& e : zip.entries()) {
            if (e.isDir) continue;
            const QString rel = safeEntryPath(e.name, top);
            // A second entry of the same name would replace the first: the first stays.
            const QString out = temp + QLatin1Char('/') + rel;
            if (rel.isEmpty() || fileio::entryExists(out)) {
                ++report.skipped;
                continue;
            }
            try {
                fileio::ensureDir(QFileInfo(out).absolutePath());
                // Streamed straight to the file: an entry is never held whole.
                fileio::NewFile f(out);
                if (!zip.stream(e.name, [&f](const char* data, qint64 n) { f.write(data, qsizetype(n)); })) continue;
                if (e.modifiedMs > 0) f.setModified(e.modifiedMs);
                f.close();
            } catch (const ArchiveError&) {
                throw;
            } catch (const std::exception&) {
                throw ArchiveError(localized(QStringLiteral("Cannot write "), QStringLiteral("无法写入 ")) + rel);
            }
            ++report.written;
        }
#if defined(Q_OS_LINUX)
        // On disk before the folder takes its name.
        if (const int fd = ::open(QFile::encodeName(temp).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
            ::syncfs(fd);
            ::close(fd);
        }
#endif
        if (targetInfo.exists() && !QDir().rmdir(t))
            throw ArchiveError(localized(QStringLiteral("Choose an empty or new folder"), QStringLiteral("请选择一个空文件夹或新文件夹")));
        if (!QDir().rename(temp, t)) throw ArchiveError(localized(QStringLiteral("Cannot create the folder"), QStringLiteral("无法创建文件夹")));
    } catch (...) {
        QDir(temp).removeRecursively();
        throw;
    }
    return report;
}

}  // namespace

QCoro::Task<UnpackReport> unpackVaultArchive(QString archive, QString target, QString openVaultPath, ZipLimits limits) {
    if (!startsWithSignature(archive, QByteArray("PK", 2), 4))
        throw ArchiveError(localized(QStringLiteral("Not a valid backup package (nbk/zip)"), QStringLiteral("不是有效的备份包（nbk/zip）")));
    auto unpack = [archive, target, openVaultPath, limits] { return unpackNow(archive, target, openVaultPath, limits); };
    UnpackReport report = co_await runInWorker(std::move(unpack));
    co_return report;
}

}  // namespace skerrow::imports
