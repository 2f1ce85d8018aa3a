#include "core/sync/merge_decision.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

constexpr qint64 kNow = 1'800'000'000'000;
constexpr qint64 kDay = 86'400'000;

QString h(char c) { return QString(64, QChar::fromLatin1(c)); }
Idx alive(qint64 ts, qint64 size, std::optional<QString> hash) { return Idx{ts, size, std::move(hash), false}; }
Idx tomb(qint64 ts) { return Idx::tombstone(ts); }

struct Row {
    const char* name;
    std::optional<Idx> b, l, r;
    std::optional<MergeEntry> expected;  // none: no entry for the path
};

void runRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        IdxMap base, local, remote;
        if (row.b) base.insert("notes/a.json.enc", *row.b);
        if (row.l) local.insert("notes/a.json.enc", *row.l);
        if (row.r) remote.insert("notes/a.json.enc", *row.r);
        const MergeResult result = threeWayMerge(base, local, remote, kNow);
        const MergeEntry* got = result.find("notes/a.json.enc");
        if (!row.expected) {
            EXPECT_EQ(got, nullptr) << row.name;
            continue;
        }
        ASSERT_NE(got, nullptr) << row.name;
        EXPECT_EQ(mergeActionName(got->action), mergeActionName(row.expected->action)) << row.name;
        EXPECT_EQ(got->idx, row.expected->idx) << row.name;
    }
}

}  // namespace

TEST(MergeDecision, EveryRowOfTheTable) {
    constexpr qint64 T = kNow - 10 * kDay;
    const Idx B = alive(100, 10, h('b'));
    const Idx Lsame = alive(200, 10, h('b'));  // touched, same content
    const Idx Lnew = alive(300, 11, h('l'));
    const Idx Rsame = alive(250, 10, h('b'));
    const Idx Rnew = alive(400, 12, h('r'));
    runRows({
        // not alive on both sides
        {"only in base", B, {}, {}, std::nullopt},
        {"base tombstone only", tomb(T + 50), {}, {}, std::nullopt},
        {"deleted on both sides takes the newest time", B, tomb(T + 500), tomb(T + 700),
         MergeEntry{tomb(T + 700), MergeAction::delete_}},
        {"local tombstone, remote absent", {}, tomb(T + 500), {}, MergeEntry{tomb(T + 500), MergeAction::delete_}},
        {"remote tombstone older than base",
         alive(T + 900, 1, h('b')),
         {},
         tomb(T + 300),
         MergeEntry{tomb(T + 900), MergeAction::delete_}},
        // all alive with hashes
        {"nothing changed", B, Lsame, Rsame, MergeEntry{Lsame, MergeAction::noop}},
        {"only local changed", B, Lnew, Rsame, MergeEntry{Lnew, MergeAction::upload}},
        {"only remote changed", B, Lsame, Rnew, MergeEntry{Rnew, MergeAction::download}},
        {"both changed alike", B, Lnew, alive(999, 11, h('l')), MergeEntry{Lnew, MergeAction::noop}},
        {"both changed apart", B, Lnew, Rnew, MergeEntry{Rnew, MergeAction::conflict}},
        // base alive, one side gone
        {"unchanged here, deleted there keeps the remote time", B, Lsame, tomb(T + 600),
         MergeEntry{tomb(T + 600), MergeAction::delete_}},
        {"unchanged here, absent there", B, Lsame, {}, MergeEntry{tomb(kNow), MergeAction::delete_}},
        {"edited here, deleted there", B, Lnew, tomb(T + 600), MergeEntry{Lnew, MergeAction::upload}},
        {"deleted here, unchanged there", B, tomb(T + 650), Rsame, MergeEntry{tomb(T + 650), MergeAction::delete_}},
        {"absent here, unchanged there", B, {}, Rsame, MergeEntry{tomb(kNow), MergeAction::delete_}},
        {"deleted here, edited there", B, tomb(T + 650), Rnew, MergeEntry{Rnew, MergeAction::download}},
        {"unchanged by time and size without hashes", alive(100, 10, {}), alive(100, 10, {}), tomb(T + 600),
         MergeEntry{tomb(T + 600), MergeAction::delete_}},
        {"changed size without hashes", alive(100, 10, {}), alive(100, 11, {}), tomb(T + 600),
         MergeEntry{alive(100, 11, {}), MergeAction::upload}},
        // no base
        {"same new file on both devices",
         {},
         alive(1, 5, h('x')),
         alive(2, 5, h('x')),
         MergeEntry{alive(1, 5, h('x')), MergeAction::noop}},
        {"same new path, different bytes",
         {},
         alive(1, 5, h('x')),
         alive(2, 6, h('y')),
         MergeEntry{alive(2, 6, h('y')), MergeAction::conflict}},
        {"base tombstone, both alive again alike", tomb(T + 5), alive(1, 5, h('x')), alive(2, 5, h('x')),
         MergeEntry{alive(1, 5, h('x')), MergeAction::noop}},
        {"base tombstone, both alive again apart", tomb(T + 5), alive(1, 5, h('x')), alive(2, 6, h('y')),
         MergeEntry{alive(2, 6, h('y')), MergeAction::conflict}},
        {"only local", {}, Lnew, {}, MergeEntry{Lnew, MergeAction::upload}},
        {"remote tombstone never seen here", {}, Lnew, tomb(T + 600), MergeEntry{Lnew, MergeAction::upload}},
        {"only remote", {}, {}, Rnew, MergeEntry{Rnew, MergeAction::download}},
        {"only remote over a local tombstone without base",
         {},
         tomb(T + 3),
         Rnew,
         MergeEntry{Rnew, MergeAction::download}},
    });
}

// Where only times could tell two alive sides apart the answer is a conflict, whichever is newer:
// a directory-scan entry (scan time, no hash) must never silently overwrite a local edit.
TEST(MergeDecision, AliveSidesWithoutAllHashesAreNeverDecidedByTime) {
    const Idx Lold = alive(100, 10, h('l'));
    const Idx scanned = alive(kNow, 0, {});  // a directory-scan entry
    runRows({
        {"no base, remote from a directory scan", {}, Lold, scanned, MergeEntry{scanned, MergeAction::conflict}},
        {"no base, local newer without hash",
         {},
         alive(kNow, 10, {}),
         alive(5, 10, h('r')),
         MergeEntry{alive(5, 10, h('r')), MergeAction::conflict}},
        {"no base, equal times without hashes",
         {},
         alive(7, 10, {}),
         alive(7, 10, {}),
         MergeEntry{alive(7, 10, {}), MergeAction::conflict}},
        {"base without hash, same content on both sides", alive(50, 0, {}), alive(100, 10, h('x')),
         alive(200, 10, h('x')), MergeEntry{alive(100, 10, h('x')), MergeAction::noop}},
        {"base without hash, different content", alive(50, 0, {}), Lold, alive(200, 10, h('r')),
         MergeEntry{alive(200, 10, h('r')), MergeAction::conflict}},
        {"hashed base, remote from a directory scan", alive(50, 10, h('b')), Lold, scanned,
         MergeEntry{scanned, MergeAction::conflict}},
    });
}

TEST(MergeDecision, ResultKeepsFirstSeenOrderBaseThenLocalThenRemote) {
    IdxMap base, local, remote;
    const Idx e = alive(1, 1, h('a'));
    base.insert("b2", e);
    base.insert("b1", e);
    local.insert("l1", e);
    local.insert("b1", e);
    local.insert("b2", e);
    remote.insert("r1", e);
    remote.insert("l1", e);
    remote.insert("b2", e);
    remote.insert("b1", e);
    local.insert("l2", e);
    const MergeResult result = threeWayMerge(base, local, remote, kNow);
    EXPECT_EQ(result.keys(), (std::vector<QString>{"b2", "b1", "l1", "l2", "r1"}));
}

TEST(MergeDecision, TombstonesOlderThanNinetyDaysArePurged) {
    const struct {
        const char* name;
        qint64 age;
        bool kept;
    } cases[] = {
        {"89 days", 89 * kDay, true},
        {"exactly 90 days", 90 * kDay, true},
        {"90 days and 1 ms", 90 * kDay + 1, false},
        {"91 days", 91 * kDay, false},
    };
    for (const auto& c : cases) {
        IdxMap base, local, remote;
        // A tombstone carried on both sides, and one newly made from a remote deletion time.
        local.insert("notes/old.json.enc", tomb(kNow - c.age));
        remote.insert("notes/old.json.enc", tomb(kNow - c.age));
        base.insert("notes/gone.json.enc", alive(10, 1, h('g')));
        local.insert("notes/gone.json.enc", alive(10, 1, h('g')));
        remote.insert("notes/gone.json.enc", tomb(kNow - c.age));
        local.insert("notes/live.json.enc", alive(10, 1, h('k')));
        const MergeResult result = threeWayMerge(base, local, remote, kNow);
        EXPECT_EQ(result.contains("notes/old.json.enc"), c.kept) << c.name;
        EXPECT_EQ(result.contains("notes/gone.json.enc"), c.kept) << c.name;
        EXPECT_TRUE(result.contains("notes/live.json.enc")) << c.name;
        if (c.kept) {
            EXPECT_EQ(result.find("notes/old.json.enc")->idx, tomb(kNow - c.age)) << c.name;
        }
    }
}

TEST(MergeDecision, NewestTsSkipsMissingEntriesAndFallsBackToNow) {
    const Idx a = tomb(5), b = alive(9, 1, {}), zero = tomb(0);
    EXPECT_EQ(newestTs({&a, nullptr, &b}, kNow), 9);
    EXPECT_EQ(newestTs({nullptr, &zero}, kNow), kNow);
    EXPECT_EQ(newestTs({}, kNow), kNow);
}

TEST(MergeDecision, ActionNamesAreStable) {
    EXPECT_EQ(mergeActionName(MergeAction::noop), "MergeAction.noop");
    EXPECT_EQ(mergeActionName(MergeAction::delete_), "MergeAction.delete");
    EXPECT_EQ(mergeActionName(MergeAction::conflict), "MergeAction.conflict");
}
