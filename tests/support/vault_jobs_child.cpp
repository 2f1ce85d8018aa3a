// Runs one backup or one move of a note into another vault in a process of its own, so that
// a test can kill it at a chosen moment and read back what it left.
// Usage: vault_jobs_child backup VAULT BACKUPS
//            prints "written <part>" once the archive is written, then waits to be killed
//        vault_jobs_child unpack ARCHIVE TARGET
//            kills itself once its scratch folder beside TARGET holds a file; "finished" when
//            the unpack ended first
//        vault_jobs_child move SOURCE SOURCE_PW NOTE_ID TARGET TARGET_PW KILL_AT
//            kills itself at the KILL_AT-th file write step (0 for none), else prints
//            "moved <new id>" and "steps <count>"
#include "config/s.h"
#include "core/backup/backup_service.h"
#include "services/imports/notes_package.h"
#include "services/vault_transfer.h"
#include "utils/atomic_file.h"
#include "utils/wait_for.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

using namespace skerrow;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    S::load(QLocale(QStringLiteral("en")));
    if (argc < 2) return 2;
    const QByteArray mode = argv[1];
    auto arg = [&](int i) { return QString::fromLocal8Bit(argv[i]); };
    if (mode == "backup" && argc == 4) {
        BackupService::setWrittenHook([](const QString& part) {
            std::printf("written %s\n", part.toLocal8Bit().constData());
            std::fflush(stdout);
            for (;;) QThread::sleep(60);
        });
        waitForTask(BackupService(arg(2), arg(3)).createBackup());
        return 1;
    }
    if (mode == "unpack" && argc == 4) {
        const QString parent = QFileInfo(arg(3)).absolutePath();
        QThread* watch = QThread::create([parent] {
            for (;;) {
                QDirIterator it(parent, {QStringLiteral(".*.unpacking-*")}, QDir::Dirs | QDir::Hidden);
                while (it.hasNext())
                    if (QDirIterator(it.next(), QDir::Files, QDirIterator::Subdirectories).hasNext()) ::raise(SIGKILL);
                QThread::usleep(200);
            }
        });
        watch->start();
        waitForTask(imports::unpackVaultArchive(arg(2), arg(3), QString()));
        std::printf("finished\n");
        std::fflush(stdout);
        std::_Exit(0);
    }
    if (mode == "move" && argc == 8) {
        const int killAt = arg(7).toInt();
        static std::atomic<int> steps{0};
        fileio::setWriteStepHook([killAt](fileio::WriteStep, const QString&) {
            if (++steps == killAt) ::raise(SIGKILL);
        });
        std::shared_ptr<EncryptedRepo> source = waitForTask(openTransferTarget(arg(2), arg(3)));
        std::shared_ptr<EncryptedRepo> target = waitForTask(openTransferTarget(arg(5), arg(6)));
        const QString id = arg(4);
        NoteExport note = waitForTask(exportNoteFromVault(source, id, std::nullopt));
        const QString sourceVault = note.sourceVaultId;
        const QString newId = waitForTask(importNoteToVault(std::move(note), true, target));
        waitForTask(source->moveToTrash(id));
        waitForTask(finishNoteTransfer(target, sourceVault, id));
        std::printf("moved %s\nsteps %d\n", newId.toLocal8Bit().constData(), steps.load());
        return 0;
    }
    return 2;
}
