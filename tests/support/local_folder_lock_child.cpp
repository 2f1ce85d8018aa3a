// Holds a vault folder's sync lock as another process would: takes it, says "locked", waits
// for a line on its standard input, then releases it and says "released".
#include "core/sync/local_folder_sync_adapter.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    skerrow::ExternalFolderLock lock(QString::fromLocal8Bit(argv[1]));
    if (!lock.tryAcquire()) {
        std::fputs("busy\n", stdout);
        return 1;
    }
    std::fputs("locked\n", stdout);
    std::fflush(stdout);
    char line[64];
    if (!std::fgets(line, sizeof line, stdin)) return 3;
    lock.release();
    std::fputs("released\n", stdout);
    std::fflush(stdout);
    return 0;
}
