#pragma once

// The loopback stand-ins' reading of an HTTP/1.1 request from the bytes a socket has sent so far.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace skerrow::test {

struct ReceivedRequest {
    QByteArray method;
    QString target;                        // as sent, escapes and query kept
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
};

// Takes the first whole request (its head and the Content-Length bytes of body) off the front of
// `buffer`; nothing while part of it is still to come, the buffer then left as it was.
inline std::optional<ReceivedRequest> takeRequest(QByteArray& buffer) {
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return std::nullopt;
    ReceivedRequest r;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    r.method = first.value(0);
    r.target = QString::fromLatin1(first.value(1));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qint64 length = r.headers.value("content-length", "0").toLongLong();
    if (buffer.size() - end - 4 < length) return std::nullopt;
    r.body = buffer.mid(end + 4, length);
    buffer.remove(0, end + 4 + length);
    return r;
}

}  // namespace skerrow::test
