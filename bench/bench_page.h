#pragma once

// What the benches on an existing vault share: parsing counts, medians, spinning the event
// loop, the vault opened through its session (for making notes) and the main window's page
// opened on it through its unlock screen, and a meter of the UI thread's gaps.

#include "bench_backups.h"
#include "bench_password.h"
#include "config/settings_service.h"
#include "config/vault_registry.h"
#include "core/commands/command_registry.h"
#include "main/home_page.h"
#include "main/notes_app.h"
#include "main/vault_opening.h"
#include "main/window_vault.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "services/session/vault_session.h"
#include "ui/editor_pane/editor_pane.h"
#include "ui/home/editor_area.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/wait_for.h"
#include "widgets/dialogs/vault_screens.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace skerrow::bench {

constexpr int kExitFailed = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitWrongPassword = 3;

// Whether the folder holds a vault to open: opening one that does not would make a new, empty
// vault there (in a folder of other files too) and time that.
inline bool holdsVault(const QString& path) { return classifyVaultFolder(path) == VaultFolderKind::existing; }

inline std::optional<int> intInRange(const QString& text, int min, int max) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < min || v > max) return std::nullopt;
    return v;
}

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline json::Array array(const std::vector<double>& v) {
    json::Array a;
    for (double x : v) a.push_back(x);
    return a;
}

// The load average as a JSON array of three, or nothing when the system does not tell.
inline void putLoadAverage(json::Object& out) {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3) out["load_average"] = json::Array{load[0], load[1], load[2]};
}

// Turns the event loop until done answers true; false after ms.
inline bool spinUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// The vault opened through its session, its derived index off (the benches make their notes
// with it, then close it before the page opens the vault). A wrong password raises with
// ErrorCode::wrongPassword.
inline std::shared_ptr<VaultSession> openBenchSession(const QString& vault, const QString& password) {
    VaultSession::Options open;
    open.vaultPath = vault;
    open.passwordPrompt = [password](QString text) { return answerWith(password, text); };
    open.derivedIndex = VaultSession::DerivedIndexStart::off;
    return waitForTask(VaultSession::open(std::move(open)));
}

// The exit code and message for a vault that did not open: the vault named on the command
// line is the bench's input, so a missing or damaged one is bad input.
inline int openFailure(const std::exception& e, const char* tool) {
    if (errorCode(e) == ErrorCode::wrongPassword) {
        std::fprintf(stderr, "%s: wrong password\n", tool);
        return kExitWrongPassword;
    }
    std::fprintf(stderr, "%s: cannot open the vault: %s\n", tool, e.what());
    return kExitBadInput;
}

// The vault a bench is pointed at, opened with the password in its file while the settings live
// in a folder of their own; without a session, exitCode and a one-line error say why.
struct NamedVault {
    std::unique_ptr<QTemporaryDir> settings;
    std::shared_ptr<VaultSession> session;
    QString password;
    int exitCode = 0;
};

inline NamedVault openNamedVault(const QString& vault, const QString& passwordFile, const char* tool) {
    NamedVault named;
    auto refuse = [&](const QString& message) {
        std::fprintf(stderr, "%s: %s\n", tool, qPrintable(message));
        named.exitCode = kExitBadInput;
        return std::move(named);
    };
    if (!holdsVault(vault)) return refuse(QStringLiteral("no vault at ") + vault);
    QString problem;
    const std::optional<QString> password = readPasswordFile(passwordFile, problem);
    if (!password) return refuse(problem);
    named.password = *password;
    named.settings = std::make_unique<QTemporaryDir>();
    AppPaths::setAppDataDirOverride(named.settings->path());
    try {
        named.session = openBenchSession(vault, *password);
    } catch (const std::exception& e) {
        named.exitCode = openFailure(e, tool);
    }
    return named;
}

// The main window's page on the vault, its password typed on the unlock screen, as a user
// opens it; closed (editors flushed, saves ended, the session closed) when it goes.
class PageOnVault {
public:
    PageOnVault(const QString& vault, const QString& password)
        : credentials_(QStringLiteral("skerrow-notes-bench-") + uuidV4()), settings_(credentials_), app_(settings_) {
        initializeCommands();
        window_.resize(1200, 800);
        app_.build();
        app_.setMainWindow(&window_);
        window_.show();
        app_.updateFullSettings(withBenchBackups(app_.settings()));
        HomePage& page = home();
        waitForTask(VaultRegistry().setLastUsed(vault));
        launched_.emplace(page.bootstrapOnLaunch());
        if (!spinUntil([&] { return page.unlockScreen() != nullptr; }, 120000))
            throw StateError(QStringLiteral("no unlock screen"));
        PasswordForm* form = page.unlockScreen()->form();
        form->field()->setText(password);
        form->unlockButton()->click();
        if (!spinUntil([&] { return page.screen() == HomePage::Screen::notes && page.windowVault().session(); }, 600000))
            throw StateError(QStringLiteral("the page did not open the vault"));
        spinUntil([&] { return page.pane() && page.pane()->isLoaded(); }, 60000);
    }
    PageOnVault(const PageOnVault&) = delete;
    PageOnVault& operator=(const PageOnVault&) = delete;
    ~PageOnVault() {
        try {
            close();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "closing the page: %s\n", e.what());
        }
    }

    HomePage& home() { return *app_.homePage(); }
    NotesApp& app() { return app_; }
    QMainWindow& window() { return window_; }

    // The editors' last writes, then the vault session closed.
    void close() {
        if (closed_) return;
        closed_ = true;
        waitForTask(home().editorArea()->flushAllAndWait(30000));
        spinUntil([&] { return app_.savesInFlight() == 0; }, 30000);
        if (VaultSession* open = VaultSession::current()) waitForTask(open->close());
    }

private:
    CredentialStore credentials_;
    SettingsService settings_;
    NotesApp app_;
    QMainWindow window_;
    std::optional<QCoro::Task<void>> launched_;
    bool closed_ = false;
};

// The largest time between two ticks of a short timer: how long the UI thread was away. With
// a threshold, each gap above it is kept with its start in ms on the monotonic clock (as
// "perf record -k CLOCK_MONOTONIC" stamps its samples), to find what ran in it.
class GapMeter {
public:
    explicit GapMeter(double traceAboveMs = 0) : traceAboveNs_(qint64(traceAboveMs * 1e6)) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        maxNs_ = 0;
        clock_.start();
        lastNs_ = 0;
        timer_.start();
    }
    double stopMs() {
        timer_.stop();
        tick();
        return double(maxNs_) / 1e6;
    }
    struct Gap {
        double startMs;  // monotonic clock
        double lengthMs;
    };
    // The gaps above the threshold since the last call.
    std::vector<Gap> takeTraced() { return std::exchange(traced_, {}); }

private:
    void tick() {
        const qint64 now = clock_.nsecsElapsed();
        const qint64 gap = now - lastNs_;
        maxNs_ = std::max(maxNs_, gap);
        if (traceAboveNs_ > 0 && gap > traceAboveNs_) {
            // nsecsElapsed counts from the monotonic start the clock took.
            const double startMs = double(clock_.msecsSinceReference()) + double(lastNs_) / 1e6;
            traced_.push_back({startMs, double(gap) / 1e6});
        }
        lastNs_ = now;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 lastNs_ = 0;
    qint64 maxNs_ = 0;
    qint64 traceAboveNs_ = 0;
    std::vector<Gap> traced_;
};

}  // namespace skerrow::bench
