// The web engine module: built on its own and loaded on the first hidden page (see
// web_engine_driver.h). It links only Qt, so the program's own state stays in one copy.

#include "platform/web_engine_driver.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

#include <atomic>
#include <utility>
#include <vector>

namespace skerrow {

namespace {

class FilterInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    explicit FilterInterceptor(WebEngineRequestFilter allows) : allows_(allows) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (allows_(info.requestUrl())) return;
        ++refused;
        info.block(true);
    }
    std::atomic<int> refused = 0;

private:
    WebEngineRequestFilter allows_;
};

class LockedPage final : public QWebEnginePage, public WebEnginePageDriver {
public:
    LockedPage(QWebEngineProfile* profile, QUrl home, WebEnginePageEvents events)
        : QWebEnginePage(profile), home_(std::move(home)), events_(std::move(events)) {
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                    setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                });
        connect(this, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            if (!silenced_ && events_.loadFinished) events_.loadFinished(ok);
        });
        connect(this, &QWebEnginePage::renderProcessTerminated, this,
                [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                    if (!silenced_ && events_.processEnded)
                        events_.processEnded(status == QWebEnginePage::NormalTerminationStatus, int(status), code);
                });
    }

    void load(const QUrl& url) override { QWebEnginePage::load(url); }
    void runJavaScript(const QString& script, std::function<void(const QVariant&)> done) override {
        QWebEnginePage::runJavaScript(script, std::move(done));
    }
    qint64 renderProcessPid() const override { return QWebEnginePage::renderProcessPid(); }
    // The events are kept (one may be running): they only stop being called.
    void silence() { silenced_ = true; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        return isMainFrame && url == home_;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override {
        if (level == ErrorMessageLevel && !silenced_ && events_.scriptError)
            events_.scriptError(QStringLiteral("%1 (%2:%3)").arg(message, source).arg(line));
    }

private:
    QUrl home_;
    WebEnginePageEvents events_;
    bool silenced_ = false;
};

void lockDown(QWebEngineSettings* s) {
    using S = QWebEngineSettings;
    for (auto attribute : {S::LocalStorageEnabled, S::LocalContentCanAccessRemoteUrls, S::LocalContentCanAccessFileUrls,
                           S::JavascriptCanOpenWindows, S::JavascriptCanAccessClipboard, S::JavascriptCanPaste,
                           S::PluginsEnabled, S::ScreenCaptureEnabled, S::WebGLEnabled, S::Accelerated2dCanvasEnabled,
                           S::AllowRunningInsecureContent, S::AllowGeolocationOnInsecureOrigins, S::PdfViewerEnabled,
                           S::NavigateOnDropEnabled, S::FocusOnNavigationEnabled, S::ErrorPageEnabled,
                           S::HyperlinkAuditingEnabled, S::DnsPrefetchEnabled, S::XSSAuditingEnabled})
        s->setAttribute(attribute, false);
    s->setAttribute(S::JavascriptEnabled, true);
    s->setUnknownUrlSchemePolicy(S::DisallowUnknownUrlSchemes);
}

class Profile final : public WebEngineProfileDriver {
public:
    explicit Profile(WebEngineRequestFilter allows) : interceptor_(allows) {
        profile_ = new QWebEngineProfile();  // no storage name: off the record, nothing on disk
        profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile_->setSpellCheckEnabled(false);
        profile_->setUrlRequestInterceptor(&interceptor_);
        lockDown(profile_->settings());
    }
    ~Profile() override {
        for (auto& page : std::exchange(pages_, {}))
            if (page) delete page.data();
        delete profile_;
    }

    WebEnginePageDriver* newPage(const QUrl& home, WebEnginePageEvents events) override {
        auto* page = new LockedPage(profile_, home, std::move(events));
        lockDown(page->settings());
        pages_.emplace_back(page);
        return page;
    }
    void dropPage(WebEnginePageDriver* driver, bool later) override {
        auto* page = static_cast<LockedPage*>(driver);
        page->silence();
        if (later) {
            page->deleteLater();
        } else {
            std::erase_if(pages_, [page](const QPointer<LockedPage>& p) { return p.data() == page; });
            delete page;
        }
        std::erase_if(pages_, [](const QPointer<LockedPage>& p) { return p.isNull(); });
    }
    int requestsRefused() const override { return interceptor_.refused.load(); }

private:
    FilterInterceptor interceptor_;
    QWebEngineProfile* profile_ = nullptr;
    std::vector<QPointer<LockedPage>> pages_;
};

}  // namespace

}  // namespace skerrow

extern "C" Q_DECL_EXPORT skerrow::WebEngineProfileDriver* skerrowNewWebEngineProfile(
    skerrow::WebEngineRequestFilter allows) {
    return new skerrow::Profile(allows);
}
