// history_viewer_demo: the note history viewer in a window.
//
//   history_viewer_demo [--vault DIR --password-file FILE --note ID] [--lang en|zh]
//                       [--width W] [--height H] [--screenshot FILE.png]
//
// The dialog opens over a plain window of the given size, as it does over the main window.
//
// With --vault the history of that note of an existing vault is shown (the first line of the
// password file is the vault password; restoring writes the snapshot back as the note's
// document). Without it a sample vault is made in a temporary folder with a note whose
// snapshots lie today, yesterday, last week and last month. --screenshot saves a picture of
// the dialog once it has loaded and quits.

#include "bench_password.h"
#include "config/s.h"
#include "core/history/note_history_service.h"
#include "services/session/note_history_hooks.h"
#include "services/session/vault_session.h"
#include "theme/theme_config.h"
#include "ui/history/history_viewer_dialog.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/wait_for.h"
#include "widgets/common/modal_overlay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QPointer>
#include <QTimer>
#include <cstdio>

using namespace skerrow;

namespace {

const char* const kUsage =
    "usage: history_viewer_demo [--vault DIR --password-file FILE --note ID] [--lang en|zh]\n"
    "                           [--width W] [--height H] [--screenshot FILE.png]\n"
    "  --vault DIR            an existing vault (with --password-file and --note); else a sample vault\n"
    "  --password-file FILE   its password, on the first line of FILE\n"
    "  --note ID              the note whose history is shown\n"
    "  --lang en|zh           the language of the dialog (default en)\n"
    "  --width W, --height H  the window's size in logical pixels (default 1100 x 760)\n"
    "  --screenshot FILE.png  save a picture once the dialog has loaded, then quit\n";

int fail(const QString& message) {
    std::fprintf(stderr, "history_viewer_demo: %s\n", qPrintable(message));
    return 2;
}

struct Options {
    QString vault, passwordFile, noteId, screenshot;
    QString lang = QStringLiteral("en");
    int width = 1100, height = 760;
};

json::Object document(const QStringList& lines) {
    json::Array root;
    json::Object blocks;
    for (int i = 0; i < lines.size(); ++i) {
        const QString id = QStringLiteral("b%1").arg(i);
        QString text = lines[i];
        QString type = QStringLiteral("paragraph");
        if (text.startsWith(QLatin1String("# "))) {
            type = QStringLiteral("heading");
            text = text.mid(2);
        } else if (text.startsWith(QLatin1String("- "))) {
            type = QStringLiteral("list_item");
            text = text.mid(2);
        }
        json::Object content;
        content["text"] = json::str(text);
        json::Object block;
        block["id"] = json::str(id);
        block["type"] = json::str(type);
        block["content"] = std::move(content);
        block["attrs"] = json::Object();
        blocks[json::str(id)] = std::move(block);
        root.emplace_back(json::str(id));
    }
    json::Object doc;
    doc["root"] = std::move(root);
    doc["blocks"] = std::move(blocks);
    json::Object out;
    out["format"] = "qvnote.primary";
    out["schema_version"] = 2;
    out["doc"] = std::move(doc);
    return out;
}

// The vault opened as the application opens it (history is reached through its session).
std::shared_ptr<VaultSession> openSession(const QString& folder, const QString& password) {
    VaultSession::Options open;
    open.vaultPath = folder;
    open.passwordPrompt = [password](QString text) { return bench::answerWith(password, text); };
    open.derivedIndex = VaultSession::DerivedIndexStart::off;
    return waitForTask(VaultSession::open(std::move(open)));
}

// A vault with one note and snapshots spread over the last weeks; the note id.
QString makeSample(const QString& folder, std::shared_ptr<VaultSession>& session) {
    session = openSession(folder, QStringLiteral("sample"));
    const std::shared_ptr<EncryptedRepo> repo = session->storeShared();
    const QString id = waitForTask(repo->create(QStringLiteral("note"), {}, QStringLiteral("Harbour plans"))).id;
    const QStringList current{"# Harbour plans", "Meet the ferry at nine.", "- Check the ropes",
                              "- Paint the north shed", "- Order lantern oil", "Call Ingrid about the tide table."};
    waitForTask(repo->writePrimaryJson(id, document(current)));

    struct Step {
        qint64 agoSeconds;
        QStringList lines;
        bool manual;
        const char* trigger;
    };
    const Step steps[] = {
        {40 * 86400, {"# Harbour plans", "Meet the ferry at ten."}, false, "periodic"},
        {8 * 86400, {"# Harbour plans", "Meet the ferry at ten.", "- Check the ropes"}, false, "focusLoss"},
        {86400 + 3600, {"# Harbour plans", "Meet the ferry at nine.", "- Check the ropes", "- Paint the shed"}, true,
         "manual"},
        {3 * 3600, {"# Harbour plans", "Meet the ferry at nine.", "- Check the ropes", "- Paint the north shed"},
         false, "beforeSwitch"},
        {10 * 60, {"# Harbour plans", "Meet the ferry at nine.", "- Check the ropes", "- Paint the north shed",
                   "- Order lantern oil"}, false, "conflict_resolve"},
    };
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    ManualClock clock(now);
    Clock::setCurrent(&clock);
    for (const Step& s : steps) {
        clock.setNowMs(now - s.agoSeconds * 1000);
        waitForTask(noteHistory(*session).saveHistorySnapshot(document(s.lines), id, QString::fromLatin1(s.trigger),
                                                              folder, s.manual));
    }
    Clock::setCurrent(nullptr);
    return id;
}

QCoro::Task<void> restoreInto(std::shared_ptr<EncryptedRepo> repo, QString noteId, json::Object content) {
    const auto format = json::optString(content, "format");
    if (!format || *format != QLatin1String("qvnote.primary"))
        throw StateError(QStringLiteral("This snapshot is an editor draft; open the note in the editor to restore it"));
    co_await repo->writePrimaryJson(noteId, std::move(content));
}

}  // namespace

int main(int argc, char** argv) {
    // Arguments are checked before the application exists, so --help and mistakes need no display.
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    Options opt;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= args.size()) return fail(QStringLiteral("missing value for ") + a);
        const QString v = args[++i];
        bool ok = true;
        if (a == QLatin1String("--vault")) opt.vault = v;
        else if (a == QLatin1String("--password-file")) opt.passwordFile = v;
        else if (a == QLatin1String("--note")) opt.noteId = v;
        else if (a == QLatin1String("--lang")) opt.lang = v;
        else if (a == QLatin1String("--width")) opt.width = v.toInt(&ok);
        else if (a == QLatin1String("--height")) opt.height = v.toInt(&ok);
        else if (a == QLatin1String("--screenshot")) opt.screenshot = v;
        else return fail(QStringLiteral("unknown option ") + a);
        if (!ok) return fail(QStringLiteral("not a number: ") + v);
    }
    if (opt.lang != QLatin1String("en") && opt.lang != QLatin1String("zh"))
        return fail(QStringLiteral("--lang must be en or zh"));
    if (opt.width < 200 || opt.height < 200 || opt.width > 10000 || opt.height > 10000)
        return fail(QStringLiteral("--width and --height must lie between 200 and 10000"));
    if (!opt.vault.isEmpty() && (opt.passwordFile.isEmpty() || opt.noteId.isEmpty()))
        return fail(QStringLiteral("--vault needs --password-file and --note"));
    QString password;
    if (!opt.vault.isEmpty()) {
        QString problem;
        const std::optional<QString> read = bench::readPasswordFile(opt.passwordFile, problem);
        if (!read) return fail(problem);
        password = *read;
    }
    const bool hasDisplay = qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
                            qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    if (!hasDisplay) {
        // A picture needs no screen; a window to click through does.
        if (opt.screenshot.isEmpty()) return fail(QStringLiteral("no display to show the window on (or use --screenshot)"));
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);

    S::load(QLocale(opt.lang));
    QVTheme::getLightTheme(QVTheme::defaultSeed()).applyTo(app);

    QTemporaryDir sampleFolder;
    std::shared_ptr<VaultSession> session;
    std::shared_ptr<EncryptedRepo> repo;
    QString vault = opt.vault, noteId = opt.noteId, title;
    try {
        if (vault.isEmpty()) {
            vault = sampleFolder.filePath(QStringLiteral("vault"));
            noteId = makeSample(vault, session);
            repo = session->storeShared();
            title = QStringLiteral("Harbour plans");
        } else {
            session = openSession(vault, password);
            repo = session->storeShared();
            for (const IndexRecord& r : repo->records())
                if (r.id == noteId) title = r.title;
            if (title.isNull()) return fail(QStringLiteral("no note with the id ") + noteId);
            vault = repo->rootPath();
        }
    } catch (const std::exception& e) {
        return fail(errorText(e));
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("Skerrow Notes"));
    window.resize(opt.width, opt.height);
    window.show();
    QPointer<ModalOverlay> overlay =
        HistoryViewerDialog::openOver(&window, session, vault, noteId, title, [repo, noteId](json::Object content) {
            return restoreInto(repo, noteId, std::move(content));
        });
    auto* dialog = static_cast<HistoryViewerDialog*>(overlay->panel());
    if (opt.screenshot.isEmpty()) {
        QObject::connect(overlay, &ModalOverlay::closed, &app, &QCoreApplication::quit);
        app.exec();
        const int code = dialog->outcome() == HistoryViewerDialog::Outcome::restored ? 0 : 1;
        session->closeBeforeQuit();
        return code;
    }

    QElapsedTimer waited;
    waited.start();
    while ((dialog->body() == HistoryViewerDialog::Body::loading ||
            dialog->preview() == HistoryViewerDialog::Preview::loading) &&
           waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    if (!window.grab().save(opt.screenshot)) return fail(QStringLiteral("cannot write ") + opt.screenshot);
    std::printf("%s\n", qPrintable(opt.screenshot));
    session->closeBeforeQuit();
    return 0;
}
