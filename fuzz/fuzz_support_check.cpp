// The harness's vault copy under a stream of signals that interrupt system calls, as
// libFuzzer's timeout alarm does: every copy must be whole and equal to the prepared vault.
// scripts/fuzz.sh runs it before the targets; exit status 0 when every copy held.

#include "fuzz_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <sys/time.h>

namespace {

using namespace skerrow;

volatile std::sig_atomic_t alarms = 0;
void onAlarm(int) { alarms = alarms + 1; }

// Names, kinds and bytes below root (times left out: a copy is newer).
QByteArray contentDigest(const QString& root) {
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        QString line = QDir(root).relativeFilePath(it.filePath());
        if (info.isSymLink())
            line += QStringLiteral(" -> ") + info.symLinkTarget();
        else if (info.isDir())
            line += QStringLiteral("/");
        else
            line += QLatin1Char(' ') +
                    QString::fromLatin1(
                        QCryptographicHash::hash(fuzz::fileBytes(it.filePath()), QCryptographicHash::Sha256).toHex());
        lines.push_back(line);
    }
    lines.sort();
    return lines.join(QLatin1Char('\n')).toUtf8();
}

void noSeeds(const QString&) {}

}  // namespace

int main(int argc, char** argv) {
    fuzz::initialise(&argc, &argv, noSeeds);
    const QByteArray expected = contentDigest(fuzz::prepared().path);
    if (expected.count('\n') < 5) fuzz::fail("the prepared vault is nearly empty");

    // No SA_RESTART, as libFuzzer installs its alarm: interrupted calls answer EINTR.
    struct sigaction action {};
    action.sa_handler = onAlarm;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    const itimerval every{{0, 50}, {0, 50}};
    ::setitimer(ITIMER_REAL, &every, nullptr);

    constexpr int kCopies = 300;
    int passed = 0, failed = 0;
    for (int i = 0; i < kCopies; ++i) {
        const QString vault = fuzz::freshVault();  // ends the run when a copy fails
        if (contentDigest(vault) == expected)
            ++passed;
        else
            ++failed;
    }
    const itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    if (alarms == 0) fuzz::fail("no signal arrived to interrupt the copies");
    std::printf("vault copies under %d interrupting signals\nfuzz_support_check: %d passed, %d failed\n", int(alarms),
                passed, failed);
    return failed == 0 ? 0 : 1;
}
