#include "services/store/resource_registry.h"

#include "utils/async_lock.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace skerrow {

namespace {

const QString kLogTag = QStringLiteral("EncStore");

void sortCodeUnits(QStringList& list) { std::sort(list.begin(), list.end()); }

// "/"-only normalisation: empty and "." segments dropped, ".." resolved where it can be.
QString normalizePosix(const QString& path) {
    const bool rooted = path.startsWith(QLatin1Char('/'));
    QStringList out;
    for (const QString& seg : path.split(QLatin1Char('/'))) {
        if (seg.isEmpty() || seg == QLatin1String(".")) continue;
        if (seg == QLatin1String("..")) {
            if (!out.isEmpty() && out.last() != QLatin1String("..")) {
                out.removeLast();
                continue;
            }
            if (rooted) continue;  // nothing above the root
        }
        out.append(seg);
    }
    const QString joined = out.join(QLatin1Char('/'));
    if (rooted) return QLatin1Char('/') + joined;
    return joined.isEmpty() ? QStringLiteral(".") : joined;
}

QString parentOf(const QString& relpath) {
    const qsizetype slash = relpath.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relpath.left(slash);
}

std::string utf8(const QString& s) { return s.toStdString(); }

}  // namespace

// ---- ResourceEntryV1 ----

json::Object ResourceEntryV1::toJson() const {
    json::Object o;
    o["resource_id"] = json::str(resourceId);
    o["kind"] = json::str(kind);
    o["mime"] = json::str(mime);
    o["byte_size"] = std::int64_t(byteSize);
    o["created_at"] = std::int64_t(createdAt);
    o["last_seen_at"] = std::int64_t(lastSeenAt);
    o["storage_relpath"] = json::str(storageRelpath);
    if (sha256) o["sha256"] = json::str(*sha256);
    if (originalName) o["original_name"] = json::str(*originalName);
    if (ext) o["ext"] = json::str(*ext);
    if (width) o["width"] = std::int64_t(*width);
    if (height) o["height"] = std::int64_t(*height);
    if (!noteRefs.isEmpty()) o["note_refs"] = json::strArray(noteRefs);
    return o;
}

ResourceEntryV1 ResourceEntryV1::fromJson(const json::Object& o) {
    ResourceEntryV1 e;
    e.resourceId = json::stringOr(o, "resource_id", QString());
    e.kind = json::stringOr(o, "kind", e.kind);
    e.mime = json::stringOr(o, "mime", e.mime);
    e.byteSize = json::optInt(o, "byte_size").value_or(0);
    e.createdAt = json::optInt(o, "created_at").value_or(0);
    e.lastSeenAt = json::optInt(o, "last_seen_at").value_or(0);
    e.storageRelpath = json::stringOr(o, "storage_relpath", QString());
    e.sha256 = json::optString(o, "sha256");
    e.originalName = json::optString(o, "original_name");
    e.ext = json::optString(o, "ext");
    e.width = json::optInt(o, "width");
    e.height = json::optInt(o, "height");
    if (const json::Array* refs = json::optArray(o, "note_refs")) {
        for (const auto& item : *refs) {
            if (item.is_string()) e.noteRefs.append(json::toQString(item.get_string()));
        }
    }
    return e;
}

// ---- ResourceRegistryV1 ----

// Saves are numbered. A save builds the text only when its turn comes, so a
// burst of saves writes the whole registry once or twice instead of once per
// save; a save whose number an earlier write already covered completes at once.
struct ResourceRegistryV1::SaveQueue {
    AsyncMutex turn;  // one write at a time, in call order
    bool dirty = false;
    quint64 requested = 0;
    quint64 written = 0;
    std::function<QString()> build;  // the registry's current text while it lives
    QString finalText;               // its last text once it is gone
};

ResourceRegistryV1::ResourceRegistryV1(Writer writer, QString registryFile, QString vaultFolder)
    : writer_(std::move(writer)),
      registryFile_(std::move(registryFile)),
      vaultFolder_(std::move(vaultFolder)),
      queue_(std::make_shared<SaveQueue>()) {
    queue_->build = [this] { return buildText(); };
}

ResourceRegistryV1::~ResourceRegistryV1() {
    // Saves still waiting for their turn write the registry as it was at the end.
    if (queue_->requested > queue_->written) queue_->finalText = buildText();
    queue_->build = nullptr;
}

void ResourceRegistryV1::load() {
    if (loaded_) return;
    loaded_ = true;  // a failed load is not retried
    if (!QFileInfo::exists(registryFile_)) return;
    try {
        const json::Value doc = json::parseUtf8(fileio::readAll(registryFile_));
        if (!doc.is_object()) return;
        const json::Object& top = doc.get_object();
        const auto resources = top.find("resources");
        if (resources == top.end() || !resources->value().is_object()) return;
        for (const auto& member : resources->value().get_object()) {
            if (!member.value().is_object()) continue;
            put(json::toQString(member.key()), ResourceEntryV1::fromJson(member.value().get_object()));
        }
    } catch (const std::exception& e) {
        order_.clear();
        entries_.clear();
        log::info(kLogTag, QStringLiteral("Resource registry unreadable, starting empty: ") + errorText(e));
    }
}

void ResourceRegistryV1::ensureLoaded() {
    if (!loaded_) load();
}

ResourceEntryV1* ResourceRegistryV1::find(const QString& resourceId) {
    auto it = entries_.find(resourceId);
    return it == entries_.end() ? nullptr : &it.value();
}

void ResourceRegistryV1::put(const QString& resourceId, ResourceEntryV1 entry) {
    auto it = entries_.find(resourceId);
    if (it != entries_.end()) {
        it.value() = std::move(entry);  // a replaced entry keeps its place
        return;
    }
    order_.push_back(resourceId);
    entries_.insert(resourceId, std::move(entry));
}

void ResourceRegistryV1::touch(const QString& noteId, const QString& resourceId) {
    ensureLoaded();
    ResourceEntryV1* e = find(resourceId);
    if (!e) return;
    e->lastSeenAt = Clock::current().nowMs();
    if (!noteId.isEmpty() && !e->noteRefs.contains(noteId)) {
        e->noteRefs.append(noteId);
        sortCodeUnits(e->noteRefs);
    }
    queue_->dirty = true;
    saveTimer_.start(kSaveDebounceMs, [this] { onSaveTimer(); });
}

void ResourceRegistryV1::onSaveTimer() {
    if (!queue_->dirty) return;
    queue_->dirty = false;
    // Runs on by itself; it holds what it needs, not the registry.
    auto running = saveInBackground(queue_, writer_, registryFile_, ++queue_->requested);
    Q_UNUSED(running);
}

QCoro::Task<void> ResourceRegistryV1::upsertAttachment(qint64 byteSize, QString noteId, QString fileName,
                                                       QString resourceId, QString sha256Hex, QString absPath) {
    ensureLoaded();
    const qint64 now = Clock::current().nowMs();
    const Inferred inferred = inferFromName(fileName);
    const ResourceEntryV1* old = find(resourceId);

    ResourceEntryV1 e;
    e.resourceId = resourceId;
    e.kind = inferred.kind;
    e.mime = inferred.mime;
    e.byteSize = byteSize;
    e.createdAt = old ? old->createdAt : now;
    e.lastSeenAt = now;
    e.storageRelpath = toPosixRelpath(absPath);
    e.sha256 = sha256Hex;
    e.originalName = fileName;
    e.ext = inferred.ext;
    if (old) e.noteRefs = old->noteRefs;
    if (!noteId.isEmpty()) e.noteRefs.append(noteId);
    sortCodeUnits(e.noteRefs);
    e.noteRefs.removeDuplicates();
    put(resourceId, std::move(e));

    co_await saveNow();
}

std::optional<QString> ResourceRegistryV1::findReusableResourceIdBySha256InNote(const QString& resourceId,
                                                                                const QString& noteId,
                                                                                const QString& sha256Hex,
                                                                                const QString& storagePath) {
    ensureLoaded();
    if (sha256Hex.isEmpty()) return std::nullopt;
    // Entries are keyed by resource id across notes, so "note_refs" alone does
    // not place the recorded file in this note: an alias must name a copy in
    // the same note folder, or it would read another file of that name.
    const QString target = toPosixRelpath(storagePath);
    const QString folder = parentOf(target);
    QStringList ids(order_.begin(), order_.end());
    sortCodeUnits(ids);
    for (const QString& id : ids) {
        if (id == resourceId) continue;
        const ResourceEntryV1& e = entries_[id];
        if (e.sha256.value_or(QString()) != sha256Hex) continue;
        if (!e.noteRefs.contains(noteId)) continue;
        const QString rel = normalizePosix(e.storageRelpath);
        // A name sharing the file being written would become an alias of itself.
        if (rel == target || parentOf(rel) != folder) continue;
        if (!QFileInfo(absoluteFromRelpath(rel)).isFile()) continue;
        return id;
    }
    return std::nullopt;
}

bool ResourceRegistryV1::canSkipAttachmentWriteBySha256(qint64 byteSize, const QString& noteId,
                                                        const QString& resourceId, const QString& sha256Hex,
                                                        const QString& absPath) {
    Q_UNUSED(noteId);
    ensureLoaded();
    if (sha256Hex.isEmpty()) return false;
    const ResourceEntryV1* e = find(resourceId);
    if (!e) return false;
    return e->storageRelpath == toPosixRelpath(absPath) && e->byteSize == byteSize &&
           e->sha256.value_or(QString()) == sha256Hex && QFileInfo(absPath).isFile();
}

QCoro::Task<void> ResourceRegistryV1::flush() {
    saveTimer_.stop();
    std::shared_ptr<SaveQueue> queue = queue_;
    if (queue->dirty) {
        queue->dirty = false;
        try {
            co_await saveNow();
        } catch (...) {
            queue->dirty = true;
            throw;
        }
    } else {
        // Waiting for the turn means every earlier save has finished.
        auto turn = co_await queue->turn.lock();
    }
}

bool ResourceRegistryV1::hasPendingChanges() const { return queue_->dirty; }

std::optional<ResourceEntryV1> ResourceRegistryV1::entry(const QString& resourceId) {
    ensureLoaded();
    const ResourceEntryV1* e = find(resourceId);
    if (!e) return std::nullopt;
    return *e;
}

QStringList ResourceRegistryV1::resourceIds() {
    ensureLoaded();
    return QStringList(order_.begin(), order_.end());
}

QStringList ResourceRegistryV1::resourceIdsStoredAt(const QString& absPath) {
    ensureLoaded();
    const QString target = toPosixRelpath(absPath);
    QStringList out;
    for (const QString& id : order_) {
        if (normalizePosix(entries_[id].storageRelpath) == target) out.append(id);
    }
    sortCodeUnits(out);
    return out;
}

QStringList ResourceRegistryV1::resourceIdsWithSha256InFolderOf(const QString& absPath, const QString& sha256Hex) {
    ensureLoaded();
    QStringList out;
    if (sha256Hex.isEmpty()) return out;
    const QString target = toPosixRelpath(absPath);
    const QString folder = parentOf(target);
    for (const QString& id : order_) {
        const ResourceEntryV1& e = entries_[id];
        if (e.sha256.value_or(QString()) != sha256Hex) continue;
        const QString rel = normalizePosix(e.storageRelpath);
        if (rel == target || parentOf(rel) != folder) continue;
        if (!QFileInfo(absoluteFromRelpath(rel)).isFile()) continue;
        out.append(id);
    }
    sortCodeUnits(out);
    return out;
}

void ResourceRegistryV1::forgetNote(const QString& noteId, const QString& noteFolderAbs) {
    ensureLoaded();
    const QString folder = toPosixRelpath(noteFolderAbs);
    bool changed = false;
    std::vector<QString> kept;
    kept.reserve(order_.size());
    for (const QString& id : order_) {
        ResourceEntryV1& e = entries_[id];
        const QString rel = normalizePosix(e.storageRelpath);
        if (!folder.isEmpty() && parentOf(rel) == folder) {
            entries_.remove(id);
            changed = true;
            continue;
        }
        if (e.noteRefs.removeAll(noteId) > 0) changed = true;
        kept.push_back(id);
    }
    order_ = std::move(kept);
    if (!changed) return;
    queue_->dirty = true;
    saveTimer_.start(kSaveDebounceMs, [this] { onSaveTimer(); });
}

QString ResourceRegistryV1::buildText() const {
    json::Object resources;
    for (const QString& id : order_) resources.emplace(utf8(id), entries_.value(id).toJson());
    json::Object doc;
    doc["version"] = std::int64_t(1);
    doc["updated_at"] = std::int64_t(Clock::current().nowMs());
    doc["resources"] = std::move(resources);
    return json::write(doc);
}

QCoro::Task<void> ResourceRegistryV1::saveNow() {
    return writeInTurn(queue_, writer_, registryFile_, ++queue_->requested);
}

QCoro::Task<void> ResourceRegistryV1::writeInTurn(std::shared_ptr<SaveQueue> queue, Writer writer, QString path,
                                                  quint64 number) {
    auto turn = co_await queue->turn.lock();
    if (queue->written >= number) co_return;  // a later text already went to disk
    const quint64 covers = queue->requested;
    const QString text = queue->build ? queue->build() : queue->finalText;
    co_await writer(path, text);
    queue->written = covers;
}

QCoro::Task<void> ResourceRegistryV1::saveInBackground(std::shared_ptr<SaveQueue> queue, Writer writer, QString path,
                                                       quint64 number) {
    try {
        co_await writeInTurn(queue, writer, path, number);
    } catch (const std::exception& e) {
        queue->dirty = true;  // the next flush or touch writes it again
        log::error(kLogTag, QStringLiteral("Resource registry save failed: ") + errorText(e));
    } catch (...) {
        queue->dirty = true;
        log::error(kLogTag, QStringLiteral("Resource registry save failed"));
    }
}

ResourceRegistryV1::Inferred ResourceRegistryV1::inferFromName(const QString& name) {
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const QString last = name.mid(cut + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    Inferred out{std::nullopt, QStringLiteral("asset"), QStringLiteral("application/octet-stream")};
    if (dot <= 0) return out;  // no dot, or only a leading one
    const QString ext = last.mid(dot).toLower();
    out.ext = ext;
    struct Known {
        const char* ext;
        const char* kind;
        const char* mime;
    };
    static constexpr Known kKnown[] = {
        {".png", "image", "image/png"},
        {".jpg", "image", "image/jpeg"},
        {".jpeg", "image", "image/jpeg"},
        {".gif", "image", "image/gif"},
        {".webp", "image", "image/webp"},
        {".bmp", "image", "image/bmp"},
        {".tif", "image", "image/tiff"},
        {".tiff", "image", "image/tiff"},
        {".heic", "image", "application/octet-stream"},
        {".pdf", "asset", "application/pdf"},
        {".txt", "asset", "text/plain"},
        {".md", "asset", "text/markdown"},
    };
    for (const Known& k : kKnown) {
        if (ext == QLatin1String(k.ext)) {
            out.kind = QLatin1String(k.kind);
            out.mime = QLatin1String(k.mime);
            break;
        }
    }
    return out;
}

QString ResourceRegistryV1::toPosixRelpath(const QString& absPath) const {
    QString rel = QDir(vaultFolder_).relativeFilePath(absPath);
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return normalizePosix(rel);
}

QString ResourceRegistryV1::absoluteFromRelpath(const QString& relpath) const {
    return QDir::cleanPath(vaultFolder_ + QLatin1Char('/') + relpath);
}

}  // namespace skerrow
