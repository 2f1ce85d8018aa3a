#pragma once

// The date tree of the note list: the shown notes by the local year, month and day of their
// creation (their modification when none is recorded), newest first, with the keys under which
// the one expansion map keeps each group open. Pure.

#include "services/explorer/filter_pipeline.h"

#include <QString>
#include <vector>

namespace skerrow::explorer {

struct DateDay {
    int day = 1;
    QString key;  // "D2024-03-07"
    EntryList notes;
};
struct DateMonth {
    int month = 1;
    QString key;  // "Y2024-M3"
    int count = 0;
    std::vector<DateDay> days;  // the 31st first
};
struct DateYear {
    int year = 0;
    QString key;  // "Y2024"
    std::vector<DateMonth> months;  // December first
};

// The grouping time of a note: its creation time, else its modification time, else 0.
qint64 groupingTimeMs(const NoteEntry& note);
QString yearKey(int year);
QString monthKey(int year, int month);
QString dayKey(int year, int month, int day);

// Years newest first. A day's notes: by score (highest first, then newest change) while a
// query is given, else newest change first.
// A query's scores read the tags by names (none: ids stand for themselves).
std::vector<DateYear> buildDateTree(const EntryList& notes, const QString& query = {},
                                    const SearchHits* hits = nullptr, const SearchWeights* weights = nullptr,
                                    const TagNames* names = nullptr);

}  // namespace skerrow::explorer
