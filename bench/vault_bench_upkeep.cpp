// The vault's upkeep measured on a real vault, one JSON line on stdout:
//   --backup --vault DIR --out DIR           the archive written and read back: ms, bytes, entries,
//                                            extra peak memory (MB) and the longest UI-thread gap (ms)
//   --scan --vault DIR --password-file FILE  the integrity scan: ms, the longest UI-thread gap and the counts
//   --migrate [--dry-run] --vault DIR --password-file FILE   one migration run: ms, the longest
//                                            UI-thread gap and its summary
//   --validate FILE                          a primary document checked: ms and its findings
//   --check-path PATH                        the create and open location checks: ms and their answers
//   --make-legacy N --vault DIR --password-file FILE   N legacy notes ("<id>.md.enc") added, for --migrate

#include "vault_bench_upkeep.h"

#include "bench_password.h"
#include "core/backup/backup_service.h"
#include "core/validation/v2_schema_validator.h"
#include "core/vault/vault_folder_checks.h"
#include "services/maintenance/repair_service.h"
#include "services/session/note_migration.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/wait_for.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

#include <quazip/quazip.h>

namespace skerrow::bench {

namespace {

constexpr int kDone = 0, kFailed = 1, kBadInput = 2, kWrongPassword = 3;
const char* kUsage =
    "usage: vault_bench --backup --vault DIR --out DIR\n"
    "       vault_bench --scan --vault DIR --password-file FILE\n"
    "       vault_bench --migrate [--dry-run] --vault DIR --password-file FILE\n"
    "       vault_bench --validate FILE\n"
    "       vault_bench --check-path PATH\n"
    "       vault_bench --make-legacy N --vault DIR --password-file FILE\n";

int fail(int code, const QString& message) {
    std::fprintf(stderr, "vault_bench: %s\n", message.toLocal8Bit().constData());
    return code;
}

int print(const json::Object& o) {
    std::printf("%s\n", json::writeUtf8(o).constData());
    return kDone;
}

// kB of a /proc/self/status line ("VmRSS", "VmHWM").
qint64 statusKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(qsizetype(qstrlen(key)) + 1).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

struct Args {
    QString vault, out, passwordFile, file;
    bool dryRun = false;
};

std::optional<Args> parse(const QStringList& args, const QString& mode, QString& problem) {
    Args a;
    for (int i = 1; i < args.size(); ++i) {
        const QString& k = args[i];
        if (k == mode) {
            if (mode == QLatin1String("--validate") || mode == QLatin1String("--check-path") ||
                mode == QLatin1String("--make-legacy")) {
                if (i + 1 >= args.size()) return problem = mode + QStringLiteral(" needs a value"), std::nullopt;
                a.file = args[++i];
            }
            continue;
        }
        if (k == QLatin1String("--dry-run") && mode == QLatin1String("--migrate")) {
            a.dryRun = true;
            continue;
        }
        QString* into = k == QLatin1String("--vault") ? &a.vault
                        : k == QLatin1String("--out") ? &a.out
                        : k == QLatin1String("--password-file") ? &a.passwordFile
                                                               : nullptr;
        if (!into) return problem = QStringLiteral("unknown option ") + k, std::nullopt;
        if (i + 1 >= args.size()) return problem = k + QStringLiteral(" needs a value"), std::nullopt;
        *into = args[++i];
    }
    return a;
}

std::optional<QString> readPassword(const QString& file, QString& problem) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return problem = QStringLiteral("cannot read ") + file, std::nullopt;
    const QString password = QString::fromUtf8(f.readLine()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    if (password.isEmpty()) return problem = QStringLiteral("the password file has no vault password on its first line"), std::nullopt;
    return password;
}

// The longest the event loop went without a turn while it runs: the UI thread's gap.
struct UiGapProbe {
    qint64 maxGap = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    UiGapProbe() {
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            maxGap = std::max(maxGap, sinceTick.elapsed());
            sinceTick.restart();
        });
        sinceTick.start();
        ticker.start();
    }
    qint64 stop() {
        ticker.stop();
        return maxGap;
    }
};

int runBackup(const Args& a) {
    if (a.vault.isEmpty() || a.out.isEmpty()) return fail(kBadInput, QStringLiteral("--backup needs --vault DIR and --out DIR"));
    if (!QFileInfo(a.vault).isDir()) return fail(kBadInput, a.vault + QStringLiteral(" is not a folder"));
    const qint64 rssBefore = statusKb("VmRSS:");
    UiGapProbe gaps;
    QElapsedTimer t;
    t.start();
    QString file;
    try {
        file = waitForTask(BackupService(a.vault, a.out).createBackup());
    } catch (const std::exception& e) {
        return fail(kFailed, QStringLiteral("backup failed: ") + errorText(e));
    }
    const qint64 ms = t.elapsed();
    const qint64 maxGap = gaps.stop();
    QuaZip zip(file);
    const int entries = zip.open(QuaZip::mdUnzip) ? zip.getEntriesCount() : -1;
    return print(json::Object{{"file", json::str(file)},
                              {"ms", ms},
                              {"bytes", QFileInfo(file).size()},
                              {"entries", entries},
                              {"extra_peak_mb", double(statusKb("VmHWM:") - rssBefore) / 1024.0},
                              {"max_ui_gap_ms", maxGap}});
}

std::shared_ptr<VaultSession> openSession(const Args& a, int& code, QString& problem) {
    if (a.vault.isEmpty() || a.passwordFile.isEmpty()) {
        code = kBadInput;
        problem = QStringLiteral("needs --vault DIR and --password-file FILE");
        return nullptr;
    }
    if (!QFileInfo(a.vault + QStringLiteral("/mk.json")).isFile()) {
        code = kBadInput;
        problem = a.vault + QStringLiteral(" holds no vault (no mk.json)");
        return nullptr;
    }
    const std::optional<QString> password = readPassword(a.passwordFile, problem);
    if (!password) {
        code = kBadInput;
        return nullptr;
    }
    VaultSession::Options open;
    open.vaultPath = a.vault;
    open.passwordPrompt = [p = *password](QString text) { return answerWith(p, text); };
    open.derivedIndex = VaultSession::DerivedIndexStart::off;
    try {
        return waitForTask(VaultSession::open(std::move(open)));
    } catch (const std::exception& e) {
        code = errorCode(e) == ErrorCode::wrongPassword ? kWrongPassword : kFailed;
        problem = QStringLiteral("cannot open the vault: ") + errorText(e);
        return nullptr;
    }
}

int runScan(const Args& a) {
    int code = kDone;
    QString problem;
    const std::shared_ptr<VaultSession> session = openSession(a, code, problem);
    if (!session) return fail(code, problem);
    QElapsedTimer t;
    t.start();
    UiGapProbe gaps;
    const RepairNoteReport r = waitForTask(repair::scanNotes(session->storeShared()));
    const qint64 ms = t.elapsed();
    const qint64 maxGap = gaps.stop();
    waitForTask(session->close());
    // The distinct problems, a few of them, so a failing vault says why.
    json::Array problems;
    QStringList seen;
    for (const NoteCheckResult& n : r.results)
        for (const QString& e : n.errors)
            if (!seen.contains(e) && seen.size() < 10) {
                seen << e;
                problems.emplace_back(json::str(e));
            }
    return print(json::Object{{"ms", ms},
                              {"max_ui_gap_ms", maxGap},
                              {"problems", std::move(problems)},
                              {"notes", r.results.size()},
                              {"valid", r.validCount()},
                              {"legacy", r.legacyCount()},
                              {"invalid", r.invalidCount()},
                              {"unreadable", r.unreadableCount()},
                              {"skipped_np", r.skippedNpCount()},
                              {"quarantinable", r.quarantinableCount()}});
}

int runMigrate(const Args& a) {
    int code = kDone;
    QString problem;
    const std::shared_ptr<VaultSession> session = openSession(a, code, problem);
    if (!session) return fail(code, problem);
    QElapsedTimer t;
    t.start();
    MigrationReport r;
    UiGapProbe gaps;
    try {
        r = waitForTask(session->noteMigration().migrateAll(session, a.dryRun));
    } catch (const std::exception& e) {
        waitForTask(session->close());
        return fail(kFailed, QStringLiteral("migration failed: ") + errorText(e));
    }
    const qint64 ms = t.elapsed();
    const qint64 maxGap = gaps.stop();
    waitForTask(session->close());
    return print(json::Object{
        {"ms", ms}, {"max_ui_gap_ms", maxGap}, {"dry_run", r.dryRun}, {"summary", r.toJson().at("summary")}});
}

int runValidate(const Args& a) {
    QFile f(a.file);
    if (!f.open(QIODevice::ReadOnly)) return fail(kBadInput, QStringLiteral("cannot read ") + a.file);
    json::Object doc;
    try {
        doc = json::asObject(json::parseUtf8(f.readAll()), "document");
    } catch (const std::exception& e) {
        return fail(kBadInput, a.file + QStringLiteral(" is not a JSON object: ") + errorText(e));
    }
    QElapsedTimer t;
    t.start();
    const ValidationResult r = V2SchemaValidator::instance().validate(doc);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    json::Array first;
    for (size_t i = 0; i < r.errors.size() && i < 20; ++i) first.emplace_back(json::str(r.errors[i].toString()));
    return print(json::Object{{"ms", ms}, {"valid", r.isValid()}, {"findings", r.errors.size()}, {"first", std::move(first)}});
}

int runCheckPath(const Args& a) {
    if (a.file.trimmed().isEmpty()) return fail(kBadInput, QStringLiteral("--check-path needs a path"));
    QElapsedTimer t;
    t.start();
    const std::optional<QString> create = validateCreateVaultPath(a.file.trimmed());
    const double createMs = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    const std::optional<QString> open = validateOpenVaultPath(a.file.trimmed());
    const double openMs = double(t.nsecsElapsed()) / 1e6;
    auto answer = [](const std::optional<QString>& s) { return s ? json::Value(json::str(*s)) : json::Value(nullptr); };
    return print(json::Object{{"create_ms", createMs},
                              {"create_refusal", answer(create)},
                              {"open_ms", openMs},
                              {"open_refusal", answer(open)},
                              {"label", json::str(readVaultLabel(a.file.trimmed()))}});
}

int runMakeLegacy(const Args& a) {
    bool ok = false;
    const int count = a.file.toInt(&ok);
    if (!ok || count < 0) return fail(kBadInput, QStringLiteral("--make-legacy needs a count, got ") + a.file);
    int code = kDone;
    QString problem;
    const std::shared_ptr<VaultSession> session = openSession(a, code, problem);
    if (!session) return fail(code, problem);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < count; ++i)
        waitForTask(session->store().create(QStringLiteral("note"), {QStringLiteral("legacy")},
                                            QStringLiteral("Legacy %1").arg(i),
                                            QStringLiteral("---\ntitle: Legacy %1\n---\n# Legacy %1\n\nText of an older note, line one.\n"
                                                           "- a list item\n- another\n").arg(i)));
    const qint64 ms = t.elapsed();
    waitForTask(session->close());
    return print(json::Object{{"ms", ms}, {"made", count}});
}

const QStringList kModes{QStringLiteral("--backup"), QStringLiteral("--scan"), QStringLiteral("--migrate"),
                         QStringLiteral("--validate"), QStringLiteral("--check-path"), QStringLiteral("--make-legacy")};

}  // namespace

bool isUpkeepMode(const QStringList& args) {
    for (const QString& m : kModes)
        if (args.contains(m)) return true;
    return false;
}

int runUpkeep(const QStringList& args) {
    if (args.contains(QStringLiteral("--help"))) {
        std::printf("%s", kUsage);
        return kDone;
    }
    QString mode;
    for (const QString& m : kModes)
        if (args.contains(m)) {
            if (!mode.isEmpty()) return fail(kBadInput, QStringLiteral("one of --backup, --scan, --migrate, --validate, --check-path"));
            mode = m;
        }
    QString problem;
    const std::optional<Args> a = parse(args, mode, problem);
    if (!a) return fail(kBadInput, problem);
    if (mode == QLatin1String("--backup")) return runBackup(*a);
    if (mode == QLatin1String("--scan")) return runScan(*a);
    if (mode == QLatin1String("--migrate")) return runMigrate(*a);
    if (mode == QLatin1String("--validate")) return runValidate(*a);
    if (mode == QLatin1String("--make-legacy")) return runMakeLegacy(*a);
    return runCheckPath(*a);
}

}  // namespace skerrow::bench
