#include "core/update/update_service.h"

#include "config/build_info.h"
#include "config/qv_config.h"
#include "config/settings_service.h"
#include "platform/net/net_client.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <qcoro/qcorosignal.h>

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("UpdateService");
}

UpdateService::Options UpdateService::defaultOptions() {
    Options o;
    // A setting of the build; without one the program is updated by the system's packages.
    const QString feed = QStringLiteral(SKERROW_UPDATE_FEED_URL_TEXT);
    if (!feed.isEmpty()) o.feedUrl = QUrl(feed);
    o.runningBuild = [] { return AppConfig::buildNumber(); };
    return o;
}

UpdateService& UpdateService::instance() {
    static UpdateService* service = new UpdateService(SettingsService::instance(), defaultOptions(), qApp);
    return *service;
}

UpdateService::UpdateService(SettingsService& settings, Options options, QObject* parent)
    : QObject(parent), settings_(settings), options_(std::move(options)), client_(new NetClient(this)) {}

UpdateService::~UpdateService() = default;

void UpdateService::setState(UpdateState state) {
    if (state_ == state) return;
    state_ = state;
    emit stateChanged(state);
}

void UpdateService::reset() {
    latest_.reset();
    setState(UpdateState::idle);
}

QCoro::Task<std::optional<QByteArray>> UpdateService::fetchFeed(Failure* failure) {
    NetRequest request(options_.feedUrl);
    request.setRedirectPolicy(NetRedirects::safe);
    request.setMaximumRedirectsAllowed(3);
    std::unique_ptr<NetReply> reply(client_->get(request));
    NetReply* r = reply.get();
    QByteArray body;
    bool timedOut = false, tooLarge = false;
    Timer limit;
    limit.start(options_.timeoutMs, [&timedOut, r] {
        timedOut = true;
        r->abort();
    });
    const qint64 cap = options_.maxFeedBytes;
    QObject::connect(r, &NetReply::readyRead, r, [&] {
        if (tooLarge) return;
        body.append(r->read(cap + 1 - body.size()));
        if (body.size() > cap) {
            tooLarge = true;
            r->abort();
        }
    });
    if (!r->isFinished()) co_await qCoro(r, &NetReply::finished);
    limit.stop();
    if (!tooLarge && !timedOut && r->bytesAvailable() > 0) {
        body.append(r->read(cap + 1 - body.size()));
        tooLarge = body.size() > cap;
    }
    const int status = r->status();
    if (timedOut) {
        *failure = Failure::timeout;
    } else if (tooLarge) {
        *failure = Failure::malformed;
    } else if (status != 0 && status != 200) {
        *failure = Failure::status;
    } else if (r->error() != NetReply::NoError || status == 0) {
        *failure = Failure::network;
    } else {
        co_return body;
    }
    co_return std::nullopt;
}

QCoro::Task<void> UpdateService::checkForUpdate(bool force) {
    if (inProgress_ || !hasFeed()) co_return;
    QPointer<UpdateService> self(this);
    AppSettings settings;
    try {
        settings = co_await settings_.loadApp();
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("loading the settings"), e);
        co_return;
    }
    if (!self) co_return;
    if (!settings.autoCheckUpdates && !force) co_return;
    const bool wasFirst = firstCheck_;
    firstCheck_ = false;
    if (!force && !wasFirst && settings.lastUpdateCheckMs > 0 &&
        Clock::current().nowMs() - settings.lastUpdateCheckMs < kSpacingMs)
        co_return;

    inProgress_ = true;
    setState(UpdateState::checking);
    UpdateState outcome = force ? UpdateState::error : UpdateState::idle;
    try {
        bool ok = false;
        const qint64 running = options_.runningBuild ? options_.runningBuild().trimmed().toLongLong(&ok) : 0;
        const qint64 runningBuild = ok ? running : 0;
        Failure failure = Failure::none;
        const std::optional<QByteArray> body = co_await fetchFeed(&failure);
        if (!self) co_return;
        if (!body) {
            if (failure == Failure::status) outcome = UpdateState::error;
            else if (failure == Failure::network) outcome = UpdateState::idle;
            log::info(kTag, QStringLiteral("check failed (%1)").arg(int(failure)));
        } else {
            const UpdateInfo info = UpdateInfo::fromJson(json::asObject(json::parseUtf8(*body), "release feed"));
            // Read again: the copy from before the fetch would undo what the user changed
            // meanwhile.
            AppSettings stamped = co_await settings_.loadApp();
            if (!self) co_return;
            stamped.lastUpdateCheckMs = Clock::current().nowMs();
            co_await settings_.saveApp(std::move(stamped));
            if (!self) co_return;
            if (runningBuild >= info.build) {
                outcome = UpdateState::upToDate;
            } else {
                latest_ = info;
                outcome = UpdateState::available;
            }
        }
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("check failed: ") + errorText(e));
    }
    if (!self) co_return;
    inProgress_ = false;
    setState(outcome);
}

}  // namespace skerrow
