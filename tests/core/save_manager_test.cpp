#include "core/save_manager.h"

#include "qstring_printer.h"
#include "settle.h"
#include "test_support.h"
#include "utils/completion.h"
#include "utils/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/time.h>

#include <algorithm>
#include <optional>

using namespace skerrow;
using namespace skerrow::test;

namespace {

// One save, observed from outside: its outcome once it completes.
struct Observed {
    std::optional<bool> result;
    QString error;
    bool done() const { return result.has_value() || !error.isEmpty(); }
};

QCoro::Task<void> observe(QCoro::Task<bool> task, std::shared_ptr<Observed> out) {
    try {
        out->result = co_await task;
    } catch (const AppError& e) {
        out->error = e.message().isEmpty() ? QStringLiteral("error") : e.message();
    }
}

class SaveManagerTest : public ::testing::Test {
protected:
    std::shared_ptr<Observed> save(SaveManager& m, const QString& path, const QString& content, bool force = false) {
        auto o = std::make_shared<Observed>();
        observe(m.save(path, content.toUtf8(), force), o);
        return o;
    }
    // A save let through its 800 ms debounce and given time to complete; done() says whether it did.
    std::shared_ptr<Observed> saveDebounced(SaveManager& m, const QString& path, const QString& content) {
        auto o = save(m, path, content);
        clock->advance(800);
        settle([&] { return o->done(); });
        return o;
    }
    QString content(const QString& path) { return QString::fromUtf8(readFile(path)); }
    ScopedManualClock clock;
    TempDir tmp;
};

}  // namespace

TEST_F(SaveManagerTest, BurstOfSavesIsOneWriteAfterTheDebounce) {
    SaveManager m;
    const QString path = tmp.file("a.txt");
    std::vector<std::shared_ptr<Observed>> saves;
    for (int i = 1; i <= 5; ++i) {
        saves.push_back(save(m, path, QStringLiteral("v%1").arg(i)));
        clock->advance(100);
    }
    // 799 ms after the fifth save: still debouncing.
    clock->advance(699);
    drain();
    EXPECT_FALSE(QFile::exists(path));
    clock->advance(1);  // 800 ms after the fifth
    ASSERT_TRUE(settle([&] { return saves.back()->done(); }));
    EXPECT_EQ(content(path), "v5");
    EXPECT_EQ(m.writesDone(), 1);
    for (const auto& s : saves) EXPECT_EQ(s->result, true);
}

// Saves that never pause (one every 300 ms for 10 s): none waits longer than 2 s for a write
// that carries it, two writes are never closer than the minimum gap, and every save learns it
// was written.
TEST_F(SaveManagerTest, SavesWithoutPauseAreWrittenAtLeastEveryTwoSecondsNeverMoreOften) {
    SaveManager m;
    const QString path = tmp.file("a.txt");
    std::vector<std::pair<qint64, std::shared_ptr<Observed>>> saves;
    std::vector<std::pair<qint64, int>> writes;  // clock time, index of the save on disk
    for (qint64 t = 0; t <= 12'000; t += 100) {
        if (t % 300 == 0 && t <= 10'000)
            saves.emplace_back(clock->nowMs(), save(m, path, QStringLiteral("v%1").arg(saves.size())));
        clock->advance(100);
        run(m.settle());  // a write started by this step ends before the clock moves on
        if (m.writesDone() > int(writes.size())) writes.emplace_back(clock->nowMs(), content(path).mid(1).toInt());
    }
    ASSERT_GE(writes.size(), 5u);
    for (std::size_t i = 1; i < writes.size(); ++i) EXPECT_GE(writes[i].first - writes[i - 1].first, 2000);
    for (std::size_t i = 0; i < saves.size(); ++i) {
        auto carried = std::find_if(writes.begin(), writes.end(), [&](const auto& w) { return w.second >= int(i); });
        ASSERT_NE(carried, writes.end()) << "save " << i << " never written";
        EXPECT_LE(carried->first - saves[i].first, 2000) << "save " << i;
        EXPECT_EQ(saves[i].second->result, true) << "save " << i;
    }
    EXPECT_EQ(writes.back().second, int(saves.size()) - 1);
}

TEST_F(SaveManagerTest, UnchangedContentIsNotWrittenUnlessForced) {
    SaveManager m;
    const QString path = tmp.file("a.txt");
    auto first = saveDebounced(m, path, "same");
    ASSERT_TRUE(first->done());
    clock->advance(5000);

    auto again = saveDebounced(m, path, "same");
    ASSERT_TRUE(again->done());
    EXPECT_EQ(again->result, false);
    EXPECT_EQ(m.writesDone(), 1);

    // Forced: written after the debounce, without waiting for the gap.
    auto forced = save(m, path, "same", true);
    clock->advance(799);
    drain();
    EXPECT_FALSE(forced->done());
    clock->advance(1);
    ASSERT_TRUE(settle([&] { return forced->done(); }));
    EXPECT_EQ(forced->result, true);
    EXPECT_EQ(m.writesDone(), 2);
}

TEST_F(SaveManagerTest, MinimumGapBetweenWritesOfOnePath) {
    SaveManager m;
    const QString path = tmp.file("a.txt");
    auto a = saveDebounced(m, path, "a");
    ASSERT_TRUE(a->done());
    const qint64 firstWrite = clock->nowMs();
    clock->advance(200);
    auto b = save(m, path, "b");  // its timer fires 1000 ms after the first write
    clock->advance(800);
    drain();
    EXPECT_FALSE(b->done());
    EXPECT_EQ(content(path), "a");
    // One millisecond short of the gap nothing is written; at the gap the write starts,
    // and it finishes on a worker without any further clock time.
    clock->advance(firstWrite + 1999 - clock->nowMs());
    drain();
    EXPECT_FALSE(b->done());
    EXPECT_EQ(content(path), "a");
    clock->advance(1);
    ASSERT_TRUE(settle([&] { return b->done(); }));
    EXPECT_EQ(b->result, true);
    EXPECT_EQ(content(path), "b");
}

TEST_F(SaveManagerTest, SaveDuringAWriteCompletesOnlyWithTheWriteThatCarriesIt) {
    SaveManager m;
    const QString path = tmp.file("a.txt");
    auto first = save(m, path, "first");
    clock->advance(800);  // the write of "first" is now on a worker
    auto second = save(m, path, "second");
    ASSERT_TRUE(settle([&] { return first->done(); }));
    EXPECT_EQ(first->result, true);
    EXPECT_FALSE(second->done());  // its content is not on disk yet
    const qint64 firstDone = clock->nowMs();
    ASSERT_TRUE(advanceUntil(*clock, [&] { return second->done(); }, 10));
    EXPECT_EQ(second->result, true);
    EXPECT_GE(clock->nowMs() - firstDone, 2000);
    EXPECT_EQ(content(path), "second");
    EXPECT_EQ(m.writesDone(), 2);
}

TEST_F(SaveManagerTest, FlushAllRewritesEveryPathAndPollsUntilIdle) {
    SaveManager m;
    const QString a = tmp.file("a.txt"), b = tmp.file("sub/dir/b.txt");
    auto sa = save(m, a, "A");
    auto sb = save(m, b, "B");
    clock->advance(800);
    ASSERT_TRUE(settle([&] { return sa->done() && sb->done(); }));
    EXPECT_EQ(content(b), "B");  // missing folders were created
    EXPECT_TRUE(QDir(tmp.file("sub/dir")).entryList({"*__tmp__*"}, QDir::Files | QDir::Hidden).isEmpty());
    ASSERT_EQ(m.writesDone(), 2);

    bool flushed = false;
    auto flush = [&]() -> QCoro::Task<void> {
        co_await m.flushAll();
        flushed = true;
    };
    auto task = flush();
    EXPECT_FALSE(flushed);  // the loop is writing
    ASSERT_TRUE(advanceUntil(*clock, [&] { return flushed; }, SaveManager::kFlushPollMs));
    EXPECT_EQ(m.writesDone(), 4);  // unchanged, but forced
}

TEST_F(SaveManagerTest, FailedWriteReportsTheErrorKeepsTheContentAndRetries) {
    SaveManager m;
    writeFile(tmp.file("blocker"), "file, not folder");
    const QString path = tmp.file("blocker/a.txt");
    auto s = saveDebounced(m, path, "kept");
    ASSERT_TRUE(s->done());
    EXPECT_FALSE(s->error.isEmpty());
    EXPECT_FALSE(s->result.has_value());

    // The obstacle goes away; the retry writes the kept content without another save.
    QFile::remove(tmp.file("blocker"));
    ASSERT_TRUE(advanceUntil(*clock, [&] { return QFile::exists(path); }, 100, 5000));
    EXPECT_EQ(content(path), "kept");
}

TEST_F(SaveManagerTest, DisposeFailsWaitingSaves) {
    auto m = std::make_unique<SaveManager>();
    auto s = save(*m, tmp.file("a.txt"), "x");
    m->dispose();
    ASSERT_TRUE(settle([&] { return s->done(); }));
    EXPECT_FALSE(s->error.isEmpty());
    clock->advance(5000);
    drain();
    EXPECT_FALSE(QFile::exists(tmp.file("a.txt")));
}

// Disposed while a file waits out its gap: the waiting save fails at once and the sleeping pump
// ends with no clock time passing (under the sanitizer build, a pump left asleep is a leak).
TEST_F(SaveManagerTest, DisposeDuringTheGapEndsTheWaitAtOnce) {
    auto m = std::make_unique<SaveManager>();
    const QString path = tmp.file("a.txt");
    auto a = saveDebounced(*m, path, "a");
    ASSERT_TRUE(a->done());
    auto b = save(*m, path, "b");
    clock->advance(800);  // b's debounce is over; its write waits for the gap
    drain();
    EXPECT_FALSE(b->done());
    m.reset();
    ASSERT_TRUE(settle([&] { return b->done(); }));
    EXPECT_FALSE(b->error.isEmpty());
    EXPECT_EQ(content(path), "a");
}

TEST_F(SaveManagerTest, StaleTemporarySiblingsArePurged) {
    const QString path = tmp.file("a.txt");
    const QString old = path + ".__tmp__1", young = path + ".__tmp__2", other = tmp.file("b.txt.__tmp__3");
    for (const QString& f : {old, young, other}) writeFile(f, "x");
    const qint64 sevenHoursAgo = QDateTime::currentSecsSinceEpoch() - 7 * 3600;
    for (const QString& f : {old, other}) {
        struct timeval times[2] = {{sevenHoursAgo, 0}, {sevenHoursAgo, 0}};
        ASSERT_EQ(::utimes(QFile::encodeName(f).constData(), times), 0);
    }
    SaveManager::writeAtomic(path, "new");
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(young));
    EXPECT_TRUE(QFile::exists(other));  // another file's sibling
    EXPECT_EQ(readFile(path), "new");
}

TEST_F(SaveManagerTest, AfterTheGapTheHashOfWhatWasWrittenIsKept) {
    // "b" waits out the gap; "c" replaces it during the wait, late enough that its own timer has
    // not fired when the wait ends, and is what gets written. Going back to "b" right after is a
    // change of the file: it must be written, not reported unchanged.
    SaveManager m;
    const QString path = tmp.file("a.txt");
    auto a = saveDebounced(m, path, "a");
    ASSERT_TRUE(a->done());
    const qint64 firstWrite = clock->nowMs();
    auto b = save(m, path, "b");
    clock->advance(800);  // "b" is taken up and waits for the gap
    drain();
    clock->advance(firstWrite + 1500 - clock->nowMs());
    drain();
    auto c = save(m, path, "c");
    clock->advance(firstWrite + 2000 - clock->nowMs());  // the gap is over: "c" is written
    ASSERT_TRUE(settle([&] { return b->done() && c->done(); }));
    EXPECT_EQ(c->result, true);
    EXPECT_EQ(content(path), "c");
    auto back = save(m, path, "b");
    ASSERT_TRUE(advanceUntil(*clock, [&] { return back->done(); }, 10));
    EXPECT_EQ(back->result, true);
    EXPECT_EQ(content(path), "b");
}
