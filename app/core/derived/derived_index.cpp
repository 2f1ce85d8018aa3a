#include "core/derived/derived_index.h"
#include "core/derived/derived_index_load.h"
#include "core/derived/search_index_builder.h"

#include "utils/clock.h"
#include "utils/string_pool.h"

namespace skerrow {

namespace {

template <typename Entry>
json::Object entryJson(const Entry& e, const QString&) {
    return e.toJson();
}
json::Object entryJson(const TagIndexEntry& e, const QString& tagId) { return e.toJson(tagId); }

template <typename Entry>
json::Object listsToJson(const OrderedMap<std::vector<Entry>>& map) {
    json::Object out;
    out.reserve(std::size_t(map.size()));
    for (const auto& [key, list] : map) {
        json::Array items;
        items.reserve(list.size());
        for (const Entry& e : list) items.emplace_back(entryJson(e, key));
        out[json::str(key)] = std::move(items);
    }
    return out;
}

template <typename Entry>
OrderedMap<std::vector<Entry>> listsFromJson(const json::Object& json, std::string_view key, StringPool& pool) {
    OrderedMap<std::vector<Entry>> out;
    const json::Object* map = json::optObject(json, key);
    if (!map) return out;
    out.reserve(int(map->size()));
    for (const auto& member : *map) {
        const json::Array& items = json::asArray(member.value(), key);
        std::vector<Entry> list;
        list.reserve(items.size());
        for (const json::Value& item : items) list.push_back(Entry::fromJson(json::asObject(item, key), pool));
        out.insert(pool.intern(json::toQString(member.key())), std::move(list));
    }
    return out;
}

template <typename Entry>
int entryCount(const OrderedMap<std::vector<Entry>>& map) {
    int n = 0;
    for (const auto& [key, list] : map) n += int(list.size());
    return n;
}

// The search texts' dictionary, from pieces of the stored texts themselves (UTF-8 in the JSON).
std::shared_ptr<const SearchTextDictionary> sampleDictionary(const json::Object& search) {
    const std::size_t wanted = std::size_t(SearchTextDictionary::kMaxBytes / SearchTextDictionary::kPieceBytes);
    const std::size_t stride = std::max<std::size_t>(1, search.size() / wanted);
    std::vector<QByteArrayView> texts;
    std::size_t i = 0;
    for (const auto& member : search) {
        if (i++ % stride != 0 || !member.value().is_object()) continue;
        const json::Value* text = member.value().get_object().if_contains("plain_text");
        if (text && text->is_string()) texts.emplace_back(text->get_string().data(), qsizetype(text->get_string().size()));
    }
    return SearchTextDictionary::sample(texts);
}

const std::vector<BacklinkIndexEntry>& noLinks() {
    static const std::vector<BacklinkIndexEntry> none;
    return none;
}

}  // namespace

DerivedIndex::DerivedIndex() : builtAt(Clock::current().nowMs()) {}

DerivedIndex::DerivedIndex(BacklinkMap backlinks, ResourceMap resources, TagMap tags, SearchMap search,
                           std::optional<qint64> builtAt, int version)
    : backlinks(std::move(backlinks)),
      resources(std::move(resources)),
      tags(std::move(tags)),
      search(std::move(search)),
      version(version),
      builtAt(builtAt.value_or(Clock::current().nowMs())) {}

json::Object DerivedIndex::toJson() const {
    json::Object out;
    out["version"] = version;
    out["built_at"] = std::int64_t(builtAt);
    out["backlinks"] = listsToJson(backlinks);
    out["resources"] = listsToJson(resources);
    out["tags"] = listsToJson(tags);
    json::Object entries;
    entries.reserve(std::size_t(search.size()));
    for (const auto& [noteId, entry] : search) entries[json::str(noteId)] = entry.toJson(noteId);
    out["search"] = std::move(entries);
    if (journalBase != 0) out["journal_base"] = std::int64_t(journalBase);
    return out;
}

DerivedIndex DerivedIndex::fromJson(const json::Object& json) { return derivedIndexFromJson(json, {}); }

DerivedIndex derivedIndexFromJson(const json::Object& json, const QStringList& sharedTexts, std::atomic<int>* reached,
                                  std::atomic<int>* total, bool indexSearch) {
    // Every note id, title and tag id once, however many entries name it.
    StringPool pool;
    for (const QString& text : sharedTexts) pool.intern(text);
    SearchMap search;
    if (const json::Object* map = json::optObject(json, "search")) {
        if (total) total->store(int(map->size()), std::memory_order_relaxed);
        search.reserve(int(map->size()));
        SearchTextPacker packer(sampleDictionary(*map), SearchTextPacker::Keep::inDictionary);
        int n = 0;
        for (const auto& member : *map) {
            search.insert(pool.intern(json::toQString(member.key())),
                          SearchIndexEntry::fromJson(json::asObject(member.value(), "search"), pool, &packer));
            if (reached && (++n & 63) == 0) reached->store(n, std::memory_order_relaxed);
        }
        if (reached) reached->store(n, std::memory_order_relaxed);
        if (indexSearch) SearchIndexBuilder::indexTogether(search);
    }
    const std::optional<std::int64_t> version = json::optInt(json, "version");
    BacklinkMap backlinks = listsFromJson<BacklinkIndexEntry>(json, "backlinks", pool);
    ResourceMap resources = listsFromJson<ResourceIndexEntry>(json, "resources", pool);
    TagMap tags = listsFromJson<TagIndexEntry>(json, "tags", pool);
    DerivedIndex index(std::move(backlinks), std::move(resources), std::move(tags), std::move(search),
                       json::optInt(json, "built_at").value_or(0), int(version.value_or(DerivedIndex::kVersion)));
    index.journalBase = json::optInt(json, "journal_base").value_or(0);
    return index;
}

json::Object DerivedIndex::stats() const {
    json::Object s;
    s["backlink_targets"] = backlinks.size();
    s["backlink_entries"] = entryCount(backlinks);
    s["resource_ids"] = resources.size();
    s["resource_entries"] = entryCount(resources);
    s["tag_ids"] = tags.size();
    s["tag_entries"] = entryCount(tags);
    s["search_entries"] = search.size();
    return s;
}

// ---- link graph queries ----------------------------------------------------------

const std::vector<BacklinkIndexEntry>& DerivedIndex::getBacklinksTo(const QString& noteId) const {
    const auto* list = backlinks.find(noteId);
    return list ? *list : noLinks();
}

const std::vector<BacklinkIndexEntry>& DerivedIndex::getOutgoingLinksFrom(const QString& noteId) const {
    if (!outgoing_) buildOutgoingIndex();
    const auto* list = outgoing_->find(noteId);
    return list ? *list : noLinks();
}

int DerivedIndex::getInDegree(const QString& noteId) const { return int(getBacklinksTo(noteId).size()); }

int DerivedIndex::getOutDegree(const QString& noteId) const { return int(getOutgoingLinksFrom(noteId).size()); }

QStringList DerivedIndex::getTagsForNote(const QString& noteId) const {
    QStringList out;
    for (const auto& [tagId, list] : tags)
        for (const TagIndexEntry& e : list)
            if (e.noteId == noteId) {
                out << tagId;
                break;
            }
    return out;
}

void DerivedIndex::buildOutgoingIndex() const {
    OrderedMap<std::vector<BacklinkIndexEntry>> out;
    for (const auto& [target, list] : backlinks)
        for (const BacklinkIndexEntry& e : list) out[e.noteId].push_back(e);
    outgoing_ = std::move(out);
}

}  // namespace skerrow
