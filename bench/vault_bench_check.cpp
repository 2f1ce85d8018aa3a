// vault_bench --check: opens an existing vault (never creating one), reads
// every note and attachment, and prints one JSON line: what was read, what was
// unreadable by id, whether the index or "mk.json" had to be restored, and the
// timings in milliseconds.
//
//   vault_bench --check --vault DIR --password-file FILE [--notes-out FILE2]
//
// With --notes-out, FILE2 gets one JSON line a note: its id, title, tags, the index record's
// "created" and "updated" times (milliseconds), its "pinned" and "hidden" flags ("trashed" when in the trash), "kind", "dueDateMs" and "remindAtMs" when set, and either the stored document ("doc") or
// the text of a note kept as text ("text"), so that a walk of the running program can read back what it wrote and
// whether a note it only opened kept its time.
//
// FILE holds the vault password on its first line and, optionally, a note
// password on its second (notes locked with another one are counted as
// "notes_locked"). A write that only follows from reading (the resource
// registry's use times) and fails, as on a read-only vault, is a warning in
// "warnings" and on stderr. Exit codes: 0 the check ran (the JSON says what did
// not read), 1 the vault could not be opened for another reason, 2 bad input, 3
// a wrong password (the folder is left exactly as it was).

#include "vault_bench_check.h"

#include "services/store/enc_store.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/wait_for.h"
#include "utils/owned_coroutine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <memory>

namespace skerrow::bench {

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitWrongPassword = 3;

const char* const kUsage =
    "usage: vault_bench --check --vault DIR --password-file FILE [--notes-out FILE2]\n"
    "  Opens the existing vault in DIR (never creates one) with the password on the first line of FILE\n"
    "  (a note password may follow on the second), reads every note and attachment and prints one JSON\n"
    "  line; --notes-out writes each note read (id, title, tags, created and updated times in ms,\n"
    "  the record's pinned flag and kind, document or text) as a JSON line to FILE2.\n"
    "  Exit codes: 0 checked, 1 not openable, 2 bad input, 3 wrong password (nothing written).\n";

int fail(int code, const QString& message) {
    std::fprintf(stderr, "vault_bench: %s\n", message.toLocal8Bit().constData());
    if (code == kExitBadInput) std::fputs(kUsage, stderr);
    return code;
}

struct CheckOptions {
    QString vault;
    QString passwordFile;
    QString notesOut;
};

std::optional<CheckOptions> parseCheck(const QStringList& args, QString& problem) {
    CheckOptions opt;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--check")) continue;
        if (i + 1 >= args.size()) {
            problem = QStringLiteral("missing value for ") + a;
            return std::nullopt;
        }
        const QString v = args[++i];
        if (a == QLatin1String("--vault")) {
            opt.vault = v;
        } else if (a == QLatin1String("--password-file")) {
            opt.passwordFile = v;
        } else if (a == QLatin1String("--notes-out")) {
            opt.notesOut = v;
        } else {
            problem = QStringLiteral("unknown option for --check: ") + a;
            return std::nullopt;
        }
    }
    if (opt.vault.isEmpty() || opt.passwordFile.isEmpty()) {
        problem = QStringLiteral("--check needs --vault and --password-file");
        return std::nullopt;
    }
    return opt;
}

bool isNotePasswordError(const AppError& e) {
    return e.code() == ErrorCode::notePasswordRequired || e.code() == ErrorCode::wrongNotePassword;
}

struct Report {
    int notesRead = 0;
    int notesLocked = 0;
    int attachmentsRead = 0;
    json::Object unreadableNotes;        // id -> reason
    json::Object unreadableAttachments;  // "id/name" -> reason
    QFile* notesOut = nullptr;           // one JSON line a note read, when asked for
};

void writeNoteLine(Report* report, const IndexRecord& record, json::Value content, const char* key) {
    if (!report->notesOut) return;
    json::Object line;
    line.emplace("id", json::str(record.id));
    line.emplace("title", json::str(record.title));
    json::Array tags;
    for (const QString& t : record.tags) tags.emplace_back(json::str(t));
    line.emplace("tags", std::move(tags));
    line.emplace("created", record.created);
    line.emplace("updated", record.updated);
    // The index record's flags, which the list and the pin switch write there.
    line.emplace("pinned", record.pinned);
    line.emplace("hidden", record.hidden);
    if (record.trashed) line.emplace("trashed", true);
    if (record.dueDateMs()) line.emplace("dueDateMs", *record.dueDateMs());
    if (record.remindAtMs()) line.emplace("remindAtMs", *record.remindAtMs());
    line.emplace("kind", json::str(record.kind));
    line.emplace(key, std::move(content));
    report->notesOut->write(json::writeUtf8(line) + '\n');
}

QCoro::Task<void> readNote(std::shared_ptr<EncryptedRepo> repo, IndexRecord record, std::optional<QString> np,
                           Report* report) {
    const std::optional<QString> password = record.hasWrap("np") ? np : std::nullopt;
    try {
        std::optional<json::Object> doc = co_await repo->readPrimaryJson(record.id, password);
        if (doc) {
            writeNoteLine(report, record, std::move(*doc), "doc");
        } else {
            const QString text = co_await repo->readPlain(record.id, password);  // a note kept as text
            writeNoteLine(report, record, json::str(text), "text");
        }
        ++report->notesRead;
    } catch (const AppError& e) {
        if (record.hasWrap("np") && isNotePasswordError(e))
            ++report->notesLocked;
        else
            report->unreadableNotes[json::str(record.id)] = json::str(errorText(e));
    }
    QStringList names;
    try {
        names = repo->listAttachmentNames(record.id);
    } catch (const AppError& e) {
        report->unreadableAttachments[json::str(record.id + QStringLiteral("/"))] = json::str(errorText(e));
    }
    for (const QString& name : std::as_const(names)) {
        try {
            co_await repo->readAttachment(record.id, name, password);
            ++report->attachmentsRead;
        } catch (const AppError& e) {
            if (!(record.hasWrap("np") && isNotePasswordError(e)))
                report->unreadableAttachments[json::str(record.id + QLatin1Char('/') + name)] = json::str(errorText(e));
        }
    }
}

QCoro::Task<void> readEverything(std::shared_ptr<EncryptedRepo> repo, std::optional<QString> np, Report* report,
                                 qint64* notesMs) {
    QElapsedTimer timer;
    timer.start();
    const QList<IndexRecord> records = repo->records();
    for (const IndexRecord& r : records) co_await readNote(repo, r, np, report);
    *notesMs = timer.elapsed();
}

}  // namespace

int runCheck(const QStringList& args) {
    if (args.contains(QStringLiteral("--help"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    QString problem;
    const std::optional<CheckOptions> opt = parseCheck(args, problem);
    if (!opt) return fail(kExitBadInput, problem);

    QFile file(opt->passwordFile);
    if (!file.open(QIODevice::ReadOnly)) return fail(kExitBadInput, QStringLiteral("cannot read ") + opt->passwordFile);
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const QString password = lines.value(0).remove(QLatin1Char('\r'));
    const QString np = lines.value(1).remove(QLatin1Char('\r'));
    if (password.isEmpty()) return fail(kExitBadInput, QStringLiteral("the password file has no vault password on its first line"));
    // Never a new vault: the folder must already hold one.
    if (!QFileInfo(opt->vault + QStringLiteral("/mk.json")).isFile())
        return fail(kExitBadInput, opt->vault + QStringLiteral(" holds no vault (no mk.json)"));

    // A file the notes cannot go to is bad input, refused before the vault is touched.
    QFile notesOut(opt->notesOut);
    if (!opt->notesOut.isEmpty() && !notesOut.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(kExitBadInput, QStringLiteral("cannot write ") + opt->notesOut);

    auto repo = std::make_shared<EncryptedRepo>(
        ownedCoroutine([password](QString) -> QCoro::Task<std::optional<QString>> { co_return password; }),
        EncryptedRepo::fileAtomicWrite());
    QElapsedTimer total;
    total.start();
    try {
        waitForTask(repo->init(opt->vault));
    } catch (const PasswordRefusedError&) {
        return fail(kExitWrongPassword, QStringLiteral("wrong password for ") + opt->vault + QStringLiteral("; nothing was changed"));
    } catch (const AppError& e) {
        return fail(kExitFailed, QStringLiteral("cannot open ") + opt->vault + QStringLiteral(": ") + errorText(e));
    }
    const qint64 unlockMs = total.elapsed();

    Report report;
    if (notesOut.isOpen()) report.notesOut = &notesOut;
    qint64 notesMs = 0;
    try {
        waitForTask(readEverything(repo, np.isEmpty() ? std::nullopt : std::optional<QString>(np), &report, &notesMs));
    } catch (const AppError& e) {
        return fail(kExitFailed, QStringLiteral("check stopped: ") + errorText(e));
    }
    // Reading attachments notes their use in the registry; a vault that cannot take that
    // write (read-only media, a copy kept for inspection) was still read whole.
    json::Array warnings;
    try {
        waitForTask(repo->flushResourceRegistry());
    } catch (const AppError& e) {
        const QString warning = QStringLiteral("the resource registry could not be saved after reading: ") + errorText(e);
        std::fprintf(stderr, "vault_bench: warning: %s\n", warning.toLocal8Bit().constData());
        warnings.emplace_back(json::str(warning));
    }

    const EncryptedRepo::OpenReport& opened = repo->openReport();
    json::Object timings;
    timings.emplace("unlock", unlockMs);
    timings.emplace("read_all", notesMs);
    timings.emplace("total", total.elapsed());
    json::Object out;
    out.emplace("notes", std::int64_t(repo->records().size()));
    out.emplace("notes_read", report.notesRead);
    out.emplace("notes_locked", report.notesLocked);
    out.emplace("attachments_read", report.attachmentsRead);
    json::Object unreadable;
    unreadable.emplace("notes", std::move(report.unreadableNotes));
    unreadable.emplace("attachments", std::move(report.unreadableAttachments));
    out.emplace("unreadable", std::move(unreadable));
    out.emplace("index_restored", !opened.indexRestoredFrom.isEmpty());
    if (!opened.indexRestoredFrom.isEmpty()) {
        out.emplace("index_restored_from", json::str(opened.indexRestoredFrom));
        out.emplace("damaged_index_kept_as", json::str(opened.damagedIndexKeptAs));
    }
    out.emplace("mk_json_restored", opened.mkJsonRestored);
    if (!opened.replacedMkJsonKeptAs.isEmpty())
        out.emplace("replaced_mk_json_kept_as", json::str(opened.replacedMkJsonKeptAs));
    // Note files whose record (and so their key) a restore could not bring back.
    json::Array notRecovered;
    for (const QString& id : opened.notesNotRecovered) notRecovered.emplace_back(json::str(id));
    out.emplace("notes_not_recovered", std::move(notRecovered));
    out.emplace("warnings", std::move(warnings));
    out.emplace("timings_ms", std::move(timings));
    std::printf("%s\n", json::writeUtf8(out).constData());
    return 0;
}

}  // namespace skerrow::bench
