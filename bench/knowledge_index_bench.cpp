// knowledge_index_bench: times the wiki-link index's rebuild from every note of a vault, as a
// rebuild after a scan reads them when the derived index cannot speak for them (each note read,
// decrypted and walked for its links), and the largest gap between two turns of the UI
// thread's event loop meanwhile (a 2 ms timer's ticks). Each round checks that the index lists
// every link the notes make.
//
//   knowledge_index_bench --write-spec N FILE
//       writes a SPEC for "vault_bench --make-notes" of N notes (1..100000), note i linking to
//       notes i+1 and i+2 in its text and in a list;
//   knowledge_index_bench --vault DIR --password-file FILE [--rounds R]
//       R rebuilds (default 3, 1..50).
//
// Prints one JSON line with the figures, their medians and the load average. Exit codes: 0
// done, 1 failed, 2 bad input, 3 wrong password.

#include "bench_page.h"
#include "config/s.h"
#include "platform/app_paths.h"
#include "services/explorer/note_list_engine.h"
#include "services/session/knowledge_service.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/wait_for.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThreadPool>

#include <cstdio>
#include <optional>
#include <vector>

using namespace skerrow;
using namespace skerrow::bench;

namespace {

const char* const kUsage =
    "usage: knowledge_index_bench --write-spec N FILE\n"
    "       knowledge_index_bench --vault DIR --password-file FILE [--rounds R]\n"
    "  --write-spec writes N notes (1..100000) for vault_bench --make-notes, each linking to\n"
    "  the next two; the second form times R rebuilds of the link index (default 3, 1..50)\n";

int fail(int code, const QString& message) {
    std::fprintf(stderr, "knowledge_index_bench: %s\n", qPrintable(message));
    return code;
}

QString specTitle(int i) { return QStringLiteral("Linked note %1").arg(i); }

int writeSpec(int n, const QString& file) {
    json::Array notes;
    for (int i = 0; i < n; ++i) {
        QString body = QStringLiteral("# %1\n\nA paragraph of note %2 that names [[%3]] in its text, and more words "
                                      "after it so that the note reads as a note.\n\n- see [[%4]]\n- a plain item\n")
                           .arg(specTitle(i))
                           .arg(i)
                           .arg(specTitle((i + 1) % n), specTitle((i + 2) % n));
        json::Object note;
        note["title"] = json::str(specTitle(i));
        note["body"] = json::str(body);
        notes.emplace_back(std::move(note));
    }
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(kExitBadInput, QStringLiteral("cannot write ") + file);
    out.write(json::write(json::Value(std::move(notes))).toUtf8());
    return out.error() == QFile::NoError ? 0 : fail(kExitFailed, QStringLiteral("writing ") + file + " failed");
}

int linkCount(const KnowledgeService& index) {
    int n = 0;
    for (const auto& entry : index.allBacklinks()) n += int(entry.second.size());
    return n;
}

void rounds(VaultSession& session, int count, json::Object& out) {
    const QList<IndexRecord> records = waitForTask(session.store().list());
    std::vector<KnowledgeService::NoteStamp> stamps;
    for (const IndexRecord& r : records)
        if (!r.trashed) stamps.push_back({r.id, r.title, r.updated});
    out["notes"] = qint64(stamps.size());
    std::vector<double> rebuildMs, gapMs;
    int links = -1;
    GapMeter gaps;
    for (int r = 0; r < count; ++r) {
        KnowledgeService::Sources sources = explorer::vaultLinkSources(session.shared_from_this(), stamps);
        sources.knownLinks = nullptr;  // every note read, none taken from the derived index
        gaps.start();
        QElapsedTimer t;
        t.start();
        waitForTask(session.knowledge().rebuildIndex(std::move(sources)));
        rebuildMs.push_back(double(t.nsecsElapsed()) / 1e6);
        gapMs.push_back(gaps.stopMs());
        const int now = linkCount(session.knowledge());
        if (now == 0) throw StateError(QStringLiteral("the notes link nothing: make them with --write-spec"));
        if (links >= 0 && now != links) throw StateError(QStringLiteral("the rebuilds listed different links"));
        links = now;
        spinUntil([] { return false; }, 200);
    }
    out["links"] = links;
    out["rebuild_ms"] = array(rebuildMs);
    out["rebuild_median_ms"] = median(rebuildMs);
    out["largest_ui_gap_ms"] = array(gapMs);
    out["largest_ui_gap_median_ms"] = median(gapMs);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    S::load(QLocale(QLocale::English));
    const QStringList args = qapp.arguments().mid(1);
    QString vault, passwordFile;
    int roundCount = 3;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == QLatin1String("--write-spec")) {
            if (i + 2 >= args.size()) return fail(kExitBadInput, QStringLiteral("--write-spec needs N and FILE"));
            const std::optional<int> n = intInRange(args[i + 1], 1, 100000);
            if (!n) return fail(kExitBadInput, QStringLiteral("--write-spec takes 1..100000 notes"));
            return writeSpec(*n, args[i + 2]);
        }
        if (a != QLatin1String("--vault") && a != QLatin1String("--password-file") && a != QLatin1String("--rounds"))
            return fail(kExitBadInput, QStringLiteral("unknown argument ") + a);
        if (i + 1 >= args.size()) return fail(kExitBadInput, a + QStringLiteral(" needs a value"));
        const QString value = args[++i];
        if (a == QLatin1String("--vault")) {
            vault = value;
        } else if (a == QLatin1String("--password-file")) {
            passwordFile = value;
        } else {
            const std::optional<int> n = intInRange(value, 1, 50);
            if (!n) return fail(kExitBadInput, QStringLiteral("--rounds takes 1..50"));
            roundCount = *n;
        }
    }
    if (vault.isEmpty() || passwordFile.isEmpty()) {
        std::fputs(kUsage, stderr);
        return kExitBadInput;
    }
    NamedVault named = openNamedVault(vault, passwordFile, "knowledge_index_bench");
    if (!named.session) return named.exitCode;
    std::shared_ptr<VaultSession>& session = named.session;
    int code = 0;
    try {
        json::Object out;
        rounds(*session, roundCount, out);
        putLoadAverage(out);
        std::printf("%s\n", qPrintable(json::write(out)));
    } catch (const std::exception& e) {
        code = fail(kExitFailed, QString::fromUtf8(e.what()));
    }
    waitForTask(session->close());
    session.reset();
    QThreadPool::globalInstance()->waitForDone();
    AppPaths::setAppDataDirOverride({});
    return code;
}
