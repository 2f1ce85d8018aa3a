// What the C library keeps after a worker's burst of work: with the limits set at start-up, a
// worker arena's freed memory goes back to the system even after a large block came and went
// (which, left alone, raises the library's own limits so that it keeps tens of megabytes).

#include "utils/heap_trim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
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

// Turns the event loop until `done` or 10 s; the release waits for a quiet second.
bool turnUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

TEST(HeapTrimTest, AWorkersFreedMemoryGoesBackAfterALargeBlockCameAndWent) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator keeps freed memory quarantined by design";
#endif
    limitFreedMemoryKept();
    constexpr std::size_t kBlockBytes = 64 * 1024;
    constexpr int kBlocks = 480;  // 30 MB, under the 32 MB the library would raise its trim limit to
    qint64 filled = 0;
    std::thread([&] {
        // A decrypted index of 16 MB, read and dropped.
        auto* large = static_cast<char*>(std::malloc(16 << 20));
        for (std::size_t o = 0; o < (16u << 20); o += 4096) large[o] = 1;
        std::free(large);
        std::vector<char*> blocks;
        for (int i = 0; i < kBlocks; ++i) {
            auto* b = static_cast<char*>(std::malloc(kBlockBytes));
            for (std::size_t o = 0; o < kBlockBytes; o += 4096) b[o] = char(i);
            blocks.push_back(b);
        }
        filled = residentBytes();
        for (char* b : blocks) std::free(b);
        releaseFreedMemorySoon();  // as a pass over the vault ends
    }).join();
    ASSERT_GT(filled, 0);
    // Without the limits, about half stays: the arena's free top, which a trim does not reach.
    const qint64 target = filled - qint64(kBlocks) * qint64(kBlockBytes) * 4 / 5;
    EXPECT_TRUE(turnUntil([&] { return residentBytes() <= target; }))
        << (filled - residentBytes()) / 1024 << " KB of " << qint64(kBlocks) * qint64(kBlockBytes) / 1024 << " returned";
}

}  // namespace
}  // namespace skerrow
