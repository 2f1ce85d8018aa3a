#include "platform/headless_web_page.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

#include "utils/errors.h"
#include "utils/log.h"

#include <atomic>
#include <utility>

namespace skerrow {

namespace {

// Only the program's own resources and inline data; everything else is refused.
class LocalOnlyInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (HeadlessWebPage::allowsRequest(info.requestUrl())) return;
        ++refused;
        info.block(true);
    }
    std::atomic<int> refused = 0;
};

// The page itself: no navigation away from its own address, no windows, no permissions.
class LockedPage final : public QWebEnginePage {
public:
    LockedPage(QWebEngineProfile* profile, QUrl home) : QWebEnginePage(profile), home_(std::move(home)) {
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                    setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        return isMainFrame && url == home_;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override {
        if (level == ErrorMessageLevel)
            log::info(QStringLiteral("HeadlessWebPage"), QStringLiteral("%1 (%2:%3)").arg(message, source).arg(line));
    }

private:
    QUrl home_;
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

}  // namespace

bool HeadlessWebPage::allowsRequest(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("qrc") || scheme == QLatin1String("data");
}

HeadlessWebPage::HeadlessWebPage(QUrl url, QString readyCheck, qint64 startLimitMs, QObject* parent)
    : QObject(parent), url_(std::move(url)), readyCheck_(std::move(readyCheck)), startLimitMs_(startLimitMs) {}

HeadlessWebPage::~HeadlessWebPage() { shutDown(); }

int HeadlessWebPage::requestsRefused() const {
    return interceptor_ ? static_cast<const LocalOnlyInterceptor*>(interceptor_.get())->refused.load() : 0;
}

qint64 HeadlessWebPage::renderProcessId() const { return page_ ? page_->renderProcessPid() : 0; }

void HeadlessWebPage::start() {
    if (!profile_) {
        profile_ = new QWebEngineProfile(this);  // no storage name: off the record, nothing on disk
        profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile_->setSpellCheckEnabled(false);
        interceptor_ = std::make_unique<LocalOnlyInterceptor>();
        profile_->setUrlRequestInterceptor(interceptor_.get());
        lockDown(profile_->settings());
    }
    ++generation_;
    ++started_;
    ready_ = false;
    page_ = new LockedPage(profile_, url_);
    lockDown(page_->settings());
    const quint64 generation = generation_;
    connect(page_, &QWebEnginePage::loadFinished, this, [this, generation](bool ok) {
        if (generation != generation_) return;
        if (!ok) {
            dropPage(true);
            failAll(QStringLiteral("the page did not load"));
            return;
        }
        checkReady(generation);
    });
    connect(page_, &QWebEnginePage::renderProcessTerminated, this,
            [this, generation](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                if (generation != generation_ || status == QWebEnginePage::NormalTerminationStatus) return;
                log::error(QStringLiteral("HeadlessWebPage"),
                           QStringLiteral("its process ended (status %1, code %2)").arg(int(status)).arg(code));
                dropPage(true);
                failAll(QStringLiteral("the page's process ended"));
                emit processEnded();
            });
    startTimer_ = Clock::current().schedule(startLimitMs_, [this, generation] {
        startTimer_ = 0;
        if (generation != generation_ || ready_) return;
        failAll(QStringLiteral("the page did not get ready in time"));
        recycle();
    });
    page_->load(url_);
}

void HeadlessWebPage::checkReady(quint64 generation) {
    if (!page_ || generation != generation_) return;
    QPointer<HeadlessWebPage> self(this);
    page_->runJavaScript(readyCheck_, [self, generation](const QVariant& v) {
        if (!self || generation != self->generation_) return;
        if (v.toBool()) {
            self->ready_ = true;
            if (self->startTimer_) Clock::current().cancel(std::exchange(self->startTimer_, 0));
            std::vector<quint64> waiting;
            for (const auto& [id, p] : self->pending_)
                if (!p.sent) waiting.push_back(id);
            for (quint64 id : waiting) self->send(id);
            return;
        }
        self->readyRetry_ = Clock::current().schedule(20, [self, generation] {
            if (!self) return;
            self->readyRetry_ = 0;
            self->checkReady(generation);
        });
    });
}

void HeadlessWebPage::send(quint64 id) {
    auto it = pending_.find(id);
    if (it == pending_.end() || !page_) return;
    it->second.sent = true;
    QPointer<HeadlessWebPage> self(this);
    const quint64 generation = generation_;
    page_->runJavaScript(it->second.script, [self, generation, id](const QVariant& v) {
        if (self && generation == self->generation_) self->finish(id, v);
    });
}

void HeadlessWebPage::finish(quint64 id, QVariant value) {
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    Pending p = std::move(it->second);
    pending_.erase(it);
    if (p.timer) Clock::current().cancel(p.timer);
    p.answer.complete(std::move(value));
}

void HeadlessWebPage::failAll(const QString& why) {
    auto pending = std::exchange(pending_, {});
    for (auto& [id, p] : pending) {
        if (p.timer) Clock::current().cancel(p.timer);
        p.answer.fail(std::make_exception_ptr(StateError(why)));
    }
}

QCoro::Task<QVariant> HeadlessWebPage::call(QString script, qint64 limitMs) {
    if (shutDown_) throw StateError(QStringLiteral("the page is shut down"));
    if (!page_) start();
    const quint64 id = nextId_++;
    Pending& p = pending_[id];
    p.script = std::move(script);
    Completion<QVariant> answer = p.answer;
    p.timer = Clock::current().schedule(limitMs, [this, id] {
        auto it = pending_.find(id);
        if (it == pending_.end()) return;
        it->second.timer = 0;
        // A call that never answers holds the page's only thread: start afresh.
        recycle();
    });
    if (ready_) send(id);
    co_return co_await answer;
}

void HeadlessWebPage::dropPage(bool fromItsSignal) {
    if (startTimer_) Clock::current().cancel(std::exchange(startTimer_, 0));
    if (readyRetry_) Clock::current().cancel(std::exchange(readyRetry_, 0));
    ++generation_;
    ready_ = false;
    if (!page_) return;
    page_->disconnect(this);
    if (fromItsSignal) {
        // Deleted later, and always before the profile.
        retired_.emplace_back(page_);
        std::exchange(page_, nullptr)->deleteLater();
    } else {
        delete std::exchange(page_, nullptr);
    }
}

void HeadlessWebPage::recycle() {
    dropPage();
    failAll(QStringLiteral("the page was recycled"));
}

void HeadlessWebPage::shutDown() {
    shutDown_ = true;
    dropPage();
    failAll(QStringLiteral("the page is shut down"));
    // Pages first, their profile after them.
    for (auto& old : std::exchange(retired_, {}))
        if (old) delete old.data();
    delete std::exchange(profile_, nullptr);
    interceptor_.reset();
}

}  // namespace skerrow
