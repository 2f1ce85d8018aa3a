#include "core/sync/sync_index.h"

#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <cmath>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace skerrow {

namespace {

const QString kSyncDir = QStringLiteral(".sync");

std::optional<qint64> numberField(const json::Object& o, std::string_view key) {
    const auto* v = o.if_contains(key);
    if (!v || v->is_null()) return 0;
    if (auto i = json::integerValue(*v)) return *i;
    if (v->is_double()) return std::fabs(v->get_double()) < 9.2e18 ? std::optional<qint64>(qint64(v->get_double())) : std::nullopt;
    return std::nullopt;
}

// ISO-8601 to the microsecond; the clock gives milliseconds, so the last three digits are 0.
QString isoMicros(const QDateTime& t, bool utc) {
    const QDateTime at = utc ? t.toUTC() : t.toLocalTime();
    return at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("000") +
           (utc ? QStringLiteral("Z") : QString());
}

}  // namespace

json::Object Idx::toJson() const {
    json::Object o;
    o["ts"] = std::int64_t(ts);
    o["size"] = std::int64_t(size);
    if (hash) o["hash"] = json::str(*hash);
    if (deleted) o["deleted"] = true;
    return o;
}

Idx Idx::fromDyn(const json::Value& value) {
    Idx out;
    const auto* o = value.if_object();
    if (!o) return out;
    const auto ts = numberField(*o, "ts");
    if (!ts) throw TypeError(QStringLiteral("index entry: \"ts\" is not a number"));
    const auto size = numberField(*o, "size");
    if (!size) throw TypeError(QStringLiteral("index entry: \"size\" is not a number"));
    out.ts = *ts;
    out.size = *size;
    if (const auto* h = o->if_contains("hash"); h && !h->is_null()) {
        if (!h->is_string()) throw TypeError(QStringLiteral("index entry: \"hash\" is not a text"));
        out.hash = json::toQString(h->get_string());
    }
    out.deleted = json::isTrue(*o, "deleted");
    return out;
}

bool isReservedSyncKey(const QString& key) {
    static const QStringList names = {QStringLiteral("vault.meta.json"), QStringLiteral("mk.json"),
                                      QStringLiteral("index.json.enc"), QStringLiteral("index.json"),
                                      QStringLiteral("vault_meta.enc")};
    return key.startsWith(QLatin1String(".sync/")) || key.startsWith(QLatin1String(".keyguard/")) ||
           names.contains(key);
}

bool isSafeRelativeKey(const QString& key) {
    if (key.isEmpty() || key.startsWith(u'/') || key.contains(u'\\') || key.contains(QChar(u'\0'))) return false;
    for (const auto& segment : QStringView(key).split(u'/')) {
        if (segment.isEmpty() || segment == u"." || segment == u"..") return false;
    }
    return true;
}

json::Object buildIndexDocument(const IdxMap& files, IndexKind kind) {
    json::Object doc;
    doc["version"] = 3;
    doc["capabilities"] = json::Array{"hash"};
    json::Object entries;
    entries.reserve(std::size_t(files.size()));
    for (const auto& [key, idx] : files) entries[json::str(key)] = idx.toJson();
    doc["files"] = std::move(entries);
    const QDateTime now = Clock::current().now();
    if (kind == IndexKind::remote)
        doc["updatedAt"] = json::str(isoMicros(now, true));
    else
        doc["savedAt"] = json::str(isoMicros(now, false));
    return doc;
}

FilesRead readIndexFiles(const json::Object& document) {
    FilesRead out;
    const auto* files = document.if_contains("files");
    if (!files || files->is_null()) return out;
    const auto& object = json::asObject(*files, "files");
    out.files.reserve(int(object.size()));
    for (const auto& member : object) {
        const QString key = json::toQString(member.key());
        const Idx idx = Idx::fromDyn(member.value());  // wrong types make the whole document unreadable
        if (isReservedSyncKey(key)) continue;
        if (!isSafeRelativeKey(key)) {
            out.dropped << key;
            continue;
        }
        out.files.insert(key, idx);
    }
    return out;
}

IdxMap readBaseIndex(const QString& vaultDir) {
    const QString path = vaultDir + QStringLiteral("/.sync/index.base.json");
    try {
        const auto bytes = fileio::readIfExistsNoFollow(path);
        if (!bytes) return {};
        const json::Value doc = json::parseUtf8(*bytes);
        const auto* o = doc.if_object();
        if (!o) return {};
        const auto* files = o->if_contains("files");
        if (!files || !files->is_object()) return {};
        FilesRead read = readIndexFiles(*o);
        for (const auto& key : read.dropped)
            log::info(QStringLiteral("Sync"), QStringLiteral("base index: unsafe key dropped: ") + key);
        return std::move(read.files);
    } catch (const std::exception& e) {
        log::swallowed(QStringLiteral("Sync"), QStringLiteral("reading the base index"), e);
        return {};
    }
}

void writeBaseIndex(const QString& vaultDir, const IdxMap& files) {
    const QString dir = vaultDir + u'/' + kSyncDir;
    fileio::ensureDirBelow(vaultDir, dir);
    fileio::writeAtomicSync(dir + QStringLiteral("/index.base.json"),
                            json::writeUtf8(buildIndexDocument(files, IndexKind::base)));
}

void persistEtag(const QString& vaultDir, const QString& etag) {
    if (etag.isEmpty()) return;
    try {
        const QString dir = vaultDir + u'/' + kSyncDir;
        fileio::ensureDirBelow(vaultDir, dir);
        fileio::writeAtomicSync(dir + QStringLiteral("/index.etag"), etag.toUtf8());
    } catch (const std::exception& e) {
        log::swallowed(QStringLiteral("Sync"), QStringLiteral("writing index.etag"), e);
    }
}

std::optional<QString> baseCopyPath(const QString& vaultDir, const QString& path) {
    if (!isSafeRelativeKey(path)) return std::nullopt;
    const QString name = path.section(u'/', -1);
    if (path.startsWith(QLatin1String("notes/")) && path.endsWith(QLatin1String(".json.enc")))
        return vaultDir + QStringLiteral("/.sync/base_notes/") + name;
    if (name == QLatin1String("tag_graph_v2.json") || name == QLatin1String("tag_styles_v2.json"))
        return vaultDir + QStringLiteral("/.sync/base_tags/") + name;
    return std::nullopt;
}

void saveBaseCopies(const QString& vaultDir, const std::vector<BaseCopyStep>& steps) {
    const auto swallowed = [](const QString& path, const std::exception& e) {
        log::swallowed(QStringLiteral("Sync"), QStringLiteral("keeping the base copy of ") + path, e);
    };
#ifdef Q_OS_LINUX
    // Each copy goes to its temporary sibling, the file system is synced once, and only then
    // are the copies renamed into place: as durable as one synced write per copy, at one sync
    // for a round of thousands (a first sync of a large vault waited seconds on its syncs).
    struct Pending {
        QString path, copy, tmp;
    };
    std::vector<Pending> pending;
    QHash<QString, std::size_t> pendingAt;  // by copy: a later step of the same name replaces it
    QSet<QString> folders;
    for (const auto& step : steps) {
        const auto copy = baseCopyPath(vaultDir, step.path);
        if (!copy) continue;
        try {
            const QString folder = QFileInfo(*copy).path();
            fileio::ensureDirBelow(vaultDir, folder);
            const QString tmp = fileio::tmpSibling(*copy);
            const auto replacePending = [&] {
                if (fileio::entryExists(tmp)) fileio::removeFile(tmp);
                const auto at = pendingAt.constFind(*copy);
                if (at != pendingAt.constEnd()) pending[*at].path.clear();  // dropped: nothing to rename
            };
            if (step.deleted) {
                replacePending();
                fileio::removeFile(*copy);
                continue;
            }
            const auto bytes = fileio::readIfExistsNoFollow(vaultDir + u'/' + step.path);
            if (!bytes) continue;
            replacePending();
            fileio::writeNewFileSync(tmp, *bytes);
            pendingAt.insert(*copy, pending.size());
            pending.push_back({step.path, *copy, tmp});
            folders.insert(folder);
        } catch (const std::exception& e) {
            swallowed(step.path, e);
        }
    }
    std::erase_if(pending, [](const Pending& p) { return p.path.isEmpty(); });
    if (pending.empty()) return;
    const QByteArray syncFolder = QFile::encodeName(vaultDir + QStringLiteral("/.sync"));
    const int fd = ::open(syncFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::syncfs(fd) == 0;
    if (fd >= 0) ::close(fd);
    for (const Pending& p : pending) {
        const QByteArray tmp = QFile::encodeName(p.tmp);
        bool ok = synced;
        if (!ok) {
            // No file-system sync: each copy is synced on its own, as a whole write would be.
            const int f = ::open(tmp.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            ok = f >= 0 && ::fsync(f) == 0;
            if (f >= 0) ::close(f);
        }
        if (!ok || ::rename(tmp.constData(), QFile::encodeName(p.copy).constData()) != 0) {
            const int err = errno;
            ::unlink(tmp.constData());
            swallowed(p.path, IoError(QStringLiteral("Cannot replace %1: %2").arg(p.copy, fileio::osError(err))));
        }
    }
    for (const QString& folder : std::as_const(folders)) {
        const int d = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (d >= 0) {
            ::fsync(d);
            ::close(d);
        }
    }
#else
    for (const auto& step : steps) {
        const auto copy = baseCopyPath(vaultDir, step.path);
        if (!copy) continue;
        try {
            fileio::ensureDirBelow(vaultDir, QFileInfo(*copy).path());
            if (step.deleted) {
                fileio::removeFile(*copy);
                continue;
            }
            const auto bytes = fileio::readIfExistsNoFollow(vaultDir + u'/' + step.path);
            if (!bytes) continue;
            // Written whole: a torn ancestor would make the next merge wrong.
            fileio::writeAtomicSync(*copy, *bytes);
        } catch (const std::exception& e) {
            swallowed(step.path, e);
        }
    }
#endif
}

}  // namespace skerrow
