#pragma once

// Sizes of the notes' primary files for the size sort, remembered per path and
// updated time: a note written since reads its size again. Sizes not known yet
// can be read together on a worker before a sort, so the sort itself never
// waits on the disk.

#include "services/explorer/filter_pipeline.h"

#include <QHash>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow::explorer {

class FileSizeCache {
public:
    // The remembered size, when it belongs to the entry's updated time.
    std::optional<qint64> cached(const NoteEntry& entry) const;
    // The remembered size, else read now (0 when it cannot be read) and remembered.
    qint64 sizeOf(const NoteEntry& entry);
    // Reads every size not remembered yet on a worker.
    QCoro::Task<void> warm(EntryList notes);
    SizeOf sizer() {
        return [this](const NoteEntry& e) { return sizeOf(e); };
    }
    void clear() { sizes_.clear(); }

private:
    struct Known {
        qint64 updatedMs = 0;
        qint64 size = 0;
    };
    QHash<QString, Known> sizes_;
};

}  // namespace skerrow::explorer
