#include "services/explorer/date_tree.h"

#include "qstring_printer.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::explorer;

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
