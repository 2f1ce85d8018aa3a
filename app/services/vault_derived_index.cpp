#include "services/vault_derived_index.h"

#include "services/enc_store.h"
#include "services/file_service.h"
#include "services/legacy_note_text.h"
#include "services/note_resolver.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QRegularExpression>
#include <QSet>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("DerivedService");
constexpr int kContextReach = 50;
constexpr int kWholeTextLimit = 121;

bool isOpenStore(const std::shared_ptr<EncryptedRepo>& repo) {
    FileService& files = FileService::instance();
    return files.hasRepo() && files.repoShared() == repo;
}

void requireOpenStore(const std::shared_ptr<EncryptedRepo>& repo) {
    if (!isOpenStore(repo)) throw StateError(ErrorCode::locked, QStringLiteral("FileService not initialized"));
}

// The index is tens of megabytes in a large vault: decryption and the UTF-8 conversions run on workers.
QCoro::Task<std::optional<QString>> readBlob(std::shared_ptr<EncryptedRepo> repo, QString key) {
    requireOpenStore(repo);
    std::optional<QByteArray> bytes = co_await repo->readLargeVaultBlob(key);
    if (!bytes) co_return std::nullopt;
    auto decode = [bytes = std::move(*bytes)] { return QString::fromUtf8(bytes); };
    QString text = co_await runInWorker(std::move(decode));
    co_return text;
}

QCoro::Task<void> writeBlob(std::shared_ptr<EncryptedRepo> repo, QString key, QString text) {
    requireOpenStore(repo);
    auto encode = [text = std::move(text)] { return text.toUtf8(); };
    QByteArray bytes = co_await runInWorker(std::move(encode));
    requireOpenStore(repo);
    co_await repo->writeVaultBlob(key, std::move(bytes));
}

QCoro::Task<QStringList> listNoteIds(std::shared_ptr<EncryptedRepo> repo) {
    if (!isOpenStore(repo)) co_return QStringList();
    const QList<IndexRecord> records = co_await repo->list();
    QStringList ids;
    ids.reserve(records.size());
    for (const IndexRecord& r : records) ids << r.id;
    co_return ids;
}

const IndexRecord* recordOf(const EncryptedRepo& repo, const QString& noteId) {
    for (const IndexRecord& r : repo.records())
        if (r.id == noteId) return &r;
    return nullptr;
}

QString textOf(const json::Value& v) { return v.is_string() ? json::toQString(v.get_string()) : QString(); }

const json::Object* objectAt(const json::Object& o, std::string_view key) {
    auto it = o.find(key);
    return it != o.end() && it->value().is_object() ? &it->value().get_object() : nullptr;
}

const json::Array* arrayAt(const json::Object& o, std::string_view key) {
    auto it = o.find(key);
    return it != o.end() && it->value().is_array() ? &it->value().get_array() : nullptr;
}

// Non-empty strings of the array; other items are left out.
json::Array idsOf(const json::Array* items, std::string_view member = {}) {
    json::Array out;
    if (!items) return out;
    for (const json::Value& v : *items) {
        QString id;
        if (member.empty())
            id = textOf(v);
        else if (v.is_object())
            if (auto it = v.get_object().find(member); it != v.get_object().end()) id = textOf(it->value());
        if (!id.isEmpty()) out.emplace_back(json::str(id));
    }
    return out;
}

std::vector<const json::Object*> blocksOf(const json::Object& body) {
    std::vector<const json::Object*> out;
    auto it = body.find("blocks");
    if (it == body.end()) return out;
    if (it->value().is_object()) {
        for (const auto& m : it->value().get_object())
            if (m.value().is_object()) out.push_back(&m.value().get_object());
    } else if (it->value().is_array()) {
        for (const json::Value& v : it->value().get_array())
            if (v.is_object()) out.push_back(&v.get_object());
    }
    return out;
}

// A wiki link's note: the resolver's title or alias, else the id the link carries, else the text.
QString resolveTarget(const QString& target, const json::Object& data) {
    if (std::optional<QString> id = NoteResolver::instance().resolveToId(target)) return *id;
    if (auto it = data.find("targetNoteId"); it != data.end() && !textOf(it->value()).isEmpty())
        return textOf(it->value());
    return target;
}

json::Object declaredRefs(const QString& noteId, const json::Object& body) {
    json::Object declared;
    int n = 0;
    for (const json::Object* block : blocksOf(body)) {
        const json::Object* content = objectAt(*block, "content");
        const json::Array* spans = content ? arrayAt(*content, "spans") : nullptr;
        if (!spans) continue;
        const QString blockText = content->contains("text") ? textOf(content->at("text")) : QString();
        for (const json::Value& s : *spans) {
            if (!s.is_object()) continue;
            const json::Object& span = s.get_object();
            QString kind = span.contains("kind") ? textOf(span.at("kind")) : QString();
            if (kind.isEmpty() && span.contains("type")) kind = textOf(span.at("type"));
            if (kind != QLatin1String("wiki") && kind != QLatin1String("wikilink")) continue;
            const json::Object* data = objectAt(span, "data");
            const QString target = data && data->contains("target") ? textOf(data->at("target")) : QString();
            if (target.isEmpty()) continue;
            json::Object targetObj;
            targetObj["note_id"] = json::str(resolveTarget(target, *data));
            targetObj["block_id"] = nullptr;
            json::Object decl;
            decl["target"] = std::move(targetObj);
            decl["mode"] = "reference";
            if (std::optional<QString> context = VaultDerivedIndex::extractRefContext(blockText, target))
                decl["context"] = json::str(*context);
            declared[json::str(QStringLiteral("ref_%1_%2").arg(noteId).arg(n++))] = std::move(decl);
        }
    }
    return declared;
}

}  // namespace

DerivedService::Callbacks VaultDerivedIndex::callbacksFor(std::shared_ptr<EncryptedRepo> repo) {
    DerivedService::Callbacks c;
    c.blobReader = [repo](QString key) { return readBlob(repo, std::move(key)); };
    c.blobWriter = [repo](QString key, QString text) { return writeBlob(repo, std::move(key), std::move(text)); };
    c.noteIdsLoader = [repo] { return listNoteIds(repo); };
    c.noteLoader = [repo](QString noteId) { return loadIndexDocument(repo, std::move(noteId)); };
    return c;
}

QCoro::Task<std::optional<json::Object>> VaultDerivedIndex::loadIndexDocument(std::shared_ptr<EncryptedRepo> repo,
                                                                                QString noteId) {
    if (!isOpenStore(repo)) co_return std::nullopt;
    // A trashed note is not searched or linked; neither is one the index does not know.
    const IndexRecord* record = recordOf(*repo, noteId);
    if (!record || record->trashed) co_return std::nullopt;
    try {
        if (repo->hasNotePassword(noteId)) co_return std::nullopt;
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("NP guard failed for %1: %2 — skipping").arg(noteId, errorText(e)));
        co_return std::nullopt;
    }
    try {
        // From the store: notes just written reach the index with their document through the
        // session's "note changed" event, and a rebuild must not fill a read cache with the vault.
        std::optional<json::Object> doc;
        try {
            doc = co_await repo->readPrimaryJson(noteId);
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("Reading the primary document of ") + noteId, e);
        }
        if (doc) co_return primaryJsonToIndexJson(noteId, *doc);
        const QString text = co_await repo->readPlain(noteId);
        co_return markdownToIndexJson(text);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("noteLoader error for %1: %2").arg(noteId, errorText(e)));
    }
    co_return std::nullopt;
}

std::optional<json::Object> VaultDerivedIndex::indexDocumentOf(EncryptedRepo& repo, const QString& noteId,
                                                               const json::Object& primaryDocument) {
    const IndexRecord* record = recordOf(repo, noteId);
    if (!record || record->trashed) return std::nullopt;
    try {
        if (repo.hasNotePassword(noteId)) return std::nullopt;
        return primaryJsonToIndexJson(noteId, primaryDocument);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("Indexing the written document of ") + noteId, e);
        return std::nullopt;
    }
}

QCoro::Task<VaultDerivedIndex::Upkeep> VaultDerivedIndex::initDerivedServices(std::shared_ptr<EncryptedRepo> repo,
                                                                                   bool waitForRebuild) {
    DerivedService& derived = DerivedService::instance();
    co_await derived.init(callbacksFor(repo));
    if (!isOpenStore(repo)) co_return Upkeep::loaded;  // another vault was opened meanwhile

    // The notes to index: not trashed, not locked by a note password.
    const QList<IndexRecord> records = co_await repo->list();
    QSet<QString> expected;
    for (const IndexRecord& r : records)
        if (!r.hasWrap("np")) expected.insert(r.id);
    const DerivedIndex& index = derived.index();
    bool sameNotes = index.search.size() == expected.size();
    for (const auto& [noteId, entry] : index.search) sameNotes = sameNotes && expected.contains(noteId);

    // An index without link targets is kept when it holds exactly the notes to index: a vault
    // whose notes link nowhere would otherwise be rebuilt at every opening.
    if (index.search.isEmpty() || !sameNotes) {
        if (waitForRebuild)
            co_await derived.rebuildAll();
        else
            derived.rebuildAll();  // runs on by itself; its failures are reported as events
        co_return Upkeep::rebuilding;
    }
    // Notes written after the index was last saved (the application ended within its save delay).
    QStringList stale;
    for (const IndexRecord& r : records) {
        const SearchIndexEntry* entry = index.search.find(r.id);
        if (entry && r.updated > entry->updatedAt()) stale << r.id;
    }
    for (const QString& id : stale) {
        try {
            co_await derived.updateNote(id);
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("Refreshing ") + id, e);
        }
    }
    co_return stale.isEmpty() ? Upkeep::loaded : Upkeep::refreshed;
}

json::Object VaultDerivedIndex::primaryJsonToIndexJson(const QString& noteId, const json::Object& doc) {
    static const json::Object none;
    const json::Object* metaPtr = objectAt(doc, "meta");
    const json::Object& meta = metaPtr ? *metaPtr : none;
    const qint64 now = Clock::current().nowMs();

    json::Object outMeta;
    const QString title = meta.contains("title") ? textOf(meta.at("title")) : QString();
    outMeta["title"] = json::str(meta.contains("title") && meta.at("title").is_string() ? title : QStringLiteral("Untitled"));
    std::int64_t created = now;
    if (auto it = meta.find("created_at"); it != meta.end())
        if (const std::optional<std::int64_t> v = json::integerValue(it->value())) created = *v;
    std::int64_t updated = created;
    if (auto it = meta.find("updated_at"); it != meta.end())
        if (const std::optional<std::int64_t> v = json::integerValue(it->value())) updated = *v;
    outMeta["created_at"] = created;
    outMeta["updated_at"] = updated;

    json::Object tags;
    if (const json::Object* docTags = objectAt(doc, "tags")) {
        json::Array ids = idsOf(arrayAt(*docTags, "assignments"), "tag_id");
        tags["tag_ids"] = ids.empty() ? idsOf(arrayAt(*docTags, "tag_ids")) : std::move(ids);
    } else {
        tags["tag_ids"] = idsOf(arrayAt(meta, "tags"));
    }

    json::Object out;
    out["meta"] = std::move(outMeta);
    out["tags"] = std::move(tags);
    const json::Object* body = objectAt(doc, "doc");
    if (body) {
        out["doc"] = *body;
    } else {
        json::Object empty;
        empty["blocks"] = json::Object();
        out["doc"] = std::move(empty);
    }
    json::Object refs;
    refs["declared"] = body ? declaredRefs(noteId, *body) : json::Object();
    out["refs"] = std::move(refs);
    if (auto it = doc.find("resources"); it != doc.end()) out["resources"] = it->value();
    return out;
}

json::Object VaultDerivedIndex::markdownToIndexJson(const QString& text) {
    const qint64 now = Clock::current().nowMs();
    QString title = QStringLiteral("Untitled");
    json::Array tagIds;
    std::optional<qint64> created;
    std::optional<qint64> updated;
    QString body = text;
    const FrontMatterSplit split = LegacyNoteText::splitFrontMatter(text);
    if (split.frontMatter) {
        body = split.body;
        auto unquote = [](QString v) {
            v = v.trimmed();
            if (v.size() >= 2 && (v.front() == v.back()) && (v.front() == u'"' || v.front() == u'\''))
                v = v.mid(1, v.size() - 2);
            return v;
        };
        static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
        for (const QString& line : split.frontMatter->split(breaks)) {
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            if (colon <= 0) continue;
            const QString key = line.left(colon).trimmed();
            const QString value = line.mid(colon + 1).trimmed();
            if (key == QLatin1String("title")) {
                title = unquote(value);
            } else if (key == QLatin1String("tags") && value.startsWith(u'[') && value.endsWith(u']')) {
                for (const QString& item : value.mid(1, value.size() - 2).split(QLatin1Char(',')))
                    if (const QString tag = unquote(item); !tag.isEmpty()) tagIds.emplace_back(json::str(tag));
            } else if (key == QLatin1String("created_ms") || key == QLatin1String("updated_ms")) {
                bool ok = false;
                const qint64 ms = value.toLongLong(&ok);
                if (ok) (key == QLatin1String("created_ms") ? created : updated) = ms;
            }
        }
    }
    json::Object content;
    content["text"] = json::str(body.trimmed());
    json::Object block;
    block["type"] = "paragraph";
    block["content"] = std::move(content);
    json::Array blocks;
    blocks.emplace_back(std::move(block));
    json::Object doc;
    doc["blocks"] = std::move(blocks);

    json::Object meta;
    meta["title"] = json::str(title);
    meta["created_at"] = created.value_or(now);
    meta["updated_at"] = updated.value_or(now);
    json::Object tags;
    tags["tag_ids"] = std::move(tagIds);
    json::Object refs;
    refs["declared"] = json::Object();
    json::Object out;
    out["meta"] = std::move(meta);
    out["tags"] = std::move(tags);
    out["doc"] = std::move(doc);
    out["refs"] = std::move(refs);
    out["resources"] = json::Object();
    return out;
}

std::optional<QString> VaultDerivedIndex::extractRefContext(const QString& text, const QString& target) {
    if (text.isEmpty() || target.isEmpty()) return std::nullopt;
    const QString linked = QStringLiteral("[[") + target + QStringLiteral("]]");
    qsizetype pos = text.indexOf(linked);
    qsizetype length = linked.size();
    if (pos < 0) {
        pos = text.indexOf(target);
        length = target.size();
    }
    if (pos < 0) {
        const QString whole = text.trimmed();
        return whole.size() < kWholeTextLimit ? std::optional<QString>(whole) : std::nullopt;
    }
    const qsizetype start = std::max<qsizetype>(0, pos - kContextReach);
    const qsizetype end = std::min<qsizetype>(text.size(), pos + length + kContextReach);
    QString context = text.mid(start, end - start).simplified();
    if (start > 0) context.prepend(QStringLiteral("…"));
    if (end < text.size()) context.append(QStringLiteral("…"));
    return context;
}

}  // namespace skerrow
