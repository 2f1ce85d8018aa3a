#include "services/explorer/file_size_cache.h"

#include "utils/worker.h"

#include <vector>

namespace skerrow::explorer {

std::optional<qint64> FileSizeCache::cached(const NoteEntry& entry) const {
    const auto it = sizes_.constFind(entry.file);
    if (it == sizes_.constEnd() || it->updatedMs != entry.meta.updatedMs.value_or(0)) return std::nullopt;
    return it->size;
}

qint64 FileSizeCache::sizeOf(const NoteEntry& entry) {
    if (const auto known = cached(entry)) return *known;
    const qint64 size = primaryFileSize(entry.file);
    sizes_.insert(entry.file, {entry.meta.updatedMs.value_or(0), size});
    return size;
}

QCoro::Task<void> FileSizeCache::warm(EntryList notes) {
    std::vector<std::pair<QString, qint64>> cold;  // path, updated time
    for (const Entry& e : notes)
        if (!cached(*e)) cold.emplace_back(e->file, e->meta.updatedMs.value_or(0));
    if (cold.empty()) co_return;
    auto read = [cold]() {
        std::vector<qint64> sizes;
        sizes.reserve(cold.size());
        for (const auto& [path, updated] : cold) sizes.push_back(primaryFileSize(path));
        return sizes;
    };
    const std::vector<qint64> sizes = co_await runInWorker(std::move(read));
    for (std::size_t i = 0; i < cold.size(); ++i) sizes_.insert(cold[i].first, {cold[i].second, sizes[i]});
}

}  // namespace skerrow::explorer
