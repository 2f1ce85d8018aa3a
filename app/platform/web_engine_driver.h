#pragma once

// The web engine behind the program's hidden pages lives in a module of its own, loaded when
// the first page starts: linked into the program, its libraries and the graphics context they
// make at start-up would be loaded before the first window paints.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

#include "utils/errors.h"

namespace skerrow {

// Called on the GUI thread, from the page's own signals.
struct WebEnginePageEvents {
    std::function<void(bool ok)> loadFinished;
    // normal: the process ended as asked (the page was dropped), not by a crash or a kill.
    std::function<void(bool normal, int status, int exitCode)> processEnded;
    std::function<void(const QString& message)> scriptError;
};

// A page locked to its own address: no navigation away, no windows, no permissions.
class WebEnginePageDriver {
public:
    virtual void load(const QUrl& url) = 0;
    virtual void runJavaScript(const QString& script, std::function<void(const QVariant&)> done) = 0;
    virtual qint64 renderProcessPid() const = 0;

protected:
    ~WebEnginePageDriver() = default;  // dropped through its profile
};

// An off-the-record profile whose requests reach only what `allows` lets through.
class WebEngineProfileDriver {
public:
    virtual ~WebEngineProfileDriver() = default;  // its pages first, then the profile
    virtual WebEnginePageDriver* newPage(const QUrl& home, WebEnginePageEvents events) = 0;
    // Its events stop at once; `later`: deleted on a later turn (from the page's own signal),
    // always before the profile.
    virtual void dropPage(WebEnginePageDriver* page, bool later) = 0;
    virtual int requestsRefused() const = 0;
};

using WebEngineRequestFilter = bool (*)(const QUrl& url);
using WebEngineProfileFactory = WebEngineProfileDriver* (*)(WebEngineRequestFilter allows);
inline constexpr char kWebEngineProfileFactory[] = "skerrowNewWebEngineProfile";

// What decides whether the engine can start. As root, the engine's sandbox does not start and
// the engine then ends the whole process, unless the sandbox is turned off: the variable
// QTWEBENGINE_DISABLE_SANDBOX set (to anything, empty too), or "--no-sandbox" among the
// engine's flags (QTWEBENGINE_CHROMIUM_FLAGS, split at spaces) or after "--webEngineArgs" in
// the program's arguments. The program never turns the sandbox off itself.
struct WebEngineStartFacts {
    bool root = false;
    bool sandboxVariableSet = false;
    QString chromiumFlags;
    QStringList arguments;
    static WebEngineStartFacts ofThisProcess();
};
// Whether the engine would refuse to start (and end the process) with these facts.
bool webEngineStartRefused(const WebEngineStartFacts& facts);

// Why the engine cannot start in this process, in English and in Chinese, or none.
struct WebEngineRefusal {
    QString english;
    QString chinese;
};
std::optional<WebEngineRefusal> webEngineStartRefusal();

// Raised instead of starting an engine that would end the process.
class WebEngineRefusedError : public StateError {
public:
    explicit WebEngineRefusedError(const QString& message) : StateError(ErrorCode::unavailable, message) {}
};

// Loads the module on the first call (with the shared graphics context the engine expects) and
// makes a profile. Raises WebEngineRefusedError, before anything of the engine is loaded, when
// the engine cannot start here (webEngineStartRefusal), StateError when the module cannot be
// loaded.
std::unique_ptr<WebEngineProfileDriver> newWebEngineProfile(WebEngineRequestFilter allows);
// Whether the module is loaded in this process.
bool webEngineLoaded();

}  // namespace skerrow
