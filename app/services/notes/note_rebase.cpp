#include "services/notes/note_rebase.h"

#include "core/sync/block_merge.h"
#include "core/sync/conflict_store.h"
#include "models/document/document_body.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/errors.h"

#include <QDir>

#include <QFileInfo>
#include <algorithm>

namespace skerrow {

namespace {

// The editor writes an empty "attrs" where a stored block may have none.
json::Object normalised(const json::Object& body) {
    json::Object out = body;
    json::Value* blocks = out.if_contains("blocks");
    if (!blocks || !blocks->is_object()) return out;
    for (auto& kv : blocks->as_object()) {
        if (!kv.value().is_object()) continue;
        json::Object& block = kv.value().as_object();
        if (const json::Value* attrs = block.if_contains("attrs"); attrs && attrs->is_object() && attrs->as_object().empty())
            block.erase("attrs");
    }
    return out;
}

// A primary document around a body, at a time that ranks the sides (the newer wins a block
// changed on both).
json::Object around(json::Object body, qint64 rank) {
    json::Object doc;
    doc["doc"] = std::move(body);
    doc["updated_at"] = rank;
    return doc;
}

}  // namespace

bool sameBody(const json::Object& a, const json::Object& b) {
    const json::Object x = normalised(a), y = normalised(b);
    const json::Array* rootX = doc::rootOf(x);
    const json::Array* rootY = doc::rootOf(y);
    const json::Object* blocksX = doc::blocksOf(x);
    const json::Object* blocksY = doc::blocksOf(y);
    if (!rootX || !rootY || !blocksX || !blocksY) return x == y;
    if (*rootX != *rootY || blocksX->size() != blocksY->size()) return false;
    for (const auto& kv : *blocksX) {
        const json::Value* other = blocksY->if_contains(kv.key());
        if (!other) return false;
        if (kv.value().is_object() && other->is_object()) {
            if (canonicalBlockJson(kv.value().as_object()) != canonicalBlockJson(other->as_object())) return false;
        } else if (kv.value() != *other) {
            return false;
        }
    }
    return true;
}

NoteRebase rebaseOnStored(const json::Object* base, const json::Object& local, const json::Object& stored) {
    NoteRebase out;
    const std::optional<json::Object> baseDoc = base ? std::optional(around(normalised(*base), 0)) : std::nullopt;
    const json::Object localDoc = around(normalised(local), 2);
    const json::Object storedDoc = around(normalised(stored), 1);
    BlockMergeResult merged = blockLevelMerge(baseDoc ? &*baseDoc : nullptr, localDoc, storedDoc, 2);
    const json::Object* body = merged.mergedDoc ? json::optObject(*merged.mergedDoc, "doc") : nullptr;
    const json::Array* root = body ? doc::rootOf(*body) : nullptr;
    const json::Object* blocks = body ? doc::blocksOf(*body) : nullptr;
    if (!root || !blocks) {
        // Nothing to merge with (not a block document): the local one stays, the stored kept aside.
        out.body = local;
        out.conflicted = !sameBody(local, stored);
        return out;
    }
    out.body = local;
    doc::setBody(out.body, *root, *blocks);
    out.conflicted = merged.lwwResolved > 0;
    out.tookStored = !sameBody(out.body, local);
    return out;
}

QCoro::Task<QString> keepStoredAsConflictCopy(QString vaultDir, QString noteFile) {
    const QString root = QDir::cleanPath(vaultDir);
    const QString relative = QDir(root).relativeFilePath(noteFile);
    const qint64 t = Clock::current().nowMs();
    ConflictStore conflicts(root);
    const QString copy = conflicts.conflictsDir() + u'/' + conflictCopyName(relative, t);
    const std::optional<QByteArray> bytes = fileio::readIfExistsNoFollow(noteFile);
    if (!bytes) throw IoError(ErrorCode::notFound, QStringLiteral("Vanished before its copy: ") + noteFile);
    fileio::ensureDirBelow(root, conflicts.conflictsDir());
    fileio::writeNewFileSync(copy, *bytes);
    co_await conflicts.recordConflict(relative, copy, t);
    co_return copy;
}

QString fileStamp(const QString& path) {
    const QFileInfo f(path);
    if (!f.exists()) return QString();
    return QStringLiteral("%1 %2 %3")
        .arg(f.size())
        .arg(f.lastModified().toMSecsSinceEpoch())
        .arg(f.birthTime().isValid() ? f.birthTime().toMSecsSinceEpoch() : 0);
}

void StoredStamps::remember(const QString& noteId, QString stamp, std::shared_ptr<const json::Object> body) {
    if (stamp.isEmpty() || !body) {
        forget(noteId);
        return;
    }
    known_.insert(noteId, Known{std::move(stamp), std::move(body)});
    order_.insert(noteId, ++next_);
    if (known_.size() <= kMaxNotes) return;
    const auto oldest = std::min_element(order_.cbegin(), order_.cend());
    const QString gone = oldest.key();
    known_.remove(gone);
    order_.remove(gone);
}

std::optional<StoredStamps::Known> StoredStamps::find(const QString& noteId) const {
    const auto it = known_.constFind(noteId);
    if (it == known_.cend()) return std::nullopt;
    return *it;
}

}  // namespace skerrow
