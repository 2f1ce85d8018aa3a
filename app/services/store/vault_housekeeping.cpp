#include "services/store/vault_housekeeping.h"

#include "models/document/resource_urls.h"
#include "services/store/enc_store.h"
#include "services/store/index_record.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <vector>

namespace skerrow::housekeeping {

namespace {

const QString kTag = QStringLiteral("Housekeeping");
const QString kEnc = QStringLiteral(".enc");
// A whole text longer than this is prose, not an id.
constexpr qsizetype kMaxIdLength = 1024;

QString lastPathPart(const QString& text) {
    const qsizetype cut = std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? text : text.mid(cut + 1);
}

void addCandidate(QSet<QString>& out, const QString& text) {
    if (text.isEmpty() || text.size() > kMaxIdLength) return;
    out.insert(text);
    const QString last = lastPathPart(text);
    if (!last.isEmpty()) out.insert(last);
}

// The addresses of resources inside one text.
void addAddresses(QSet<QString>& out, const QString& text) {
    static const QString schemes[] = {QStringLiteral("att://"), QStringLiteral("attachment://"),
                                      QStringLiteral("qv://asset/")};
    for (const QString& scheme : schemes) {
        qsizetype from = 0;
        while ((from = text.indexOf(scheme, from, Qt::CaseInsensitive)) >= 0) {
            qsizetype end = from + scheme.size();
            while (end < text.size()) {
                const QChar c = text.at(end);
                if (c.isSpace() || c == QLatin1Char(')') || c == QLatin1Char('"') || c == QLatin1Char('\'') ||
                    c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('?') || c == QLatin1Char('#') ||
                    c == QLatin1Char(']'))
                    break;
                ++end;
            }
            const QString raw = text.mid(from + scheme.size(), end - from - scheme.size());
            addCandidate(out, raw);
            if (const std::optional<QString> decoded = doc::decodeUriComponent(raw)) addCandidate(out, *decoded);
            from = end;
        }
    }
}

// Files a save gives a name with folder parts: "<stem>~<16 hex digits><ext>.enc". Whose name
// they hold cannot be read from the file name, so they stay.
bool isOwnFileOfFolderedName(const QString& fileName) {
    static const QRegularExpression re(QStringLiteral("~[0-9a-f]{16}"));
    return re.match(fileName).hasMatch();
}

}  // namespace

QSet<QString> attachmentReferences(const json::Object& document) {
    QSet<QString> out;
    // Without recursion: documents may nest as deep as their writers let them.
    std::vector<const json::Value*> stack;
    for (const auto& member : document) stack.push_back(&member.value());
    while (!stack.empty()) {
        const json::Value* v = stack.back();
        stack.pop_back();
        if (v->is_string()) {
            const QString text = QString::fromUtf8(v->get_string().data(), qsizetype(v->get_string().size()));
            addCandidate(out, text.trimmed());
            addAddresses(out, text);
        } else if (v->is_object()) {
            for (const auto& member : v->get_object()) stack.push_back(&member.value());
        } else if (v->is_array()) {
            for (const json::Value& item : v->get_array()) stack.push_back(&item);
        }
    }
    return out;
}

QString orphanTrashName(const QString& noteId, const QString& fileName, qint64 movedAtMs) {
    return noteId + QLatin1Char('_') + fileName + QLatin1Char('.') + QString::number(movedAtMs);
}

std::optional<qint64> orphanMovedAtMs(const QString& trashName) {
    const qsizetype dot = trashName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot + 1 >= trashName.size()) return std::nullopt;
    bool ok = false;
    const QStringView digits = QStringView(trashName).mid(dot + 1);
    for (QChar c : digits)
        if (!c.isDigit()) return std::nullopt;
    const qint64 ms = digits.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return ms;
}

QCoro::Task<PurgeReport> purgeOldTrash(std::shared_ptr<EncryptedRepo> store, qint64 nowMs, qint64 maxAgeMs) {
    PurgeReport report;
    if (!store || !store->isUnlocked()) co_return report;
    const qint64 cutoff = nowMs - maxAgeMs;
    try {
        // A trashed record is stamped when its note goes to the trash; the files keep the time
        // of their last edit, which says nothing about when they were trashed.
        const QList<IndexRecord> trashed = co_await store->listTrash();
        for (const IndexRecord& r : trashed) {
            if (r.updated <= 0 || r.updated >= cutoff) continue;
            try {
                co_await store->deleteForever(r.id);
                ++report.notesDeleted;
            } catch (const std::exception& e) {
                report.failures << r.id + QStringLiteral(": ") + errorText(e);
            }
        }
    } catch (const std::exception& e) {
        report.failures << QStringLiteral("listing the trash: ") + errorText(e);
    }
    const QString orphans = store->trashDir() + QLatin1Char('/') + QLatin1String(kOrphansFolder);
    if (QFileInfo(orphans).isDir() && !QFileInfo(orphans).isSymLink()) {
        try {
            for (const fileio::DirEntry& e : fileio::listDirNoFollow(orphans)) {
                if (!e.isRegularFile) continue;
                const std::optional<qint64> movedAt = orphanMovedAtMs(e.name);
                if (!movedAt || *movedAt >= cutoff) continue;
                if (QFile::remove(e.path))
                    ++report.orphansDeleted;
                else
                    report.failures << e.name;
            }
        } catch (const std::exception& e) {
            report.failures << QStringLiteral("listing the orphans: ") + errorText(e);
        }
    }
    if (report.notesDeleted > 0 || report.orphansDeleted > 0 || !report.failures.isEmpty())
        log::info(kTag, QStringLiteral("trash purge: %1 notes, %2 orphan files deleted; %3 failures")
                            .arg(report.notesDeleted)
                            .arg(report.orphansDeleted)
                            .arg(report.failures.size()));
    co_return report;
}

QCoro::Task<OrphanCleanReport> cleanOrphanAttachments(std::shared_ptr<EncryptedRepo> store, qint64 nowMs) {
    OrphanCleanReport report;
    if (!store) throw StateError(QStringLiteral("No vault store"));
    const QList<IndexRecord> notes = co_await store->list();
    if (!store->isUnlocked()) throw StateError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
    const QString attRoot = store->attachmentsRoot();
    if (!QFileInfo(attRoot).isDir()) co_return report;
    QSet<QString> live;
    for (const IndexRecord& r : notes) live.insert(r.id);

    const QString orphansDir = store->trashDir() + QLatin1Char('/') + QLatin1String(kOrphansFolder);
    for (const fileio::DirEntry& folder : fileio::listDirNoFollow(attRoot)) {
        if (!folder.isDir || !live.contains(folder.name)) continue;
        const QString noteId = folder.name;
        std::optional<json::Object> doc;
        try {
            doc = co_await store->readPrimaryJson(noteId);
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("Reading a document for the attachment clean-up"), e);
        }
        if (!doc) {
            ++report.notesSkipped;
            continue;
        }
        const QSet<QString> refs = attachmentReferences(*doc);
        const QList<fileio::DirEntry> files = fileio::listDirNoFollow(folder.path);
        QSet<QString> stored;
        for (const fileio::DirEntry& f : files)
            if (f.isRegularFile && f.name.endsWith(kEnc)) stored.insert(f.name.chopped(kEnc.size()));
        // Only references that name a stored file matter; their aliases are followed by the store.
        QStringList named;
        for (const QString& ref : refs)
            if (stored.contains(ref) || stored.contains(lastPathPart(ref)) || ref.contains(QLatin1Char('/')) ||
                ref.contains(QLatin1Char('\\')))
                named << ref;
        const std::optional<QStringList> inUse = co_await store->attachmentFilesInUse(noteId, named);
        if (!inUse) {
            ++report.notesSkipped;
            continue;
        }
        const QSet<QString> keep(inUse->cbegin(), inUse->cend());
        for (const fileio::DirEntry& f : files) {
            if (!f.isRegularFile) continue;
            QString bare = f.name;
            if (bare.endsWith(kEnc)) bare.chop(kEnc.size());
            if (keep.contains(f.name) || refs.contains(bare) || refs.contains(f.name)) continue;
            if (isOwnFileOfFolderedName(f.name)) continue;
            fileio::ensureDirBelow(store->rootPath(), orphansDir);
            const QString target = orphansDir + QLatin1Char('/') + orphanTrashName(noteId, f.name, nowMs);
            if (!QFile::rename(f.path, target))
                throw IoError(QStringLiteral("Cannot move %1 to the trash").arg(f.name));
            ++report.moved;
            report.bytes += f.size;
        }
    }
    co_return report;
}

}  // namespace skerrow::housekeeping
