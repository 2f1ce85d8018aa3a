#include "platform/bounded_http_get.h"

#include "utils/clock.h"

#include <QNetworkReply>

#include <qcoro/qcorosignal.h>

namespace skerrow {

namespace {

bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

}  // namespace

bool isFetchableUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

QCoro::Task<BoundedGetResult> boundedGet(QPointer<QNetworkAccessManager> nam, BoundedGet request,
                                         std::shared_ptr<BoundedGetCancel> cancel) {
    BoundedGetResult result;
    auto fail = [&result](BoundedGetFailure f) {
        result.failure = f;
        result.body.reset();
        return result;
    };
    QUrl url = request.url;
    bool totalExpired = false;
    Timer totalTimer;
    QNetworkReply* current = nullptr;
    if (request.totalMs > 0)
        totalTimer.start(request.totalMs, [&totalExpired, &current] {
            totalExpired = true;
            if (current) current->abort();
        });
    for (int redirects = 0;; ++redirects) {
        if (cancel && cancel->isCancelled()) co_return fail(BoundedGetFailure::cancelled);
        if (totalExpired) co_return fail(BoundedGetFailure::timedOut);
        if (!isFetchableUrl(url)) co_return fail(BoundedGetFailure::refusedScheme);
        if (!nam) co_return fail(BoundedGetFailure::network);
        QNetworkRequest req(url);
        // Redirects are followed here, so that every hop is checked.
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        for (const auto& [name, value] : request.headers) req.setRawHeader(name, value);
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(nam->get(req), [](QNetworkReply* r) {
            r->disconnect();
            if (!r->isFinished()) r->abort();
            r->deleteLater();
        });
        reply->setReadBufferSize(64 * 1024);
        QByteArray body;
        bool timedOut = false, tooLarge = false, rejected = false;
        int status = 0;
        QNetworkReply* r = reply.get();
        current = r;
        if (cancel) cancel->abort_ = [r] { r->abort(); };
        Timer connectTimer, responseTimer;
        auto expire = [&timedOut, r] {
            timedOut = true;
            r->abort();
        };
        connectTimer.start(request.connectMs, expire);
        QObject::connect(r, &QNetworkReply::requestSent, r, [&] {
            connectTimer.stop();
            responseTimer.start(request.responseMs, expire);
        });
        auto accepted = [&request](int s) { return request.anySuccess ? s >= 200 && s < 300 : s == 200; };
        QObject::connect(r, &QNetworkReply::metaDataChanged, r, [&] {
            // Headers mean the request went out even when no sent signal came.
            if (connectTimer.isActive()) {
                connectTimer.stop();
                responseTimer.start(request.responseMs, expire);
            }
            // The answer has come: unless the response limit covers the body, it runs on the total one.
            if (!request.responseCoversBody) responseTimer.stop();
            status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (!accepted(status) && !isRedirect(status)) {
                rejected = true;
                r->abort();
            }
        });
        QObject::connect(r, &QNetworkReply::readyRead, r, [&] {
            if (tooLarge) return;
            body.append(r->read(request.cap + 1 - body.size()));
            if (body.size() > request.cap) {
                tooLarge = true;
                r->abort();
            }
        });
        if (!r->isFinished()) co_await qCoro(r, &QNetworkReply::finished);
        current = nullptr;
        if (cancel) cancel->abort_ = nullptr;
        connectTimer.stop();
        responseTimer.stop();
        if (!tooLarge && !timedOut && !rejected && r->bytesAvailable() > 0) {
            body.append(r->read(request.cap + 1 - body.size()));
            tooLarge = body.size() > request.cap;
        }
        if (status == 0) status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.status = status;
        if (cancel && cancel->isCancelled()) co_return fail(BoundedGetFailure::cancelled);
        if (timedOut || totalExpired) co_return fail(BoundedGetFailure::timedOut);
        if (isRedirect(status)) {
            if (redirects >= request.maxRedirects) co_return fail(BoundedGetFailure::tooManyRedirects);
            // Relative locations are allowed (RFC 7231); Qt's parsed header drops them.
            const QUrl location = QUrl::fromEncoded(r->rawHeader("Location").trimmed());
            if (location.isEmpty()) co_return fail(BoundedGetFailure::badStatus);
            url = url.resolved(location);
            continue;
        }
        if (status == 0) co_return fail(BoundedGetFailure::network);  // no answer at all
        if (!accepted(status)) co_return fail(BoundedGetFailure::badStatus);
        if (tooLarge) {
            if (!request.keepCutBody) co_return fail(BoundedGetFailure::tooLarge);
            body.truncate(request.cap + 1);
            result.body = std::move(body);
            co_return result;
        }
        if (r->error() != QNetworkReply::NoError) co_return fail(BoundedGetFailure::network);
        result.body = std::move(body);
        co_return result;
    }
}

}  // namespace skerrow
