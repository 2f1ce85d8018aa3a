#pragma once

// One bounded HTTP GET: http and https only, checked again on every redirect (followed here,
// at most maxRedirects), a time limit to connect, one to the response and one for the whole
// request, and a cap on the body. Shared by every feature that fetches from the web. With an
// address policy every hop's host is looked up here, all its addresses are checked, and the
// request goes to the checked address itself, so no later lookup can point it elsewhere.

#include "platform/net/ip_address.h"
#include "platform/net/net_client.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace skerrow {

// Whether a request may reach an address.
using AddressPolicy = std::function<bool(const IpAddress&)>;

// An address of the public internet: not loopback, link-local, private (10/8, 172.16/12,
// 192.168/16, fc00::/7, fec0::/10), shared (100.64/10), unspecified or "this network" (0/8),
// multicast, broadcast or reserved (240/4); IPv4 inside IPv6 (mapped, compatible, NAT64) is
// judged as that IPv4 address.
bool isPublicAddress(const IpAddress& address);

struct BoundedGet {
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;  // "User-Agent" among them
    qint64 connectMs = 10'000;
    qint64 responseMs = 30'000;
    bool responseCoversBody = true;  // the response limit runs to the body's end, or to the headers
    qint64 totalMs = 0;  // the whole request, body included; 0 for no limit
    qint64 cap = 0;      // body bytes
    bool keepCutBody = false;  // a body beyond the cap is cut (true) or refused (false)
    bool anySuccess = false;   // any 2xx status answers (true) or only 200 (false)
    int maxRedirects = 5;
    AddressPolicy allowAddress;  // every address of every hop must pass; empty: any address
    // Looks a host up in place of the system's resolver (tests); used only with a policy.
    std::function<QList<IpAddress>(const QString& host)> resolve;
};

enum class BoundedGetFailure {
    none,
    refusedScheme,
    refusedAddress,
    tooManyRedirects,
    badStatus,
    timedOut,
    tooLarge,
    network,
    cancelled
};

struct BoundedGetResult {
    std::optional<QByteArray> body;  // nothing on any failure
    BoundedGetFailure failure = BoundedGetFailure::none;
    int status = 0;
};

// Cancels a running request from outside (a new paste, an editor that goes away).
class BoundedGetCancel {
public:
    void cancel() {
        cancelled_ = true;
        if (abort_) abort_();
    }
    bool isCancelled() const { return cancelled_; }

private:
    friend QCoro::Task<BoundedGetResult> boundedGet(QPointer<NetClient>, BoundedGet, std::shared_ptr<BoundedGetCancel>);
    bool cancelled_ = false;
    std::function<void()> abort_;
};

// http or https with a host.
bool isFetchableUrl(const QUrl& url);

QCoro::Task<BoundedGetResult> boundedGet(QPointer<NetClient> client, BoundedGet request,
                                         std::shared_ptr<BoundedGetCancel> cancel = {});

}  // namespace skerrow
