#pragma once

// One HTTP exchange of the store clients, from a sent request to its whole answer: every wait for
// bytes bounded on the clock facility (an idle limit restarted by upload progress, the head and
// each read of the body, so a server that stalls part-way ends in time; never a bound on a
// transfer that keeps moving), the answer read into memory under a cap or streamed to a sink
// under its own cap, and the connection's close failing what is in flight. Failure texts are
// "<label> => <how>": the caller's label names the call, never the address.

#include "utils/app_api.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

#include <qcoro/qcorotask.h>

class QIODevice;

namespace skerrow {

class NetReply;

// Shared by a client and its requests in flight, which may end after the client.
struct SKERROW_APP_API HttpConnection {
    bool closed = false;
    QSet<NetReply*> inFlight;

    // Marks the connection closed and aborts the requests in flight, which resume and fail;
    // true when there were some (their client must outlive them).
    bool close();
};

struct HttpExchangeOptions {
    QString label;       // names the call in failure texts
    QString closedText;  // the failure of a request on a closed connection
    int headTimeoutMs = 30000;
    qint64 maxInMemoryBytes = 64LL * 1024 * 1024;  // a 2xx answer kept in memory; more fails
    // A 200 answer goes here as it arrives instead of into memory.
    QIODevice* sink = nullptr;
    // More than this many bytes for the sink cuts the answer (a file larger than it should be);
    // negative: no limit.
    qint64 maxSinkBytes = -1;
    // With a pinned digest set, a certificate the system refuses is accepted when its SHA-256 is
    // this one; any other is handed to untrusted (which throws) before any other failure.
    QByteArray pinnedSha256;
    bool checkPinned = false;
    std::function<void(const QByteArray& shownSha256)> untrusted;
};

struct HttpAnswer {
    int status = 0;
    QByteArray body;  // an answer that is not a 2xx kept in memory is cut at kErrorBodyBytes
    QList<std::pair<QByteArray, QByteArray>> headers;

    // A response header by name, any case; empty when missing.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

// The text of an answer's body by the charset its Content-Type declares; without one (or with
// one unknown) as UTF-8, the encoding every text this program writes has.
SKERROW_APP_API QString decodedBody(const QByteArray& body, const QByteArray& contentType);

// Enough of an error answer's text; the rest is dropped.
inline constexpr qint64 kErrorBodyBytes = 64 * 1024;

// Watches a reply just sent until it ends and reads it. Fails with IoError: timeout (no head, or
// no further bytes of the body, within the limit), a cap passed, the sink not written, or a connection-level failure
// (unavailable; a host that does not resolve is the address's fault). An HTTP status is no
// failure here: the caller reads it.
SKERROW_APP_API QCoro::Task<HttpAnswer> exchange(NetReply* reply, std::shared_ptr<HttpConnection> connection,
                                                 HttpExchangeOptions options);

}  // namespace skerrow
