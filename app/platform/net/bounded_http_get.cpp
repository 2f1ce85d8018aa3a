#include "platform/net/bounded_http_get.h"

#include "utils/clock.h"
#include "utils/completion.h"

#include <algorithm>

#include <qcoro/qcorosignal.h>

namespace skerrow {

namespace {

bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

bool isPublicV4(quint32 a) {
    const auto in = [a](quint32 net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
    return !(in(0x00000000, 8) ||   // "this network", 0.0.0.0 among them
             in(0x0A000000, 8) ||   // private
             in(0x64400000, 10) ||  // shared by carrier NAT
             in(0x7F000000, 8) ||   // loopback
             in(0xA9FE0000, 16) ||  // link-local
             in(0xAC100000, 12) ||  // private
             in(0xC0A80000, 16) ||  // private
             in(0xE0000000, 4) ||   // multicast
             in(0xF0000000, 4));    // reserved, the broadcast address among them
}

quint32 v4At12(const std::array<quint8, 16>& b) {
    return (quint32(b[12]) << 24) | (quint32(b[13]) << 16) | (quint32(b[14]) << 8) | quint32(b[15]);
}

struct CheckedHost {
    std::optional<IpAddress> address;
    BoundedGetFailure failure = BoundedGetFailure::none;
};

// Looks the host up (an address literal stands for itself), checks every address it has and
// gives the one to connect to: the first IPv4 one, else the first. stop ends the wait early.
QCoro::Task<CheckedHost> checkHost(QString host, qint64 limitMs, const BoundedGet& request,
                                   std::function<void()>& stop) {
    // Nothing: the wait ended before an answer; no addresses: the host does not resolve.
    using Answer = std::optional<QList<IpAddress>>;
    Completion<Answer> done;
    QObject context;  // its end drops a late answer
    int id = -1;
    if (request.resolve) {
        done.complete(Answer(request.resolve(host)));
    } else {
        id = lookupHost(host, &context,
                        [done](QList<IpAddress> addresses) mutable { done.complete(Answer(std::move(addresses))); });
    }
    Timer limit;
    limit.start(limitMs, [done]() mutable { done.complete(Answer()); });
    stop = [done]() mutable { done.complete(Answer()); };
    const Answer answer = co_await done;
    stop = nullptr;
    limit.stop();
    CheckedHost out;
    if (!answer) {
        if (id >= 0) abortHostLookup(id);
        out.failure = BoundedGetFailure::timedOut;
        co_return out;
    }
    const QList<IpAddress>& addresses = *answer;
    if (addresses.isEmpty()) {
        out.failure = BoundedGetFailure::network;
        co_return out;
    }
    for (const IpAddress& a : addresses)
        if (!request.allowAddress(a)) {
            out.failure = BoundedGetFailure::refusedAddress;
            co_return out;
        }
    out.address = addresses.first();
    for (const IpAddress& a : addresses)
        if (a.isIPv4()) {
            out.address = a;
            break;
        }
    co_return out;
}

}  // namespace

bool isPublicAddress(const IpAddress& address) {
    if (address.isIPv4()) return isPublicV4(address.toIPv4Address());
    if (!address.isIPv6()) return false;
    const std::array<quint8, 16> b = address.toIPv6Address();
    const auto zeroUpTo = [&b](int n) {
        for (int i = 0; i < n; ++i)
            if (b[i] != 0) return false;
        return true;
    };
    if (zeroUpTo(10) && b[10] == 0xFF && b[11] == 0xFF) return isPublicV4(v4At12(b));  // mapped
    if (zeroUpTo(12)) return isPublicV4(v4At12(b));  // compatible; "::" and "::1" among them
    if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xFF && b[3] == 0x9B &&
        std::all_of(b.begin() + 4, b.begin() + 12, [](quint8 x) { return x == 0; }))
        return isPublicV4(v4At12(b));                         // NAT64
    if ((b[0] & 0xFE) == 0xFC) return false;                  // unique local
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return false;  // link-local
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) return false;  // site-local, the old private range
    if (b[0] == 0xFF) return false;                           // multicast
    return true;
}

bool isFetchableUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

QCoro::Task<BoundedGetResult> boundedGet(QPointer<NetClient> client, BoundedGet request,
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
    NetReply* current = nullptr;
    std::function<void()> stopLookup;
    if (request.totalMs > 0)
        totalTimer.start(request.totalMs, [&totalExpired, &current, &stopLookup] {
            totalExpired = true;
            if (current) current->abort();
            if (stopLookup) stopLookup();
        });
    for (int redirects = 0;; ++redirects) {
        if (cancel && cancel->isCancelled()) co_return fail(BoundedGetFailure::cancelled);
        if (totalExpired) co_return fail(BoundedGetFailure::timedOut);
        if (!isFetchableUrl(url)) co_return fail(BoundedGetFailure::refusedScheme);
        if (!client) co_return fail(BoundedGetFailure::network);
        QUrl target = url;
        if (request.allowAddress) {
            if (cancel)
                cancel->abort_ = [&stopLookup] {
                    if (stopLookup) stopLookup();
                };
            const CheckedHost checked = co_await checkHost(url.host(), request.connectMs, request, stopLookup);
            if (cancel) cancel->abort_ = nullptr;
            if (cancel && cancel->isCancelled()) co_return fail(BoundedGetFailure::cancelled);
            if (totalExpired) co_return fail(BoundedGetFailure::timedOut);
            if (!checked.address) co_return fail(checked.failure);
            target.setHost(checked.address->toString());
        }
        NetRequest req(target);
        // Redirects are followed here, so that every hop is checked.
        req.setRedirectPolicy(NetRedirects::manual);
        if (target != url) {
            // Connected to the checked address; the server and its certificate still see the name.
            req.setRawHeader("Host", url.authority(QUrl::FullyEncoded | QUrl::RemoveUserInfo).toLatin1());
            req.setHttp2Allowed(false);  // HTTP/2 would name the address
            if (url.scheme().toLower() == QLatin1String("https")) req.setPeerVerifyName(url.host(QUrl::FullyEncoded));
        }
        for (const auto& [name, value] : request.headers) req.setRawHeader(name, value);
        std::unique_ptr<NetReply, void (*)(NetReply*)> reply(client->get(req), [](NetReply* r) {
            r->disconnect();
            if (!r->isFinished()) r->abort();
            r->deleteLater();
        });
        reply->setReadBufferSize(64 * 1024);
        QByteArray body;
        bool timedOut = false, tooLarge = false, rejected = false;
        int status = 0;
        NetReply* r = reply.get();
        current = r;
        if (cancel) cancel->abort_ = [r] { r->abort(); };
        Timer connectTimer, responseTimer;
        auto expire = [&timedOut, r] {
            timedOut = true;
            r->abort();
        };
        connectTimer.start(request.connectMs, expire);
        QObject::connect(r, &NetReply::requestSent, r, [&] {
            connectTimer.stop();
            responseTimer.start(request.responseMs, expire);
        });
        auto accepted = [&request](int s) { return request.anySuccess ? s >= 200 && s < 300 : s == 200; };
        QObject::connect(r, &NetReply::metaDataChanged, r, [&] {
            // Headers mean the request went out even when no sent signal came.
            if (connectTimer.isActive()) {
                connectTimer.stop();
                responseTimer.start(request.responseMs, expire);
            }
            // The answer has come: unless the response limit covers the body, it runs on the total one.
            if (!request.responseCoversBody) responseTimer.stop();
            status = r->status();
            if (!accepted(status) && !isRedirect(status)) {
                rejected = true;
                r->abort();
            }
        });
        QObject::connect(r, &NetReply::readyRead, r, [&] {
            if (tooLarge) return;
            body.append(r->read(request.cap + 1 - body.size()));
            if (body.size() > request.cap) {
                tooLarge = true;
                r->abort();
            }
        });
        if (!r->isFinished()) co_await qCoro(r, &NetReply::finished);
        current = nullptr;
        if (cancel) cancel->abort_ = nullptr;
        connectTimer.stop();
        responseTimer.stop();
        if (!tooLarge && !timedOut && !rejected && r->bytesAvailable() > 0) {
            body.append(r->read(request.cap + 1 - body.size()));
            tooLarge = body.size() > request.cap;
        }
        if (status == 0) status = r->status();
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
        if (r->error() != NetReply::NoError) co_return fail(BoundedGetFailure::network);
        result.body = std::move(body);
        co_return result;
    }
}

}  // namespace skerrow
