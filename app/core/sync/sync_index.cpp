#include "core/sync/sync_index.h"

#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace skerrow {

namespace {

const QString kSyncDir = QStringLiteral(".sync");

std::optional<qint64> numberField(const json::Object& o, std::string_view key) {
    const auto* v = o.if_contains(key);
    if (!v || v->is_null()) return 0;
    if (auto i = json::integerValue(*v)) return *i;
    if (v->is_double()) return qint64(v->get_double());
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
            log::swallowed(QStringLiteral("Sync"), QStringLiteral("keeping the base copy of ") + step.path, e);
        }
    }
}

}  // namespace skerrow
