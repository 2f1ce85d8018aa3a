#include "main/app_entry.h"

#include "config/qv_config.h"
#include "config/s.h"
#include "config/settings_service.h"
#include "core/commands/command_registry.h"
#include "core/diagnostics/diagnostic_log.h"
#include "l10n/qt_texts_translator.h"
#include "main/home_page.h"
#include "main/note_actions.h"
#include "main/notes_app.h"
#include "main/sub_windows.h"
#include "main/tag_classifier_ai.h"
#include "main/window_layout.h"
#include "main/window_notes.h"
#include "main/window_vault.h"
#include "platform/desktop_motion.h"
#include "platform/font_configuration.h"
#include "platform/libcrypto.h"
#include "platform/platform_utils.h"
#include "platform/single_instance.h"
#include "platform/system_color_scheme.h"
#include "platform/window_native.h"
#include "services/main_window_calls.h"
#include "services/process/signal_service.h"
#include "services/process/window_message_bus.h"
#include "services/session/vault_session.h"
#include "theme/theme_config.h"
#include "ui/sidebar/views/tag_facet_view.h"
#include "utils/errors.h"
#include "utils/heap_trim.h"
#include "utils/json.h"
#include "utils/log.h"
#include "utils/log_file.h"
#include "widgets/dialogs/vault_screens.h"
#include "widgets/dialogs/vault_welcome_screen.h"
#include "widgets/help/welcome_dialog.h"
#include "widgets/qvtag_chip.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPaintEvent>
#include <QPointer>
#include <QPromise>
#include <QScreen>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>
#include <ctime>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace skerrow {

EntryRoute parseEntryArguments(const QStringList& args) {
    EntryRoute route;
    if (args.size() < 3 || args[0] != QLatin1String("multi_window")) return route;
    bool ok = false;
    const qint64 id = args[1].toLongLong(&ok);
    if (!ok) return route;
    json::Object spec;
    try {
        spec = json::parseObject(args[2]);
    } catch (const AppError&) {
        return route;  // not a JSON object: a main window starts, as for any malformed list
    }
    const json::Value* type = spec.if_contains("type");
    if (!type || !type->is_string()) return route;
    if (type->get_string() == "editor") {
        const json::Value* noteId = spec.if_contains("note_id");
        const json::Value* notePath = spec.if_contains("note_path");
        if (!noteId || !noteId->is_string() || !notePath || !notePath->is_string()) return route;
        route.kind = EntryRoute::Kind::editorWindow;
        route.noteId = json::toQString(noteId->get_string());
    } else if (type->get_string() == "user_guide") {
        const json::Value* locale = spec.if_contains("locale");
        if (locale && !locale->is_null() && !locale->is_string()) return route;
        route.kind = EntryRoute::Kind::guideWindow;
        if (locale && locale->is_string()) route.locale = json::toQString(locale->get_string());
    } else {
        return route;
    }
    route.windowId = id;
    return route;
}

QSizeF initialWindowSize(const std::optional<QSizeF>& screen) {
    if (!screen) return {1200, 800};
    const QSizeF wanted = *screen * 0.85;
    if (wanted.width() < 680 || wanted.height() < 480) return {1200, 800};
    return {std::clamp(wanted.width(), 680.0, 1200.0), std::clamp(wanted.height(), 480.0, 800.0)};
}

double msSinceProcessStart() {
#if defined(Q_OS_WIN)
    FILETIME created, exited, kernel, user, now;
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return -1;
    ::GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& f) { return (quint64(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
    return double(ticks(now) - ticks(created)) / 10000.0;  // 100 ns units
#elif defined(Q_OS_LINUX)
    // Field 22 of /proc/self/stat: start time in clock ticks after boot.
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20) return -1;
    const double startTicks = fields[19].toDouble();
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return (now.tv_sec + now.tv_nsec / 1e9) * 1000.0 - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
#else
    return -1;
#endif
}

namespace {

const QString kTag = QStringLiteral("main");

// SKERROW_STARTUP_TRACE=<the launcher's CLOCK_MONOTONIC in seconds at the launch>: each step of
// the start prints "trace <step> <ms since the launch>" to stderr (bench/startup_bench.py --steps).
void traceStep(const char* step) {
#if defined(Q_OS_LINUX)
    static const double launch = [] {
        bool ok = false;
        const double s = qEnvironmentVariable("SKERROW_STARTUP_TRACE").toDouble(&ok);
        return ok ? s : -1.0;
    }();
    if (launch < 0) return;
    timespec now{}, cpu{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    std::fprintf(stderr, "trace %s %.2f\n", step, (now.tv_sec + now.tv_nsec / 1e9 - launch) * 1000.0);
    // The UI thread's own processor time, which the machine's load sways far less than the clock.
    std::fprintf(stderr, "trace cpu_%s %.2f\n", step, (cpu.tv_sec + cpu.tv_nsec / 1e9) * 1000.0);
#else
    Q_UNUSED(step);
#endif
}

// Whether the desktop is asked for its motion setting once the window has painted.
bool askDesktopMotion = false;

// Qt's messages: debug and info lines are dropped (the application keeps no console
// log); warnings and errors of the toolkit go to the diagnostic log.
void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (type == QtWarningMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        return;
    }
    DiagnosticLog::instance().record(QStringLiteral("QtError: ") + message);
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

// The last net: an exception that reaches the event loop is recorded, not fatal.
class Application : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            DiagnosticLog::instance().record(QStringLiteral("UncaughtError: ") + errorText(e));
        } catch (...) {
            DiagnosticLog::instance().record(QStringLiteral("UncaughtError: unknown exception"));
        }
        return false;
    }
};

void installErrorHandlers() { qInstallMessageHandler(messageHandler); }

// Loads the fonts delivered beside the program, when there are any; each is tried on its own.
void warmUpFonts() {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets/fonts/");
    for (const char* file : {"NotoSans-Regular.ttf", "NotoSansSC-Regular.ttf", "NotoEmoji-Regular.ttf"}) {
        const QString path = folder + QLatin1String(file);
        if (QFile::exists(path) && QFontDatabase::addApplicationFont(path) < 0)
            log::info(kTag, QStringLiteral("font not loaded: ") + QLatin1String(file));
    }
}

// The font database's first fill and the icon font's registration cost the first screen some
// milliseconds on the UI thread; a worker does them while the window is built. The font
// database is thread-safe; the UI thread waits for its lock only if it needs a font first. No
// text is measured here: the fonts the screens use are the theme's, set later, and a worker's
// font engines serve only the worker (measuring Han text in the default family held the
// database for some 5 ms that the first screen waited out). What the worker finds that is no
// engine is handed on: the face the desktop's font resolves to (the theme's English font
// starts with it where none of its own Latin faces is installed), told first, and the gate's
// icons, drawn in the icon font.
void warmUpFontDatabase() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    QFuture<QString> desktopFace = QtConcurrent::run([ratio](QPromise<QString>& promise) {
        promise.addResult(QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family());
        tagIconFontFamily();
        prepareIconFontIcons(VaultWelcomeScreen::firstUseIcons());
        // Last: the gate's building takes the icons, only its paint the splash's, the unlock
        // screen's and the gate's leaf.
        FernLeafIcon::prepare({double(BrandHeader::kSplashLeaf), double(BrandHeader::kScreenLeaf)}, brandColor(), ratio);
    });
    setDesktopFontFace([desktopFace] { return desktopFace.result(); });
}

#if defined(Q_OS_LINUX)
// The toolkit's accessibility bridge connects to the desktop's session bus while the first
// screen is built, and without a running bus that connection starts one (a child process the
// UI thread would wait for). A worker connects first, beside the application object's own
// start; the later callers share its connection.
void warmUpSessionBus() {
    QThreadPool::globalInstance()->start([] { Q_UNUSED(QDBusConnection::sessionBus()); });
}
#endif

// SKERROW_STARTUP_PROBE=1: after the first paint of the main window, print the time
// since the process started and quit with 0.
// The first paint of any widget of the window counts: its screens cover the window itself.
class StartupProbe : public QObject {
public:
    explicit StartupProbe(QWidget& window) : window_(window) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !fired_ && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == &window_) {
            fired_ = true;
            traceStep("paint_event");
            // After the paint has been flushed to the screen; the exit waits for the work that
            // waited for the paint to begin, as it would in a start that goes on.
            QTimer::singleShot(0, qApp, [] {
                traceStep("first_paint");
                std::fprintf(stderr, "first paint %.1f\n", msSinceProcessStart());
                std::fflush(stderr);
                QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& window_;
    bool fired_ = false;
};

// Runs the work once, after the window's first paint: what the first screen does not need (the
// desktop's bus, which may start a process of its own) waits for it.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget& window, std::function<void()> work) : window_(window), work_(std::move(work)) {
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && work_ && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == &window_) {
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, this, std::exchange(work_, {}));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& window_;
    std::function<void()> work_;
};

// The main window's part in the traffic between windows: it answers the sub-windows'
// calls, shows their saving signals, and tells them when it closes.
class MainWindowLink : public QObject {
public:
    explicit MainWindowLink(QMainWindow& window)
        : window_(&window),
          calls_([this] { return session(); },
                 {.openLink = [this](const QString& url, WindowHost::WindowId caller) { openLink(url, caller); },
                  .navigateToNote = [this](const QString& noteId) { openNote(noteId); }}) {
        installSubWindowFactory(WindowHost::instance(), [this]() -> std::shared_ptr<const StickerPanelServices> {
            HomePage* home = page();
            return home ? home->windowVault().stickers().panelServices() : nullptr;
        });
        calls_.install();
        WindowMessageBus& bus = WindowMessageBus::instance();
        subscription_ = bus.subscribe([this](const WindowMessage& m) { onMessage(m); });
        bus.startListening();
        window.installEventFilter(this);
    }
    ~MainWindowLink() override {
        // Sub-windows still open when the event loop ends go before the application object.
        WindowHost::instance().closeAll();
        WindowMessageBus::instance().unsubscribe(subscription_);
        WindowMessageBus::instance().stopListening();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close && !closing_) {
            closing_ = true;
            auto told = WindowMessageBus::instance().broadcast(
                WindowMessage(QStringLiteral("main_window_closing"), {}, WindowHost::kMainWindow));
            Q_UNUSED(told);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    HomePage* page() const { return window_ ? window_->findChild<HomePage*>() : nullptr; }
    // The sub-windows' calls reach the vault this window has open.
    std::shared_ptr<VaultSession> session() const {
        HomePage* home = page();
        return home ? home->windowVault().session() : nullptr;
    }
    // A note a sub-window asks for opens in a tab here, and this window comes to the front.
    void openNote(const QString& noteId) {
        HomePage* home = page();
        if (!home || noteId.isEmpty()) return;
        window_->show();
        window_->raise();
        window_->activateWindow();
        auto t = home->windowNotes().openNote(noteId);
    }
    // Attachment links open the caller's note's attachment, web links go to the system and
    // anything else is a note's title: the home page routes them, this window staying behind.
    void openLink(const QString& url, WindowHost::WindowId caller) {
        HomePage* home = page();
        if (!home) {
            // Without a page only a web address can go anywhere.
            if (url.trimmed().startsWith(QLatin1String("http"), Qt::CaseInsensitive)) safeLaunchUrl(url.trimmed());
            return;
        }
        auto t = home->noteActions().openLinkForWindow(url, caller);
    }
    void onMessage(const WindowMessage& m) {
        if (HomePage* home = page()) home->noteActions().onWindowMessage(m);
    }

    QPointer<QMainWindow> window_;
    MainWindowCalls calls_;
    int subscription_ = 0;
    bool closing_ = false;
};

std::optional<QSizeF> firstScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    return QSizeF(screen->geometry().size());
}

// The settings can answer after the window is gone (the start-up probe, or a quit while the
// credential store is slow): the task holds the window weakly and touches nothing of it then.
// A free function, because a coroutine lambda's captures die with the lambda object.
QCoro::Task<void> launchWindow(QPointer<NotesApp> notes) {
    // The AI keys wait for the first paint (a credential-store call can start a session bus).
    co_await notes->loadAppSettings(NotesApp::Secrets::later);
    if (!notes) co_return;
    if (QPointer<HomePage> home = notes->homePage()) co_await home->bootstrapOnLaunch();
}

int runMainWindow(SingleInstance* instance, QFuture<void> fontConfiguration) {
    traceStep("application");
    installErrorHandlers();
    // The log's lines reach stderr and the user's state folder (the message handler drops Qt's
    // debug lines, which is where they went before).
    log::startProcessLog();
    // No font is touched while the font configuration is being replaced (read since main's
    // start, usually done by now): the font warm-ups below and the first screen come after it.
    fontConfiguration.waitForFinished();
    traceStep("fonts_configured");
    warmUpFonts();
    warmUpFontDatabase();
    try {
        initializeCommands();
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("initializeCommands failed: ") + errorText(e));
    }
    try {
        AppConfig::init();
    } catch (const AppError& e) {
        log::info(kTag, QStringLiteral("AppConfig.init failed: ") + e.message());
    }

    // A damaged or unreadable settings file reaches the user through the status signal (tag
    // changes that could not be saved are told by each vault the window opens).
    SettingsService::instance().setNoticeHook(
        [](const QString& message) { SignalService::instance().emitSignal(SignalType::warning, message); });

    // Nothing here touches the credential store: the sticker library probes it when it is
    // first used, since the probe's write asks desktops without a default keyring to create one.

    // Smart Classify asks the chat provider through this; the tag code knows no AI code.
    sidebar::TagFacetView::setClassifierAi(tagClassifierAi());

    traceStep("settings");
    NotesApp notes(SettingsService::instance());
    traceStep("notes_app");
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Skerrow Notes"));
    window.setMinimumSize(680, 480);
    const QSize size = initialWindowSize(firstScreenSize()).toSize();
    window.resize(size);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
    // The remembered place is applied before the window shows (the file's record; the
    // credential store is not needed for it).
    restoreWindowLayout(window, SettingsService::instance().readApp());
    notes.build();
    traceStep("theme");
    notes.setMainWindow(&window);
    traceStep("home_page");
    WindowLayoutSaver layoutSaver(
        window, [&notes] { return notes.settings(); }, [&notes](AppSettings s) { notes.updateFullSettings(s); });

    MainWindowLink link(window);
    StartupProbe probe(window);
    const QString probeMode = qEnvironmentVariable("SKERROW_STARTUP_PROBE");
    // SKERROW_STARTUP_PROBE=screen: prints the first screen the launch settles on ("screen
    // unlock", "screen gate", "screen notes") and quits with 0.
    bool screenSettled = false;
    if (probeMode == QLatin1String("screen") && notes.homePage())
        QObject::connect(notes.homePage(), &HomePage::screenShown, qApp, [&screenSettled](HomePage::Screen screen) {
            if (screenSettled || screen == HomePage::Screen::splash || screen == HomePage::Screen::switching) return;
            screenSettled = true;
            std::fprintf(stderr, "screen %s\n", qPrintable(HomePage::screenName(screen)));
            std::fflush(stderr);
            // The first screen may come before the event loop runs, where an exit is not heard:
            // then the exit waits for the loop (posted just before it starts).
            if (QThread::currentThread()->loopLevel() > 0)
                QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        });
    if (instance)
        QObject::connect(instance, &SingleInstance::activationRequested, &notes, &NotesApp::raiseMainWindow);

    // Later starts are heard once the window has painted (the local socket's first use cost the
    // first paint 1.5-3 ms; a later start waits for the socket), or after a second when the window
    // does not paint (a start minimised).
    const auto listen = [instance, listening = std::make_shared<bool>(false)] {
        if (!instance || std::exchange(*listening, true)) return;
        instance->listen();
    };
    AfterFirstPaint laterStarts(window, listen);
    QTimer::singleShot(1000, qApp, listen);
    AfterFirstPaint secrets(window, [&notes] {
        auto read = notes.loadSecrets();
        Q_UNUSED(read);
    });
    // The cryptography library loads on a worker after the first frame, before an unlock or a
    // secure connection needs it: its own set-up must come before the network's (libcrypto.cpp).
    AfterFirstPaint cryptography(window, [] {
        QThreadPool::globalInstance()->start([] {
            try {
                Q_UNUSED(libcrypto());
            } catch (const AppError& e) {
                log::swallowed(QStringLiteral("main"), QStringLiteral("loading the cryptography library"), e);
            }
        });
    });
    // The icon's seven sizes are painted and handed to the window system after the first frame.
    AfterFirstPaint icon(window, [] { QApplication::setWindowIcon(FernLeafIcon::applicationIconSet()); });
#if defined(Q_OS_LINUX)
    AfterFirstPaint desktopMotion(window, [] {
        SystemColorScheme::instance().startDeferredWatch();
        if (!askDesktopMotion) return;
        askDesktopForLessMotion(qApp, [](bool less) {
            if (less) QApplication::setEffectEnabled(Qt::UI_General, false);
        });
    });
#endif
    // Installed after the work that waits for the first paint, so that it sees the paint first
    // (the last filter installed is asked first) and tells the time before that work runs.
    if (probeMode == QLatin1String("1")) qApp->installEventFilter(&probe);
    // After the settings: the last used vault through the unlock screen, or the vault gate. Begun
    // before the window shows, so that the screen it settles on is the only one built for the
    // first paint (one still under way shows the splash).
    auto launched = launchWindow(&notes);
    Q_UNUSED(launched);
    traceStep("first_screen");
    window.show();
    applyTitleBarTheme(window.windowHandle());
    traceStep("shown");
    // Before the process ends, the open vault closes: pending note saves (at most 3 s), drawings,
    // history checkpoints and the derived index are written before its keys go.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] {
        if (std::shared_ptr<VaultSession> session = VaultSession::currentShared()) session->closeBeforeQuit();
    });
    if (screenSettled && QThread::currentThread()->loopLevel() == 0)
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    const int rc = QApplication::exec();
    QThreadPool::globalInstance()->waitForDone();
    return rc;
}

}  // namespace

}  // namespace skerrow

extern "C" int skerrowAppMain(int argc, char** argv) {
    using namespace skerrow;
    traceStep("main");
    // One instance per user session: a later start shows the running window and ends with 0.
    std::optional<SingleInstance> instance;
    std::unique_ptr<QApplication> owned;
    QFuture<void> fontConfiguration;
    if (!QCoreApplication::instance()) {
        instance.emplace();
        if (!instance->isPrimary()) {
            QCoreApplication app(argc, argv);
            instance->activateRunning();
            return 0;
        }
        limitFreedMemoryKept();  // before the first worker thread
        fontConfiguration = startReadingFontConfiguration();
#if defined(Q_OS_LINUX)
        warmUpSessionBus();
#endif
        owned = std::make_unique<Application>(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Skerrow Notes"));
        // Every window shows the leaf; desktops match the windows with the installed entry.
        QGuiApplication::setDesktopFileName(QStringLiteral("skerrownotes"));
        // The toolkit's own texts (file choosers, standard buttons) follow the program's language.
        QCoreApplication::installTranslator(new QtTextsTranslator(
            []() -> const AppLocalizations* { return S::isLoaded() ? &S::current() : nullptr; }, owned.get()));
#if defined(Q_OS_LINUX)
        // Qt's generic themes here report no effects whatever the desktop's own setting, which
        // the portal tells: the program's motion is on until the desktop says less motion (asked
        // after the first paint, see runMainWindow).
        if (!QApplication::isEffectEnabled(Qt::UI_General)) {
            QApplication::setEffectEnabled(Qt::UI_General, true);
            askDesktopMotion = true;
        }
#endif
    }
    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty()) args.removeFirst();
    const EntryRoute route = parseEntryArguments(args);
    if (route.kind != EntryRoute::Kind::mainWindow)
        log::info(QStringLiteral("main"), QStringLiteral("sub-window %1 opens in the main window's process").arg(route.windowId));
    return runMainWindow(instance ? &*instance : nullptr, std::move(fontConfiguration));
}
