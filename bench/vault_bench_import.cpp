// vault_bench --import DIR --vault VAULT --password-file FILE
//   Every "*.md" file under DIR (recursively, links not followed) is imported through the
//   program's own import of documents (the one "Import Documents..." runs), so its figure is
//   the user's: one note a file, titled by its file name, its front matter the header fields
//   (subtitle, author line, abstract, aliases), its body the blocks of the editor's Markdown
//   reader (so "<details>" is a collapsible block and "![[x]]" an embed). Files skipped by rule
//   (not UTF-8, empty, larger than 8 MiB) and files that failed (unreadable, refused or not
//   stored by the import) are reported by name on stderr; the run goes on. The vault (created
//   when VAULT does not hold one yet) is then closed, opened again and every imported note read
//   back and compared (title, block types in order, subtitle). One JSON line: counts, the
//   blocks by type, the skipped and failed files and timings (ms).
//
// vault_bench --make-markdown DIR --count N [--kb K]
//   Writes N Markdown files of about K KiB (default 20) into DIR: headings, lists,
//   tasks, quotes, fenced code, tables, links, emphasis and Chinese text.
//
// vault_bench --typing --vault VAULT --password-file FILE [--seconds S] [--kb K]
//   A note of about K KiB (default 100) changes every 100 ms for S seconds (default 20)
//   on the real clock, saved through the note service's debounced save as an editor
//   does. One JSON line: file writes, the time from the last change until it was on
//   disk, and the writes of one more unchanged save (must be 0).
//
// Exit codes: 0 done and everything read back, 1 failed (for --import: a file failed
// for another reason than the rules above, or a note read back differently), 2 bad input.

#include "bench_password.h"
#include "vault_bench_import.h"

#include "models/document/draft_document.h"
#include "services/imports/document_import.h"
#include "services/notes/file_service.h"
#include "services/notes/note_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/wait_for.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>
#include <map>
#include <optional>
#include <random>

namespace skerrow::bench {

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitBadInput = 2;
constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;

const char* const kUsage =
    "usage: vault_bench --import DIR --vault VAULT --password-file FILE\n"
    "       vault_bench --make-markdown DIR --count N [--kb K]\n"
    "       vault_bench --typing --vault VAULT --password-file FILE [--seconds S] [--kb K]\n";

int fail(int code, const QString& message) {
    std::fprintf(stderr, "vault_bench: %s\n", message.toLocal8Bit().constData());
    if (code == kExitBadInput) std::fputs(kUsage, stderr);
    return code;
}

// "--name value" pairs after the mode flag; nothing (and a problem text) on a malformed list.
std::optional<std::map<QString, QString>> options(const QStringList& args, const QString& mode,
                                                 const QStringList& allowed, QString& problem) {
    std::map<QString, QString> out;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == mode && !allowed.contains(mode)) continue;
        if (!allowed.contains(a)) {
            problem = QStringLiteral("unknown option ") + a;
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            problem = QStringLiteral("missing value for ") + a;
            return std::nullopt;
        }
        out[a] = args[++i];
    }
    return out;
}

std::optional<int> positive(const std::map<QString, QString>& o, const QString& key, int fallback, QString& problem) {
    auto it = o.find(key);
    if (it == o.end()) return fallback;
    bool ok = false;
    const int v = it->second.toInt(&ok);
    if (!ok || v <= 0) {
        problem = QStringLiteral("not a positive number: ") + it->second;
        return std::nullopt;
    }
    return v;
}

// Writes of the note index and of the derived index, counted through the store's write callback.
struct SaveCounts {
    int index = 0;
    int derivedIndex = 0;
};
SaveCounts saveCounts;

QCoro::Task<void> countedWrite(QString path, QString text) {
    if (path.endsWith(QLatin1String("/index.json.enc"))) ++saveCounts.index;
    if (path.endsWith(QLatin1String("/derived_index.enc.json"))) ++saveCounts.derivedIndex;
    co_await FileService::writeAtomic(std::move(path), std::move(text));
}

std::shared_ptr<VaultSession> session;

QCoro::Task<void> openVault(QString vault, QString password) {
    VaultSession::Options options;
    options.vaultPath = vault;
    options.passwordPrompt = [password](QString text) { return bench::answerWith(password, text); };
    options.atomicWrite = &countedWrite;
    session = co_await VaultSession::open(std::move(options));
}

// Awaits what is pending (note saves, the derived index's save) and closes the vault.
QCoro::Task<void> closeVault() {
    if (!session) co_return;
    std::shared_ptr<VaultSession> closing = std::exchange(session, nullptr);
    const VaultSession::CloseReport report = co_await closing->close();
    if (!report.complete())
        std::fprintf(stderr, "vault_bench: closing did not finish: %s\n",
                     report.unfinished.join(QStringLiteral(", ")).toLocal8Bit().constData());
}

struct Imported {
    QString id;
    QString title;
    QStringList types;  // the block types in order
    QString subtitle;   // from the front matter; empty when none
};

// What the import is to make of a Markdown file: the blocks of the editor's reader, in order,
// and the front matter's subtitle.
struct ReadFile {
    QStringList types;
    QString subtitle;
};

ReadFile readFile(const QString& text) {
    const imports::MarkdownNote note = imports::readMarkdownNote(text, /*frontMatter=*/true);
    ReadFile r;
    const json::Object& blocks = note.body.at("blocks").as_object();
    for (const json::Value& id : note.body.at("root").as_array())
        r.types << doc::blockType(blocks.at(id.as_string()).as_object());
    r.subtitle = note.subtitle.value_or(QString()).trimmed();
    return r;
}

QStringList blockTypes(const json::Object& doc) {
    QStringList out;
    const json::Object& body = doc.at("doc").as_object();
    const json::Object& blocks = body.at("blocks").as_object();
    for (const json::Value& id : body.at("root").as_array()) {
        const json::Value* block = blocks.if_contains(id.as_string());
        out << (block && block->is_object() ? doc::blockType(block->as_object()) : QString());
    }
    return out;
}

QCoro::Task<int> importAll(QString dir, QString vault, QString password) {
    QElapsedTimer t;
    t.start();
    co_await openVault(vault, password);
    const qint64 openMs = t.restart();

    QStringList files;
    QDirIterator it(dir, {QStringLiteral("*.md")}, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    files.sort();

    json::Array skipped, failed;
    auto report = [](json::Array& list, const char* what, const QString& rel, const QString& reason) {
        std::fprintf(stderr, "vault_bench: %s %s: %s\n", what, rel.toLocal8Bit().constData(), reason.toLocal8Bit().constData());
        json::Object s;
        s["file"] = json::str(rel);
        s["reason"] = json::str(reason);
        list.emplace_back(std::move(s));
    };
    // Skipped by the import's rules: the run still counts as done.
    auto skip = [&](const QString& rel, const QString& reason) { report(skipped, "skipped", rel, reason); };
    // Failed for any other reason: the run fails.
    auto failFile = [&](const QString& rel, const QString& reason) { report(failed, "failed", rel, reason); };

    std::vector<Imported> imported;
    qint64 bytes = 0;
    t.restart();
    // The bench's own rules first (reported by name), then the program's import of the rest.
    QStringList paths;
    std::vector<ReadFile> expected;
    std::vector<qint64> sizes;
    for (const QString& path : files) {
        const QString rel = QDir(dir).relativeFilePath(path);
        const QFileInfo info(path);
        if (info.size() > kMaxFileBytes) {
            skip(rel, QStringLiteral("larger than 8 MiB"));
            continue;
        }
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            failFile(rel, QStringLiteral("cannot be read: ") + f.errorString());
            continue;
        }
        const QByteArray raw = f.readAll();
        QString text;
        try {
            text = decodeUtf8Strict(raw);
        } catch (const FormatError&) {
            skip(rel, QStringLiteral("not UTF-8"));
            continue;
        }
        if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
        if (text.trimmed().isEmpty()) {
            skip(rel, QStringLiteral("empty"));
            continue;
        }
        paths << path;
        expected.push_back(readFile(text));
        sizes.push_back(raw.size());
    }
    QCoro::Task<imports::DocumentImportReport> importing = imports::importDocuments(session, paths);
    const imports::DocumentImportReport result = co_await std::move(importing);
    for (std::size_t i = 0; i < result.files.size() && i < expected.size(); ++i) {
        const imports::DocumentImportOutcome& outcome = result.files[i];
        const QString rel = QDir(dir).relativeFilePath(outcome.path);
        if (outcome.kind == imports::DocumentImportOutcome::Kind::failed) {
            failFile(rel, QStringLiteral("not imported: ") + outcome.message);
            continue;
        }
        if (outcome.kind == imports::DocumentImportOutcome::Kind::skipped) {
            skip(rel, QStringLiteral("skipped by the import"));
            continue;
        }
        imported.push_back({outcome.noteId, imports::importedNoteTitle(outcome.path, 0), expected[i].types,
                            expected[i].subtitle});
        bytes += sizes[i];
    }
    const qint64 importMs = t.restart();
    co_await closeVault();  // what the import left pending (the derived index's save) is written here
    const qint64 indexMs = t.restart();
    const SaveCounts importSaves = saveCounts;

    t.restart();
    co_await openVault(vault, password);
    const qint64 reopenMs = t.restart();

    int readBack = 0, mismatches = 0;
    qint64 blocks = 0;
    std::map<QString, std::int64_t> byType;
    int withHeaderFields = 0;
    json::Array titles;
    auto repo = session->storeShared();
    for (const Imported& note : imported) {
        std::optional<json::Object> doc;
        try {
            doc = co_await repo->readPrimaryJson(note.id);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vault_bench: note %s not readable: %s\n", note.id.toLocal8Bit().constData(),
                         errorText(e).toLocal8Bit().constData());
        }
        if (!doc) {
            ++mismatches;
            continue;
        }
        ++readBack;
        const QStringList types = blockTypes(*doc);
        blocks += types.size();
        for (const QString& type : types) ++byType[type];
        const json::Object& meta = doc->at("meta").as_object();
        const QString subtitle = json::optString(meta, "subtitle").value_or(QString());
        if (!subtitle.isEmpty() || json::optString(meta, "author_line") || json::optString(meta, "abstract_text"))
            ++withHeaderFields;
        titles.emplace_back(json::str(json::getString(meta, "title")));
        if (types != note.types || json::getString(meta, "title") != note.title || subtitle != note.subtitle) ++mismatches;
    }
    const qint64 readMs = t.elapsed();

    json::Object timings;
    timings["open"] = openMs;
    timings["import"] = importMs;
    timings["index_save"] = indexMs;
    timings["reopen"] = reopenMs;
    timings["read_all"] = readMs;
    json::Object out;
    out["mode"] = "import";
    out["files"] = std::int64_t(files.size());
    out["imported"] = std::int64_t(imported.size());
    out["skipped"] = std::int64_t(skipped.size());
    out["failed"] = std::int64_t(failed.size());
    out["bytes"] = bytes;
    out["blocks"] = blocks;
    json::Object types;
    for (const auto& [type, n] : byType) types[type.toStdString()] = n;
    out["block_types"] = std::move(types);
    out["with_header_fields"] = withHeaderFields;
    out["titles"] = std::move(titles);
    out["read_back"] = readBack;
    out["mismatches"] = mismatches;
    out["timings_ms"] = std::move(timings);
    const bool anyFailed = !failed.empty();
    json::Object saves;
    saves["index"] = importSaves.index;
    saves["derived_index"] = importSaves.derivedIndex;
    out["import_saves"] = std::move(saves);
    out["skipped_files"] = std::move(skipped);
    out["failed_files"] = std::move(failed);
    std::printf("%s\n", json::write(out).toUtf8().constData());
    co_await closeVault();
    co_return mismatches == 0 && !anyFailed ? 0 : kExitFailed;
}

// ---- generated Markdown -------------------------------------------------------------

const char* const kWords[] = {"garden", "ledger", "harbor", "quiet", "copper", "meadow", "signal", "window", "thread",
                              "orchard", "lantern", "river", "paper", "engine", "winter", "summit", "pocket", "mirror"};
const char* const kHan[] = {"笔记", "花园", "河流", "纸张", "灯笼", "冬天", "山顶", "镜子", "计划", "会议"};

QString words(std::mt19937& rng, int n) {
    std::uniform_int_distribution<int> pick(0, int(std::size(kWords)) - 1);
    QStringList out;
    for (int i = 0; i < n; ++i) out << QString::fromLatin1(kWords[pick(rng)]);
    return out.join(QLatin1Char(' '));
}

QString han(std::mt19937& rng, int n) {
    std::uniform_int_distribution<int> pick(0, int(std::size(kHan)) - 1);
    QString out;
    for (int i = 0; i < n; ++i) out += QString::fromUtf8(kHan[pick(rng)]);
    return out;
}

QString markdownFile(int i, int kb) {
    std::mt19937 rng(unsigned(i) * 2654435761u + 7u);
    QString md = QStringLiteral("# Note %1 %2\n\n").arg(i).arg(words(rng, 3));
    int section = 0;
    while (md.toUtf8().size() < kb * 1024) {
        md += QStringLiteral("## %1 %2\n\n").arg(words(rng, 2), han(rng, 2));
        md += QStringLiteral("%1 **%2** and *%3* with `code` and [a link](https://example.org/%4).\n\n")
                  .arg(words(rng, 40), words(rng, 2), words(rng, 2))
                  .arg(section);
        md += han(rng, 30) + QStringLiteral("。\n\n");
        for (int k = 0; k < 4; ++k) md += QStringLiteral("- %1\n").arg(words(rng, 6));
        md += QStringLiteral("  - nested %1\n\n").arg(words(rng, 3));
        md += QStringLiteral("- [x] %1\n- [ ] %2\n\n").arg(words(rng, 4), words(rng, 4));
        md += QStringLiteral("> %1\n\n").arg(words(rng, 12));
        md += QStringLiteral("```cpp\nint value%1 = %2;\n```\n\n").arg(section).arg(section * 7);
        md += QStringLiteral("| name | value |\n|---|---|\n| %1 | %2 |\n| %3 | %4 |\n\n")
                  .arg(words(rng, 1))
                  .arg(section)
                  .arg(han(rng, 1))
                  .arg(section + 1);
        ++section;
    }
    return md;
}

// ---- typing -------------------------------------------------------------------------

json::Object paragraph(const QString& id, const QString& text) {
    json::Object content;
    content["text"] = json::str(text);
    content["spans"] = json::Array();
    json::Object b;
    b["id"] = json::str(id);
    b["type"] = "paragraph";
    b["content"] = std::move(content);
    b["attrs"] = json::Object();
    return b;
}

QCoro::Task<int> typing(QString vault, QString password, int seconds, int kb) {
    co_await openVault(vault, password);
    auto repo = session->storeShared();
    const IndexRecord record = co_await repo->create(QStringLiteral("note"), {}, QStringLiteral("Typing"));
    auto entry = std::make_shared<NoteEntry>(QDir(vault).filePath(QStringLiteral("notes/%1.md.enc").arg(record.id)),
                                             NoteMeta(QStringLiteral("Typing"), false, NoteKind::note, record.created, {}),
                                             QString());
    // About kb KiB of text in blocks of 500 characters.
    const int blockCount = std::max(1, kb * 1024 / 520);
    std::mt19937 rng(42);
    json::Array root;
    json::Object blocks;
    for (int i = 0; i < blockCount; ++i) {
        const QString id = QStringLiteral("b%1").arg(i);
        root.emplace_back(json::str(id));
        blocks[json::str(id)] = paragraph(id, words(rng, 70).left(500));
    }
    NoteService& notes = session->noteService();
    const int writesBefore = notes.writesDone();
    const int changes = seconds * 10;
    QElapsedTimer clock;
    clock.start();
    qint64 lastChange = 0;
    json::Object map;
    for (int i = 0; i < changes; ++i) {
        json::Object& block = blocks[json::str(QStringLiteral("b%1").arg(i % blockCount))].as_object();
        json::Object& content = block["content"].as_object();
        content["text"] = json::str(json::getString(content, "text") + QLatin1Char('x'));
        map = json::Object();
        map["root"] = root;
        map["blocks"] = blocks;
        notes.savePrimaryJsonDebounced(map, entry, record.id);
        lastChange = clock.elapsed();
        co_await sleepFor(100);
    }
    while (notes.hasPendingPrimaryJson(record.id) || notes.isNoteBusy(record.id) ||
           notes.writesDone() == writesBefore)
        co_await sleepFor(1);
    const qint64 onDisk = clock.elapsed();
    const int writes = notes.writesDone() - writesBefore;

    const std::optional<json::Object> stored = co_await repo->readPrimaryJson(record.id);
    const bool matches = stored && json::write(stored->at("doc").as_object().at("blocks")) == json::write(blocks);

    notes.savePrimaryJsonDebounced(map, entry, record.id);
    co_await notes.flushPrimaryJson(record.id);
    const int unchangedWrites = notes.writesDone() - writesBefore - writes;

    json::Object out;
    out["mode"] = "typing";
    out["note_bytes"] = std::int64_t(json::writeUtf8(map).size());
    out["changes"] = changes;
    out["interval_ms"] = 100;
    out["writes"] = writes;
    out["last_change_to_disk_ms"] = onDisk - lastChange;
    out["unchanged_save_writes"] = unchangedWrites;
    out["disk_matches_last_change"] = matches;
    std::printf("%s\n", json::write(out).toUtf8().constData());
    co_await closeVault();
    co_return matches && unchangedWrites == 0 ? 0 : kExitFailed;
}

}  // namespace

int runImport(const QStringList& args) {
    QString problem;
    const auto o = options(args, QStringLiteral("--import"),
                           {QStringLiteral("--import"), QStringLiteral("--vault"), QStringLiteral("--password-file")}, problem);
    if (!o) return fail(kExitBadInput, problem);
    if (!o->count(QStringLiteral("--import")) || !o->count(QStringLiteral("--vault")) ||
        !o->count(QStringLiteral("--password-file")))
        return fail(kExitBadInput, QStringLiteral("missing option"));
    const QString dir = o->at(QStringLiteral("--import"));
    if (!QFileInfo(dir).isDir()) return fail(kExitBadInput, QStringLiteral("not a folder: ") + dir);
    const auto password = bench::readPasswordFile(o->at(QStringLiteral("--password-file")), problem);
    if (!password) return fail(kExitBadInput, problem);
    try {
        return waitForTask(importAll(dir, o->at(QStringLiteral("--vault")), *password));
    } catch (const std::exception& e) {
        return fail(kExitFailed, errorText(e));
    }
}

int runMakeMarkdown(const QStringList& args) {
    QString problem;
    const auto o = options(args, QStringLiteral("--make-markdown"),
                           {QStringLiteral("--make-markdown"), QStringLiteral("--count"), QStringLiteral("--kb")}, problem);
    if (!o) return fail(kExitBadInput, problem);
    if (!o->count(QStringLiteral("--make-markdown")) || !o->count(QStringLiteral("--count")))
        return fail(kExitBadInput, QStringLiteral("missing option"));
    const auto count = positive(*o, QStringLiteral("--count"), 0, problem);
    const auto kb = positive(*o, QStringLiteral("--kb"), 20, problem);
    if (!count || !kb) return fail(kExitBadInput, problem);
    const QString dir = o->at(QStringLiteral("--make-markdown"));
    if (!QDir().mkpath(dir)) return fail(kExitFailed, QStringLiteral("cannot create ") + dir);
    qint64 bytes = 0;
    for (int i = 0; i < *count; ++i) {
        const QByteArray md = markdownFile(i, *kb).toUtf8();
        QFile f(QDir(dir).filePath(QStringLiteral("part%1/note-%2.md").arg(i % 10).arg(i, 4, 10, QLatin1Char('0'))));
        QDir().mkpath(QFileInfo(f).absolutePath());
        if (!f.open(QIODevice::WriteOnly) || f.write(md) != md.size())
            return fail(kExitFailed, QStringLiteral("cannot write ") + f.fileName());
        bytes += md.size();
    }
    std::printf("{\"mode\":\"make-markdown\",\"files\":%d,\"bytes\":%lld}\n", *count, static_cast<long long>(bytes));
    return 0;
}

int runTyping(const QStringList& args) {
    QString problem;
    const auto o = options(args, QStringLiteral("--typing"),
                           {QStringLiteral("--vault"), QStringLiteral("--password-file"), QStringLiteral("--seconds"),
                            QStringLiteral("--kb")},
                           problem);
    if (!o) return fail(kExitBadInput, problem);
    if (!o->count(QStringLiteral("--vault")) || !o->count(QStringLiteral("--password-file")))
        return fail(kExitBadInput, QStringLiteral("missing option"));
    const auto seconds = positive(*o, QStringLiteral("--seconds"), 20, problem);
    const auto kb = positive(*o, QStringLiteral("--kb"), 100, problem);
    if (!seconds || !kb) return fail(kExitBadInput, problem);
    const auto password = bench::readPasswordFile(o->at(QStringLiteral("--password-file")), problem);
    if (!password) return fail(kExitBadInput, problem);
    try {
        return waitForTask(typing(o->at(QStringLiteral("--vault")), *password, *seconds, *kb));
    } catch (const std::exception& e) {
        return fail(kExitFailed, errorText(e));
    }
}

}  // namespace skerrow::bench
