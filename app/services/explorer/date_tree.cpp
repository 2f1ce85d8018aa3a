#include "services/explorer/date_tree.h"

#include "core/tags/tag_names.h"
#include "services/explorer/local_dates.h"

#include <algorithm>
#include <cstdio>

namespace skerrow::explorer {

namespace {

QString latin1(const char* text, int n) { return QString::fromLatin1(text, qsizetype(std::max(0, n))); }

}  // namespace

qint64 groupingTimeMs(const NoteEntry& note) {
    if (note.meta.createdMs) return *note.meta.createdMs;
    return note.meta.updatedMs.value_or(0);
}

QString yearKey(int year) {
    char buf[24];
    return latin1(buf, std::snprintf(buf, sizeof buf, "Y%d", year));
}
QString monthKey(int year, int month) {
    char buf[32];
    return latin1(buf, std::snprintf(buf, sizeof buf, "Y%d-M%d", year, month));
}
QString dayKey(int year, int month, int day) {
    char buf[32];
    return latin1(buf, std::snprintf(buf, sizeof buf, "D%d-%02d-%02d", year, month, day));
}

std::vector<DateYear> buildDateTree(const EntryList& notes, const QString& query, const SearchHits* hits,
                                    const SearchWeights* weights, const TagNames* names) {
    // One sort of every note by its day (newest first), then within the day by score while a
    // query is given, then newest change, then the order the notes came in; the groups are
    // the runs of one day in it.
    struct Item {
        int year, month, day;
        double score;
        qint64 updated;
        std::size_t index;
    };
    const LocalDates dates;
    const SearchHits noHits;
    const SearchWeights defaults;
    const ServiceTagNames ids;
    const bool scored = !query.isEmpty();
    std::vector<Item> items;
    items.reserve(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const NoteEntry& e = *notes[i];
        const LocalDates::Parts d = dates.partsOf(groupingTimeMs(e));
        const double score = scored ? searchScore(e, query, hits ? *hits : noHits, weights ? *weights : defaults, names ? *names : ids) : 0;
        items.push_back({d.year, d.month, d.day, score, e.meta.updatedMs.value_or(0), i});
    }
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.year != b.year) return a.year > b.year;
        if (a.month != b.month) return a.month > b.month;
        if (a.day != b.day) return a.day > b.day;
        if (a.score != b.score) return a.score > b.score;
        if (a.updated != b.updated) return a.updated > b.updated;
        return a.index < b.index;
    });
    std::vector<DateYear> years;
    for (std::size_t at = 0; at < items.size();) {
        const Item& first = items[at];
        if (years.empty() || years.back().year != first.year) years.push_back({first.year, yearKey(first.year), {}});
        DateYear& y = years.back();
        if (y.months.empty() || y.months.back().month != first.month)
            y.months.push_back({first.month, monthKey(first.year, first.month), 0, {}});
        DateMonth& m = y.months.back();
        std::size_t end = at;
        while (end < items.size() && items[end].year == first.year && items[end].month == first.month &&
               items[end].day == first.day)
            ++end;
        DateDay day{first.day, dayKey(first.year, first.month, first.day), {}};
        day.notes.reserve(end - at);
        for (std::size_t k = at; k < end; ++k) day.notes.push_back(notes[items[k].index]);
        m.count += int(end - at);
        m.days.push_back(std::move(day));
        at = end;
    }
    return years;
}

}  // namespace skerrow::explorer
