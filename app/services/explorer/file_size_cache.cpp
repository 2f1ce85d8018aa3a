#include "services/explorer/file_size_cache.h"

#include "utils/worker.h"

#include <vector>

namespace skerrow::explorer {

void FileSizeCache::setReader(Reader reader) {
    reader_ = std::move(reader);
    clear();
}

void FileSizeCache::clear() {
    sizes_.clear();
    ++epoch_;
}

std::optional<qint64> FileSizeCache::cached(const NoteEntry& entry) const {
    const auto it = sizes_.constFind(entry.noteId());
    if (it == sizes_.constEnd() || it->updatedMs != entry.meta.updatedMs.value_or(0)) return std::nullopt;
    return it->size;
}

qint64 FileSizeCache::sizeOf(const NoteEntry& entry) {
    if (const auto known = cached(entry)) return *known;
    const NoteId& id = entry.noteId();
    const qint64 size = reader_ && !id.isEmpty() ? reader_(id) : 0;
    sizes_.insert(id, {entry.meta.updatedMs.value_or(0), size});
    return size;
}

QCoro::Task<void> FileSizeCache::warm(EntryList notes) {
    std::vector<std::pair<NoteId, qint64>> cold;  // note, updated time
    for (const Entry& e : notes)
        if (!e->noteId().isEmpty() && !cached(*e)) cold.emplace_back(e->noteId(), e->meta.updatedMs.value_or(0));
    if (cold.empty()) co_return;
    auto read = [cold, reader = reader_]() {
        std::vector<qint64> sizes;
        sizes.reserve(cold.size());
        for (const auto& [id, updated] : cold) sizes.push_back(reader ? reader(id) : 0);
        return sizes;
    };
    const quint64 epoch = epoch_;
    const std::vector<qint64> sizes = co_await runInWorker(std::move(read));
    if (epoch != epoch_) co_return;
    for (std::size_t i = 0; i < cold.size(); ++i) sizes_.insert(cold[i].first, {cold[i].second, sizes[i]});
}

}  // namespace skerrow::explorer
