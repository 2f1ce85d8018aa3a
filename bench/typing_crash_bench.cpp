// typing_crash_bench: how much typed text a kill -9 during continuous typing loses.
//
//   typing_crash_bench --work DIR [--kills N] [--key-ms K] [--min-s A] [--max-s B]
//                      [--paragraphs P] [--autosave-ms M] [--bound-s S] [--seed X]
//
// Makes a fresh vault in DIR (which must not exist or be empty) with one note per kill. For each
// note it starts itself again as a child that opens the vault, shows the note in the real editor
// pane, types one character every K ms at the end of its last paragraph and reports the wall time
// of each key. After a random time between A and B seconds of typing the child is killed with
// SIGKILL; the vault is opened again and the note read back. The loss of a kill is the time from
// the first typed character missing on disk to the kill (0 when nothing is missing). A torn or
// unreadable note counts as a loss of the whole typing time.
//
// The child flushes its pane every M ms as the main window's autosave does (0: never).
//
// Prints one line per kill and a summary: kills, how many lost text typed more than S seconds
// before the kill, and the largest loss. Exit: 0 none lost older text, 1 some did (or a child
// failed), 2 bad arguments.
//
// The vault password is made up for the run and handed to the child on its standard input. The
// run's settings stay in DIR/appdata; each child's log goes to DIR/child-<n>.log.

#include "config/s.h"
#include "models/note_model.h"
#include "platform/app_paths.h"
#include "services/notes/note_service.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "ui/editor_pane/editor_pane.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/wait_for.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "utils/owned_coroutine.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <cstdio>
#include <random>

using namespace skerrow;

namespace {

const char* kUsage =
    "usage: typing_crash_bench --work DIR [--kills N] [--key-ms K] [--min-s A] [--max-s B]\n"
    "                          [--paragraphs P] [--autosave-ms M] [--bound-s S] [--seed X]\n"
    "  --work DIR         a folder that does not exist or is empty; the vault is made in it\n"
    "  --kills N          how many children are typed into and killed (default 20)\n"
    "  --key-ms K         one key every K ms, 20 to 2000 (default 150)\n"
    "  --min-s A          the shortest typing time before a kill, in seconds (default 3)\n"
    "  --max-s B          the longest typing time before a kill, in seconds (default 12)\n"
    "  --paragraphs P     paragraphs of each note before the typing, 1 to 5000 (default 3)\n"
    "  --autosave-ms M    the child flushes its pane every M ms, as the main window does (default 8000; 0: never)\n"
    "  --bound-s S        a kill that loses text typed more than S seconds before it fails (default 2.5)\n"
    "  --seed X           seed of the kill times (default: random)\n"
    "exit: 0 nothing older than the bound was lost, 1 something was (or a child failed), 2 bad arguments\n";

constexpr const char* kTyped = "abcdefghijklmnopqrstuvwxyz";

int fail(const QString& message, int code = 2) {
    std::fprintf(stderr, "typing_crash_bench: %s\n", qPrintable(message));
    return code;
}

QString typedChar(qint64 i) { return QString(QLatin1Char(kTyped[i % 26])); }

QString paragraphText(int i) { return QStringLiteral("para %1").arg(i); }

json::Object docMap(int paragraphs) {
    json::Array root;
    json::Object blocks;
    for (int i = 0; i < paragraphs; ++i) {
        const QString id = QStringLiteral("b%1").arg(i);
        json::Object content;
        content["text"] = json::str(paragraphText(i));
        content["spans"] = json::Array();
        json::Object block;
        block["id"] = json::str(id);
        block["type"] = "paragraph";
        block["content"] = std::move(content);
        block["attrs"] = json::Object();
        root.emplace_back(json::str(id));
        blocks[json::str(id)] = std::move(block);
    }
    json::Object map;
    map["root"] = std::move(root);
    map["blocks"] = std::move(blocks);
    return map;
}

// The texts of a stored primary document's root blocks, in order.
QStringList storedTexts(const json::Object& document) {
    QStringList out;
    const json::Object* body = json::optObject(document, "doc");
    const json::Array* root = body ? json::optArray(*body, "root") : nullptr;
    const json::Object* blocks = body ? json::optObject(*body, "blocks") : nullptr;
    if (!root || !blocks) return out;
    for (const json::Value& id : *root) {
        if (!id.is_string()) continue;
        auto it = blocks->find(id.get_string());
        if (it == blocks->end() || !it->value().is_object()) continue;
        const json::Object* content = json::optObject(it->value().get_object(), "content");
        QString text = content ? json::optString(*content, "text").value_or(QString()) : QString();
        text.remove(QChar(0x200B));
        out << text;
    }
    return out;
}

std::shared_ptr<VaultSession> openSession(const QString& vault, const QString& password) {
    VaultSession::Options options;
    options.vaultPath = vault;
    options.derivedIndex = VaultSession::DerivedIndexStart::off;
    options.passwordPrompt = ownedCoroutine([password](QString) -> QCoro::Task<std::optional<QString>> { co_return password; });
    return waitForTask(VaultSession::open(std::move(options)));
}

std::shared_ptr<NoteEntry> entryFor(const VaultSession& session, const IndexRecord& r) {
    NoteMetaOptions metaOptions;
    metaOptions.enc = true;
    NoteMeta meta(r.title, r.pinned, migrateKind(r.kind), r.created, r.tags, std::move(metaOptions));
    return std::make_shared<NoteEntry>(QDir(session.vaultPath()).filePath(QStringLiteral("notes/%1.md.enc").arg(r.id)),
                                       std::move(meta), QString(), r.updated);
}

// ---- the child: types into the pane until it is killed -----------------------------------

int runChild(const QString& vault, const QString& noteId, int keyMs, int autosaveMs) {
    AppPaths::setAppDataDirOverride(QDir::cleanPath(vault + QStringLiteral("/../appdata")));
    char line[1024] = {};
    if (!std::fgets(line, sizeof line, stdin)) return fail(QStringLiteral("child: no password on standard input"));
    QString password = QString::fromUtf8(line);
    password.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    std::shared_ptr<VaultSession> session;
    try {
        session = openSession(vault, password);
    } catch (const std::exception& e) {
        return fail(QStringLiteral("child: the vault did not open: ") + errorText(e), 1);
    }
    std::optional<IndexRecord> record;
    for (const IndexRecord& r : session->store().records())
        if (r.id == noteId) record = r;
    if (!record) return fail(QStringLiteral("child: no note with the id ") + noteId, 1);

    QWidget window;
    window.resize(900, 700);
    auto* pane = new EditorPane(entryFor(*session, *record), EditorPane::Inputs{.session = session}, &window);
    pane->resize(900, 700);
    window.show();
    waitForTask(pane->load());
    QElapsedTimer waited;
    waited.start();
    while ((!pane->richEditor() || pane->richEditor()->isAsyncLoading()) && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    rich::RichDocEditor* editor = pane->richEditor();
    if (!editor) return fail(QStringLiteral("child: no rich editor"), 1);
    QApplication::setActiveWindow(&window);
    editor->view().setFocus();
    const std::vector<kit::NodePtr> body = editor->bodyNodes();
    if (body.empty()) return fail(QStringLiteral("child: the note has no body"), 1);
    const kit::NodePtr& last = body.back();
    const int end = last->hasText() ? int(last->text()->text().size()) : 0;
    editor->composer().setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(last->id(), end)));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    // The main window's autosave: the open pane is flushed on a fixed period.
    QTimer autosave;
    if (autosaveMs > 0) {
        QObject::connect(&autosave, &QTimer::timeout, pane, [pane] { pane->flushSaveChain(); });
        autosave.start(autosaveMs);
    }
    std::printf("READY\n");
    std::fflush(stdout);
    qint64 next = 0;
    QTimer keys;
    keys.setTimerType(Qt::PreciseTimer);
    QObject::connect(&keys, &QTimer::timeout, pane, [&] {
        QWidget* target = &editor->view();
        const QString ch = typedChar(next);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, ch);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, ch);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
        std::printf("K %lld %lld\n", static_cast<long long>(next), static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
        std::fflush(stdout);
        ++next;
    });
    keys.start(keyMs);
    return QApplication::exec();
}

// ---- the parent: kills children and measures --------------------------------------------

struct Round {
    QString noteId;
    std::vector<qint64> keyTimes;  // wall time of each key the child reported
    qint64 killedAt = 0;
    int stored = -1;  // typed characters found on disk; -1: the note did not read back whole
    double lossS = 0;
};

void takeKeys(QProcess& child, QByteArray& buffer, Round& round) {
    buffer += child.readAllStandardOutput();
    qsizetype cut;
    while ((cut = buffer.indexOf('\n')) >= 0) {
        const QByteArray line = buffer.left(cut).trimmed();
        buffer.remove(0, cut + 1);
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3 && parts[0] == "K" && parts[1].toLongLong() == qint64(round.keyTimes.size()))
            round.keyTimes.push_back(parts[2].toLongLong());
    }
}

int runParent(const QString& work, int kills, int keyMs, double minS, double maxS, int paragraphs, int autosaveMs,
              double boundS, quint32 seed) {
    if (!QDir().mkpath(work)) return fail(QStringLiteral("cannot create ") + work);
    const QString vault = QDir(work).filePath(QStringLiteral("vault"));
    // Settings and logs of the run stay in the work folder, never in the user's profile.
    AppPaths::setAppDataDirOverride(QDir(work).filePath(QStringLiteral("appdata")));
    // A throwaway vault: its password is made up here and never shown.
    QString password;
    for (int i = 0; i < 24; ++i) password += QLatin1Char(char('a' + QRandomGenerator::system()->bounded(26)));

    std::vector<Round> rounds(static_cast<std::size_t>(kills));
    try {
        std::shared_ptr<VaultSession> session = openSession(vault, password);
        for (Round& round : rounds) {
            const IndexRecord r = waitForTask(session->store().create(QStringLiteral("note"), {}, QStringLiteral("Typed")));
            round.noteId = r.id;
            session->noteService().savePrimaryJsonDebounced(docMap(paragraphs), entryFor(*session, r), r.id);
            waitForTask(session->noteService().flushPrimaryJson(r.id));
        }
        waitForTask(session->close());
    } catch (const std::exception& e) {
        return fail(QStringLiteral("cannot make the vault: ") + errorText(e), 1);
    }

    std::mt19937 random(seed);
    std::uniform_real_distribution<double> typingTime(minS, maxS);
    bool childFailed = false;
    for (int k = 0; k < kills; ++k) {
        Round& round = rounds[std::size_t(k)];
        QProcess child;
        child.setStandardErrorFile(QDir(work).filePath(QStringLiteral("child-%1.log").arg(k + 1)));
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), vault, round.noteId, QString::number(keyMs), QString::number(autosaveMs)});
        if (!child.waitForStarted(10000)) return fail(QStringLiteral("the child did not start"), 1);
        child.write((password + QLatin1Char('\n')).toUtf8());
        child.closeWriteChannel();
        QByteArray buffer;
        QElapsedTimer waited;
        waited.start();
        while (!buffer.contains("READY\n") && waited.elapsed() < 120000 && child.state() == QProcess::Running) {
            child.waitForReadyRead(500);
            buffer += child.readAllStandardOutput();
        }
        if (!buffer.contains("READY\n")) {
            std::fprintf(stderr, "typing_crash_bench: kill %d: the child never got ready\n", k + 1);
            child.kill();
            child.waitForFinished(10000);
            childFailed = true;
            continue;
        }
        buffer.remove(0, buffer.indexOf("READY\n") + 6);
        const qint64 typeFor = qint64(typingTime(random) * 1000);
        while (round.keyTimes.empty() && child.state() == QProcess::Running) {
            child.waitForReadyRead(50);
            takeKeys(child, buffer, round);
        }
        const qint64 killAt = round.keyTimes.empty() ? 0 : round.keyTimes.front() + typeFor;
        while (child.state() == QProcess::Running && QDateTime::currentMSecsSinceEpoch() < killAt) {
            child.waitForReadyRead(int(std::clamp<qint64>(killAt - QDateTime::currentMSecsSinceEpoch(), 1, 20)));
            takeKeys(child, buffer, round);
        }
        if (child.state() != QProcess::Running) {
            std::fprintf(stderr, "typing_crash_bench: kill %d: the child ended by itself\n", k + 1);
            childFailed = true;
            continue;
        }
        child.kill();  // SIGKILL: no flush, no destructor
        round.killedAt = QDateTime::currentMSecsSinceEpoch();
        child.waitForFinished(10000);
        takeKeys(child, buffer, round);

        // The vault opened again, the note read back.
        const qint64 keysTyped = qint64(round.keyTimes.size());
        try {
            std::shared_ptr<VaultSession> session = openSession(vault, password);
            const std::optional<json::Object> document = waitForTask(session->store().readPrimaryJson(round.noteId));
            waitForTask(session->close());
            const QStringList texts = document ? storedTexts(*document) : QStringList();
            const QString base = paragraphText(paragraphs - 1);
            if (texts.size() == paragraphs && texts.back().startsWith(base)) {
                const QString typed = texts.back().mid(base.size());
                bool prefix = true;
                for (qsizetype i = 0; i < typed.size() && prefix; ++i) prefix = typed.mid(i, 1) == typedChar(i);
                if (prefix) round.stored = int(typed.size());
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "typing_crash_bench: kill %d: the note did not read back: %s\n", k + 1, qPrintable(errorText(e)));
        }
        if (round.stored < 0)
            round.lossS = keysTyped > 0 ? double(round.killedAt - round.keyTimes.front()) / 1000.0 : 0;
        else if (round.stored < keysTyped)
            round.lossS = double(round.killedAt - round.keyTimes[std::size_t(round.stored)]) / 1000.0;
        std::printf("kill %2d: typed %5.2f s, keys %4lld, on disk %4d, lost %5.2f s%s\n", k + 1,
                    keysTyped > 0 ? double(round.killedAt - round.keyTimes.front()) / 1000.0 : 0.0,
                    static_cast<long long>(keysTyped), round.stored, round.lossS,
                    round.stored < 0 ? " (the note did not read back whole)" : "");
        std::fflush(stdout);
    }
    int over = 0;
    double largest = 0;
    int measured = 0;
    for (const Round& r : rounds) {
        if (r.killedAt == 0) continue;
        ++measured;
        if (r.lossS > boundS) ++over;
        largest = std::max(largest, r.lossS);
    }
    std::printf("kills %d, lost text older than %.1f s: %d, largest loss %.2f s (seed %u)\n", measured, boundS, over,
                largest, seed);
    return over > 0 || childFailed ? 1 : 0;
}

bool parseInt(const QString& text, int low, int high, int& out) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < low || v > high) return false;
    out = v;
    return true;
}

bool parseDouble(const QString& text, double low, double high, double& out) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || v < low || v > high) return false;
    out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.value(0) == QLatin1String("--child")) {
        int keyMs = 0, autosaveMs = 0;
        if (args.size() != 5 || !parseInt(args[3], 20, 2000, keyMs) || !parseInt(args[4], 0, 3'600'000, autosaveMs))
            return fail(QStringLiteral("child: bad arguments"));
        QApplication app(argc, argv);
        S::load(QLocale(QStringLiteral("en")));
        return runChild(args[1], args[2], keyMs, autosaveMs);
    }
    QString work;
    int kills = 20, keyMs = 150, paragraphs = 3, autosaveMs = 8000;
    double minS = 3, maxS = 12, boundS = 2.5;
    quint32 seed = QRandomGenerator::system()->generate();
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (i + 1 >= args.size()) return fail(QStringLiteral("missing value after ") + a + QStringLiteral(" (see --help)"));
        const QString v = args[++i];
        bool ok = true;
        if (a == QLatin1String("--work")) work = v;
        else if (a == QLatin1String("--kills")) ok = parseInt(v, 1, 10000, kills);
        else if (a == QLatin1String("--key-ms")) ok = parseInt(v, 20, 2000, keyMs);
        else if (a == QLatin1String("--min-s")) ok = parseDouble(v, 0.5, 3600, minS);
        else if (a == QLatin1String("--max-s")) ok = parseDouble(v, 0.5, 3600, maxS);
        else if (a == QLatin1String("--paragraphs")) ok = parseInt(v, 1, 5000, paragraphs);
        else if (a == QLatin1String("--autosave-ms")) ok = parseInt(v, 0, 3'600'000, autosaveMs);
        else if (a == QLatin1String("--bound-s")) ok = parseDouble(v, 0.1, 3600, boundS);
        else if (a == QLatin1String("--seed")) {
            bool parsed = false;
            seed = v.toUInt(&parsed);
            ok = parsed;
        } else return fail(QStringLiteral("unknown argument ") + a + QStringLiteral(" (see --help)"));
        if (!ok) return fail(QStringLiteral("bad value for ") + a + QStringLiteral(": ") + v + QStringLiteral(" (see --help)"));
    }
    if (work.isEmpty()) return fail(QStringLiteral("--work DIR is required (see --help)"));
    if (minS > maxS) return fail(QStringLiteral("--min-s is larger than --max-s"));
    if (const QDir workDir(work); workDir.exists() && !workDir.isEmpty())
        return fail(QStringLiteral("--work must not exist or be empty: ") + work);
    QApplication app(argc, argv);
    S::load(QLocale(QStringLiteral("en")));
    return runParent(work, kills, keyMs, minS, maxS, paragraphs, autosaveMs, boundS, seed);
}
