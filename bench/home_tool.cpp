// home_tool: the note list of a vault as the home page builds it, from the command line.
//
//   home_tool --vault DIR --password-file FILE --list [--query Q] [--filter NAME=VALUE]...
//             [--sort KEY] [--settings FILE] [--tree tags|paths|dates]
//   home_tool --vault DIR --password-file FILE --pin ID
//   home_tool --vault DIR --password-file FILE --new-note FILE
//   home_tool --vault DIR --password-file FILE --duplicate ID
//   home_tool --vault DIR --password-file FILE --export ID FORMAT --downloads DIR
//   home_tool [--vault DIR --password-file FILE] --call METHOD [JSON]
//
// --list prints one JSON line per listed note in display order (id, title, shown tags,
// pinned, kind, effective kind, score), then one line with the tag statistics and the
// restored navigation state. Filters: pinnedOnly, showHidden, locked (true/false), kind,
// taskStatus, taskPriority, focus (none, today, recent7, pinned). Sort keys: updated,
// created, title, remindAt, fileSize. --settings reads the search weights and "navPrefs"
// from that settings file. --tree prints, in place of the notes, one JSON line with the tag
// graph's tree, the tag-path tree or the date tree of the listed notes (each node's key, name,
// counts, note ids and children). --pin toggles the pin of the note (its id or its file) as the
// program does: the note's flag and the vault's "pin_order.json". --new-note makes a note from
// the Markdown file ("-" reads standard input; at most 16 MiB) as the new-note flow does and
// prints its id and title; --duplicate copies a note as the note menu does (document,
// attachments, note password) and prints the copy's id, title and attachment count and the
// milliseconds it took; --export writes the note as the headless export does (Markdown; the
// other formats answer that they are not available) under a free name in DIR and prints the
// path. --call answers a sub-window's call as the main window's handler does (with the vault
// open, or without one when --vault is left out): one line, {"result": ...} or {"error": text,
// "code": name} with exit 1. Nothing else is written (a "write_primary_json" call writes).
//
// Exit codes: 0 done, 1 failed, 2 bad input, 3 wrong password.

#include "bench_password.h"
#include "config/s.h"
#include "config/settings_service.h"
#include "core/derived/derived_service.h"
#include "core/tags/tag_service_v2.h"
#include "platform/app_paths.h"
#include "services/explorer/date_tree.h"
#include "services/explorer/list_query.h"
#include "services/explorer/navigation_state.h"
#include "services/explorer/note_catalog.h"
#include "services/explorer/pin_order_store.h"
#include "services/explorer/search_controller.h"
#include "services/explorer/tag_tree_builder.h"
#include "services/main_window_calls.h"
#include "services/notes/note_resolver.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "services/tabs/export_hooks.h"
#include "services/tabs/note_flows.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/wait_for.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStringDecoder>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

using namespace skerrow;
using namespace skerrow::explorer;

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitWrongPassword = 3;

const char* const kUsage =
    "usage: home_tool --vault DIR --password-file FILE --list [--query Q] [--filter NAME=VALUE]...\n"
    "                 [--sort KEY] [--settings FILE] [--tree tags|paths|dates]\n"
    "       home_tool --vault DIR --password-file FILE --pin ID\n"
    "       home_tool --vault DIR --password-file FILE --new-note FILE\n"
    "       home_tool --vault DIR --password-file FILE --duplicate ID\n"
    "       home_tool --vault DIR --password-file FILE --export ID FORMAT --downloads DIR\n"
    "       home_tool [--vault DIR --password-file FILE] --call METHOD [JSON]\n";

struct Options {
    QString vault;
    QString passwordFile;
    bool list = false;
    std::optional<QString> pin;
    std::optional<QString> newNote;
    std::optional<QString> duplicate;
    std::optional<QString> exportId;
    std::optional<QString> callMethod;
    QString callArgs = QStringLiteral("{}");
    QString exportFormat;
    QString downloads;
    QString query;
    ListFilters filters;
    NoteSortBy sort = NoteSortBy::updated;
    std::optional<QString> settings;
    std::optional<QString> tree;
};

int fail(int code, const QString& message) {
    std::fprintf(stderr, "home_tool: %s\n", message.toUtf8().constData());
    if (code == kExitBadInput) std::fputs(kUsage, stderr);
    return code;
}

std::optional<bool> parseBool(const QString& v) {
    if (v == QLatin1String("true")) return true;
    if (v == QLatin1String("false")) return false;
    return std::nullopt;
}

bool applyFilter(ListFilters& f, const QString& spec, QString& problem) {
    const qsizetype eq = spec.indexOf(QLatin1Char('='));
    if (eq <= 0) {
        problem = QStringLiteral("--filter takes NAME=VALUE: ") + spec;
        return false;
    }
    const QString name = spec.left(eq);
    const QString value = spec.mid(eq + 1);
    const auto flag = parseBool(value);
    if (name == QLatin1String("pinnedOnly") && flag) f.pinnedOnly = *flag;
    else if (name == QLatin1String("showHidden") && flag) f.showHidden = *flag;
    else if (name == QLatin1String("locked") && flag) f.lockedFilter = *flag;
    else if (name == QLatin1String("kind") && noteKindFromName(value)) f.kindFilter = noteKindFromName(value);
    else if (name == QLatin1String("taskStatus") && !value.isEmpty()) f.taskStatusFilter = value;
    else if (name == QLatin1String("taskPriority") && !value.isEmpty()) f.taskPriorityFilter = value;
    else if (name == QLatin1String("focus") && enumFromName<FocusFilter>(value)) f.focus = *enumFromName<FocusFilter>(value);
    else {
        problem = QStringLiteral("unknown filter or value: ") + spec;
        return false;
    }
    return true;
}

std::optional<Options> parse(const QStringList& args, QString& problem) {
    Options o;
    static const QStringList withValue = {"--vault", "--password-file", "--query", "--filter", "--sort", "--settings", "--pin", "--tree",
                                         "--new-note", "--duplicate", "--downloads"};
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--list")) {
            o.list = true;
            continue;
        }
        if (a == QLatin1String("--call")) {
            if (i + 1 >= args.size()) {
                problem = QStringLiteral("--call needs a method");
                return std::nullopt;
            }
            o.callMethod = args[++i];
            if (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--"))) o.callArgs = args[++i];
            continue;
        }
        if (a == QLatin1String("--export")) {
            if (i + 2 >= args.size()) {
                problem = QStringLiteral("--export needs a note id and a format");
                return std::nullopt;
            }
            o.exportId = args[++i];
            o.exportFormat = args[++i];
            continue;
        }
        if (!withValue.contains(a)) {
            problem = QStringLiteral("unknown argument: ") + a;
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            problem = a + QStringLiteral(" needs a value");
            return std::nullopt;
        }
        const QString value = args[++i];
        if (a == QLatin1String("--vault")) o.vault = value;
        else if (a == QLatin1String("--password-file")) o.passwordFile = value;
        else if (a == QLatin1String("--query")) o.query = value;
        else if (a == QLatin1String("--settings")) o.settings = value;
        else if (a == QLatin1String("--pin")) o.pin = value;
        else if (a == QLatin1String("--new-note")) o.newNote = value;
        else if (a == QLatin1String("--duplicate")) o.duplicate = value;
        else if (a == QLatin1String("--downloads")) o.downloads = value;
        else if (a == QLatin1String("--tree")) {
            if (value != QLatin1String("tags") && value != QLatin1String("paths") && value != QLatin1String("dates")) {
                problem = QStringLiteral("--tree is tags, paths or dates");
                return std::nullopt;
            }
            o.tree = value;
        }
        else if (a == QLatin1String("--sort")) {
            const auto key = enumFromName<NoteSortBy>(value);
            if (!key) {
                problem = QStringLiteral("unknown sort key: ") + value;
                return std::nullopt;
            }
            o.sort = *key;
        } else if (!applyFilter(o.filters, value, problem)) {
            return std::nullopt;
        }
    }
    if (o.callMethod) {
        if (o.list || o.pin || o.newNote || o.duplicate || o.exportId) {
            problem = QStringLiteral("--call goes alone");
            return std::nullopt;
        }
        if (o.vault.isEmpty() != o.passwordFile.isEmpty()) {
            problem = QStringLiteral("--vault and --password-file go together");
            return std::nullopt;
        }
        return o;
    }
    const int actions = int(o.list) + int(o.pin.has_value()) + int(o.newNote.has_value()) + int(o.duplicate.has_value()) +
                        int(o.exportId.has_value());
    if (o.vault.isEmpty() || o.passwordFile.isEmpty() || actions != 1) {
        problem = QStringLiteral("--vault, --password-file and one of --list, --pin, --new-note, --duplicate or --export are required");
        return std::nullopt;
    }
    if (o.exportId.has_value() == o.downloads.isEmpty()) {
        problem = QStringLiteral("--export and --downloads go together");
        return std::nullopt;
    }
    return o;
}

json::Array strings(const QStringList& list) { return json::strArray(list); }

json::Array noteIds(const EntryList& notes) {
    json::Array out;
    for (const Entry& n : notes) out.push_back(json::str(n->id()));
    return out;
}

json::Object tagNodeJson(const TagTreeNode& n) {
    json::Object o;
    o["key"] = json::str(n.key);
    o["name"] = json::str(n.name);
    o["count"] = std::int64_t(n.directCount);
    o["subtreeCount"] = std::int64_t(n.subtreeCount);
    o["notes"] = noteIds(n.notes);
    json::Array children;
    for (const TagTreeNode& c : n.children) children.push_back(tagNodeJson(c));
    o["children"] = std::move(children);
    return o;
}

// The Markdown of a new note: a regular file (or "-", standard input) of at most 16 MiB, UTF-8.
std::optional<QString> readContent(const QString& path, QString& problem) {
    constexpr qint64 kMaxBytes = 16 * 1024 * 1024;
    QFile file;
    if (path == QLatin1String("-")) {
        if (!file.open(stdin, QIODevice::ReadOnly)) {
            problem = QStringLiteral("cannot read standard input");
            return std::nullopt;
        }
    } else {
        const QFileInfo info(path);
        if (!info.isFile()) {
            problem = QStringLiteral("not a file: ") + path;
            return std::nullopt;
        }
        file.setFileName(path);
        if (!file.open(QIODevice::ReadOnly)) {
            problem = QStringLiteral("cannot read ") + path;
            return std::nullopt;
        }
    }
    const QByteArray bytes = file.read(kMaxBytes + 1);
    if (bytes.size() > kMaxBytes) {
        problem = QStringLiteral("larger than 16 MiB: ") + path;
        return std::nullopt;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        problem = QStringLiteral("not UTF-8 text: ") + path;
        return std::nullopt;
    }
    return text;
}

void printLine(const json::Object& o) {
    std::fputs(json::writeUtf8(o).constData(), stdout);
    std::fputc('\n', stdout);
}

// One call through the main window's handler, with or without the vault open.
int callOnce(const Options& o) {
    json::Value args;
    try {
        args = json::parse(o.callArgs);
    } catch (const std::exception& e) {
        return fail(kExitBadInput, QStringLiteral("the call's arguments are not JSON: ") + QString::fromUtf8(e.what()));
    }
    QTemporaryDir settingsDir;
    AppPaths::setAppDataDirOverride(settingsDir.path());
    std::shared_ptr<VaultSession> session;
    if (!o.vault.isEmpty()) {
        QString problem;
        const std::optional<QString> password = bench::readPasswordFile(o.passwordFile, problem);
        if (!password) return fail(kExitBadInput, problem);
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
    }
    MainWindowCalls calls([&session] { return session; });
    json::Object out;
    int code = 0;
    try {
        out["result"] = waitForTask(calls.handle(*o.callMethod, std::move(args), 1));
    } catch (const std::exception& e) {
        out["error"] = json::str(errorText(e));
        out["code"] = errorCodeName(errorCode(e));
        code = kExitFailed;
    }
    printLine(out);
    if (session) waitForTask(session->close());
    AppPaths::setAppDataDirOverride({});
    return code;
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
    if (options->callMethod) return callOnce(*options);
    QString content;
    if (options->newNote) {
        const std::optional<QString> read = readContent(*options->newNote, problem);
        if (!read) return fail(kExitBadInput, problem);
        content = *read;
    }
    const std::optional<QString> password = bench::readPasswordFile(options->passwordFile, problem);
    if (!password) return fail(kExitBadInput, problem);
    if (!QFileInfo::exists(QDir(options->vault).filePath(QStringLiteral("mk.json"))))
        return fail(kExitBadInput, QStringLiteral("not a vault (no mk.json): ") + options->vault);

    // The settings are read from a private copy, so nothing of the user's is written.
    QTemporaryDir settingsDir;
    AppPaths::setAppDataDirOverride(settingsDir.path());
    if (options->settings) {
        if (!QFile::copy(*options->settings, settingsDir.filePath(QStringLiteral("app_settings.json"))))
            return fail(kExitBadInput, QStringLiteral("cannot read ") + *options->settings);
    }

    std::shared_ptr<VaultSession> session;
    try {
        VaultSession::Options open;
        open.vaultPath = options->vault;
        open.passwordPrompt = [pw = *password](QString text) { return bench::answerWith(pw, text); };
        // Only the listing searches; a pin needs no derived index.
        open.derivedIndex = options->list ? VaultSession::DerivedIndexStart::awaited : VaultSession::DerivedIndexStart::off;
        session = waitForTask(VaultSession::open(std::move(open)));
    } catch (const std::exception& e) {
        if (errorCode(e) == ErrorCode::wrongPassword) return fail(kExitWrongPassword, QStringLiteral("wrong password"));
        return fail(kExitFailed, QStringLiteral("cannot open the vault: ") + QString::fromUtf8(e.what()));
    }

    int code = 0;
    try {
        auto pins = std::make_shared<PinOrderStore>();
        pins->setVaultDir(session->vaultPath());
        pins->load();
        // No pruning: the tool writes nothing but what --pin asks for.
        auto catalog = NoteCatalog::create(session->storeShared(), session->vaultPath(), pins,
                                           {.syncRunning = [] { return true; },
                                            .rebuildResolver = [session](const EntryList& notes) {
                                                session->resolver().rebuild(notes);
                                            }});
        waitForTask(catalog->scan());

        if (options->exportId) {
            json::Object out;
            out["path"] = json::str(waitForTask(tabs::headlessExportNote(session, *options->exportId, options->exportFormat,
                                                                          options->downloads)));
            printLine(out);
        } else if (options->newNote) {
            const tabs::NewNote made = waitForTask(tabs::createNoteFromContent(session, content));
            json::Object out;
            out["id"] = json::str(made.noteId);
            out["title"] = json::str(made.title);
            printLine(out);
        } else if (options->duplicate) {
            if (!session->store().findRecord(*options->duplicate)) {
                code = fail(kExitBadInput, QStringLiteral("no such note: ") + *options->duplicate);
            } else {
                QElapsedTimer timer;
                timer.start();
                const tabs::DuplicateResult made = waitForTask(tabs::duplicateNote(session, *options->duplicate));
                json::Object out;
                out["id"] = json::str(made.noteId);
                out["title"] = json::str(made.title);
                out["attachments"] = made.attachments;
                out["ms"] = timer.elapsed();
                printLine(out);
            }
        } else if (options->pin) {
            // The note's id, or its file's name (a path's last part without its suffixes).
            QString id = QFileInfo(*options->pin).fileName();
            for (const QLatin1String suffix : {QLatin1String(".md.enc"), QLatin1String(".json.enc")})
                if (id.endsWith(suffix)) id.chop(suffix.size());
            const Entry entry = catalog->find(id);
            if (!entry) {
                code = fail(kExitBadInput, QStringLiteral("no such note: ") + *options->pin);
            } else {
                const bool pinned = !entry->meta.pinned;
                if (pins->setPinned(entry->noteId(), pinned)) waitForTask(pins->save());
                notes::SetMetadataRequest request;
                request.noteId = entry->id();
                request.pinned = pinned;
                waitForTask(session->notes().setMetadata(std::move(request)));
                json::Object out;
                out["id"] = json::str(entry->id());
                out["pinned"] = pinned;
                if (const auto n = pins->number(entry->noteId())) out["pinOrder"] = *n;
                printLine(out);
            }
        } else {
            const AppSettings settings = SettingsService::instance().readApp();
            SearchController search;
            DerivedService* derived = &session->derived();
            search.setFullTextSearch([derived](const QString& q, int limit) -> std::optional<std::vector<SearchResult>> {
                if (!derived->isInitialized()) return std::nullopt;
                return derived->searchNotes(q, limit);
            });
            ListQuery query;
            query.setWeights({settings.searchWeightTitle, settings.searchWeightTag, settings.searchWeightBody,
                              settings.searchWeightPin});
            query.setSearchText(options->query);
            query.setFilters(options->filters);
            query.setSortBy(options->sort);
            query.setTagNames(&session->tagNames());
            const QDateTime now = QDateTime::currentDateTime();
            const EntryList shown = query.titlesOrder(*catalog, search, now);
            const SearchHits& hits = search.hitsFor(query.query());
            if (options->tree) {
                // The trees group the displayed list, as the sidebar does.
                const EntryList displayed = query.displayed(*catalog, search, now);
                json::Array roots;
                if (*options->tree == QLatin1String("dates")) {
                    for (const DateYear& y : buildDateTree(displayed, query.query(), &hits, nullptr, &session->tagNames())) {
                        json::Object year;
                        year["key"] = json::str(y.key);
                        json::Array months;
                        for (const DateMonth& m : y.months) {
                            json::Object month;
                            month["key"] = json::str(m.key);
                            month["count"] = std::int64_t(m.count);
                            json::Array days;
                            for (const DateDay& d : m.days) {
                                json::Object day;
                                day["key"] = json::str(d.key);
                                day["notes"] = noteIds(d.notes);
                                days.push_back(std::move(day));
                            }
                            month["days"] = std::move(days);
                            months.push_back(std::move(month));
                        }
                        year["months"] = std::move(months);
                        roots.push_back(std::move(year));
                    }
                } else {
                    const TagTree tree = *options->tree == QLatin1String("tags")
                                             ? buildTagGraphTree(displayed, session->tags().graph(), settings.tagSortMode,
                                                                 session->tagNames())
                                             : buildTagPathTree(displayed, session->tagNames());
                    for (const TagTreeNode& n : tree.roots) roots.push_back(tagNodeJson(n));
                }
                json::Object out;
                out["tree"] = json::str(*options->tree);
                out["roots"] = std::move(roots);
                printLine(out);
                waitForTask(session->close());
                AppPaths::setAppDataDirOverride({});
                return 0;
            }
            for (const Entry& e : shown) {
                json::Object line;
                line["id"] = json::str(e->id());
                line["title"] = json::str(e->meta.title);
                line["tags"] = strings(entryTags(*e, session->tagNames()));
                line["pinned"] = e->meta.pinned;
                line["kind"] = json::str(noteKindName(e->meta.kind));
                line["effectiveKind"] = json::str(noteKindName(ListQuery::effectiveKindOf(*e, session->tagNames())));
                line["score"] = query.query().isEmpty() ? 0.0 : searchScore(*e, query.query(), hits, query.weights(), session->tagNames());
                // What an inline rename writes: the old titles kept as aliases, and when the title changed.
                if (const std::optional<IndexRecord> record = session->store().findRecord(e->id())) {
                    line["aliases"] = strings(record->aliases);
                    if (record->titleUpdatedMs()) line["titleUpdated"] = *record->titleUpdatedMs();
                }
                printLine(line);
            }
            json::Object summary;
            json::Object stats;
            stats["allTags"] = strings(catalog->allTags());
            json::Object freq;
            for (const QString& t : catalog->allTags())
                if (catalog->tagFreq().contains(t)) freq[t.toStdString()] = std::int64_t(catalog->tagFreq().value(t));
            stats["tagFreq"] = std::move(freq);
            summary["tagStatistics"] = std::move(stats);
            NavState nav;
            if (const auto record = NavPrefsStore::load())
                restoreNavPrefs(nav, *record, {settings.enableWelcomePanel, now.toString(QStringLiteral("yyyy-MM-dd"))});
            json::Object navigation = navPrefsRecord(nav);
            navigation["listMode"] = json::str(enumName(nav.listMode));
            summary["navigation"] = std::move(navigation);
            summary["count"] = std::int64_t(shown.size());
            printLine(summary);
        }
    } catch (const std::exception& e) {
        code = fail(kExitFailed, QString::fromUtf8(e.what()));
    }
    waitForTask(session->close());
    AppPaths::setAppDataDirOverride({});
    return code;
}
