#pragma once

// One HTTP/1.1 request as its header arrived: the body is read on demand through the
// request's responder (platform/http/http_responder.h).

#include "platform/net/ip_address.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <optional>

namespace skerrow {

struct HttpRequest {
    QByteArray method;  // as sent, case kept
    QByteArray target;  // the request target: path and query, still percent-encoded
    QByteArray path;    // the target up to "?"
    QByteArray query;   // after "?", without it
    QList<QPair<QByteArray, QByteArray>> headers;  // in the order sent
    std::optional<quint64> contentLength;          // a declared length
    bool chunked = false;
    bool keepAlive = true;
    IpAddress peer;
    IpAddress localAddress;
    quint16 localPort = 0;
    bool encrypted = false;

    // The first header of that name (letter case ignored), or a null array.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    int headerCount(QByteArrayView name) const;
    bool hasBody() const { return chunked || contentLength.value_or(0) > 0; }
};

}  // namespace skerrow
