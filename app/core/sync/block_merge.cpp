#include "core/sync/block_merge.h"

#include "utils/clock.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace skerrow {

namespace {

namespace bj = boost::json;

// Raised inside this file only; blockLevelMerge turns it into a result.
struct MergeTypeError {
    QString what;
};

[[noreturn]] void typeError(const char* what) { throw MergeTypeError{QString::fromLatin1(what)}; }

bool absent(const bj::value* v) { return v == nullptr || v->is_null(); }

// UTF-8 byte order is code-point order; UTF-16 code units differ only where a character at or
// above U+E000 meets one above U+FFFF (lead bytes 0xEE and up), which is then compared as UTF-16.
bool codeUnitLess(std::string_view a, std::string_view b) {
    const auto high = [](std::string_view s) {
        return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xEE; });
    };
    if (high(a) && high(b))
        return QString::fromUtf8(a.data(), qsizetype(a.size())) < QString::fromUtf8(b.data(), qsizetype(b.size()));
    return a < b;
}

// A list element or tag in its text form: a text as it is, anything else as its JSON.
std::string textForm(const bj::value& v) {
    if (v.is_string()) return std::string(v.get_string());
    return bj::serialize(v);
}

// Id -> block object of "blocks"; entries that are not objects are dropped.
struct Blocks {
    std::vector<std::pair<std::string_view, const bj::object*>> ordered;
    std::unordered_map<std::string_view, const bj::object*> byId;

    const bj::object* find(std::string_view id) const {
        auto it = byId.find(id);
        return it == byId.end() ? nullptr : it->second;
    }
};

Blocks extractBlocks(const bj::object* doc) {
    Blocks out;
    if (!doc) return out;
    auto it = doc->find("blocks");
    if (it == doc->end() || !it->value().is_object()) return out;
    const bj::object& blocks = it->value().get_object();
    out.ordered.reserve(blocks.size());
    out.byId.reserve(blocks.size());
    for (const auto& kv : blocks) {
        if (!kv.value().is_object()) continue;
        const std::string_view id(kv.key().data(), kv.key().size());
        if (out.byId.emplace(id, &kv.value().get_object()).second)
            out.ordered.emplace_back(id, &kv.value().get_object());
    }
    return out;
}

std::vector<std::string> extractRoot(const bj::object& doc) {
    std::vector<std::string> out;
    auto it = doc.find("root");
    if (it == doc.end() || !it->value().is_array()) return out;
    out.reserve(it->value().get_array().size());
    for (const auto& v : it->value().get_array()) out.push_back(textForm(v));
    return out;
}

qint64 truncatedTime(const bj::value* v, const char* what) {
    if (absent(v)) return 0;
    if (v->is_int64()) return v->get_int64();
    if (v->is_uint64()) return qint64(std::min<std::uint64_t>(v->get_uint64(), std::uint64_t(INT64_MAX)));
    if (v->is_double()) {
        const double d = v->get_double();
        if (!(d > -9.2e18 && d < 9.2e18)) typeError(what);
        return qint64(d);
    }
    typeError(what);
}

// The larger of the top-level "updated_at" and "meta"."updated_at" (the latter defaults to the former).
qint64 documentTime(const bj::object& document) {
    const qint64 t0 = truncatedTime(document.if_contains("updated_at"), "updated_at");
    qint64 t1 = t0;
    const bj::value* meta = document.if_contains("meta");
    if (!absent(meta)) {
        if (!meta->is_object()) typeError("meta");
        const bj::value* u = meta->get_object().if_contains("updated_at");
        if (!absent(u)) t1 = truncatedTime(u, "meta.updated_at");
    }
    return std::max(t0, t1);
}

const bj::object* docOf(const bj::object& document, bool required) {
    const bj::value* doc = document.if_contains("doc");
    if (absent(doc)) return nullptr;
    if (!doc->is_object()) {
        if (required) typeError("doc");
        return nullptr;  // a base without a usable document merges as no base
    }
    return &doc->get_object();
}

// Canonical texts, each block encoded once.
class CanonicalCache {
public:
    const std::string& of(const bj::object* block) {
        auto [it, inserted] = cache_.try_emplace(block);
        if (inserted) it->second = canonicalBlockJson(*block);
        return it->second;
    }
    bool equal(const bj::object* a, const bj::object* b) { return of(a) == of(b); }

private:
    std::unordered_map<const bj::object*, std::string> cache_;
};

// The newer document's root filtered to merged blocks, then each extra of the older root after
// the nearest earlier id already placed, or at the end. Placement is a linked list over a hash
// map of ids, so the cost stays linear in the lists.
bj::array mergeRootOrder(const std::vector<std::string>& newerRoot, const std::vector<std::string>& olderRoot,
                         const bj::object& mergedBlocks) {
    struct Node {
        std::string_view id;
        int next = -1;
    };
    std::vector<Node> nodes;
    nodes.reserve(newerRoot.size() + olderRoot.size());
    std::unordered_map<std::string_view, int> firstNode;  // id -> its first node in the result
    firstNode.reserve(newerRoot.size() + olderRoot.size());
    int head = -1;
    int tail = -1;
    const auto append = [&](std::string_view id) {
        nodes.push_back({id, -1});
        const int n = int(nodes.size()) - 1;
        if (tail < 0)
            head = n;
        else
            nodes[std::size_t(tail)].next = n;
        tail = n;
        firstNode.try_emplace(id, n);
    };
    const auto merged = [&](std::string_view id) { return mergedBlocks.contains(id); };
    for (const std::string& id : newerRoot)
        if (merged(id)) append(id);

    // Walking the older root in order: ids before an extra's first position are settled by then
    // (earlier extras are already placed), so the nearest placed id is the last one seen.
    int lastPlaced = -1;
    for (const std::string& id : olderRoot) {
        auto it = firstNode.find(id);
        if (it == firstNode.end() && merged(id)) {
            nodes.push_back({id, -1});
            const int n = int(nodes.size()) - 1;
            if (lastPlaced < 0) {
                if (tail < 0)
                    head = n;
                else
                    nodes[std::size_t(tail)].next = n;
                tail = n;
            } else {
                nodes[std::size_t(n)].next = nodes[std::size_t(lastPlaced)].next;
                nodes[std::size_t(lastPlaced)].next = n;
                if (tail == lastPlaced) tail = n;
            }
            it = firstNode.emplace(id, n).first;
        }
        if (it != firstNode.end()) lastPlaced = it->second;
    }

    bj::array out;
    out.reserve(nodes.size());
    for (int n = head; n >= 0; n = nodes[std::size_t(n)].next)
        out.emplace_back(bj::string_view(nodes[std::size_t(n)].id.data(), nodes[std::size_t(n)].id.size()));
    return out;
}

std::vector<std::string> tagList(const bj::object& document) {
    std::vector<std::string> out;
    const bj::value* tags = document.if_contains("tags");
    // The store's form, an object of assignments, is merged by tagObject below.
    if (absent(tags) || tags->is_object()) return out;
    if (!tags->is_array()) typeError("tags");
    for (const auto& v : tags->get_array()) out.push_back(textForm(v));
    return out;
}

const bj::object* tagObjectOf(const bj::object* document) {
    if (!document) return nullptr;
    const bj::value* tags = document->if_contains("tags");
    return !absent(tags) && tags->is_object() ? &tags->get_object() : nullptr;
}

// A tag object's assignments in order, each with its tag id.
std::vector<std::pair<std::string, const bj::object*>> assignmentsOf(const bj::object* tags) {
    std::vector<std::pair<std::string, const bj::object*>> out;
    if (!tags) return out;
    const bj::value* list = tags->if_contains("assignments");
    if (absent(list)) return out;
    if (!list->is_array()) typeError("tags.assignments");
    for (const bj::value& v : list->get_array()) {
        const bj::value* id = v.is_object() ? v.get_object().if_contains("tag_id") : nullptr;
        if (!id || !id->is_string()) typeError("tags.assignments.tag_id");
        out.emplace_back(std::string(id->get_string()), &v.get_object());
    }
    return out;
}

// The store's tag object: the newer side's, with the assignments merged by tag id. A tag both
// sides hold takes the newer side's assignment; a tag only one side holds stays unless the base
// held it (the other side removed it); without a base every tag of either side stays.
std::optional<bj::object> mergedTagObject(const bj::object* base, const bj::object& newer, const bj::object& older) {
    const bj::object* newerTags = tagObjectOf(&newer);
    const bj::object* olderTags = tagObjectOf(&older);
    const bj::value* newerValue = newer.if_contains("tags");
    // The newer side's tags stay as they are when the older side has no tag object, or when the
    // newer side keeps its tags in another form.
    if (!olderTags || (!absent(newerValue) && !newerTags)) return std::nullopt;
    const bj::object* baseTags = tagObjectOf(base);
    const auto newerList = assignmentsOf(newerTags);
    const auto olderList = assignmentsOf(olderTags);
    std::unordered_set<std::string> baseIds, newerIds, olderIds;
    for (const auto& [id, a] : assignmentsOf(baseTags)) baseIds.insert(id);
    for (const auto& [id, a] : newerList) newerIds.insert(id);
    for (const auto& [id, a] : olderList) olderIds.insert(id);
    const bool knownBase = baseTags != nullptr;
    bj::array assignments;
    std::unordered_set<std::string> placed;
    for (const auto& [id, a] : newerList)
        if ((olderIds.count(id) || !knownBase || !baseIds.count(id)) && placed.insert(id).second)
            assignments.emplace_back(*a);
    for (const auto& [id, a] : olderList)
        if (!newerIds.count(id) && (!knownBase || !baseIds.count(id)) && placed.insert(id).second)
            assignments.emplace_back(*a);
    bj::object out = newerTags ? *newerTags : *olderTags;
    out["assignments"] = std::move(assignments);
    return out;
}

BlockMergeResult merge(const bj::object* base, const bj::object& local, const bj::object& remote, qint64 nowMs) {
    const bj::object* localDoc = docOf(local, true);
    const bj::object* remoteDoc = docOf(remote, true);
    if (!localDoc || !remoteDoc) return BlockMergeResult::failed(BlockMergeFailure::noDocument);
    const bj::object* baseDoc = base ? docOf(*base, false) : nullptr;

    const qint64 localTime = documentTime(local);
    const qint64 remoteTime = documentTime(remote);
    const bool localNewer = remoteTime < localTime;

    const Blocks b = extractBlocks(baseDoc);
    const Blocks l = extractBlocks(localDoc);
    const Blocks r = extractBlocks(remoteDoc);

    BlockMergeResult result;
    CanonicalCache canon;
    bj::object blocks;
    blocks.reserve(l.ordered.size() + r.ordered.size());
    const auto take = [&](std::string_view id, const bj::object* block) {
        blocks.emplace(bj::string_view(id.data(), id.size()), *block);
    };
    const auto decide = [&](std::string_view id, const bj::object* lb, const bj::object* rb, const bj::object* bb) {
        if (lb && rb) {
            if (canon.equal(lb, rb)) {
                if (bb && !canon.equal(lb, bb)) ++result.identicalChanges;
                take(id, lb);
            } else if (bb && canon.equal(rb, bb)) {
                ++result.autoResolved;
                take(id, lb);
            } else if (bb && canon.equal(lb, bb)) {
                ++result.autoResolved;
                take(id, rb);
            } else {
                ++result.lwwResolved;
                take(id, localNewer ? lb : rb);
            }
        } else if (lb) {
            if (!bb)
                take(id, lb);
            else if (!canon.equal(lb, bb)) {
                ++result.autoResolved;
                take(id, lb);
            }
        } else if (rb) {
            if (!bb)
                take(id, rb);
            else if (!canon.equal(rb, bb)) {
                ++result.autoResolved;
                take(id, rb);
            }
        }
    };
    for (const auto& [id, lb] : l.ordered) decide(id, lb, r.find(id), b.find(id));
    for (const auto& [id, rb] : r.ordered)
        if (!l.find(id)) decide(id, nullptr, rb, b.find(id));
    // Base-only ids were deleted on both sides: nothing to place.

    const std::vector<std::string> localRoot = extractRoot(*localDoc);
    const std::vector<std::string> remoteRoot = extractRoot(*remoteDoc);
    bj::array root =
        localNewer ? mergeRootOrder(localRoot, remoteRoot, blocks) : mergeRootOrder(remoteRoot, localRoot, blocks);

    const bj::object& newer = localNewer ? local : remote;
    const bj::object& older = localNewer ? remote : local;
    const std::vector<std::string> newerTags = tagList(newer);
    const std::vector<std::string> olderTags = tagList(older);
    std::optional<bj::object> tagObject = mergedTagObject(base, newer, older);

    bj::object out = newer;
    bj::object doc;
    doc.reserve(3);
    doc["payload_kind"] = "blocks_v2_primary";
    doc["root"] = std::move(root);
    doc["blocks"] = std::move(blocks);
    out["doc"] = std::move(doc);
    if (!olderTags.empty()) {
        std::unordered_set<std::string> seen;
        bj::array tags;
        for (const auto* list : {&newerTags, &olderTags})
            for (const std::string& t : *list)
                if (seen.insert(t).second) tags.emplace_back(bj::string_view(t));
        out["tags"] = std::move(tags);
    } else if (tagObject) {
        out["tags"] = std::move(*tagObject);
    }
    out["updated_at"] = std::int64_t(nowMs);
    result.mergedDoc = std::move(out);
    return result;
}

}  // namespace

BlockMergeResult BlockMergeResult::failed(BlockMergeFailure why, QString detail) {
    BlockMergeResult r;
    r.failure = why;
    r.detail = std::move(detail);
    return r;
}

const char* blockMergeFailureName(BlockMergeFailure failure) {
    switch (failure) {
        case BlockMergeFailure::none:
            return "none";
        case BlockMergeFailure::noDocument:
            return "noDocument";
        case BlockMergeFailure::typeError:
            return "typeError";
    }
    return "none";
}

std::string canonicalBlockJson(const json::Object& block) {
    std::vector<const bj::key_value_pair*> members;
    members.reserve(block.size());
    for (const auto& kv : block)
        if (kv.key() != "id") members.push_back(&kv);
    std::sort(members.begin(), members.end(), [](const bj::key_value_pair* a, const bj::key_value_pair* b) {
        return codeUnitLess(std::string_view(a->key().data(), a->key().size()),
                            std::string_view(b->key().data(), b->key().size()));
    });
    bj::object sorted;
    sorted.reserve(members.size());
    for (const auto* kv : members) sorted.emplace(kv->key(), kv->value());
    return bj::serialize(sorted);
}

BlockMergeResult blockLevelMerge(const json::Object* base, const json::Object& local, const json::Object& remote,
                                 qint64 nowMs) {
    try {
        return merge(base, local, remote, nowMs);
    } catch (const MergeTypeError& e) {
        return BlockMergeResult::failed(BlockMergeFailure::typeError, e.what);
    }
}

BlockMergeResult blockLevelMerge(const json::Object* base, const json::Object& local, const json::Object& remote) {
    return blockLevelMerge(base, local, remote, Clock::current().nowMs());
}

}  // namespace skerrow
