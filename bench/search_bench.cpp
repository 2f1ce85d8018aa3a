// search_bench: the keyword search of the search box, from a shell.
//
//   search_bench --vault DIR --password-file FILE --query TEXT [--query TEXT ...]
//                [--limit N] [--repeat K] [--rebuild]
//
// Opens the vault (FILE holds the vault password on its first line), binds the
// derived index to it as the home page does (the stored index is loaded, or
// rebuilt when it is missing, damaged or of other notes; --rebuild always
// rebuilds), then runs the search for each query K times (default 5) with at
// most N hits (default 50).
//
// Output, one JSON line per query:
//   {"query", "hits": [{"note_id", "title", "score", "snippet"}...] (in order, as
//    the search box lists them), "hit_count", "query_ms" (median of K runs),
//    "bare_scan_ms" and "bare_scan_hits" (median time of K case-sensitive
//    substring scans of the same titles and texts, and the notes they hit, for
//    comparison), "index": {"upkeep" ("loaded",
//    "refreshed" or "rebuilt"), "notes" (search entries), "build_ms" (binding,
//    loading and any rebuild), "max_ui_stall_ms" (the longest the event loop
//    went without running meanwhile), "rss_mb", "rss_anon_mb", "rss_file_mb" (this
//    process's resident memory once the index is in, from /proc/self/status),
//    "text_mb", "held_mb" (the notes' texts as UTF-8, and the bytes the entries hold
//    for them), "postings_mb" and "postings_runs" (the index of the texts' runs: its bytes and the runs
//    it lists; 0 without one)}}
//
// Exit codes: 0 done, 1 failed (the vault did not open, the index did not
// build), 2 bad input.

#include "bench_password.h"
#include "config/s.h"
#include "core/derived/derived_service.h"
#include "core/derived/search_index_builder.h"
#include "core/derived/search_postings.h"
#include "services/notes/file_service.h"
#include "services/session/vault_derived_index.h"
#include "services/session/vault_session.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace skerrow;

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitBadInput = 2;

const char* const kUsage =
    "usage: search_bench --vault DIR --password-file FILE --query TEXT [--query TEXT ...]\n"
    "                    [--limit N] [--repeat K] [--rebuild]\n";

struct Options {
    QString vault;
    QString passwordFile;
    QStringList queries;
    int limit = 50;
    int repeat = 5;
    bool rebuild = false;
};

int fail(int code, const QString& message) {
    std::fprintf(stderr, "search_bench: %s\n", message.toLocal8Bit().constData());
    if (code == kExitBadInput) std::fputs(kUsage, stderr);
    return code;
}

std::optional<int> positiveNumber(const QString& text) {
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok && v > 0 ? std::optional<int>(v) : std::nullopt;
}

// Nothing (and the problem) on a malformed command line.
std::optional<Options> parse(const QStringList& args, QString& problem) {
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--rebuild")) {
            o.rebuild = true;
            continue;
        }
        static const QStringList withValue = {"--vault", "--password-file", "--query", "--limit", "--repeat"};
        if (!withValue.contains(a)) {
            problem = QStringLiteral("unknown option ") + a;
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            problem = QStringLiteral("missing value for ") + a;
            return std::nullopt;
        }
        const QString value = args[++i];
        if (a == QLatin1String("--vault")) o.vault = value;
        if (a == QLatin1String("--password-file")) o.passwordFile = value;
        if (a == QLatin1String("--query")) o.queries << value;
        if (a == QLatin1String("--limit") || a == QLatin1String("--repeat")) {
            const std::optional<int> n = positiveNumber(value);
            if (!n) {
                problem = QStringLiteral("not a positive number for %1: %2").arg(a, value);
                return std::nullopt;
            }
            (a == QLatin1String("--limit") ? o.limit : o.repeat) = *n;
        }
    }
    if (o.vault.isEmpty() || o.passwordFile.isEmpty() || o.queries.isEmpty()) {
        problem = QStringLiteral("--vault, --password-file and at least one --query are required");
        return std::nullopt;
    }
    return o;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The longest stretch the event loop went without turning while it runs.
class StallWatch {
public:
    StallWatch() {
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            maxGapMs_ = std::max(maxGapMs_, double(clock_.nsecsElapsed()) / 1e6);
            clock_.restart();
        });
        clock_.start();
        timer_.start();
    }
    double maxGapMs() const { return std::max(maxGapMs_, double(clock_.nsecsElapsed()) / 1e6); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double maxGapMs_ = 0;
};

// A line of /proc/self/status ("VmRSS", "RssAnon", "RssFile") in MB; -1 when unreadable.
double statusMb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// The reference: a case-sensitive substring scan of every title and text, no folding.
int bareScan(const SearchMap& map, const QString& query) {
    int hits = 0;
    for (const auto& [id, entry] : map)
        if (entry.title().contains(query) || entry.plainText().contains(query)) ++hits;
    return hits;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    S::load(QLocale(QLocale::English));
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    QString problem;
    const std::optional<Options> options = parse(args, problem);
    if (!options) return fail(kExitBadInput, problem);
    const std::optional<QString> password = bench::readPasswordFile(options->passwordFile, problem);
    if (!password) return fail(kExitBadInput, problem);
    // Only an existing vault: the store would take an empty folder for a new vault.
    const QString vault = options->vault;
    if (!QFileInfo::exists(QDir(vault).filePath(QStringLiteral("mk.json"))))
        return fail(kExitBadInput, QStringLiteral("not a vault (no mk.json): ") + options->vault);

    std::shared_ptr<VaultSession> session;
    try {
        VaultSession::Options open;
        open.vaultPath = vault;
        open.passwordPrompt = [pw = *password](QString text) { return bench::answerWith(pw, text); };
        open.derivedIndex = VaultSession::DerivedIndexStart::off;  // built below, timed
        session = waitForTask(VaultSession::open(std::move(open)));
    } catch (const std::exception& e) {
        return fail(kExitFailed, QStringLiteral("cannot open the vault: ") + errorText(e));
    }

    DerivedService& derived = session->derived();
    QString upkeep;
    double buildMs = 0;
    double stallMs = 0;
    {
        StallWatch watch;
        QElapsedTimer t;
        t.start();
        try {
            const VaultDerivedIndex::Upkeep result =
                waitForTask(VaultDerivedIndex::initDerivedServices(*session, session->storeShared(), true));
            upkeep = result == VaultDerivedIndex::Upkeep::loaded      ? QStringLiteral("loaded")
                     : result == VaultDerivedIndex::Upkeep::refreshed ? QStringLiteral("refreshed")
                                                                         : QStringLiteral("rebuilt");
            if (options->rebuild && result != VaultDerivedIndex::Upkeep::rebuilding) {
                waitForTask(derived.rebuildAll());
                upkeep = QStringLiteral("rebuilt");
            }
        } catch (const std::exception& e) {
            return fail(kExitFailed, QStringLiteral("the index did not build: ") + errorText(e));
        }
        buildMs = double(t.nsecsElapsed()) / 1e6;
        stallMs = watch.maxGapMs();
    }

    json::Object index;
    index["upkeep"] = json::str(upkeep);
    index["notes"] = derived.index().search.size();
    index["build_ms"] = buildMs;
    index["max_ui_stall_ms"] = stallMs;
    index["rss_mb"] = statusMb("VmRSS");
    index["rss_anon_mb"] = statusMb("RssAnon");
    index["rss_file_mb"] = statusMb("RssFile");
    qint64 text = 0, held = 0;
    for (const auto& [id, entry] : derived.index().search) {
        text += entry.textBytes();
        held += entry.heldBytes();
    }
    index["text_mb"] = double(text) / (1024.0 * 1024.0);
    index["held_mb"] = double(held) / (1024.0 * 1024.0);
    const std::shared_ptr<const SearchTextDictionary> dictionary = SearchIndexBuilder::dictionaryOf(derived.index().search);
    const SearchPostings* postings = dictionary ? dictionary->postings().get() : nullptr;
    index["postings_mb"] = postings ? double(postings->heldBytes()) / (1024.0 * 1024.0) : 0.0;
    index["postings_runs"] = postings ? std::int64_t(postings->runs()) : 0;

    for (const QString& query : options->queries) {
        std::vector<double> searchMs, scanMs;
        std::vector<SearchResult> hits;
        int scanned = 0;
        for (int k = 0; k < options->repeat; ++k) {
            QElapsedTimer t;
            t.start();
            hits = derived.searchNotes(query, options->limit);
            searchMs.push_back(double(t.nsecsElapsed()) / 1e6);
            t.restart();
            scanned += bareScan(derived.index().search, query);
            scanMs.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        json::Array list;
        for (const SearchResult& r : hits) {
            json::Object hit;
            hit["note_id"] = json::str(r.noteId);
            hit["title"] = json::str(r.title);
            hit["score"] = r.score;
            hit["snippet"] = r.snippet ? json::Value(json::str(*r.snippet)) : json::Value(nullptr);
            list.emplace_back(std::move(hit));
        }
        json::Object out;
        out["query"] = json::str(query);
        out["hits"] = std::move(list);
        out["hit_count"] = int(hits.size());
        out["query_ms"] = median(searchMs);
        out["bare_scan_ms"] = median(scanMs);
        out["bare_scan_hits"] = scanned / options->repeat;
        out["index"] = index;
        std::printf("%s\n", json::write(out).toUtf8().constData());
    }
    waitForTask(session->close());
    return 0;
}
