// The merge commands of sync_tool: three copies of one note or one tag file in, the merged copy
// out, as a sync round would merge a file changed on both sides.

#include "bench_password.h"
#include "core/sync/block_merge.h"
#include "core/sync/tag_graph_merge.h"
#include "services/store/enc_store.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/wait_for.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <optional>

namespace skerrow::synctool {

namespace {

constexpr qint64 kMaxFileBytes = 256 * 1024 * 1024;

struct Bad {
    QString message;
};

QMap<QString, QString> parse(const QStringList& args, const QStringList& valued, const QStringList& required) {
    QMap<QString, QString> o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (!valued.contains(args[i])) throw Bad{QStringLiteral("unknown argument ") + args[i]};
        if (i + 1 >= args.size()) throw Bad{args[i] + QStringLiteral(" needs a value")};
        o.insert(args[i], args[i + 1]);
        ++i;
    }
    for (const QString& r : required)
        if (!o.contains(r)) throw Bad{r + QStringLiteral(" is required")};
    return o;
}

QByteArray readInput(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw Bad{QStringLiteral("cannot read ") + path};
    if (f.size() > kMaxFileBytes) throw Bad{path + QStringLiteral(" is larger than 256 MB")};
    return f.readAll();
}

json::Object readJsonObject(const QString& path) {
    const QByteArray bytes = readInput(path);
    try {
        return json::parseObject(QString::fromUtf8(bytes));
    } catch (const AppError& e) {
        throw Bad{path + QStringLiteral(" is not a JSON object: ") + e.message()};
    }
}

void say(const QString& line) { std::printf("%s\n", line.toUtf8().constData()); }

int fail(const QString& message, int code) {
    std::fprintf(stderr, "sync_tool: %s\n", message.toUtf8().constData());
    return code;
}

int mergeNote(const QStringList& args) {
    const auto o = parse(args, {"--vault", "--password-file", "--base", "--local", "--remote", "--out"},
                         {"--vault", "--password-file", "--local", "--remote", "--out"});
    const QString vault = o.value("--vault");
    if (!QFileInfo(vault + QStringLiteral("/mk.json")).isFile())
        throw Bad{QStringLiteral("no vault (no mk.json) in ") + vault};
    QString problem;
    const auto password = bench::readPasswordFile(o.value("--password-file"), problem);
    if (!password) throw Bad{problem};
    // The note's id names its file: "<id>.json.enc".
    const QString fileName = QFileInfo(o.value("--local")).fileName();
    if (!fileName.endsWith(QLatin1String(".json.enc")) || fileName.size() <= 9)
        throw Bad{QStringLiteral("--local must name a note file \"<id>.json.enc\"")};
    const QString noteId = fileName.chopped(9);
    for (const char* opt : {"--base", "--local", "--remote"})
        if (o.contains(opt)) readInput(o.value(opt));  // readable and within bounds before the vault opens

    auto repo = std::make_shared<EncryptedRepo>([pw = *password](QString p) { return bench::answerWith(pw, p); },
                                                EncryptedRepo::fileAtomicWrite());
    try {
        waitForTask(repo->init(vault));
    } catch (const PasswordRefusedError&) {
        throw Bad{QStringLiteral("wrong password for ") + vault};
    }
    const auto open = [&](const QString& path) -> json::Object {
        std::optional<json::Object> doc = repo->decryptPrimaryJsonFile(noteId, path);
        if (!doc) throw IoError(ErrorCode::damaged, path + QStringLiteral(" does not open with the note's key"));
        return std::move(*doc);
    };
    std::optional<json::Object> base;
    if (o.contains("--base")) base = open(o.value("--base"));
    const json::Object local = open(o.value("--local"));
    const json::Object remote = open(o.value("--remote"));

    const BlockMergeResult r = blockLevelMerge(base ? &*base : nullptr, local, remote, Clock::current().nowMs());
    if (!r.mergedDoc)
        return fail(QStringLiteral("no merge: %1%2")
                        .arg(QString::fromLatin1(blockMergeFailureName(r.failure)),
                             r.detail.isEmpty() ? QString() : u' ' + r.detail),
                    1);
    const std::optional<QString> sealed = repo->encryptPrimaryJsonContent(noteId, *r.mergedDoc);
    if (!sealed) return fail(QStringLiteral("the merged note could not be sealed with its key"), 1);
    fileio::writeAtomicSync(o.value("--out"), sealed->toUtf8());
    say(QStringLiteral("merge-note: %1 merged: %2 auto, %3 identical, %4 newer wins")
            .arg(noteId)
            .arg(r.autoResolved)
            .arg(r.identicalChanges)
            .arg(r.lwwResolved));
    return 0;
}

int mergeTags(const QStringList& args) {
    const auto o = parse(args, {"--base", "--local", "--remote", "--out", "--kind"}, {"--local", "--remote", "--out"});
    QString kind = o.value("--kind");
    if (kind.isEmpty()) {
        const QString name = QFileInfo(o.value("--local")).fileName();
        kind = name == QLatin1String("tag_styles_v2.json") ? QStringLiteral("styles") : QStringLiteral("graph");
    }
    if (kind != QLatin1String("graph") && kind != QLatin1String("styles"))
        throw Bad{QStringLiteral("--kind must be graph or styles")};
    std::optional<json::Object> base;
    if (o.contains("--base")) base = readJsonObject(o.value("--base"));
    const json::Object local = readJsonObject(o.value("--local"));
    const json::Object remote = readJsonObject(o.value("--remote"));
    QString merged;
    if (kind == QLatin1String("graph")) {
        const TagGraphMergeResult r = tagGraphMerge(base ? &*base : nullptr, local, remote);
        if (!r.ok()) return fail(QStringLiteral("no merge: wrong type of ") + r.typeError, 1);
        merged = r.mergedJson;
        say(QStringLiteral("merge-tags: graph merged: %1 added, %2 auto, %3 newer wins")
                .arg(r.added)
                .arg(r.autoResolved)
                .arg(r.lwwResolved));
    } else {
        merged = tagStylesMerge(base ? &*base : nullptr, local, remote);
        say(QStringLiteral("merge-tags: styles merged"));
    }
    fileio::writeAtomicSync(o.value("--out"), merged.toUtf8());
    return 0;
}

int guarded(int (*run)(const QStringList&), const QStringList& args) {
    try {
        return run(args);
    } catch (const Bad& e) {
        return fail(e.message, 2);
    }
}

}  // namespace

int runMergeNote(const QStringList& args) { return guarded(mergeNote, args); }
int runMergeTags(const QStringList& args) { return guarded(mergeTags, args); }

}  // namespace skerrow::synctool
