#include "core/derived/derived_journal.h"

#include "core/derived/entry_lists.h"
#include "core/derived/search_index_builder.h"
#include "utils/errors.h"
#include "utils/string_pool.h"

namespace skerrow {

namespace {

QString targetOf(const BacklinkIndexEntry& e) { return e.targetNoteId; }
QString resourceOf(const ResourceIndexEntry& e) { return e.resourceId; }

template <typename Entry>
json::Array entriesJson(const std::vector<Entry>& list) {
    json::Array out;
    out.reserve(list.size());
    for (const Entry& e : list) out.emplace_back(e.toJson());
    return out;
}

template <typename Entry>
std::vector<Entry> entriesFromJson(const json::Array* items, StringPool& pool) {
    std::vector<Entry> out;
    if (!items) return out;
    out.reserve(items->size());
    for (const json::Value& item : *items) out.push_back(Entry::fromJson(json::asObject(item, "entry"), pool));
    return out;
}

}  // namespace

json::Object DerivedChange::toJson() const {
    json::Object o;
    o["id"] = json::str(noteId);
    if (removed) {
        o["removed"] = true;
        return o;
    }
    o["links"] = entriesJson(links);
    o["resources"] = entriesJson(resources);
    json::Array filed;
    filed.reserve(tags.size());
    for (const FiledTagEntry& t : tags) filed.emplace_back(t.entry.toJson(t.tagId));
    o["tags"] = std::move(filed);
    o["search"] = search.toJson(noteId);
    return o;
}

DerivedChange DerivedChange::fromJson(const json::Object& o) {
    StringPool pool;
    DerivedChange c;
    c.noteId = json::getString(o, "id");
    if (c.noteId.isEmpty()) throw FormatError(QStringLiteral("a change names no note"));
    c.removed = json::optBool(o, "removed").value_or(false);
    if (c.removed) return c;
    c.links = entriesFromJson<BacklinkIndexEntry>(json::optArray(o, "links"), pool);
    c.resources = entriesFromJson<ResourceIndexEntry>(json::optArray(o, "resources"), pool);
    if (const json::Array* tags = json::optArray(o, "tags")) {
        for (const json::Value& item : *tags) {
            const json::Object& t = json::asObject(item, "tags");
            c.tags.push_back(FiledTagEntry{pool.intern(json::getString(t, "tag_id")), TagIndexEntry::fromJson(t, pool)});
        }
    }
    const json::Object* search = json::optObject(o, "search");
    if (!search) throw FormatError(QStringLiteral("a change of %1 has no search entry").arg(c.noteId));
    c.search = SearchIndexEntry::fromJson(*search, pool);
    for (const BacklinkIndexEntry& l : c.links)
        if (l.noteId != c.noteId) throw FormatError(QStringLiteral("a change of %1 holds another note's link").arg(c.noteId));
    return c;
}

void applyChange(DerivedIndex& index, DerivedChange change) {
    entrylists::removeNote(index.backlinks, change.noteId);
    entrylists::removeNote(index.resources, change.noteId);
    entrylists::removeNote(index.tags, change.noteId);
    index.dropOutgoingCache();
    if (change.removed) {
        index.search.remove(change.noteId);
        return;
    }
    entrylists::append(index.backlinks, std::move(change.links), targetOf);
    entrylists::append(index.resources, std::move(change.resources), resourceOf);
    entrylists::appendFiled(index.tags, std::move(change.tags));
    SearchIndexBuilder::packLike(index.search, change.search);
    index.search.insert(change.noteId, std::move(change.search));
}

QByteArray journalRecord(quint64 seq, qint64 base, const std::vector<std::pair<QString, QByteArray>>& changes) {
    qsizetype size = 64;
    for (const auto& c : changes) size += c.second.size() + 1;
    QByteArray out;
    out.reserve(size);
    out += "{\"seq\":";
    out += QByteArray::number(seq);
    out += ",\"base\":";
    out += QByteArray::number(base);
    out += ",\"changes\":[";
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (i) out += ',';
        out += changes[i].second;
    }
    out += "]}";
    return out;
}

DerivedJournalReplay replayDerivedJournal(DerivedIndex& index, const DerivedJournalRead& read) {
    DerivedJournalReplay out;
    auto damaged = [&](const QString& why) {
        out.state = DerivedJournalReplay::State::damaged;
        out.problem = QStringLiteral("record %1: ").arg(out.applied + 1) + why;
        return out;
    };
    if (index.journalBase == 0) return out;  // an index stored before journals, or marked for a rebuild
    for (const DerivedJournalRead::Record& record : read.records) {
        std::vector<DerivedChange> changes;
        try {
            const json::Value value = json::parseUtf8(record.plain);
            const json::Object& o = json::asObject(value, "derived journal record");
            const qint64 base = json::getInt(o, "base");
            const qint64 seq = json::getInt(o, "seq");
            if (out.applied == 0 && base < index.journalBase) {
                // The stored index was written after these records: it holds what they did.
                out.state = DerivedJournalReplay::State::stale;
                return out;
            }
            if (base != index.journalBase) return damaged(QStringLiteral("it follows another stored index"));
            if (seq != qint64(out.lastSeq) + 1) return damaged(QStringLiteral("out of sequence (%1)").arg(seq));
            for (const json::Value& c : json::asArray(o.at("changes"), "changes"))
                changes.push_back(DerivedChange::fromJson(json::asObject(c, "changes")));
        } catch (const std::exception& e) {
            return damaged(errorText(e));
        }
        for (DerivedChange& c : changes) applyChange(index, std::move(c));
        ++out.lastSeq;
        ++out.applied;
        out.goodBytes = record.end;
        out.state = DerivedJournalReplay::State::applied;
    }
    if (read.damaged) return damaged(read.problem);
    return out;
}

}  // namespace skerrow
