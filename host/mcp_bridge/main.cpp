// skerrow-mcp: the stdio bridge an MCP client starts. Reads newline-delimited JSON-RPC on
// standard input, POSTs each message to SKERROW_HTTP_URL (default the local Agent API) with the
// token from the credential store entry "agent-api-token", writes each answer on a line of
// standard output and ends when standard input closes. Logs go to standard error only.

#include "mcp_bridge.h"

#include "core/ai/agent_api/agent_api_token_storage.h"
#include "platform/credential_store.h"
#include "utils/wait_for.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <iostream>
#include <string>

using namespace skerrow;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("skerrow-mcp"));
    const QStringList args = QCoreApplication::arguments();
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::printf(
            "Usage: skerrow-mcp\n"
            "Bridges an MCP client's standard input and output to the Skerrow Notes Agent API.\n"
            "  SKERROW_HTTP_URL   the MCP endpoint (default http://127.0.0.1:9721/api/v1/mcp);\n"
            "                     only plain http to 127.0.0.1, localhost or [::1]\n"
            "The bearer token is read from the credential store entry \"agent-api-token\".\n");
        return 0;
    }
    const QString urlText = qEnvironmentVariable("SKERROW_HTTP_URL", QStringLiteral("http://127.0.0.1:9721/api/v1/mcp"));
    QString reason;
    const std::optional<QUrl> url = McpBridge::checkedUrl(urlText, &reason);
    if (!url) {
        std::fprintf(stderr, "[skerrow-mcp] refused SKERROW_HTTP_URL: %s\n", reason.toUtf8().constData());
        return 2;
    }
    // Tests keep their entries under a service name of their own.
    CredentialStore store(qEnvironmentVariable("SKERROW_CREDENTIAL_SERVICE", CredentialStore::defaultServiceName()));
    std::optional<QString> token;
    try {
        token = waitForTask(AgentApiTokenStorage::read(store));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[skerrow-mcp] the credential store could not be read: %s\n", e.what());
        return 1;
    }
    if (!token) {
        std::fprintf(stderr, "[skerrow-mcp] no Agent API token is stored: switch the Agent API on in Skerrow Notes\n");
        return 1;
    }

    McpBridge bridge(*url, *token, [](const QByteArray& line) {
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    });
    QObject::connect(&bridge, &McpBridge::finished, &app, &QCoreApplication::quit);

    // Standard input is read on a thread of its own; each line goes to the bridge's thread.
    QThread* reader = QThread::create([&bridge] {
        std::string line;
        while (std::getline(std::cin, line)) {
            const QByteArray bytes = QByteArray::fromStdString(line);
            QMetaObject::invokeMethod(&bridge, [&bridge, bytes] { bridge.take(bytes); }, Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(&bridge, [&bridge] { bridge.close(); }, Qt::QueuedConnection);
    });
    reader->start();
    const int code = app.exec();
    reader->wait();
    delete reader;
    return code;
}
