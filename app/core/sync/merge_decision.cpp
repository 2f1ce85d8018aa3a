#include "core/sync/merge_decision.h"

namespace skerrow {

namespace {

bool alive(const Idx* e) { return e && e->alive(); }

// X unchanged since the alive base B: equal hashes, or equal time and size when one is unknown.
bool unchangedSince(const Idx& x, const Idx& b) {
    if (x.hash && b.hash) return *x.hash == *b.hash;
    return x.ts == b.ts && x.size == b.size;
}

std::optional<MergeEntry> decide(const Idx* b, const Idx* l, const Idx* r, qint64 nowMs) {
    if (!alive(l) && !alive(r)) {
        if (!l && !r) return std::nullopt;
        return MergeEntry{Idx::tombstone(newestTs({l, r, b}, nowMs)), MergeAction::delete_};
    }
    if (alive(b)) {
        if (alive(l) && alive(r)) return mergeWithHash(*b, *l, *r);
        if (alive(l)) {
            if (unchangedSince(*l, *b)) return MergeEntry{Idx::tombstone(r ? r->ts : nowMs), MergeAction::delete_};
            return MergeEntry{*l, MergeAction::upload};
        }
        if (unchangedSince(*r, *b)) return MergeEntry{Idx::tombstone(l ? l->ts : nowMs), MergeAction::delete_};
        return MergeEntry{*r, MergeAction::download};
    }
    if (alive(l) && alive(r)) return sameOrConflict(*l, *r);
    if (alive(l)) return MergeEntry{*l, MergeAction::upload};
    return MergeEntry{*r, MergeAction::download};
}

}  // namespace

QString mergeActionName(MergeAction action) {
    switch (action) {
        case MergeAction::noop:
            return QStringLiteral("MergeAction.noop");
        case MergeAction::download:
            return QStringLiteral("MergeAction.download");
        case MergeAction::upload:
            return QStringLiteral("MergeAction.upload");
        case MergeAction::delete_:
            return QStringLiteral("MergeAction.delete");
        case MergeAction::conflict:
            return QStringLiteral("MergeAction.conflict");
    }
    return QStringLiteral("MergeAction.noop");
}

MergeEntry sameOrConflict(const Idx& local, const Idx& remote) {
    if (local.hash && remote.hash && *local.hash == *remote.hash) return {local, MergeAction::noop};
    return {remote, MergeAction::conflict};
}

MergeEntry mergeWithHash(const Idx& base, const Idx& local, const Idx& remote) {
    if (!base.hash || !local.hash || !remote.hash) return sameOrConflict(local, remote);
    const bool localChanged = *local.hash != *base.hash;
    const bool remoteChanged = *remote.hash != *base.hash;
    if (!localChanged && !remoteChanged) return {local, MergeAction::noop};
    if (localChanged && !remoteChanged) return {local, MergeAction::upload};
    if (!localChanged) return {remote, MergeAction::download};
    return sameOrConflict(local, remote);
}

qint64 newestTs(std::initializer_list<const Idx*> entries, qint64 nowMs) {
    qint64 newest = 0;
    for (const Idx* e : entries)
        if (e && e->ts > newest) newest = e->ts;
    return newest > 0 ? newest : nowMs;
}

MergeResult threeWayMerge(const IdxMap& base, const IdxMap& local, const IdxMap& remote, qint64 nowMs) {
    MergeResult result;
    result.reserve(base.size() + local.size() + remote.size());
    const auto visit = [&](const QString& path) {
        if (auto entry = decide(base.find(path), local.find(path), remote.find(path), nowMs))
            result.insert(path, std::move(*entry));
    };
    for (const auto& [path, e] : base) visit(path);
    for (const auto& [path, e] : local)
        if (!base.contains(path)) visit(path);
    for (const auto& [path, e] : remote)
        if (!base.contains(path) && !local.contains(path)) visit(path);
    result.removeIf([nowMs](const QString&, const MergeEntry& e) {
        return e.idx.deleted && nowMs - e.idx.ts > kTombstoneMaxAgeMs;
    });
    return result;
}

}  // namespace skerrow
