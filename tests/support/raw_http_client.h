#pragma once

// A bare HTTP/1.1 client on a loopback socket for server tests: sends bytes as given and takes
// whole answers (Content-Length or chunked) off what arrives, events processed meanwhile.

#include "settle.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <optional>

namespace skerrow::test {

struct Answer {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray header(const QByteArray& name) const {
        for (const auto& [k, v] : headers)
            if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
        return {};
    }
};

// Takes one whole answer off the front of the bytes, or nothing while it is incomplete.
std::optional<Answer> takeAnswer(QByteArray& bytes) {
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0) return std::nullopt;
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    Answer a;
    a.status = lines[0].split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        a.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    qsizetype at = end + 4;
    if (a.header("Transfer-Encoding") == "chunked") {
        for (;;) {
            const qsizetype eol = bytes.indexOf("\r\n", at);
            if (eol < 0) return std::nullopt;
            const int size = bytes.mid(at, eol - at).toInt(nullptr, 16);
            if (bytes.size() < eol + 2 + size + 2) return std::nullopt;
            a.body += bytes.mid(eol + 2, size);
            at = eol + 2 + size + 2;
            if (size == 0) break;
        }
    } else {
        const int length = a.header("Content-Length").toInt();
        if (bytes.size() < at + length) return std::nullopt;
        a.body = bytes.mid(at, length);
        at += length;
    }
    bytes.remove(0, at);
    return a;
}

class Client {
public:
    explicit Client(quint16 port) {
        socket.connectToHost(QHostAddress::LocalHost, port);
        // Connected, or already turned away.
        EXPECT_TRUE(settle([&] {
            return socket.state() == QAbstractSocket::ConnectedState ||
                   socket.state() == QAbstractSocket::UnconnectedState;
        }));
    }
    void send(const QByteArray& bytes) {
        socket.write(bytes);
        socket.flush();
    }
    std::optional<Answer> answer() {
        std::optional<Answer> a;
        settle([&] {
            buffer += socket.readAll();
            if (!a) a = takeAnswer(buffer);
            return a || socket.state() == QAbstractSocket::UnconnectedState;
        });
        buffer += socket.readAll();
        if (!a) a = takeAnswer(buffer);
        return a;
    }
    bool closedByServer() {
        return settle([&] {
            buffer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        });
    }
    QTcpSocket socket;
    QByteArray buffer;
};

}  // namespace skerrow::test
