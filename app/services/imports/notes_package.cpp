#include "services/imports/notes_package.h"

#include "config/s.h"
#include "services/enc_store.h"
#include "services/index_record.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <map>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <vector>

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
    std::optional<ImportedNote> note;  // none: nothing to import for the item
};

struct ReadPackage {
    int formatVersion = 1;
    std::vector<PackageItem> items;
};

PackageItem readItem(const json::Value& v, BoundedZip& zip, int formatVersion,
                     std::map<QString, QStringList>& attachmentsOf, const QString& attPrefix) {
    PackageItem item;
    try {
        if (!v.is_object()) throw ArgumentError(QStringLiteral("A package item is not an object"));
        const json::Object& o = v.as_object();
        IndexRecord record = IndexRecord::fromJson(o);
        const QString sourceId = record.id;
        if (sourceId.isEmpty()) throw ArgumentError(QStringLiteral("A package item has no id"));
        const QString base = QStringLiteral("notes/") + sourceId;
        std::optional<QByteArray> jsonBytes;
        std::optional<QByteArray> md;
        if (formatVersion >= 2) jsonBytes = zip.read(base + QStringLiteral(".json"));
        if (!jsonBytes) md = zip.read(base + QStringLiteral(".md"));
        if (!jsonBytes && !md) {
            item.encryptedOnly = formatVersion < 2 && zip.contains(base + QStringLiteral(".md.enc"));
            return item;
        }
        ImportedNote note;
        if (jsonBytes)
            note.document = json::parseObject(strictUtf8(*jsonBytes, sourceId + QStringLiteral(".json")));
        else
            note.plain = strictUtf8(*md, sourceId + QStringLiteral(".md"));
        note.meta = std::move(record);
        const QString prefix = attPrefix + sourceId + QLatin1Char('/');
        for (const QString& name : attachmentsOf[sourceId])
            if (std::optional<QByteArray> bytes = zip.read(name)) note.attachments.emplace_back(name.mid(prefix.size()), *bytes);
        item.note = std::move(note);
    } catch (const ArchiveError&) {
        throw;  // beyond the bounds or damaged: the package is refused whole
    } catch (const std::exception& e) {
        item.error = errorText(e);
    }
    return item;
}

// Everything the import needs, read and parsed in one go on a worker.
ReadPackage readPackage(const QString& path, const ZipLimits& limits) {
    BoundedZip zip(path, limits);
    const std::optional<QByteArray> index = zip.read(QStringLiteral("index.partial.json"));
    if (!index)
        throw ArchiveError(localized(QStringLiteral("Missing index.partial.json in package"), QStringLiteral("包内缺少 index.partial.json")));
    const json::Object root = json::parseObject(strictUtf8(*index, QStringLiteral("index.partial.json")));
    ReadPackage out;
    if (auto v = root.find("format_version"); v != root.end() && v->value().is_int64()) out.formatVersion = int(v->value().as_int64());
    const json::Array* items = json::optArray(root, "items");
    if (!items || items->empty())
        throw ArchiveError(localized(QStringLiteral("No note entries in package"), QStringLiteral("包内没有任何笔记条目")));
    // Attachment entries by their note folder, listed once.
    std::map<QString, QStringList> attachmentsOf;
    const QString attPrefix = QStringLiteral("notes/attachments/");
    for (const ZipEntryInfo& e : zip.entries()) {
        if (e.isDir || !e.name.startsWith(attPrefix)) continue;
        const QString rest = e.name.mid(attPrefix.size());
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        if (slash <= 0 || slash + 1 >= rest.size()) continue;
        attachmentsOf[rest.left(slash)] << e.name;
    }
    out.items.reserve(items->size());
    for (const json::Value& v : *items) {
        out.items.push_back(readItem(v, zip, out.formatVersion, attachmentsOf, attPrefix));
        if (out.items.back().error) break;  // the import ends at this item
    }
    return out;
}

// Notes per index save: large enough that the saves stay few, small enough that a cancel is
// quick and a batch's files are not held long in memory.
constexpr int kBatchNotes = 250;
constexpr qsizetype kBatchBytes = 32 << 20;

qsizetype sizeOf(const ImportedNote& n) {
    qsizetype bytes = n.plain.size() * 2 + 512;
    if (n.document) bytes += 4096;
    for (const auto& a : n.attachments) bytes += a.second.size();
    return bytes;
}

}  // namespace

QCoro::Task<PackageImportReport> importNotesPackage(std::shared_ptr<EncryptedRepo> store, QString path, ZipLimits limits,
                                                    std::function<void()> onEncrypted,
                                                    std::function<void(int, int)> progress,
                                                    std::function<bool()> cancelled) {
    if (!startsWithSignature(path, QByteArray("PK\x03\x04", 4), 5))
        throw ArchiveError(localized(QStringLiteral("Not a valid notes package (ZIP/qvn/nbk)"), QStringLiteral("不是有效的笔记包（ZIP/qvn/nbk）")));
    auto read = [path, limits] { return readPackage(path, limits); };
    ReadPackage package = co_await runInWorker(std::move(read));
    // Asks for the vault password when the vault is locked, before any note is created.
    co_await store->list();
    if (!store->isUnlocked()) throw StateError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
    PackageImportReport report;
    const int total = int(package.items.size());
    int done = 0;
    std::vector<ImportedNote> batch;
    qsizetype batchBytes = 0;
    int batchItems = 0;
    std::optional<QString> failure;
    size_t next = 0;
    while (next < package.items.size() || !batch.empty()) {
        // Gathers the next batch, stopping at an item that does not read.
        while (next < package.items.size() && !failure && int(batch.size()) < kBatchNotes && batchBytes < kBatchBytes) {
            PackageItem& item = package.items[next++];
            ++batchItems;
            if (item.error) {
                failure = item.error;
                break;
            }
            if (item.encryptedOnly) {
                ++report.encryptedSkipped;
                if (onEncrypted) onEncrypted();
            } else if (item.note) {
                batchBytes += sizeOf(*item.note);
                batch.push_back(std::move(*item.note));
                item.note.reset();
            }
        }
        if (cancelled && cancelled()) {
            report.cancelled = true;
            break;
        }
        if (!batch.empty()) {
            auto t = store->importNotes(std::move(batch), cancelled);
            const std::optional<QStringList> ids = co_await std::move(t);
            batch.clear();
            if (!ids) {
                report.cancelled = true;
                break;
            }
            report.imported += int(ids->size());
            report.newIds << *ids;
        }
        done += batchItems;
        batchItems = 0;
        batchBytes = 0;
        if (progress) progress(failure ? done - 1 : done, total);
        if (failure) throw ArgumentError(*failure);
    }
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
    const QString parent = QFileInfo(t).absolutePath();
    if (!QDir().mkpath(parent)) throw ArchiveError(localized(QStringLiteral("Cannot create the folder"), QStringLiteral("无法创建文件夹")));
    const QString temp = parent + QStringLiteral("/.") + QFileInfo(t).fileName() + QStringLiteral(".unpacking-") +
                         QString::number(QRandomGenerator::global()->generate64(), 16);
    UnpackReport report;
    try {
        if (!QDir().mkpath(temp)) throw ArchiveError(localized(QStringLiteral("Cannot create the folder"), QStringLiteral("无法创建文件夹")));
        for (const ZipEntryInfo& e : zip.entries()) {
            if (e.isDir) continue;
            const QString rel = safeEntryPath(e.name, top);
            if (rel.isEmpty()) {
                ++report.skipped;
                continue;
            }
            const std::optional<QByteArray> bytes = zip.read(e.name);
            if (!bytes) continue;
            const QString out = temp + QLatin1Char('/') + rel;
            QDir().mkpath(QFileInfo(out).absolutePath());
            QFile f(out);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(*bytes) != bytes->size() || !f.flush())
                throw ArchiveError(localized(QStringLiteral("Cannot write "), QStringLiteral("无法写入 ")) + rel);
            if (e.modifiedMs > 0) f.setFileTime(QDateTime::fromMSecsSinceEpoch(e.modifiedMs), QFileDevice::FileModificationTime);
            f.close();
            ++report.written;
        }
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
