// Flushes an embedding index once whole, then starts a second flush and stops for good
// once the sealed copy is written and synced, before its rename, so that a test can
// kill it there.
#include "core/ai/embedding/embedding_store.h"
#include "utils/atomic_file.h"
#include "utils/wait_for.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    using namespace skerrow;
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString metaPath = QDir(root).filePath(QStringLiteral("meta.json"));
    emb::EmbeddingStore store;
    emb::EmbeddingStore::Binding b;
    b.vaultRoot = root;
    b.key = QByteArray(32, 'k');
    b.writeMeta = [metaPath](QByteArray bytes) -> QCoro::Task<void> { co_await fileio::writeAtomic(metaPath, bytes); };
    waitForTask(store.init(std::move(b)));
    store.put(QStringLiteral("0b6f4d1e-8a2c-4c3e-9f10-1a2b3c4d5e6f"), {1, 1}, QStringLiteral("m"), 1);
    waitForTask(store.flush());
    fileio::setWriteStepHook([](fileio::WriteStep step, const QString& path) {
        if (step != fileio::WriteStep::syncFile || !path.endsWith(QStringLiteral("vectors.bin.enc.tmp"))) return;
        std::fputs("sealed\n", stdout);
        std::fflush(stdout);
        for (;;) QThread::sleep(1);
    });
    store.put(QStringLiteral("second"), {2, 2}, QStringLiteral("m"), 1);
    waitForTask(store.flush());
    return 1;
}
