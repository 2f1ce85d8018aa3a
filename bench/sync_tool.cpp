// sync_tool: what the sync engine sees of a vault, from the command line.
//   scan --vault DIR [--base FILE] [--save-base] [--sync-reminders]
//        the vault's sync entries, one line each: "hashed" (read again: changed or touched since
//        the base), "new" (not in the base), "reused" (hash taken from the base) or "deleted"
//        (a tombstone), then path, size, hash; the base
//        (hashes lent where time and size hold) is the vault's .sync/index.base.json unless
//        --base names another index document; --save-base writes the scan as the vault's base
//   index --vault DIR --password-file FILE --file INDEX
//        decodes a remote index under the vault's key (mk.json and the password) and lists its
//        entries ("entry", path, ts, size, hash or "-", "deleted" or "alive") and the keys dropped
//        as outside the vault ("dropped", the key in quotes)
//   seal-index --vault DIR --password-file FILE --plain JSON --out FILE
//        encrypts an index document under the vault's key, as a round stores the remote index
//   merge-note --vault DIR --password-file FILE [--base NOTE] --local NOTE --remote NOTE --out FILE
//        merges three encrypted copies of one note file block by block and seals the result
//   merge-tags [--base FILE] --local FILE --remote FILE --out FILE [--kind graph|styles]
//        merges three copies of a tag file (kind from the local file's name unless given)
//   store (--webdav URL --user U --password-file F [--pin SHA256] | --folder DIR) ACTION ...
//        one operation of a sync store: ls, get, put, rm, index (see sync_tool_store.cpp)
//   round ... / edit ... / history ...
//        one sync round of the vault as a device, one block edit, a note's history snapshots
//        (see sync_tool_round.cpp)
// Exit codes: 0 done, 1 failed, 2 bad input, 3 the index does not open with the vault's key
// (round and edit: a wrong vault password), 4 a round skipped.
// Errors: one line on stderr, in English.

#include "bench_password.h"
#include "config/s.h"
#include "core/sync/encrypted_index_codec.h"
#include "core/sync/sync_index.h"
#include "core/sync/sync_scanner.h"
#include "services/store/sync_crypto.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/wait_for.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <cstdio>

using namespace skerrow;

namespace {

constexpr qint64 kMaxIndexBytes = 256 * 1024 * 1024;

// A failure of the input (exit 2) rather than of the work.
struct BadInput {
    QString message;
};

struct Options {
    QMap<QString, QString> values;
    QSet<QString> flags;
    QString value(const QString& name) const { return values.value(name); }
    bool has(const QString& name) const { return flags.contains(name); }
};

Options parseOptions(const QStringList& args, const QStringList& valued, const QStringList& flags,
                     const QStringList& required) {
    Options o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (valued.contains(a)) {
            if (i + 1 >= args.size()) throw BadInput{a + QStringLiteral(" needs a value")};
            o.values.insert(a, args[++i]);
        } else if (flags.contains(a)) {
            o.flags.insert(a);
        } else {
            throw BadInput{QStringLiteral("unknown argument ") + a};
        }
    }
    for (const auto& r : required)
        if (!o.values.contains(r)) throw BadInput{r + QStringLiteral(" is required")};
    return o;
}

QString requireVault(const QString& dir) {
    if (!QFileInfo(dir).isDir()) throw BadInput{QStringLiteral("not a folder: ") + dir};
    return dir;
}

void out(const QString& line) { std::printf("%s\n", line.toUtf8().constData()); }

int runScan(const QStringList& args) {
    const Options o = parseOptions(args, {"--vault", "--base"}, {"--save-base", "--sync-reminders"}, {"--vault"});
    const QString vault = requireVault(o.value("--vault"));
    IdxMap base;
    if (o.values.contains("--base")) {
        QFile f(o.value("--base"));
        if (!f.open(QIODevice::ReadOnly)) throw BadInput{QStringLiteral("cannot read ") + o.value("--base")};
        try {
            base = readIndexFiles(json::parseObject(QString::fromUtf8(f.readAll()))).files;
        } catch (const AppError& e) {
            throw BadInput{QStringLiteral("not an index document: ") + e.message()};
        }
    } else {
        base = readBaseIndex(vault);
    }
    SyncSkipRules rules;
    rules.encryptedVault = QFileInfo::exists(vault + QStringLiteral("/index.json.enc"));
    rules.syncReminders = o.has("--sync-reminders");
    const LocalScan scan = waitForTask(scanLocalIndex(LocalScanInput{vault, rules, base}));
    const IdxMap files = injectLocalDeletionsAsTombstones(base, scan.files);
    const QSet<QString> hashed(scan.hashed.begin(), scan.hashed.end());
    auto keys = files.keys();
    std::sort(keys.begin(), keys.end());
    int deleted = 0, added = 0, again = 0;
    for (const auto& key : keys) {
        const Idx idx = files.value(key);
        const Idx* before = base.find(key);
        QString state;
        if (idx.deleted) {
            state = QStringLiteral("deleted");
            ++deleted;
        } else if (!hashed.contains(key)) {
            state = QStringLiteral("reused");
        } else if (!before || !before->alive()) {
            state = QStringLiteral("new");
            ++added;
        } else {
            state = QStringLiteral("hashed");
            ++again;
        }
        out(state + u'\t' + key + u'\t' + QString::number(idx.size) + u'\t' + idx.hash.value_or(QStringLiteral("-")));
    }
    out(QStringLiteral("scan: %1 files, %2 hashed again, %3 new, %4 reused, %5 deleted")
            .arg(scan.files.size())
            .arg(again)
            .arg(added)
            .arg(scan.files.size() - scan.hashed.size())
            .arg(deleted));
    if (o.has("--save-base")) writeBaseIndex(vault, files);
    return 0;
}

int runIndex(const QStringList& args) {
    const Options o =
        parseOptions(args, {"--vault", "--password-file", "--file"}, {}, {"--vault", "--password-file", "--file"});
    const QString vault = requireVault(o.value("--vault"));
    QString problem;
    const auto password = bench::readPasswordFile(o.value("--password-file"), problem);
    if (!password) throw BadInput{problem};
    if (!QFileInfo::exists(vault + QStringLiteral("/mk.json")))
        throw BadInput{QStringLiteral("no mk.json in ") + vault};
    QFile f(o.value("--file"));
    if (!f.open(QIODevice::ReadOnly)) throw BadInput{QStringLiteral("cannot read ") + o.value("--file")};
    if (f.size() > kMaxIndexBytes) throw BadInput{QStringLiteral("the index is larger than 256 MB")};
    const QString text = QString::fromUtf8(f.readAll());

    auto prompt = [pw = *password](QString p) { return bench::answerWith(pw, p); };
    auto codec = EncryptedIndexCodec::withMkJson(std::make_shared<const StoreSyncCrypto>(), prompt, {}, vault);
    json::Object document;
    try {
        document = waitForTask(codec.decodeAsync(text));
    } catch (const RemoteIndexUndecryptable& e) {
        std::fprintf(stderr, "sync_tool: %s\n", e.message().toUtf8().constData());
        return 3;
    }
    if (!document.contains("files")) {
        out(QStringLiteral("index: no \"files\" member; a round would scan the remote folders"));
        return 0;
    }
    FilesRead read;
    try {
        read = readIndexFiles(document);
    } catch (const AppError& e) {
        std::fprintf(stderr, "sync_tool: the index is unreadable: %s\n", e.message().toUtf8().constData());
        return 1;
    }
    for (const auto& [key, idx] : read.files)
        out(QStringLiteral("entry\t%1\t%2\t%3\t%4\t%5")
                .arg(key)
                .arg(idx.ts)
                .arg(idx.size)
                .arg(idx.hash.value_or(QStringLiteral("-")),
                     idx.deleted ? QStringLiteral("deleted") : QStringLiteral("alive")));
    for (const auto& key : read.dropped) out(QStringLiteral("dropped\t\"%1\"").arg(key));
    out(QStringLiteral("index: %1 entries, %2 dropped").arg(read.files.size()).arg(read.dropped.size()));
    return 0;
}

int runSealIndex(const QStringList& args) {
    const Options o = parseOptions(args, {"--vault", "--password-file", "--plain", "--out"}, {},
                                   {"--vault", "--password-file", "--plain", "--out"});
    const QString vault = requireVault(o.value("--vault"));
    QString problem;
    const auto password = bench::readPasswordFile(o.value("--password-file"), problem);
    if (!password) throw BadInput{problem};
    if (!QFileInfo::exists(vault + QStringLiteral("/mk.json")))
        throw BadInput{QStringLiteral("no mk.json in ") + vault};
    QFile in(o.value("--plain"));
    if (!in.open(QIODevice::ReadOnly)) throw BadInput{QStringLiteral("cannot read ") + o.value("--plain")};
    json::Object document;
    try {
        document = json::parseObject(QString::fromUtf8(in.readAll()));
    } catch (const AppError& e) {
        throw BadInput{QStringLiteral("not a JSON object: ") + e.message()};
    }
    auto prompt = [pw = *password](QString p) { return bench::answerWith(pw, p); };
    auto codec = EncryptedIndexCodec::withMkJson(std::make_shared<const StoreSyncCrypto>(), prompt, {}, vault);
    const QString sealed = waitForTask(codec.encodeAsync(document));
    QFile outFile(o.value("--out"));
    if (!outFile.open(QIODevice::WriteOnly) || outFile.write(sealed.toUtf8()) < 0 || !outFile.flush())
        throw IoError(QStringLiteral("cannot write ") + o.value("--out"));
    return 0;
}

}  // namespace

namespace skerrow::synctool {
int runMergeNote(const QStringList& args);
int runMergeTags(const QStringList& args);
int runStore(const QStringList& args);
int runRound(const QStringList& args);
int runEdit(const QStringList& args);
int runHistory(const QStringList& args);
}  // namespace skerrow::synctool

namespace {

struct Command {
    const char* name;
    const char* usage;
    int (*run)(const QStringList& args);
};

// One entry per command.
const Command kCommands[] = {
    {"scan", "scan --vault DIR [--base FILE] [--save-base] [--sync-reminders]", runScan},
    {"index", "index --vault DIR --password-file FILE --file INDEX", runIndex},
    {"seal-index", "seal-index --vault DIR --password-file FILE --plain JSON --out FILE", runSealIndex},
    {"merge-note", "merge-note --vault DIR --password-file FILE [--base NOTE] --local NOTE --remote NOTE --out FILE",
     synctool::runMergeNote},
    {"merge-tags", "merge-tags [--base FILE] --local FILE --remote FILE --out FILE [--kind graph|styles]",
     synctool::runMergeTags},
    {"store",
     "store (--webdav URL --user U --password-file F [--pin SHA256] | --folder DIR)\n"
     "        ls VAULT [FOLDER] | get VAULT PATH LOCAL | put VAULT PATH LOCAL | rm VAULT PATH |\n"
     "        index VAULT [--write FILE [--if-match TAG]]",
     synctool::runStore},
    {"round",
     "round --vault DIR --password-file F (--webdav URL --user U --server-password-file F2 [--pin SHA256] |\n"
     "        --folder DIR) [--vault-id ID] [--confirm-cloud-deletions] [--hold-index-write FILE] [--lang en|zh]\n"
     "        (--webdav URL: the vaults in URL/FernVaults/<vault id>, as the program keeps them at that address;\n"
     "        --folder DIR: in DIR/<vault id>. store --webdav works at URL exactly as given.)",
     synctool::runRound},
    {"edit", "edit --vault DIR --password-file F --note ID --block N --text T   (block N: the first root block is 0)",
     synctool::runEdit},
    {"history", "history --vault DIR --password-file F --note ID", synctool::runHistory},
};

void usage(std::FILE* to) {
    std::fprintf(to, "usage:\n");
    for (const auto& c : kCommands) std::fprintf(to, "  sync_tool %s\n", c.usage);
}

}  // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "sync_tool: %s\n", qPrintable(message));
    });
    QCoreApplication app(argc, argv);
    ScopedLocalization english(QStringLiteral("en"));
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.isEmpty()) {
        std::fprintf(stderr, "sync_tool: a command is needed (sync_tool --help lists them)\n");
        return 2;
    }
    if (args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        usage(stdout);
        return 0;
    }
    const QString name = args.takeFirst();
    for (const auto& c : kCommands) {
        if (name != QLatin1String(c.name)) continue;
        if (args.contains(QStringLiteral("--help"))) {
            std::printf("usage: sync_tool %s\n", c.usage);
            return 0;
        }
        try {
            return c.run(args);
        } catch (const BadInput& e) {
            std::fprintf(stderr, "sync_tool: %s\n", e.message.toUtf8().constData());
            return 2;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "sync_tool: %s\n", errorText(e).simplified().toUtf8().constData());
            return 1;
        }
    }
    std::fprintf(stderr, "sync_tool: unknown command %s (sync_tool --help lists them)\n", name.toUtf8().constData());
    return 2;
}
