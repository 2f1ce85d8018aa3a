// Returning what the allocator keeps after a burst: one release once the requests stop coming,
// and a worker arena's freed holes really go back to the system.

#include "platform/retained_memory.h"

#include <QFile>
#include <QThreadPool>
#include <gtest/gtest.h>

#include "utils/clock.h"

#include <cstdlib>
#include <thread>
#include <unistd.h>
#include <vector>

namespace skerrow {
namespace {

// Resident bytes of this process, from the kernel's own count.
qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

TEST(RetainedMemoryTest, ABurstOfRequestsIsReleasedOnceItsQuietPeriodHasPassed) {
    ScopedManualClock clock;
    const int before = retainedMemoryReleases();
    for (int i = 0; i < 5; ++i) {
        releaseRetainedMemorySoon();
        clock->advance(1000);  // each request comes before the last one's quiet period ends
    }
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(retainedMemoryReleases(), before);
    clock->advance(600);
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(retainedMemoryReleases(), before + 1);
    EXPECT_EQ(clock->pendingTimers(), 0);

    // A request from a worker comes to the UI thread's clock.
    std::thread([] { releaseRetainedMemorySoon(); }).join();
    QCoreApplication::processEvents();
    clock->advance(1500);
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(retainedMemoryReleases(), before + 2);
}

TEST(RetainedMemoryTest, AWorkersFreedBlocksGoBackToTheSystemOnRelease) {
    ScopedManualClock clock;
    limitRetainedMemory();
    // A worker fills its arena with blocks under the own-mapping size and frees every other
    // one: the holes stay with the arena (the blocks kept pin them), resident.
    constexpr int kBlocks = 1200;
    constexpr std::size_t kBlockBytes = 64 * 1024;
    std::vector<char*> kept;
    qint64 withHoles = 0;
    std::thread([&] {
        std::vector<char*> blocks;
        for (int i = 0; i < kBlocks; ++i) {
            auto* b = static_cast<char*>(std::malloc(kBlockBytes));
            for (std::size_t o = 0; o < kBlockBytes; o += 4096) b[o] = char(i);
            blocks.push_back(b);
        }
        for (int i = 0; i < kBlocks; ++i) (i % 2 ? kept.push_back(blocks[i]) : std::free(blocks[i]));
        withHoles = residentBytes();
    }).join();
    ASSERT_GT(withHoles, 0);

    releaseRetainedMemorySoon();
    clock->advance(1500);
    QThreadPool::globalInstance()->waitForDone();
    const qint64 released = withHoles - residentBytes();
    // About half of the 75 MB were holes; most of them must be gone.
    EXPECT_GT(released, qint64(kBlocks / 2) * qint64(kBlockBytes) / 2) << released / 1024 << " KB released";
    for (char* b : kept) std::free(b);
}

}  // namespace
}  // namespace skerrow
