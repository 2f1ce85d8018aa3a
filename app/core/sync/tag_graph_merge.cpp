#include "core/sync/tag_graph_merge.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace skerrow {

namespace {

namespace bj = boost::json;

struct TagTypeError {
    const char* what;
};

bool absent(const bj::value* v) { return v == nullptr || v->is_null(); }

std::int64_t truncated(const bj::value& v, const char* what) {
    if (v.is_int64()) return v.get_int64();
    if (v.is_uint64()) return std::int64_t(std::min<std::uint64_t>(v.get_uint64(), std::uint64_t(INT64_MAX)));
    if (v.is_double() && v.get_double() > -9.2e18 && v.get_double() < 9.2e18) return std::int64_t(v.get_double());
    throw TagTypeError{what};
}

// "tags" as id -> object; a value that is not an object counts as an empty tag.
bj::object extractTags(const bj::object* file) {
    bj::object out;
    if (!file) return out;
    const bj::value* tags = file->if_contains("tags");
    if (absent(tags)) return out;
    if (!tags->is_object()) throw TagTypeError{"tags"};
    out.reserve(tags->get_object().size());
    for (const auto& kv : tags->get_object())
        out.emplace(kv.key(), kv.value().is_object() ? kv.value() : bj::value(bj::object()));
    return out;
}

std::vector<std::string> extractStringList(const bj::object& file, const char* key) {
    std::vector<std::string> out;
    const bj::value* list = file.if_contains(key);
    if (absent(list)) return out;
    if (!list->is_array()) throw TagTypeError{key};
    for (const auto& v : list->get_array())
        if (v.is_string()) out.emplace_back(v.get_string());
    return out;
}

std::vector<std::pair<std::string, std::int64_t>> extractIntMap(const bj::object& file) {
    std::vector<std::pair<std::string, std::int64_t>> out;
    const bj::value* map = file.if_contains("suppressed_edges");
    if (absent(map)) return out;
    if (!map->is_object()) throw TagTypeError{"suppressed_edges"};
    for (const auto& kv : map->get_object())
        out.emplace_back(std::string(kv.key()), truncated(kv.value(), "suppressed_edges value"));
    return out;
}

std::int64_t tagTimestamp(const bj::object& tag) {
    std::int64_t ts = 0;
    for (const char* key : {"last_used_at", "created_at", "deleted_at"}) {
        const bj::value* v = tag.if_contains(key);
        if (!absent(v)) ts = std::max(ts, truncated(*v, key));
    }
    return ts;
}

// Local texts, then remote ones not yet present; duplicates dropped.
bj::array unionList(const std::vector<std::string>& local, const std::vector<std::string>& remote) {
    bj::array out;
    std::unordered_set<std::string_view> seen;
    for (const auto* list : {&local, &remote})
        for (const std::string& s : *list)
            if (seen.insert(s).second) out.emplace_back(bj::string_view(s));
    return out;
}

TagGraphMergeResult mergeGraph(const bj::object* base, const bj::object& local, const bj::object& remote) {
    const bj::object b = extractTags(base);
    const bj::object l = extractTags(&local);
    const bj::object r = extractTags(&remote);

    TagGraphMergeResult result;
    bj::object tags;
    tags.reserve(l.size() + r.size());
    const auto decide = [&](bj::string_view id, const bj::value* lt, const bj::value* rt) {
        const bj::value* bt = b.if_contains(id);
        if (lt && !rt) {
            if (bt)
                ++result.autoResolved;  // deleted remotely, whatever was edited here
            else {
                ++result.added;
                tags.emplace(id, *lt);
            }
            return;
        }
        if (rt && !lt) {
            if (bt)
                ++result.autoResolved;
            else {
                ++result.added;
                tags.emplace(id, *rt);
            }
            return;
        }
        const std::string ls = bj::serialize(*lt);
        const std::string rs = bj::serialize(*rt);
        if (ls == rs) {
            tags.emplace(id, *lt);
            return;
        }
        if (bt) {
            const std::string bs = bj::serialize(*bt);
            if (ls == bs) {
                ++result.autoResolved;
                tags.emplace(id, *rt);
                return;
            }
            if (rs == bs) {
                ++result.autoResolved;
                tags.emplace(id, *lt);
                return;
            }
        }
        ++result.lwwResolved;
        const bool remoteNewer = tagTimestamp(lt->get_object()) < tagTimestamp(rt->get_object());
        tags.emplace(id, remoteNewer ? *rt : *lt);
    };
    for (const auto& kv : l) decide(kv.key(), &kv.value(), r.if_contains(kv.key()));
    for (const auto& kv : r)
        if (!l.contains(kv.key())) decide(kv.key(), nullptr, &kv.value());

    const bj::array blocked =
        unionList(extractStringList(local, "blocked_edges"), extractStringList(remote, "blocked_edges"));
    const bj::array allowed = unionList(extractStringList(local, "allowed_super_parents"),
                                        extractStringList(remote, "allowed_super_parents"));
    bj::object suppressed;
    for (const auto& [key, value] : extractIntMap(local)) suppressed[key] = value;
    for (const auto& [key, value] : extractIntMap(remote)) {
        bj::value* have = suppressed.if_contains(key);
        if (!have || have->get_int64() < value) suppressed[key] = value;
    }

    bj::object out;
    out["version"] = 3;
    out["tags"] = std::move(tags);
    if (!blocked.empty()) out["blocked_edges"] = blocked;
    if (!suppressed.empty()) out["suppressed_edges"] = std::move(suppressed);
    if (!allowed.empty()) out["allowed_super_parents"] = allowed;
    out["inference_version"] = 1;
    result.mergedJson = json::write(out);
    return result;
}

}  // namespace

TagGraphMergeResult tagGraphMerge(const json::Object* base, const json::Object& local, const json::Object& remote) {
    try {
        return mergeGraph(base, local, remote);
    } catch (const TagTypeError& e) {
        TagGraphMergeResult failed;
        failed.typeError = QString::fromLatin1(e.what);
        return failed;
    }
}

QString tagStylesMerge(const json::Object* base, const json::Object& local, const json::Object& remote) {
    bj::object out;
    out.reserve(local.size() + remote.size());
    for (const auto& kv : local) {
        const bj::value* r = remote.if_contains(kv.key());
        if (!r) {
            out.emplace(kv.key(), kv.value());
            continue;
        }
        const std::string ls = bj::serialize(kv.value());
        const std::string rs = bj::serialize(*r);
        if (ls == rs) {
            out.emplace(kv.key(), kv.value());
            continue;
        }
        const bj::value* b = base ? base->if_contains(kv.key()) : nullptr;
        // Only the local side changed it when the base holds the remote value.
        const bool keepLocal = b && bj::serialize(*b) == rs;
        out.emplace(kv.key(), keepLocal ? kv.value() : *r);
    }
    for (const auto& kv : remote)
        if (!local.contains(kv.key())) out.emplace(kv.key(), kv.value());
    return json::write(out);
}

}  // namespace skerrow
