#include "services/explorer/date_tree.h"

#include <QDateTime>
#include <QHash>
#include <algorithm>
#include <map>

namespace skerrow::explorer {

qint64 groupingTimeMs(const NoteEntry& note) {
    if (note.meta.createdMs) return *note.meta.createdMs;
    return note.meta.updatedMs.value_or(0);
}

QString yearKey(int year) { return QStringLiteral("Y%1").arg(year); }
QString monthKey(int year, int month) { return QStringLiteral("Y%1-M%2").arg(year).arg(month); }
QString dayKey(int year, int month, int day) {
    return QStringLiteral("D%1-%2-%3").arg(year).arg(month, 2, 10, QLatin1Char('0')).arg(day, 2, 10, QLatin1Char('0'));
}

std::vector<DateYear> buildDateTree(const EntryList& notes, const QString& query, const SearchHits* hits,
                                    const SearchWeights* weights) {
    // year -> month -> day -> notes, newest first at every level.
    std::map<int, std::map<int, std::map<int, EntryList, std::greater<>>, std::greater<>>, std::greater<>> groups;
    // Local dates by UTC day: when the offset is the same at both ends of the day, every
    // instant of it converts with that offset; a day on which the clocks change converts
    // each note on its own.
    struct DayOffset {
        bool steady = false;
        qint64 offsetMs = 0;
    };
    QHash<qint64, DayOffset> offsets;
    auto localDate = [&offsets](qint64 ms) {
        const qint64 day = ms >= 0 ? ms / 86'400'000 : (ms - 86'399'999) / 86'400'000;
        auto it = offsets.find(day);
        if (it == offsets.end()) {
            const qint64 start = day * 86'400'000;
            const int a = QDateTime::fromMSecsSinceEpoch(start).offsetFromUtc();
            const int b = QDateTime::fromMSecsSinceEpoch(start + 86'399'999).offsetFromUtc();
            it = offsets.insert(day, {a == b, qint64(a) * 1000});
        }
        if (!it->steady) return QDateTime::fromMSecsSinceEpoch(ms).date();
        const qint64 local = ms + it->offsetMs;
        const qint64 localDay = local >= 0 ? local / 86'400'000 : (local - 86'399'999) / 86'400'000;
        return QDate(1970, 1, 1).addDays(localDay);
    };
    for (const Entry& e : notes) {
        const QDate d = localDate(groupingTimeMs(*e));
        groups[d.year()][d.month()][d.day()].push_back(e);
    }
    const SearchHits noHits;
    const SearchWeights defaults;
    std::vector<DateYear> years;
    years.reserve(groups.size());
    for (auto& [year, months] : groups) {
        DateYear y{year, yearKey(year), {}};
        for (auto& [month, days] : months) {
            DateMonth m{month, monthKey(year, month), 0, {}};
            for (auto& [day, list] : days) {
                EntryList sorted = list;
                if (!query.isEmpty()) {
                    std::vector<std::pair<double, Entry>> scored;
                    for (const Entry& n : sorted)
                        scored.emplace_back(searchScore(*n, query, hits ? *hits : noHits, weights ? *weights : defaults), n);
                    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
                        if (a.first != b.first) return a.first > b.first;
                        return a.second->meta.updatedMs.value_or(0) > b.second->meta.updatedMs.value_or(0);
                    });
                    sorted.clear();
                    for (auto& [score, n] : scored) sorted.push_back(n);
                } else {
                    std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) {
                        return a->meta.updatedMs.value_or(0) > b->meta.updatedMs.value_or(0);
                    });
                }
                m.count += int(sorted.size());
                m.days.push_back({day, dayKey(year, month, day), std::move(sorted)});
            }
            y.months.push_back(std::move(m));
        }
        years.push_back(std::move(y));
    }
    return years;
}

}  // namespace skerrow::explorer
