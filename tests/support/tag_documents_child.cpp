// Creates tags in a vault folder one after another, each saved before the next,
// and prints the number saved, until killed: a test kills it mid-write and
// checks that the vault's tags are the old or the new ones, never lost.
#include "core/tags/tag_service_v2.h"
#include "utils/wait_for.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    skerrow::TagServiceV2 service;
    skerrow::waitForTask(service.loadForVault(QString::fromLocal8Bit(argv[1])));
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    // Long descriptions make each document large enough that a kill often lands inside a write.
    const QString filler(4000, QLatin1Char('x'));
    for (int i = int(service.allTags().size());; ++i) {
        const QString id = QStringLiteral("t%1").arg(i);
        skerrow::waitForTask(service.createTag(id, id));
        skerrow::waitForTask(service.updateTagDescription(id, filler));
        std::printf("%d\n", i + 1);
        std::fflush(stdout);
    }
}
