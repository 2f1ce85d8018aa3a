#include "platform/headless_web_page.h"

#include <QPointer>

#include "utils/errors.h"
#include "utils/log.h"

#include <utility>

namespace skerrow {

bool HeadlessWebPage::allowsRequest(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("qrc") || scheme == QLatin1String("data");
}

HeadlessWebPage::HeadlessWebPage(QUrl url, QString readyCheck, qint64 startLimitMs, QObject* parent)
    : QObject(parent), url_(std::move(url)), readyCheck_(std::move(readyCheck)), startLimitMs_(startLimitMs) {}

HeadlessWebPage::~HeadlessWebPage() { shutDown(); }

int HeadlessWebPage::requestsRefused() const { return profile_ ? profile_->requestsRefused() : 0; }

qint64 HeadlessWebPage::renderProcessId() const { return page_ ? page_->renderProcessPid() : 0; }

void HeadlessWebPage::start() {
    if (!profile_) profile_ = newWebEngineProfile(&HeadlessWebPage::allowsRequest);
    ++generation_;
    ++started_;
    ready_ = false;
    const quint64 generation = generation_;
    QPointer<HeadlessWebPage> self(this);
    WebEnginePageEvents events;
    events.loadFinished = [self, generation](bool ok) {
        if (!self || generation != self->generation_) return;
        if (!ok) {
            self->dropPage(true);
            self->failAll(QStringLiteral("the page did not load"));
            return;
        }
        self->checkReady(generation);
    };
    events.processEnded = [self, generation](bool normal, int status, int code) {
        if (!self || generation != self->generation_ || normal) return;
        log::error(QStringLiteral("HeadlessWebPage"), QStringLiteral("its process ended (status %1, code %2)").arg(status).arg(code));
        self->dropPage(true);
        self->failAll(QStringLiteral("the page's process ended"));
        emit self->processEnded();
    };
    events.scriptError = [](const QString& message) { log::info(QStringLiteral("HeadlessWebPage"), message); };
    page_ = profile_->newPage(url_, std::move(events));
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
    // From its own signal: deleted later, and always before the profile.
    profile_->dropPage(std::exchange(page_, nullptr), fromItsSignal);
}

void HeadlessWebPage::recycle() {
    dropPage();
    failAll(QStringLiteral("the page was recycled"));
}

void HeadlessWebPage::shutDown() {
    shutDown_ = true;
    dropPage();
    failAll(QStringLiteral("the page is shut down"));
    profile_.reset();  // its pages first, the profile after them
}

}  // namespace skerrow
