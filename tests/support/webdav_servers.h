#pragma once

// Real WebDAV servers (Apache plain, TLS and with digest tags; rclone) on loopback, started by
// scripts/webdav_server.py. Under CTest a fixture starts them once into
// <test bin>/webdav_servers/<kind>; a test program run on its own starts the ones it needs and
// stops them when it ends. Each test takes a collection of its own (davCollection).

#include "core/sync/webdav_client.h"
#include "utils/wait_for.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <csignal>
#include <map>
#include <memory>

namespace skerrow::test {

enum class DavKind { apache, apacheTls, apacheDigest, rclone };

struct DavServer {
    QString url;        // ends with "/dav/"
    QString cert;       // PEM file of the TLS kind
    QString sha256;     // its digest, lower-case hex
    QString root;       // where the files land on disk
    QString accessLog;  // Apache's request log ("%h %u \"%r\" %>s %b")
    QString user = QStringLiteral("fern");
    QString password = QStringLiteral("dav pw 1");
};

inline const char* davKindName(DavKind kind) {
    switch (kind) {
        case DavKind::apache:
            return "apache";
        case DavKind::apacheTls:
            return "apache-tls";
        case DavKind::apacheDigest:
            return "apache-digest";
        case DavKind::rclone:
            return "rclone";
    }
    return "apache";
}

inline QString davScript() { return QStringLiteral(SKERROW_TEST_SOURCE_DIR "/../scripts/webdav_server.py"); }
inline QString davFixtureState() { return QStringLiteral(SKERROW_TEST_BIN_DIR "/webdav_servers"); }

namespace detail {

inline std::optional<DavServer> readDavState(const QString& state) {
    QFile f(state + QStringLiteral("/server.json"));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    if (o.value(QStringLiteral("pid")).toInt() <= 0 || ::kill(o.value(QStringLiteral("pid")).toInt(), 0) != 0)
        return std::nullopt;
    DavServer s;
    s.url = o.value(QStringLiteral("url")).toString();
    s.cert = o.value(QStringLiteral("cert")).toString();
    s.sha256 = o.value(QStringLiteral("sha256")).toString();
    s.root = o.value(QStringLiteral("root")).toString();
    s.accessLog = state + QStringLiteral("/logs/access.log");
    return s;
}

// The servers this program started, stopped when it ends.
struct OwnDavServers {
    QTemporaryDir dir;
    std::map<DavKind, DavServer> servers;
    QStringList states;
    ~OwnDavServers() {
        for (const QString& state : states)
            QProcess::execute(QStringLiteral("python3"),
                              {davScript(), QStringLiteral("stop"), QStringLiteral("--state"), state});
    }
};

inline OwnDavServers& ownDavServers() {
    static OwnDavServers own;
    return own;
}

}  // namespace detail

// Starts the servers of the fixture (the CTest fixture's setup runs this program's way too).
inline DavServer startDavServer(DavKind kind, const QString& root, const QString& state) {
    DavServer s;
    QDir().mkpath(state);
    const QString pwFile = state + QStringLiteral(".pw");
    QFile pw(pwFile);
    if (!pw.open(QIODevice::WriteOnly) || pw.write(s.password.toUtf8()) < 0)
        ADD_FAILURE() << "cannot write " << pwFile.toStdString();
    pw.close();
    QProcess p;
    p.start(QStringLiteral("python3"),
            {davScript(), QStringLiteral("start"), QStringLiteral("--kind"), QString::fromLatin1(davKindName(kind)),
             QStringLiteral("--root"), root, QStringLiteral("--user"), s.user, QStringLiteral("--password-file"),
             pwFile, QStringLiteral("--state"), state});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        ADD_FAILURE() << "the " << davKindName(kind)
                      << " server did not start: " << p.readAllStandardError().toStdString();
        return s;
    }
    if (auto read = detail::readDavState(state)) return *read;
    ADD_FAILURE() << "no state in " << state.toStdString();
    return s;
}

// The server of that kind, the fixture's when it runs.
inline const DavServer& davServer(DavKind kind) {
    detail::OwnDavServers& own = detail::ownDavServers();
    if (auto it = own.servers.find(kind); it != own.servers.end()) return it->second;
    const QString name = QString::fromLatin1(davKindName(kind));
    if (auto fixture = detail::readDavState(davFixtureState() + u'/' + name)) return own.servers[kind] = *fixture;
    const QString state = own.dir.path() + u'/' + name;
    own.states << state;
    return own.servers[kind] = startDavServer(kind, own.dir.path() + u'/' + name + QStringLiteral("-root"), state);
}

// A fresh collection for one test on that server: its URL (ending in "/") and its folder on
// disk, removed with everything in it when the test is done.
struct DavCollection {
    QString url;
    QString folder;
    QString name;
    DavCollection(QString u, QString f, QString n) : url(std::move(u)), folder(std::move(f)), name(std::move(n)) {}
    DavCollection(const DavCollection&) = delete;
    DavCollection& operator=(const DavCollection&) = delete;
    ~DavCollection() {
        if (!name.isEmpty()) QDir(folder).removeRecursively();
    }
};

inline DavCollection davCollection(DavKind kind) {
    const DavServer& s = davServer(kind);
    const QString name = QStringLiteral("t-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    WebDavClient client(s.url, s.user, s.password, true, s.sha256);
    waitForTask(client.ensureDir(name));
    return {s.url + name + u'/', s.root + u'/' + name, name};
}

inline std::unique_ptr<WebDavClient> davClient(DavKind kind, const DavCollection& c) {
    const DavServer& s = davServer(kind);
    return std::make_unique<WebDavClient>(c.url, s.user, s.password, kind == DavKind::apacheTls, s.sha256);
}

// The request lines Apache logged for one collection ("PUT /dav/<name>/a.~sync.tmp"), in order.
inline QStringList davLoggedRequests(DavKind kind, const DavCollection& c) {
    QFile f(davServer(kind).accessLog);
    QStringList out;
    if (!f.open(QIODevice::ReadOnly)) return out;
    const QByteArray marker = "/dav/" + c.name.toUtf8();
    for (const QByteArray& line : f.readAll().split('\n')) {
        const qsizetype q = line.indexOf('"');
        if (q < 0) continue;
        const QList<QByteArray> parts = line.mid(q + 1).split(' ');
        if (parts.size() < 2 || !parts[1].startsWith(marker)) continue;
        out << QString::fromLatin1(parts[0] + ' ' + parts[1]);
    }
    return out;
}

}  // namespace skerrow::test

#include "settle.h"

namespace skerrow::test {

// The logged requests of a collection once at least count of them are in the log (Apache
// writes a line after its answer has gone out).
inline QStringList davLoggedRequests(DavKind kind, const DavCollection& c, int count) {
    QStringList lines;
    settle([&] {
        lines = davLoggedRequests(kind, c);
        return lines.size() >= count;
    });
    return lines;
}

// The requests logged once the given one is among them: the server logs a request after
// answering it, so the client can be done before its line is written.
inline QStringList davLoggedRequestsWith(DavKind kind, const DavCollection& c, const QString& request) {
    QStringList lines;
    settle([&] {
        lines = davLoggedRequests(kind, c);
        return lines.contains(request);
    });
    return lines;
}

}  // namespace skerrow::test
