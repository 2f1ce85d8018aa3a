// Writes two large contents over one file in a loop until killed, so that a
// test can kill it mid-write and check that the file is never torn.
#include "utils/atomic_file.h"

#include <QByteArray>
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const qsizetype size = QByteArray(argv[2]).toLongLong();
    const QByteArray a(size, 'A'), b(size, 'B');
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    for (quint64 i = 0;; ++i) skerrow::fileio::writeAtomicSync(path, (i % 2) ? b : a);
}
