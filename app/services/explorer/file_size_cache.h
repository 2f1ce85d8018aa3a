#pragma once

// Sizes of the notes' stored primary documents for the size sort, remembered per
// note and updated time: a note written since reads its size again. The store
// answers by note id; sizes not known yet can be read together on a worker
// before a sort, so the sort itself never waits on the disk.

#include "services/explorer/filter_pipeline.h"

#include <QHash>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow::explorer {

class FileSizeCache {
public:
    // The stored size of a note (0 when it has none); called on a worker too.
    using Reader = std::function<qint64(const NoteId& id)>;

    // Where sizes come from (the open vault's store); none: every size is 0. Forgets what it knew.
    void setReader(Reader reader);
    // The remembered size, when it belongs to the entry's updated time.
    std::optional<qint64> cached(const NoteEntry& entry) const;
    // The remembered size, else read now (0 when it cannot be read) and remembered.
    qint64 sizeOf(const NoteEntry& entry);
    // Reads every size not remembered yet on a worker.
    QCoro::Task<void> warm(EntryList notes);
    SizeOf sizer() {
        return [this](const NoteEntry& e) { return sizeOf(e); };
    }
    void clear();

private:
    struct Known {
        qint64 updatedMs = 0;
        qint64 size = 0;
    };
    Reader reader_;
    QHash<NoteId, Known> sizes_;
    // Grows when the reader changes or the sizes are forgotten: a warm-up read before then is
    // not taken in (another vault may hold notes of the same ids).
    quint64 epoch_ = 0;
};

}  // namespace skerrow::explorer
