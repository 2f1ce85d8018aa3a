// note_actions_bench: times the note menu's heavy actions on an existing vault (for example one
// made by "vault_bench --notes 10000"): duplicating a note that carries attachments (document,
// every attachment read and stored again under the copy's key, one index save) and making a
// new note the way Ctrl+N does before the editor opens it (the note and its index record
// written). Prints one JSON line: the vault's note count, the attachment count and size, and
// per round the milliseconds of each action; the median of each too.
//
//   note_actions_bench --vault DIR --password-file FILE [--attachments N] [--kb K] [--rounds R]
//
// The source note and every copy stay in the vault (it is a bench vault). Exit codes: 0 done,
// 1 failed, 2 bad input, 3 wrong password.

#include "bench_password.h"
#include "config/s.h"
#include "platform/app_paths.h"
#include "services/enc_store.h"
#include "services/note_catalogue.h"
#include "services/tabs/note_flows.h"
#include "services/vault_session.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/seeded_random.h"
#include "utils/wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace skerrow;

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitWrongPassword = 3;

const char* const kUsage =
    "usage: note_actions_bench --vault DIR --password-file FILE [--attachments N] [--kb K] [--rounds R]\n"
    "  N attachments of K KiB each on the duplicated note (default 20 of 64), R rounds (default 3)\n";

int fail(int code, const QString& message) {
    std::fprintf(stderr, "note_actions_bench: %s\n", qPrintable(message));
    return code;
}

struct Options {
    QString vault;
    QString passwordFile;
    int attachments = 20;
    int kb = 64;
    int rounds = 3;
};

std::optional<int> positive(const QString& text, int max) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < 0 || v > max) return std::nullopt;
    return v;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

json::Array array(const std::vector<double>& v) {
    json::Array a;
    for (double x : v) a.push_back(x);
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    S::load(QLocale(QLocale::English));
    const QStringList args = app.arguments().mid(1);
    Options o;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= args.size()) return fail(kExitBadInput, a + QStringLiteral(" needs a value"));
        const QString value = args[++i];
        std::optional<int> n;
        if (a == QLatin1String("--vault")) {
            o.vault = value;
        } else if (a == QLatin1String("--password-file")) {
            o.passwordFile = value;
        } else if (a == QLatin1String("--attachments")) {
            if (!(n = positive(value, 1000))) return fail(kExitBadInput, QStringLiteral("--attachments takes 0..1000"));
            o.attachments = *n;
        } else if (a == QLatin1String("--kb")) {
            if (!(n = positive(value, 16384))) return fail(kExitBadInput, QStringLiteral("--kb takes 0..16384"));
            o.kb = *n;
        } else if (a == QLatin1String("--rounds")) {
            if (!(n = positive(value, 100)) || *n == 0) return fail(kExitBadInput, QStringLiteral("--rounds takes 1..100"));
            o.rounds = *n;
        } else {
            return fail(kExitBadInput, QStringLiteral("unknown argument ") + a);
        }
    }
    if (o.vault.isEmpty() || o.passwordFile.isEmpty()) {
        std::fputs(kUsage, stderr);
        return kExitBadInput;
    }
    QString problem;
    const std::optional<QString> password = bench::readPasswordFile(o.passwordFile, problem);
    if (!password) return fail(kExitBadInput, problem);

    QTemporaryDir settingsDir;
    AppPaths::setAppDataDirOverride(settingsDir.path());
    std::shared_ptr<VaultSession> session;
    try {
        VaultSession::Options open;
        open.vaultPath = o.vault;
        open.passwordPrompt = [pw = *password](QString text) { return bench::answerWith(pw, text); };
        open.derivedIndex = VaultSession::DerivedIndexStart::off;
        session = waitForTask(VaultSession::open(std::move(open)));
    } catch (const std::exception& e) {
        if (errorCode(e) == ErrorCode::wrongPassword) return fail(kExitWrongPassword, QStringLiteral("wrong password"));
        return fail(kExitFailed, QStringLiteral("cannot open the vault: ") + QString::fromUtf8(e.what()));
    }
    int code = 0;
    try {
        json::Object out;
        out["notes"] = qint64(waitForTask(session->store().list()).size());
        notes::CreateRequest source;
        source.title = QStringLiteral("Bench source");
        source.markdown = QStringLiteral("# Bench source\n\nA note with attachments, duplicated by the bench.\n");
        const QString sourceId = waitForTask(session->notes().create(std::move(source))).noteId;
        SeededRandom random(46);
        for (int i = 0; i < o.attachments; ++i) {
            QByteArray bytes(o.kb * 1024, Qt::Uninitialized);
            for (char& c : bytes) c = char(random.nextU64() & 0xff);
            waitForTask(session->store().saveAttachment(std::move(bytes), sourceId, QStringLiteral("file-%1.bin").arg(i)));
        }
        out["attachments"] = o.attachments;
        out["attachment_kb"] = o.kb;
        std::vector<double> duplicate;
        std::vector<double> newNote;
        for (int r = 0; r < o.rounds; ++r) {
            QElapsedTimer t;
            t.start();
            const tabs::DuplicateResult made = waitForTask(tabs::duplicateNote(session, sourceId));
            duplicate.push_back(double(t.nsecsElapsed()) / 1e6);
            if (made.attachments != o.attachments) throw StateError(QStringLiteral("the copy lost attachments"));
            t.restart();
            waitForTask(tabs::createNoteFromContent(session, QString()));
            newNote.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        out["duplicate_ms"] = array(duplicate);
        out["duplicate_median_ms"] = median(duplicate);
        out["new_note_ms"] = array(newNote);
        out["new_note_median_ms"] = median(newNote);
        std::printf("%s\n", qPrintable(json::write(out)));
    } catch (const std::exception& e) {
        code = fail(kExitFailed, QString::fromUtf8(e.what()));
    }
    waitForTask(session->close());
    AppPaths::setAppDataDirOverride({});
    return code;
}
