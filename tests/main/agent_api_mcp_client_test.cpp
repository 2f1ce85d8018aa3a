// The MCP SDK's own client (tests/mcp_client) against the endpoint on a free loopback port, a
// real vault and the real token: once over streamable HTTP, once through the skerrow-mcp
// bridge with the SDK's stdio transport and the token in the real keyring. Each run's note
// and board are read back from the vault. The bridge alone over a pipe: an answer per line,
// nothing for a notification, and a refused address.

#include "agent_api_fixture.h"

#include "core/ai/agent_api/agent_api_token_storage.h"
#include "main/agent_api_note_store.h"
#include "platform/credential_store.h"
#include "utils/encoding.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace skerrow::test {
namespace {

const QString kToken = QString(64, QLatin1Char('5'));

QCoro::Task<void> noRescan() { co_return; }

class AgentApiMcpClientTest : public AgentApiTest {
protected:
    void SetUp() override {
        AgentApiTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(startServer(kToken, false));
        auto store = [this] { return agentApiNoteStore(session_->shared(), [](QString) {}, [] { return noRescan(); }); };
        controller_->setNoteStore(store());
        controller_->setMcpDoor(McpDoor{store()});
        controller_->registerHandlers();
        run(keyring_.write(AgentApiTokenStorage::entry(), kToken));
    }
    void TearDown() override {
        run(keyring_.remove(AgentApiTokenStorage::entry()));
        AgentApiTest::TearDown();
    }
    QString endpoint() const { return QStringLiteral("http://127.0.0.1:%1/api/v1/mcp").arg(server_.port()); }
    QProcessEnvironment bridgeEnvironment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SKERROW_HTTP_URL"), endpoint());
        env.insert(QStringLiteral("SKERROW_CREDENTIAL_SERVICE"), keyring_.serviceName());
        return env;
    }
    // Runs a program while this process's event loop serves the endpoint; its standard output.
    QByteArray runServing(QProcess& p, const QByteArray& input = {}, bool closeInput = true) {
        p.start();
        EXPECT_TRUE(p.waitForStarted(60000));
        if (!input.isEmpty()) p.write(input);
        if (closeInput) p.closeWriteChannel();
        QElapsedTimer waited;
        waited.start();
        // A bound on a hang only.
        while (p.state() != QProcess::NotRunning && waited.elapsed() < 240000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(p.state(), QProcess::NotRunning);
        return p.readAllStandardOutput();
    }
    json::Object runClient(const QStringList& args) {
        QProcess node;
        node.setProgram(QStandardPaths::findExecutable(QStringLiteral("node")));
        node.setArguments(QStringList{QStringLiteral(SKERROW_MCP_CLIENT_DIR "/client.mjs")} + args);
        node.setWorkingDirectory(QStringLiteral(SKERROW_MCP_CLIENT_DIR));
        node.setProcessEnvironment(bridgeEnvironment());
        node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QByteArray out = runServing(node);
        const QList<QByteArray> lines = out.trimmed().split('\n');
        EXPECT_EQ(node.exitCode(), 0) << out.constData();
        const json::Value v = json::parseUtf8(lines.last());
        return v.as_object();
    }
    void checkStored(const json::Object& seen, const QString& mode) {
        ASSERT_TRUE(json::isTrue(seen, "ok")) << json::write(seen).toStdString();
        EXPECT_EQ(seen.at("tools").as_array().size(), 14u);
        EXPECT_EQ(json::getString(seen.at("server").as_object(), "name"), QStringLiteral("skerrow-notes"));
        EXPECT_TRUE(json::isTrue(seen, "pinged"));
        const QString id = json::getString(seen, "noteId");
        EXPECT_EQ(session().store().findRecord(id)->title, QStringLiteral("SDK note ") + mode);
        const json::Object stored = onDisk(id);
        const json::Object& body = stored.at("doc").as_object();
        QStringList types, texts;
        for (const auto& blockId : body.at("root").as_array()) {
            const json::Object& block = body.at("blocks").as_object().at(blockId.as_string()).as_object();
            types << json::getString(block, "type");
            if (const json::Object* c = json::optObject(block, "content")) texts << json::stringOr(*c, "text", QString());
        }
        EXPECT_TRUE(types.contains(QStringLiteral("table"))) << types.join(',').toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("Appended by the SDK.")));
        const QString blockId = json::getString(seen, "blockId");
        const json::Object& canvas = body.at("blocks").as_object().at(blockId.toStdString()).as_object();
        const json::Array& nodes = canvas.at("content").as_object().at("canvas_data").as_object().at("nodes").as_array();
        ASSERT_EQ(nodes.size(), 2u);
        EXPECT_EQ(json::getString(nodes[1].as_object(), "text"), QStringLiteral("Planet"));
    }
    VaultSession& session() const { return **session_; }

    CredentialStore keyring_{QStringLiteral("skerrow-notes-test-") + uuidV4()};
};

TEST_F(AgentApiMcpClientTest, TheSdkClientOverStreamableHttpWorksTheNotes) {
    checkStored(runClient({QStringLiteral("http"), endpoint(), kToken}), QStringLiteral("http"));
}

TEST_F(AgentApiMcpClientTest, TheSdkClientThroughTheStdioBridgeWorksTheNotes) {
    checkStored(runClient({QStringLiteral("stdio"), QStringLiteral(SKERROW_MCP_BRIDGE)}), QStringLiteral("stdio"));
}

TEST_F(AgentApiMcpClientTest, TheBridgeAnswersEachLineInOrderAndNothingForANotification) {
    QProcess bridge;
    bridge.setProgram(QStringLiteral(SKERROW_MCP_BRIDGE));
    bridge.setProcessEnvironment(bridgeEnvironment());
    bridge.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QByteArray out = runServing(bridge,
                                      "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{}}\n"
                                      "\n"
                                      "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
                                      "{\"jsonrpc\":\"2.0\",\"id\":\"two\",\"method\":\"tools/list\"}\n"
                                      "not json\n");
    EXPECT_EQ(bridge.exitCode(), 0);
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3) << out.constData();
    EXPECT_EQ(json::write(json::parseUtf8(lines[0]).as_object().at("id")), QStringLiteral("1"));
    const json::Object list = json::parseUtf8(lines[1]).as_object();
    EXPECT_EQ(json::getString(list, "id"), QStringLiteral("two"));
    EXPECT_EQ(list.at("result").as_object().at("tools").as_array().size(), 14u);
    EXPECT_EQ(json::parseUtf8(lines[2]).as_object().at("error").as_object().at("code").as_int64(), -32700);
}

TEST_F(AgentApiMcpClientTest, TheBridgeRefusesAnAddressOffThisMachineOrNotPlainHttp) {
    for (const char* url : {"https://127.0.0.1:9721/api/v1/mcp", "http://192.0.2.7:9721/api/v1/mcp",
                            "http://127.0.0.1.example:1/api/v1/mcp", "file:///tmp/x"}) {
        QProcess bridge;
        bridge.setProgram(QStringLiteral(SKERROW_MCP_BRIDGE));
        QProcessEnvironment env = bridgeEnvironment();
        env.insert(QStringLiteral("SKERROW_HTTP_URL"), QString::fromLatin1(url));
        bridge.setProcessEnvironment(env);
        runServing(bridge, "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n");
        EXPECT_EQ(bridge.exitCode(), 2) << url;
        EXPECT_TRUE(bridge.readAllStandardError().contains("refused SKERROW_HTTP_URL")) << url;
    }
}

TEST_F(AgentApiMcpClientTest, TheBridgeAnswersAnErrorForEachRequestWhenTheProgramIsNotRunning) {
    QProcess bridge;
    bridge.setProgram(QStringLiteral(SKERROW_MCP_BRIDGE));
    QProcessEnvironment env = bridgeEnvironment();
    server_.stop();
    bridge.setProcessEnvironment(env);
    const QByteArray out = runServing(bridge, "{\"jsonrpc\":\"2.0\",\"id\":9,\"method\":\"ping\"}\n");
    const json::Object answer = json::parseUtf8(out.trimmed()).as_object();
    EXPECT_EQ(answer.at("id").as_int64(), 9);
    EXPECT_EQ(answer.at("error").as_object().at("code").as_int64(), -32603);
}

}  // namespace
}  // namespace skerrow::test
