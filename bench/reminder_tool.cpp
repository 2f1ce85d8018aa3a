// reminder_tool: what a vault keeps of its reminders, read without changing anything, and a
// notification server of our own for the outside checks.
//   --vault DIR --password-file FILE   print, as JSON, the notes' reminder fields, the standalone
//                                      reminders, the delivery receipts and the reminder history
//   ... --remind-note TITLE MS, --add-reminder TITLE MS [NOTE-TITLE]
//                                      set reminders first (the outside checks' vaults), then print
//   --serve-notifications LOG          claim org.freedesktop.Notifications on the session bus and
//                                      append each Notify to LOG as one JSON line
// Bad input: one error line on stderr and exit code 2.

#include "../tests/support/notification_server.h"
#include "config/s.h"
#include "models/reminder_history.h"
#include "models/reminder_model.h"
#include "services/reminders/reminder_history_service.h"
#include "services/reminders/reminder_receipts.h"
#include "services/reminders/reminder_store.h"
#include "utils/encoding.h"
#include "services/store/enc_store.h"
#include "services/store/index_record.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/owned_coroutine.h"
#include "utils/wait_for.h"

#include "tool_main.h"
#include "tool_vault.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace skerrow;

namespace {

const char* kUsage =
    "usage: reminder_tool --vault DIR --password-file FILE | --serve-notifications LOG | --help\n"
    "  --vault DIR --password-file FILE\n"
    "      open the existing vault (password on FILE's first line) and print, as JSON:\n"
    "      \"notes\": {\"id\", \"title\", \"remind_at\", \"remind_fired\", \"recurring_pattern\", \"due_date\",\n"
    "      \"reminder_minutes\"} of every note with a reminder or a due date, \"reminders\": the\n"
    "      standalone reminders as stored (\"errors\": files that do not open), \"receipts\": the\n"
    "      delivery receipts, \"history\": the reminder history. Nothing in the vault is changed\n"
    "      unless one of these comes after them (each may repeat), run before the report:\n"
    "      --remind-note TITLE MS     the note of that title reminds at MS (ms since the epoch),\n"
    "                                 not fired\n"
    "      --add-reminder TITLE MS [--link NOTE-TITLE]\n"
    "                                 a new standalone reminder at MS, linked to that note\n"
    "  --serve-notifications LOG\n"
    "      own org.freedesktop.Notifications on the session bus until ended (SIGTERM, SIGINT),\n"
    "      appending each Notify to LOG as a JSON line {\"id\", \"app_name\", \"replaces_id\",\n"
    "      \"summary\", \"body\", \"actions\", \"hints\"} and each CloseNotification as {\"closed\": id};\n"
    "      org.skerrow.TestNotifications.Click(u) at\n"
    "      /org/freedesktop/Notifications sends ActionInvoked \"default\" for that id.\n";

using bench::UsageError;

// A sealed file's text; none when it is absent, an error text when it does not open.
std::optional<QString> openSealed(const EncryptedRepo& repo, const QString& path, QString& error) {
    QFile f(path);
    if (!f.exists()) return std::nullopt;
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read");
        return std::nullopt;
    }
    const std::optional<QString> plain = repo.decryptWithMk(QString::fromUtf8(f.readAll()));
    if (!plain) error = QStringLiteral("does not decrypt");
    return plain;
}

json::Value optionalNumber(const std::optional<qint64>& v) { return v ? json::Value(*v) : json::Value(nullptr); }

json::Array notesOf(const EncryptedRepo& repo) {
    json::Array out;
    for (const IndexRecord& r : repo.records()) {
        if (!r.remindAtMs() && !r.dueDateMs()) continue;
        json::Object o;
        o["id"] = json::str(r.id);
        o["title"] = json::str(r.title);
        o["remind_at"] = optionalNumber(r.remindAtMs());
        o["remind_fired"] = optionalNumber(r.remindFiredMs());
        o["recurring_pattern"] = r.recurringPattern() ? json::Value(json::str(*r.recurringPattern())) : json::Value(nullptr);
        o["due_date"] = optionalNumber(r.dueDateMs());
        o["reminder_minutes"] = optionalNumber(r.reminderMinutesBefore());
        out.push_back(std::move(o));
    }
    return out;
}

void remindersOf(const EncryptedRepo& repo, const QString& vault, json::Object& out) {
    json::Array reminders, errors;
    const QDir folder(vault + QStringLiteral("/reminders"));
    for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*.json.enc")}, QDir::Files, QDir::Name)) {
        QString error;
        const std::optional<QString> text = openSealed(repo, file.filePath(), error);
        try {
            if (!text) throw FormatError(error);
            const json::Value doc = json::parse(*text);
            if (!doc.is_object()) throw FormatError(QStringLiteral("not an object"));
            reminders.push_back(StandaloneReminder::fromJson(doc.get_object()).toJson());
        } catch (const std::exception& e) {
            json::Object bad;
            bad["file"] = json::str(file.fileName());
            bad["error"] = json::str(errorText(e));
            errors.push_back(std::move(bad));
        }
    }
    out["reminders"] = std::move(reminders);
    out["reminder_errors"] = std::move(errors);
}

json::Value receiptsOf(const EncryptedRepo& repo, const QString& vault) {
    QString error;
    const std::optional<QString> text = openSealed(repo, vault + QLatin1Char('/') + ReminderReceipts::fileName(), error);
    if (!error.isEmpty()) return json::Object{{"error", json::str(error)}};
    if (!text) return json::Array();
    try {
        return json::parse(*text);
    } catch (const std::exception& e) {
        return json::Object{{"error", json::str(errorText(e))}};
    }
}

json::Value historyOf(const EncryptedRepo& repo, const QString& vault) {
    QString error;
    const std::optional<QString> text =
        openSealed(repo, vault + QLatin1Char('/') + ReminderHistoryService::fileName(), error);
    if (!error.isEmpty()) return json::Object{{"error", json::str(error)}};
    if (!text) return json::Array();
    const std::optional<QList<ReminderHistoryEntry>> entries = reminder_history::parse(*text, &error);
    if (!entries) return json::Object{{"error", json::str(error)}};
    return json::parse(reminder_history::encode(*entries));
}

struct Change {
    enum Kind { remindNote, addReminder } kind;
    QString title;
    qint64 atMs = 0;
    QString linkTitle;
};

std::optional<IndexRecord> noteTitled(const EncryptedRepo& repo, const QString& title) {
    for (const IndexRecord& r : repo.records())
        if (!r.trashed && r.title == title) return r;
    return std::nullopt;
}

void apply(const std::shared_ptr<EncryptedRepo>& repo, const QString& vault, const QList<Change>& changes) {
    if (changes.isEmpty()) return;
    EncryptedRepo::MutatorList mutators;
    ReminderStore store;
    bool storeBound = false;
    for (const Change& c : changes) {
        if (c.kind == Change::remindNote) {
            const std::optional<IndexRecord> note = noteTitled(*repo, c.title);
            if (!note) throw UsageError(QStringLiteral("no note titled \"%1\"").arg(c.title));
            mutators.emplace_back(note->id, [at = c.atMs](IndexRecord& r) {
                r.setRemindAtMs(at);
                r.setRemindFiredMs(std::nullopt);
            });
            continue;
        }
        if (!storeBound) {
            waitForTask(store.init(vault, repo));
            storeBound = true;
        }
        StandaloneReminder r;
        r.id = uuidV4();
        r.title = c.title;
        r.startAtMs = c.atMs;
        r.createdAtMs = r.updatedAtMs = QDateTime::currentMSecsSinceEpoch();
        if (!c.linkTitle.isEmpty()) {
            const std::optional<IndexRecord> note = noteTitled(*repo, c.linkTitle);
            if (!note) throw UsageError(QStringLiteral("no note titled \"%1\"").arg(c.linkTitle));
            r.linkedNoteId = note->id;
            r.linkedNoteTitleSnapshot = note->title;
            r.source = ReminderSource::linkedNote;
        }
        waitForTask(store.create(r));
    }
    if (!mutators.empty()) waitForTask(repo->batchUpdateMeta(std::move(mutators), true));
}

int report(const QString& vault, const QString& passwordFile, const QList<Change>& changes) {
    const std::shared_ptr<EncryptedRepo> repo = bench::openExistingRepo(vault, passwordFile);
    apply(repo, vault, changes);
    json::Object out;
    out["vault"] = json::str(QDir(vault).absolutePath());
    out["notes"] = notesOf(*repo);
    remindersOf(*repo, vault, out);
    out["receipts"] = receiptsOf(*repo, vault);
    out["history"] = historyOf(*repo, vault);
    const QByteArray text = json::writeUtf8(out) + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    return 0;
}

int signalPipe[2] = {-1, -1};

int serve(const QString& logPath) {
    auto* log = new QFile(logPath, qApp);
    if (!log->open(QIODevice::Append | QIODevice::WriteOnly))
        throw UsageError(QStringLiteral("cannot write %1").arg(logPath));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) throw UsageError(QStringLiteral("no session bus"));
    test::NotificationServer server(bus);
    server.onNotify = [log](const test::NotificationServer::Notify& n) {
        log->write(QJsonDocument(test::NotificationServer::toJson(n)).toJson(QJsonDocument::Compact) + '\n');
        log->flush();
    };
    server.onClose = [log](uint id) {
        log->write(QJsonDocument(QJsonObject{{QStringLiteral("closed"), qint64(id)}}).toJson(QJsonDocument::Compact) + '\n');
        log->flush();
    };
    if (!server.start()) throw UsageError(QStringLiteral("org.freedesktop.Notifications is taken or the bus refused"));
    // Ended by a signal: through a pipe into the event loop, so the name is given back.
    if (::pipe(signalPipe) != 0) throw UsageError(QStringLiteral("no pipe"));
    const auto onSignal = [](int) {
        const char c = 1;
        [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
    };
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, qApp, &QCoreApplication::quit);
    std::fprintf(stdout, "serving as %s\n", qPrintable(server.uniqueName()));
    std::fflush(stdout);
    QCoreApplication::exec();
    server.stop();
    return 0;
}

int run(const QStringList& args) {
    if (args.isEmpty()) throw UsageError(QStringLiteral("missing --vault DIR --password-file FILE (try --help)"));
    if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args[0] == QLatin1String("--serve-notifications")) {
        if (args.size() != 2 || args[1].isEmpty())
            throw UsageError(QStringLiteral("--serve-notifications takes one LOG file (try --help)"));
        return serve(args[1]);
    }
    QString vault, passwordFile;
    QList<Change> changes;
    const auto valueAt = [&args](int i, const QString& what) {
        if (i >= args.size()) throw UsageError(QStringLiteral("missing %1 (try --help)").arg(what));
        return args[i];
    };
    const auto msAt = [&valueAt](int i) {
        bool ok = false;
        const qint64 ms = valueAt(i, QStringLiteral("MS")).toLongLong(&ok);
        if (!ok || ms <= 0) throw UsageError(QStringLiteral("MS must be a positive number of ms: %1").arg(valueAt(i, "MS")));
        return ms;
    };
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--vault") || a == QLatin1String("--password-file")) {
            (a == QLatin1String("--vault") ? vault : passwordFile) = valueAt(i + 1, QStringLiteral("value for ") + a);
            ++i;
        } else if (a == QLatin1String("--remind-note") || a == QLatin1String("--add-reminder")) {
            Change c{a == QLatin1String("--remind-note") ? Change::remindNote : Change::addReminder,
                     valueAt(i + 1, QStringLiteral("TITLE")), msAt(i + 2), QString()};
            i += 2;
            if (c.kind == Change::addReminder && i + 1 < args.size() && args[i + 1] == QLatin1String("--link")) {
                c.linkTitle = valueAt(i + 2, QStringLiteral("NOTE-TITLE"));
                i += 2;
            }
            changes.push_back(std::move(c));
        } else {
            throw UsageError(QStringLiteral("unknown option %1 (try --help)").arg(a));
        }
    }
    if (vault.isEmpty() || passwordFile.isEmpty())
        throw UsageError(QStringLiteral("needs --vault DIR --password-file FILE (try --help)"));
    return report(vault, passwordFile, changes);
}

}  // namespace

int main(int argc, char** argv) {
    return bench::runTool<QCoreApplication>(argc, argv, "reminder_tool", run);
}
