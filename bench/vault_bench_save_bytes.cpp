// vault_bench --save-bytes: the bytes one edit of one note writes to disk, as a user's save does.
//
//   vault_bench --save-bytes --vault DIR --password-file FILE [--saves K] [--whole-index] [--whole-derived]
//
// Opens an existing vault (vault_bench --notes N makes one) through the vault session, waits for
// its derived index to be in place and saved, then K times (default 20) types one sentence at the
// end of the first paragraph of another note, saves it and waits until the note, the note index
// and the derived index are written. Each save's bytes come from the process's "write_bytes" in
// /proc/self/io (what reached the block layer), split into the note and index writes ("store")
// and the derived index's save ("derived"); resident memory is read before and after each save.
// With --whole-index every save writes the whole note index again, as saves did before the index
// kept a journal, and with --whole-derived the whole derived index (to compare). The line also
// tells the sizes of the files after the saves and whether the stored derived index was written
// again (its inode or size changed). Prints one JSON line; exit codes: 0 done, 1 failed, 2 bad input,
// 3 wrong password.

#include "vault_bench_import.h"

#include "bench_password.h"
#include "core/derived/derived_service.h"
#include "models/note_model.h"
#include "services/notes/note_service.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/wait_for.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <cstdio>
#include <map>
#include <vector>

#include <sys/stat.h>

namespace skerrow::bench {

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitWrongPassword = 3;

const char* const kSaveBytesUsage =
    "usage: vault_bench --save-bytes --vault DIR --password-file FILE [--saves K] [--whole-index] [--whole-derived]\n";

int failSaveBytes(int code, const QString& message) {
    std::fprintf(stderr, "vault_bench: %s\n", message.toLocal8Bit().constData());
    if (code == kExitBadInput) std::fputs(kSaveBytesUsage, stderr);
    return code;
}

// A counter of /proc/self/io ("write_bytes", "wchar"); -1 when it cannot be read.
qint64 procIo(const char* name) {
    QFile f(QStringLiteral("/proc/self/io"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray prefix = QByteArray(name) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().toLongLong();
    return -1;
}

qint64 rssKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

qint64 fileSize(const QString& path) { return QFileInfo::exists(path) ? QFileInfo(path).size() : 0; }

// The file's inode and size, to tell a file written again from one left alone.
std::pair<quint64, qint64> identityOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {0, -1};
    return {quint64(st.st_ino), qint64(st.st_size)};
}

json::Object summary(std::vector<qint64> values) {
    json::Object o;
    if (values.empty()) return o;
    std::sort(values.begin(), values.end());
    qint64 total = 0;
    for (qint64 v : values) total += v;
    o["median"] = std::int64_t(values[values.size() / 2]);
    o["max"] = std::int64_t(values.back());
    o["min"] = std::int64_t(values.front());
    o["mean"] = std::int64_t(total / qint64(values.size()));
    return o;
}

// The note's document with a sentence added to its first paragraph (a paragraph made when none).
json::Object withSentence(std::optional<json::Object> stored, int turn) {
    json::Object doc;
    if (stored)
        if (const json::Object* d = json::optObject(*stored, "doc")) doc = *d;
    if (!doc.contains("blocks") || !doc["blocks"].is_object()) doc["blocks"] = json::Object();
    if (!doc.contains("root") || !doc["root"].is_array()) doc["root"] = json::Array();
    json::Object& blocks = doc["blocks"].as_object();
    json::Array& root = doc["root"].as_array();
    const QString sentence = QStringLiteral(" A sentence typed in turn %1 of the measurement.").arg(turn);
    for (const json::Value& id : root) {
        if (!id.is_string()) continue;
        auto it = blocks.find(id.as_string());
        if (it == blocks.end() || !it->value().is_object()) continue;
        json::Object& block = it->value().as_object();
        if (json::stringOr(block, "type", {}) != QStringLiteral("paragraph")) continue;
        json::Object* content = block.contains("content") ? block["content"].if_object() : nullptr;
        if (!content) continue;
        (*content)["text"] = json::str(json::stringOr(*content, "text", {}) + sentence);
        return doc;
    }
    const QString id = QStringLiteral("typed%1").arg(turn);
    json::Object content;
    content["text"] = json::str(sentence.trimmed());
    content["spans"] = json::Array();
    json::Object block;
    block["id"] = json::str(id);
    block["type"] = "paragraph";
    block["content"] = std::move(content);
    block["attrs"] = json::Object();
    blocks[json::str(id)] = std::move(block);
    root.emplace_back(json::str(id));
    return doc;
}

QCoro::Task<int> measure(QString vault, QString password, int saves, bool wholeIndex, bool wholeDerived) {
    VaultSession::Options options;
    options.vaultPath = vault;
    options.passwordPrompt = [password](QString text) { return bench::answerWith(password, text); };
    std::shared_ptr<VaultSession> session = co_await VaultSession::open(std::move(options));
    auto repo = session->storeShared();
    if (wholeIndex) repo->setIndexJournalFrom(std::numeric_limits<qint64>::max());
    co_await session->derivedIndexStarted();
    co_await session->derived().flushPending();
    co_await repo->saveIndex();  // whatever the opening left to write
    if (wholeDerived) session->derived().setJournalFrom(std::numeric_limits<qint64>::max());
    const QString derivedFile = vault + QStringLiteral("/derived_index.enc.json");
    const auto derivedBefore = identityOf(derivedFile);

    const QList<IndexRecord> records = repo->records();
    std::vector<IndexRecord> live;
    for (const IndexRecord& r : records)
        if (!r.trashed) live.push_back(r);
    if (live.empty()) {
        co_await session->close();
        co_return failSaveBytes(kExitFailed, QStringLiteral("the vault holds no note"));
    }
    NoteService& notes = session->noteService();
    std::vector<qint64> storeBytes, derivedBytes, totalBytes, storeChars, rssGrowth;
    qint64 rssPeak = rssKb();
    for (int turn = 0; turn < saves; ++turn) {
        const IndexRecord& record = live[std::size_t((qint64(turn) * 7919) % qint64(live.size()))];
        const std::optional<json::Object> stored = co_await repo->readPrimaryJson(record.id);
        json::Object doc = withSentence(stored, turn);
        auto entry = std::make_shared<NoteEntry>(
            QDir(vault).filePath(QStringLiteral("notes/%1.md.enc").arg(record.id)),
            NoteMeta(record.title, false, NoteKind::note, record.created, {}), QString());
        const qint64 rssBefore = rssKb();
        const qint64 before = procIo("write_bytes");
        const qint64 charsBefore = procIo("wchar");
        notes.savePrimaryJsonDebounced(std::move(doc), entry, record.id);
        co_await notes.flushPrimaryJson(record.id);  // the note, then its index record
        const qint64 afterStore = procIo("write_bytes");
        const qint64 charsAfterStore = procIo("wchar");
        co_await session->derived().flushPending();
        const qint64 after = procIo("write_bytes");
        const qint64 rssAfter = rssKb();
        rssPeak = std::max(rssPeak, rssAfter);
        storeBytes.push_back(afterStore - before);
        derivedBytes.push_back(after - afterStore);
        totalBytes.push_back(after - before);
        storeChars.push_back(charsAfterStore - charsBefore);
        rssGrowth.push_back(rssAfter - rssBefore);
        const std::optional<json::Object> back = co_await repo->readPrimaryJson(record.id);
        const QString want = QStringLiteral("typed in turn %1 of").arg(turn);
        if (!back || !json::write(*back).contains(want)) {
            co_await session->close();
            co_return failSaveBytes(kExitFailed, QStringLiteral("turn %1: the note did not read back with its sentence").arg(turn));
        }
    }
    json::Object out;
    out["mode"] = "save-bytes";
    out["notes"] = std::int64_t(live.size());
    out["saves"] = saves;
    out["whole_index"] = wholeIndex;
    out["whole_derived"] = wholeDerived;
    out["write_bytes_per_save"] = summary(totalBytes);
    out["store_write_bytes_per_save"] = summary(storeBytes);
    out["derived_write_bytes_per_save"] = summary(derivedBytes);
    out["store_wchar_per_save"] = summary(storeChars);
    out["rss_growth_kb_per_save"] = summary(rssGrowth);
    out["rss_peak_mb"] = std::int64_t(rssPeak / 1024);
    out["index_file_bytes"] = std::int64_t(fileSize(vault + QStringLiteral("/index.json.enc")));
    out["index_journal_bytes"] = std::int64_t(fileSize(vault + QStringLiteral("/.keyguard/index_journal")));
    out["derived_index_bytes"] = std::int64_t(fileSize(derivedFile));
    out["derived_journal_bytes"] = std::int64_t(fileSize(vault + QStringLiteral("/.keyguard/derived_index_journal")));
    out["derived_index_rewritten"] = identityOf(derivedFile) != derivedBefore;
    co_await session->close();
    std::printf("%s\n", json::write(out).toUtf8().constData());
    co_return 0;
}

}  // namespace

int runSaveBytes(const QStringList& args) {
    QString vault;
    QString passwordFile;
    int saves = 20;
    bool wholeIndex = false;
    bool wholeDerived = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--save-bytes")) continue;
        if (a == QLatin1String("--whole-index")) {
            wholeIndex = true;
            continue;
        }
        if (a == QLatin1String("--whole-derived")) {
            wholeDerived = true;
            continue;
        }
        if (i + 1 >= args.size()) return failSaveBytes(kExitBadInput, QStringLiteral("missing value for ") + a);
        const QString value = args[++i];
        if (a == QLatin1String("--vault")) {
            vault = value;
        } else if (a == QLatin1String("--password-file")) {
            passwordFile = value;
        } else if (a == QLatin1String("--saves")) {
            bool ok = false;
            saves = value.toInt(&ok);
            if (!ok || saves <= 0) return failSaveBytes(kExitBadInput, QStringLiteral("not a positive number: ") + value);
        } else {
            return failSaveBytes(kExitBadInput, QStringLiteral("unknown option ") + a);
        }
    }
    if (vault.isEmpty() || passwordFile.isEmpty()) return failSaveBytes(kExitBadInput, QStringLiteral("missing option"));
    if (!QFileInfo::exists(vault + QStringLiteral("/mk.json")))
        return failSaveBytes(kExitBadInput, QStringLiteral("not a vault: ") + vault);
    QString problem;
    const auto password = bench::readPasswordFile(passwordFile, problem);
    if (!password) return failSaveBytes(kExitBadInput, problem);
    try {
        return waitForTask(measure(vault, *password, saves, wholeIndex, wholeDerived));
    } catch (const PasswordRefusedError& e) {
        return failSaveBytes(kExitWrongPassword, errorText(e));
    } catch (const std::exception& e) {
        return failSaveBytes(kExitFailed, errorText(e));
    }
}

}  // namespace skerrow::bench
