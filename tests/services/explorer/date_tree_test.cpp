#include "services/explorer/date_tree.h"
#include "core/tags/tag_names.h"

#include "qstring_printer.h"
#include "scoped_time_zone.h"
#include "utils/seeded_random.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <map>

using namespace skerrow;
using namespace skerrow::explorer;

// The tests' notes carry plain tags or no vault's names: ids stand for themselves.
const skerrow::ServiceTagNames kNames;

namespace {

qint64 local(int y, int m, int d, int h = 12) { return QDateTime(QDate(y, m, d), QTime(h, 0)).toMSecsSinceEpoch(); }

Entry note(const QString& title, std::optional<qint64> created, std::optional<qint64> updated) {
    NoteMetaOptions o;
    o.updatedMs = updated;
    return std::make_shared<NoteEntry>(QStringLiteral("/v/notes/") + title + QStringLiteral(".md.enc"),
                                       NoteMeta(title, false, NoteKind::note, created, {}, o), kMaskedBody, updated, true);
}

QStringList titles(const EntryList& list) {
    QStringList out;
    for (const Entry& e : list) out << e->meta.title;
    return out;
}

// The grouping told step by step: each note's own local date from QDateTime, groups in the
// order the notes are met, then each day sorted by score (with a query) and newest change.
std::vector<DateYear> plainDateTree(const EntryList& notes, const QString& query) {
    std::map<int, std::map<int, std::map<int, EntryList, std::greater<>>, std::greater<>>, std::greater<>> groups;
    for (const Entry& e : notes) {
        const QDate d = QDateTime::fromMSecsSinceEpoch(groupingTimeMs(*e)).date();
        groups[d.year()][d.month()][d.day()].push_back(e);
    }
    std::vector<DateYear> years;
    for (auto& [year, months] : groups) {
        DateYear y{year, yearKey(year), {}};
        for (auto& [month, days] : months) {
            DateMonth m{month, monthKey(year, month), 0, {}};
            for (auto& [day, list] : days) {
                std::stable_sort(list.begin(), list.end(), [&](const Entry& a, const Entry& b) {
                    if (!query.isEmpty()) {
                        const double sa = searchScore(*a, query, {}, {}, kNames), sb = searchScore(*b, query, {}, {}, kNames);
                        if (sa != sb) return sa > sb;
                    }
                    return a->meta.updatedMs.value_or(0) > b->meta.updatedMs.value_or(0);
                });
                m.count += int(list.size());
                m.days.push_back({day, dayKey(year, month, day), list});
            }
            y.months.push_back(std::move(m));
        }
        years.push_back(std::move(y));
    }
    return years;
}

void expectSameTree(const std::vector<DateYear>& got, const std::vector<DateYear>& want, const char* zone) {
    ASSERT_EQ(got.size(), want.size()) << zone;
    for (std::size_t y = 0; y < want.size(); ++y) {
        ASSERT_EQ(got[y].key, want[y].key) << zone;
        ASSERT_EQ(got[y].months.size(), want[y].months.size()) << zone << " " << want[y].key.toStdString();
        for (std::size_t m = 0; m < want[y].months.size(); ++m) {
            const DateMonth &a = got[y].months[m], &b = want[y].months[m];
            ASSERT_EQ(a.key, b.key) << zone;
            ASSERT_EQ(a.month, b.month) << zone;
            ASSERT_EQ(a.count, b.count) << zone << " " << b.key.toStdString();
            ASSERT_EQ(a.days.size(), b.days.size()) << zone << " " << b.key.toStdString();
            for (std::size_t d = 0; d < b.days.size(); ++d) {
                ASSERT_EQ(a.days[d].key, b.days[d].key) << zone;
                ASSERT_EQ(a.days[d].day, b.days[d].day) << zone;
                ASSERT_EQ(a.days[d].notes, b.days[d].notes) << zone << " " << b.days[d].key.toStdString();
            }
        }
    }
}

}  // namespace

TEST(DateTreeTest, KeysHaveTheirOwnPadding) {
    EXPECT_EQ(yearKey(2024), "Y2024");
    EXPECT_EQ(monthKey(2025, 1), "Y2025-M1");
    EXPECT_EQ(dayKey(2025, 1, 5), "D2025-01-05");
}

TEST(DateTreeTest, GroupsByCreationElseModificationNewestFirst) {
    const EntryList notes = {
        note("made-2024", local(2024, 3, 7), local(2025, 6, 1)),  // created wins over a later change
        note("changed-only", std::nullopt, local(2025, 12, 31)),
        note("jan-first", local(2025, 1, 1), local(2025, 1, 1)),
        note("dec-a", local(2025, 12, 31, 9), local(2025, 12, 31, 9)),
        note("dec-b", local(2025, 12, 1), local(2025, 12, 1)),
        note("epoch", std::nullopt, std::nullopt),
    };
    const std::vector<DateYear> years = buildDateTree(notes);
    ASSERT_EQ(years.size(), 3u);
    EXPECT_EQ(years[0].year, 2025);
    EXPECT_EQ(years[1].year, 2024);
    EXPECT_EQ(years[2].year, QDateTime::fromMSecsSinceEpoch(0).date().year());
    const DateYear& y2025 = years[0];
    ASSERT_EQ(y2025.months.size(), 2u);
    EXPECT_EQ(y2025.months[0].month, 12);  // December first
    EXPECT_EQ(y2025.months[0].count, 3);
    EXPECT_EQ(y2025.months[0].key, "Y2025-M12");
    ASSERT_EQ(y2025.months[0].days.size(), 2u);
    EXPECT_EQ(y2025.months[0].days[0].day, 31);  // the 31st first
    EXPECT_EQ(titles(y2025.months[0].days[0].notes), (QStringList{"changed-only", "dec-a"}));  // newest change first
    EXPECT_EQ(y2025.months[1].days[0].key, "D2025-01-01");
    EXPECT_EQ(titles(years[1].months[0].days[0].notes), QStringList{"made-2024"});
}

TEST(DateTreeTest, AQueryOrdersADaysNotesByScore) {
    const EntryList notes = {note("plain", local(2025, 5, 5), local(2025, 5, 5, 18)),
                             note("apple pie", local(2025, 5, 5), local(2025, 5, 5, 8)),
                             note("apple", local(2025, 5, 5), local(2025, 5, 5, 9))};
    const std::vector<DateYear> years = buildDateTree(notes, "apple");
    const EntryList& day = years[0].months[0].days[0].notes;
    EXPECT_EQ(titles(day).last(), "plain");
    EXPECT_EQ(titles(buildDateTree(notes)[0].months[0].days[0].notes).first(), "plain");
}

// Notes around every clock change of the zone (an hour either side and at the very instant),
// before 1970 and after 2038, without times, and many sharing one modification time, so that
// the order within a day rests on what came first.
TEST(DateTreeTest, TheGroupingMatchesThePlainOneInZonesWithClockChanges) {
    for (const char* zone : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Pacific/Apia", "UTC"}) {
        const test::ScopedTimeZone tz(zone);
        std::vector<qint64> times = {0, -1, -86'400'001, qint64(INT32_MAX) * 1000 + 500, local(2060, 7, 1)};
        const QDateTime from(QDate(1968, 1, 1), QTime(0, 0), Qt::UTC), to(QDate(2040, 1, 1), QTime(0, 0), Qt::UTC);
        for (const QTimeZone::OffsetData& t : QTimeZone(zone).transitions(from, to))
            for (qint64 d : {-3'600'000LL, -1LL, 0LL, 3'600'000LL}) times.push_back(t.atUtc.toMSecsSinceEpoch() + d);
        SeededRandom rng(7);
        EntryList notes;
        for (std::size_t i = 0; i < 3000; ++i) {
            const qint64 at = i < times.size() ? times[i] : local(2020, 1, 1) + qint64(rng.nextBelow(1'000'000'000'000));
            const qint64 updated = rng.nextBelow(3) == 0 ? 5 : at + qint64(rng.nextBelow(100'000'000));
            const int kind = int(rng.nextBelow(10));
            const QString title = QStringLiteral("n%1 %2").arg(i).arg(kind == 0 ? "apple" : kind == 1 ? "apple apple" : "pear");
            if (kind == 2) notes.push_back(note(title, std::nullopt, updated));  // modification time only
            else if (kind == 3) notes.push_back(note(title, std::nullopt, std::nullopt));
            else notes.push_back(note(title, at, updated));
        }
        expectSameTree(buildDateTree(notes), plainDateTree(notes, {}), zone);
        expectSameTree(buildDateTree(notes, "apple"), plainDateTree(notes, "apple"), zone);
    }
}
