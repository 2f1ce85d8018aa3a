#pragma once

// The web engine behind the program's hidden pages lives in a module of its own, loaded when
// the first page starts: linked into the program, its libraries and the graphics context they
// make at start-up would be loaded before the first window paints.

#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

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

// Loads the module on the first call (with the shared graphics context the engine expects) and
// makes a profile. Raises StateError when the module cannot be loaded.
std::unique_ptr<WebEngineProfileDriver> newWebEngineProfile(WebEngineRequestFilter allows);
// Whether the module is loaded in this process.
bool webEngineLoaded();

}  // namespace skerrow
