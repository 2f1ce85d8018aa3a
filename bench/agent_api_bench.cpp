// The Agent API server under load: the server runs in this process on the UI thread, wrk drives
// it over loopback, and a 60 Hz timer on the same thread records its largest gap, so a flood
// that starves the window shows. Scenarios: the status route, a gated note read (each request
// one of the vault's notes, read through the open session's note catalogue), and a flood of
// requests with a wrong token; then the vault's real routes: the note list, a keyword search,
// and one batch of 200 note creations timed with its index rebuild; then the MCP endpoint:
// "tools/call" get_note beside the REST GET of a note (as a ratio) and create_notes_batch of 200
// notes timed with an index rebuild after it.
// With --serve it only keeps the Agent API up over the vault on loopback, for outside clients,
// until it is ended.

#include "bench_page.h"
#include "config/s.h"
#include "services/agent_api/controller/agent_api_controller.h"
#include "core/ai/agent_api/agent_api_server.h"
#include "services/agent_api/routes/agent_api_routes.h"
#include "main/agent_api_note_store.h"
#include "core/derived/derived_service.h"
#include "services/session/vault_session.h"
#include "services/session/note_catalogue.h"
#include "services/store/enc_store.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace skerrow;

namespace {

void usage(FILE* out) {
    std::fputs(
        "usage: agent_api_bench --vault DIR --password-file FILE [--seconds N] [--connections N] [--threads N]\n"
        "  Opens the vault (e.g. 1,000 notes of about 2 KB made by vault_bench --make-notes), runs the\n"
        "  Agent API server in-process and drives it with wrk over loopback: GET /api/v1/status,\n"
        "  GET /api/v1/notes/:id over every note in turn (read through the note catalogue) and a\n"
        "  wrong-token flood; then the real routes: GET /api/v1/notes, GET /api/v1/search?q=alpha and\n"
        "  one POST /api/v1/batch of 200 note creations (timed to its answer, the index rebuild\n"
        "  included). Then POST /api/v1/mcp: \"tools/call\" get_note over every note in turn beside\n"
        "  the REST GET /api/v1/notes/:id route (their ratio), and create_notes_batch of 200 notes\n"
        "  timed to its answer and with an index rebuild after it (bound 5 s).\n"
        "  The batches' notes stay in the vault: run it on a copy.\n"
        "  The read, write and failed-login limiters are raised so that the figures measure the server.\n"
        "  --seconds N      length of each run (default 10)\n"
        "  --connections N  wrk connections (default 16)\n"
        "  --threads N      wrk threads (default 2)\n"
        "  --mixed-seconds N  length of the mixed run (notes, search, note reads) whose resident\n"
        "                   memory growth is reported (default 60; 0 leaves it out)\n"
        "Exit 0 after the runs, 1 when a run failed, 2 on bad arguments, a missing vault or without wrk,\n"
        "3 on a wrong password.\n"
        "\n"
        "usage: agent_api_bench --serve --vault DIR --password-file FILE --port N --token-file T\n"
        "  Keeps the Agent API (REST and MCP, every permission granted, the usual rate limits) up over\n"
        "  the vault on 127.0.0.1:N (0: a free port) until SIGTERM, SIGINT or SIGHUP, then closes the\n"
        "  vault (what clients wrote is saved) and removes T. The bearer token is written to T (mode\n"
        "  0600; a link there is refused), and one line saying the address to stdout.\n"
        "  Exit 0 when ended, 1 when the server cannot start, 2 on bad arguments or a missing vault,\n"
        "  3 on a wrong password.\n",
        out);
}

// The end signals, turned into a quit of the event loop through a socket pair (a handler may
// only write to a descriptor).
int endSignalFd[2] = {-1, -1};

void onEndSignal(int) {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(endSignalFd[1], &b, 1);
}

// Writes the token to path, readable by the user alone; the problem when it cannot.
QString writeTokenFile(const QString& path, const QString& token) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return QStringLiteral("cannot write the token file %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    // An existing file keeps its mode through O_CREAT: narrowed before the token goes in.
    const QByteArray bytes = token.toLatin1() + '\n';
    const bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, bytes.constData(), std::size_t(bytes.size())) == bytes.size();
    const int saved = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(name.constData());
        return QStringLiteral("cannot write the token file %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(saved)));
    }
    return {};
}

// --serve: the Agent API over the vault until an end signal.
int serve(QCoreApplication& app, const QStringList& args) {
    QString vault, passwordFile, tokenFile;
    int port = -1;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--serve")) continue;
        const bool known = a == QLatin1String("--vault") || a == QLatin1String("--password-file") ||
                           a == QLatin1String("--token-file") || a == QLatin1String("--port");
        if (!known || i + 1 >= args.size()) {
            std::fprintf(stderr, "agent_api_bench: %s %s\n", known ? "missing value for" : "unknown option", qPrintable(a));
            usage(stderr);
            return 2;
        }
        const QString value = args[++i];
        if (a == QLatin1String("--vault")) vault = value;
        if (a == QLatin1String("--password-file")) passwordFile = value;
        if (a == QLatin1String("--token-file")) tokenFile = value;
        if (a == QLatin1String("--port")) {
            bool ok = false;
            port = value.toInt(&ok);
            if (!ok || port < 0 || port > 65535) {
                std::fprintf(stderr, "agent_api_bench: not a port: %s\n", qPrintable(value));
                usage(stderr);
                return 2;
            }
        }
    }
    if (vault.isEmpty() || passwordFile.isEmpty() || tokenFile.isEmpty() || port < 0) {
        std::fputs("agent_api_bench: --serve needs --vault, --password-file, --port and --token-file\n", stderr);
        usage(stderr);
        return 2;
    }
    S::load(QLocale(QStringLiteral("en")));
    bench::NamedVault named = bench::openNamedVault(vault, passwordFile, "agent_api_bench");
    if (!named.session) return named.exitCode;
    {
        // Opened again with its derived index loaded, as the window opens it, for search.
        waitForTask(named.session->close());
        VaultSession::Options open;
        open.vaultPath = vault;
        const QString password = named.password;
        open.passwordPrompt = [password](QString text) { return bench::answerWith(password, text); };
        open.derivedIndex = VaultSession::DerivedIndexStart::awaited;
        named.session = waitForTask(VaultSession::open(std::move(open)));
    }
    AgentApiServer server;
    AppSettings settings;
    settings.aiAgentApiConsentGiven = true;
    settings.aiAgentApiAllowRead = true;
    settings.aiAgentApiAllowCreate = true;
    settings.aiAgentApiAllowModify = true;
    AgentApiController::Host host;
    host.getSettings = [&settings] { return settings; };
    AgentApiController controller(server, host, vault);
    const std::weak_ptr<VaultSession> weak = named.session;
    AgentApiRoutes routes = AgentApiRoutes::make(
        controller, agentApiNoteStore(weak, {}, {}), agentApiTagWatch(weak),
        [weak]() -> DerivedService* {
            const auto s = weak.lock();
            return s && s->isOpen() ? &s->derived() : nullptr;
        });
    controller.setMcpDoor(McpDoor{agentApiNoteStore(weak, {}, {}), routes.tags->batch()});
    controller.registerHandlers();
    routes.registerOn(server);
    AgentApiConfig config;
    config.port = port;
    config.token = AgentApiConfig::generateToken();
    int code = 0;
    try {
        server.start(config);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "agent_api_bench: the server did not start on port %d: %s\n", port, qPrintable(errorText(e)));
        code = 1;
    }
    if (code == 0) {
        if (const QString problem = writeTokenFile(tokenFile, config.token); !problem.isEmpty()) {
            std::fprintf(stderr, "agent_api_bench: %s\n", qPrintable(problem));
            code = 1;
        }
    }
    if (code == 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, endSignalFd) == 0) {
        QSocketNotifier ended(endSignalFd[0], QSocketNotifier::Read);
        QObject::connect(&ended, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        struct sigaction action {};
        action.sa_handler = onEndSignal;
        sigemptyset(&action.sa_mask);
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
        std::printf("agent_api_bench: serving %s on http://127.0.0.1:%d (token in %s) until ended\n", qPrintable(vault),
                    int(server.port()), qPrintable(tokenFile));
        std::fflush(stdout);
        app.exec();
        ::unlink(QFile::encodeName(tokenFile).constData());
    } else if (code == 0) {
        std::fprintf(stderr, "agent_api_bench: %s\n", std::strerror(errno));
        code = 1;
    }
    routes.dispose();
    server.stop();
    waitForTask(named.session->close());
    named.session.reset();
    QThreadPool::globalInstance()->waitForDone();
    AppPaths::setAppDataDirOverride({});
    return code;
}

// Resident memory of this process in KiB (0 when /proc cannot tell).
qint64 residentKib() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

struct Figures {
    double requestsPerSecond = 0;
    QString p99;
    qint64 maxGapMs = 0;
    QString errors;
};

// The note through the catalogue, as the note route will read it.
QCoro::Task<json::Object> noteAnswer(std::weak_ptr<VaultSession> weak, std::shared_ptr<HttpResponder>,
                                     AgentApiParams params) {
    const std::shared_ptr<VaultSession> session = weak.lock();
    if (!session) co_return json::Object{{"error", "Vault not unlocked"}, {"status", 503}};
    const QString id = params.value(QStringLiteral("id"));
    notes::ReadRequest request{id, std::nullopt};
    QCoro::Task<std::optional<json::Object>> reading = session->notes().read(std::move(request));
    std::optional<json::Object> document = co_await std::move(reading);
    json::Object note;
    note["id"] = json::str(id);
    if (document) {
        note["document"] = std::move(*document);
    } else {
        notes::ReadRequest plain{id, std::nullopt};
        QCoro::Task<QString> older = session->notes().readPlain(std::move(plain));
        const QString content = co_await std::move(older);
        note["content"] = json::str(content);
    }
    co_return note;
}

// A wrk script that asks for each of the paths in turn.
QString writeRotation(const QTemporaryDir& dir, const QStringList& paths) {
    const QString file = dir.filePath(QStringLiteral("rotate.lua"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    QByteArray lua = "paths = {\n";
    for (const QString& p : paths) lua += "  \"" + p.toLatin1() + "\",\n";
    lua += "}\ni = 0\nrequest = function()\n  i = i % #paths + 1\n  return wrk.format(nil, paths[i])\nend\n";
    f.write(lua);
    return file;
}

// A wrk script that posts "tools/call" get_note for each of the ids in turn.
QString writeMcpRotation(const QTemporaryDir& dir, const QStringList& ids, const QString& token) {
    const QString file = dir.filePath(QStringLiteral("mcp_rotate.lua"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    QByteArray lua = "bodies = {\n";
    for (const QString& id : ids)
        lua += "  [[{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"get_note\","
               "\"arguments\":{\"id\":\"" + id.toLatin1() + "\"}}}]],\n";
    lua += "}\ni = 0\nrequest = function()\n  i = i % #bodies + 1\n"
           "  local h = {[\"Authorization\"] = \"Bearer " + token.toLatin1() +
           "\", [\"Content-Type\"] = \"application/json\"}\n"
           "  return wrk.format(\"POST\", \"/api/v1/mcp\", h, bodies[i])\nend\n";
    f.write(lua);
    return file;
}

// One POST to the server's path, its status and body.
std::pair<int, QByteArray> post(const QString& url, const QString& token, const QByteArray& body) {
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setTransferTimeout(600'000);
    QNetworkReply* reply = manager.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    reply->deleteLater();
    return {status, answer};
}

Figures runWrk(const QString& wrk, const QStringList& args) {
    Figures f;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer tick;
    tick.start();
    qint64 last = 0;
    QTimer frame;
    frame.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frame, &QTimer::timeout, [&] {
        const qint64 now = tick.elapsed();
        f.maxGapMs = std::max(f.maxGapMs, now - last);
        last = now;
    });
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    process.start(wrk, args);
    last = tick.elapsed();
    frame.start(16);
    loop.exec();
    frame.stop();
    const QString out = QString::fromLocal8Bit(process.readAll());
    const QRegularExpressionMatch rps = QRegularExpression(QStringLiteral("Requests/sec:\\s+([0-9.]+)")).match(out);
    if (rps.hasMatch()) f.requestsPerSecond = rps.captured(1).toDouble();
    const QRegularExpressionMatch p99 = QRegularExpression(QStringLiteral("\\n\\s*99%\\s+(\\S+)")).match(out);
    if (p99.hasMatch()) f.p99 = p99.captured(1);
    const QRegularExpressionMatch bad =
        QRegularExpression(QStringLiteral("(Non-2xx or 3xx responses: \\d+|Socket errors:[^\\n]*)")).match(out);
    if (bad.hasMatch()) f.errors = bad.captured(1);
    if (!rps.hasMatch()) std::fprintf(stderr, "wrk said:\n%s\n", qPrintable(out));
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int seconds = 10;
    int connections = 16;
    int threads = 2;
    int mixedSeconds = 60;
    QString vault;
    QString passwordFile;
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        usage(stdout);
        return 0;
    }
    if (args.contains(QStringLiteral("--serve"))) return serve(app, args);
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if ((a == QLatin1String("--vault") || a == QLatin1String("--password-file")) && i + 1 < args.size()) {
            (a == QLatin1String("--vault") ? vault : passwordFile) = args[++i];
            continue;
        }
        int* target = a == QLatin1String("--mixed-seconds") ? &mixedSeconds
                      : a == QLatin1String("--seconds")       ? &seconds
                      : a == QLatin1String("--connections") ? &connections
                      : a == QLatin1String("--threads")     ? &threads
                                                            : nullptr;
        bool ok = false;
        const int value = i + 1 < args.size() ? args[i + 1].toInt(&ok) : 0;
        // A mixed run of 0 seconds is left out; every other count is at least 1.
        const int least = target == &mixedSeconds ? 0 : 1;
        if (!target || !ok || value < least || value > 100000) {
            std::fprintf(stderr, "agent_api_bench: bad argument %s\n", qPrintable(a));
            usage(stderr);
            return 2;
        }
        *target = value;
        ++i;
    }
    if (vault.isEmpty() || passwordFile.isEmpty()) {
        std::fputs("agent_api_bench: --vault and --password-file are required\n", stderr);
        usage(stderr);
        return 2;
    }
    const QString wrk = QStandardPaths::findExecutable(QStringLiteral("wrk"));
    if (wrk.isEmpty()) {
        std::fputs("agent_api_bench: wrk is not installed (scripts/setup.sh installs it)\n", stderr);
        return 2;
    }
    S::load(QLocale(QStringLiteral("en")));
    bench::NamedVault named = bench::openNamedVault(vault, passwordFile, "agent_api_bench");
    if (!named.session) return named.exitCode;
    {
        // Opened again with its derived index loaded, as the window opens it: search and the
        // batch's rebuild then do their real work.
        waitForTask(named.session->close());
        VaultSession::Options open;
        open.vaultPath = vault;
        const QString password = named.password;
        open.passwordPrompt = [password](QString text) { return bench::answerWith(password, text); };
        open.derivedIndex = VaultSession::DerivedIndexStart::awaited;
        named.session = waitForTask(VaultSession::open(std::move(open)));
    }
    QStringList notePaths;
    QStringList noteIds;
    for (const IndexRecord& r : waitForTask(named.session->store().list()))
        if (!r.trashed) {
            notePaths << QStringLiteral("/api/v1/notes/") + r.id;
            noteIds << r.id;
        }
    if (notePaths.isEmpty()) {
        std::fputs("agent_api_bench: the vault holds no notes\n", stderr);
        return 2;
    }
    QTemporaryDir scratch;
    const QString rotation = writeRotation(scratch, notePaths);

    AgentApiServer server;
    AgentApiServer::Limits limits;
    limits.readsPerMinute = 1'000'000'000;
    limits.failedAuthPerMinutePerPeer = 1'000'000'000;
    limits.writesPerMinute = 1'000'000'000;  // every MCP call is a POST
    server.setLimits(limits);
    AppSettings settings;
    settings.aiAgentApiConsentGiven = true;
    settings.aiAgentApiAllowRead = true;
    settings.aiAgentApiAllowCreate = true;
    settings.aiAgentApiAllowModify = true;
    AgentApiController::Host host;
    host.getSettings = [&settings] { return settings; };
    AgentApiController controller(server, host, vault);
    controller.registerHandlers();
    const std::weak_ptr<VaultSession> weak = named.session;
    AgentApiConfig config;
    config.port = 0;
    config.token = AgentApiConfig::generateToken();
    server.start(config);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    const QStringList common{QStringLiteral("-t%1").arg(threads), QStringLiteral("-c%1").arg(connections),
                             QStringLiteral("-d%1s").arg(seconds), QStringLiteral("--latency")};
    struct Run {
        const char* name;
        QStringList extra;
        QString path;
    };
    const Run runs[] = {
        {"status", {}, QStringLiteral("/api/v1/status")},
        {"note read",
         {QStringLiteral("-s"), rotation, QStringLiteral("-H"),
          QStringLiteral("Authorization: Bearer ") + config.token},
         notePaths.first()},
        {"wrong-token flood",
         {QStringLiteral("-H"), QStringLiteral("Authorization: Bearer ") + QString(64, QLatin1Char('0'))},
         QStringLiteral("/api/v1/notes")},
        {"note list",
         {QStringLiteral("-H"), QStringLiteral("Authorization: Bearer ") + config.token},
         QStringLiteral("/api/v1/notes")},
        {"search alpha",
         {QStringLiteral("-H"), QStringLiteral("Authorization: Bearer ") + config.token},
         QStringLiteral("/api/v1/search?q=alpha")},
    };
    // The vault's real route families for the list, search and batch figures.
    AgentApiRoutes routes = AgentApiRoutes::make(
        controller, agentApiNoteStore(weak, {}, {}),
        agentApiTagWatch(weak),
            [weak]() -> DerivedService* {
            const auto s = weak.lock();
            return s && s->isOpen() ? &s->derived() : nullptr;
        });
    controller.setMcpDoor(McpDoor{agentApiNoteStore(weak, {}, {}), routes.tags->batch()});
    controller.registerHandlers();
    routes.registerOn(server);
    server.setHandler(AgentApiSlot::getNote,
                      controller.gated([weak](std::shared_ptr<HttpResponder> r, AgentApiParams p) {
                          return noteAnswer(weak, std::move(r), std::move(p));
                      }));
    {
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(base + QStringLiteral("/api/v1/search?q=alpha")));
        request.setRawHeader("Authorization", "Bearer " + config.token.toUtf8());
        QNetworkReply* reply = manager.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const json::Object found = json::parseUtf8(reply->readAll()).as_object();
        std::printf("search alpha finds %lld notes\n", static_cast<long long>(json::optInt(found, "count").value_or(-1)));
        reply->deleteLater();
    }
    std::printf("wrk %s, server on the UI thread, %lld notes\n", qPrintable(common.join(QLatin1Char(' '))),
                static_cast<long long>(notePaths.size()));
    int code = 0;
    for (const Run& run : runs) {
        const Figures f = runWrk(wrk, common + run.extra + QStringList{base + run.path});
        if (f.requestsPerSecond <= 0) code = 1;
        std::printf("%-18s %10.0f requests/s  p99 %-8s  largest 60 Hz gap %lld ms  %s\n", run.name, f.requestsPerSecond,
                    qPrintable(f.p99), static_cast<long long>(f.maxGapMs), qPrintable(f.errors));
        std::fflush(stdout);
    }
    {
        // One batch of 200 creations, timed to its answer (tag save, list, index rebuild).
        QByteArray body = R"({"operations":[)";
        for (int i = 0; i < 200; ++i)
            body += QByteArray(i ? "," : "") + R"({"method":"POST","path":"/notes","body":{"title":"Batch note )" +
                    QByteArray::number(i) + R"(","content":"alpha words of note )" + QByteArray::number(i) +
                    R"(","tags":["bench-batch"]}})";
        body += "]}";
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(base + QStringLiteral("/api/v1/batch")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer " + config.token.toUtf8());
        request.setTransferTimeout(600'000);
        QElapsedTimer timer;
        timer.start();
        QNetworkReply* reply = manager.post(request, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const qint64 ms = timer.elapsed();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray answer = reply->readAll();
        const int created = int(answer.count("\"status\":201"));
        reply->deleteLater();
        if (status != 200 || created != 200) {
            code = 1;
            std::fprintf(stderr, "batch answered: %s\n", answer.left(300).constData());
        }
        std::printf("%-18s %10lld ms        status %d, %d of 200 created\n", "batch of 200", static_cast<long long>(ms),
                    status, created);
        std::fflush(stdout);
    }
    if (mixedSeconds > 0) {
        // Mixed load: the list, a search and note reads in turn; what stays resident after.
        QStringList mixed{QStringLiteral("/api/v1/notes"), QStringLiteral("/api/v1/search?q=alpha")};
        for (int i = 0; i < std::min<qsizetype>(notePaths.size(), 20); ++i) mixed << notePaths[i];
        const QString mixedRotation = writeRotation(scratch, mixed);
        const qint64 before = residentKib();
        const QStringList mixedArgs{QStringLiteral("-t%1").arg(threads), QStringLiteral("-c%1").arg(connections),
                                    QStringLiteral("-d%1s").arg(mixedSeconds), QStringLiteral("--latency"),
                                    QStringLiteral("-s"), mixedRotation, QStringLiteral("-H"),
                                    QStringLiteral("Authorization: Bearer ") + config.token, base + mixed.first()};
        const Figures f = runWrk(wrk, mixedArgs);
        QCoreApplication::processEvents();
        const qint64 after = residentKib();
        if (f.requestsPerSecond <= 0) code = 1;
        std::printf("%-18s %10.0f requests/s  p99 %-8s  resident %lld -> %lld MiB (%+lld MiB) over %d s  %s\n",
                    "mixed", f.requestsPerSecond, qPrintable(f.p99), static_cast<long long>(before / 1024),
                    static_cast<long long>(after / 1024), static_cast<long long>((after - before) / 1024), mixedSeconds,
                    qPrintable(f.errors));
        std::fflush(stdout);
    }
    {
        // MCP get_note beside the REST note route it forwards to, over the same notes in turn.
        routes.registerOn(server);  // the real GET /api/v1/notes/:id again
        const QString mcpRotation = writeMcpRotation(scratch, noteIds, config.token);
        {
            // The call wrk repeats answers the note, not a tool error.
            const json::Object message{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                                       {"params", json::Object{{"name", "get_note"},
                                                               {"arguments", json::Object{{"id", json::str(noteIds.first())}}}}}};
            const auto [status, answer] = post(base + QStringLiteral("/api/v1/mcp"), config.token, json::writeUtf8(message));
            if (status != 200 || answer.contains("\"isError\":true") || !answer.contains(noteIds.first().toLatin1())) {
                code = 1;
                std::fprintf(stderr, "MCP get_note answered %d: %s\n", status, answer.left(300).constData());
            }
        }
        const Figures rest = runWrk(wrk, common + QStringList{QStringLiteral("-s"), rotation, QStringLiteral("-H"),
                                                             QStringLiteral("Authorization: Bearer ") + config.token,
                                                             base + notePaths.first()});
        const Figures mcp = runWrk(wrk, common + QStringList{QStringLiteral("-s"), mcpRotation, base + QStringLiteral("/api/v1/mcp")});
        if (rest.requestsPerSecond <= 0 || mcp.requestsPerSecond <= 0) code = 1;
        std::printf("%-18s %10.0f requests/s  p99 %-8s  largest 60 Hz gap %lld ms  %s\n", "REST note get",
                    rest.requestsPerSecond, qPrintable(rest.p99), static_cast<long long>(rest.maxGapMs), qPrintable(rest.errors));
        std::printf("%-18s %10.0f requests/s  p99 %-8s  largest 60 Hz gap %lld ms  %s\n", "MCP get_note",
                    mcp.requestsPerSecond, qPrintable(mcp.p99), static_cast<long long>(mcp.maxGapMs), qPrintable(mcp.errors));
        std::printf("%-18s %10.2f (MCP get_note / REST note get)\n", "MCP/REST ratio",
                    rest.requestsPerSecond > 0 ? mcp.requestsPerSecond / rest.requestsPerSecond : 0.0);
        std::fflush(stdout);
    }
    {
        // create_notes_batch of 200 notes to its answer, then the derived index built again.
        json::Array notes;
        for (int i = 0; i < 200; ++i)
            notes.emplace_back(json::Object{{"title", json::str(QStringLiteral("MCP batch note %1").arg(i))},
                                            {"content", json::str(QStringLiteral("alpha words of note %1").arg(i))},
                                            {"tags", json::Array{"bench-mcp-batch"}}});
        const json::Object message{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                                   {"params", json::Object{{"name", "create_notes_batch"},
                                                           {"arguments", json::Object{{"notes", std::move(notes)}}}}}};
        QElapsedTimer timer;
        timer.start();
        const auto [status, answer] = post(base + QStringLiteral("/api/v1/mcp"), config.token, json::writeUtf8(message));
        const qint64 answered = timer.elapsed();
        waitForTask(named.session->derived().rebuildAll());
        const qint64 total = timer.elapsed();
        qint64 created = -1;
        try {
            const json::Value reply = json::parseUtf8(answer);
            const json::Object& result = reply.as_object().at("result").as_object();
            const QString text = json::getString(result.at("content").as_array().at(0).as_object(), "text");
            created = json::optInt(json::parse(text).as_object(), "successCount").value_or(-1);
        } catch (const std::exception&) {
        }
        if (status != 200 || created != 200) {
            code = 1;
            std::fprintf(stderr, "MCP batch answered: %s\n", answer.left(300).constData());
        }
        std::printf("%-18s %10lld ms        answered in %lld ms, status %d, %lld of 200 created, %s the 5000 ms bound\n",
                    "MCP batch of 200", static_cast<long long>(total), static_cast<long long>(answered), status,
                    static_cast<long long>(created), total < 5000 ? "within" : "over");
        std::fflush(stdout);
    }
    routes.dispose();
    server.stop();
    waitForTask(named.session->close());
    named.session.reset();
    QThreadPool::globalInstance()->waitForDone();
    AppPaths::setAppDataDirOverride({});
    return code;
}
