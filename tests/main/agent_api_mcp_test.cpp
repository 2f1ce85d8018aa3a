// The MCP endpoint over real HTTP on loopback with the real token and a real vault session:
// the JSON-RPC envelope and gate as one table, "tools/list" against the catalogue, each tool's
// answers and stored effects read back from the vault, the board injection's checks in their
// order, and generate_canvas against the OpenAI-compatible stand-in.

#include "agent_api_fixture.h"

#include "ai_service_scope.h"
#include "services/agent_api/mcp/mcp_tool_catalogue.h"
#include "core/tags/tag_service_v2.h"
#include "main/agent_api_note_store.h"
#include "raw_http_client.h"
#include "services/session/embedding_index.h"
#include "services/session/knowledge_vault_session.h"
#include "services/session/note_catalogue.h"
#include "services/session/open_notes.h"

#include <gtest/gtest.h>

namespace skerrow::test {
namespace {

const QString kToken = QString(64, QLatin1Char('7'));

json::Object parsed(const Answer& a) {
    if (a.body.isEmpty()) return {};
    return json::parseUtf8(a.body).as_object();
}

QCoro::Task<void> countRescan(int* rescans) {
    ++*rescans;
    co_return;
}

QStringList storedTexts(const json::Object& doc) {
    QStringList out;
    const json::Object& body = doc.at("doc").as_object();
    const json::Object& blocks = body.at("blocks").as_object();
    for (const auto& id : body.at("root").as_array()) {
        const json::Object& block = blocks.at(id.as_string()).as_object();
        if (const json::Object* content = json::optObject(block, "content"))
            out << json::stringOr(*content, "text", QString());
    }
    return out;
}

// The canvas blocks of a stored document, in root order.
QList<json::Object> canvasBlocks(const json::Object& doc) {
    QList<json::Object> out;
    const json::Object& body = doc.at("doc").as_object();
    const json::Object& blocks = body.at("blocks").as_object();
    for (const auto& id : body.at("root").as_array()) {
        const json::Object& block = blocks.at(id.as_string()).as_object();
        if (json::getString(block, "type") == QLatin1String("canvas")) out << block;
    }
    return out;
}

json::Object board(int nodes, int edges) {
    json::Array ns, es;
    for (int i = 0; i < nodes; ++i)
        ns.emplace_back(json::Object{{"id", json::str(QStringLiteral("n%1").arg(i))},
                                     {"type", "text"},
                                     {"x", 10.0 * i},
                                     {"y", 0.0},
                                     {"text", json::str(QStringLiteral("node %1").arg(i))}});
    for (int j = 0; j < edges; ++j)
        es.emplace_back(json::Object{{"id", json::str(QStringLiteral("e%1").arg(j))},
                                     {"from", "n0"},
                                     {"to", json::str(QStringLiteral("n%1").arg(nodes > 1 ? 1 : 0))}});
    return json::Object{{"version", 1}, {"nodes", std::move(ns)}, {"edges", std::move(es)}};
}

class AgentApiMcpTest : public AgentApiTest {
protected:
    void SetUp() override {
        AgentApiTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(startServer(kToken));
        auto store = [this] {
            return agentApiNoteStore(
                session_->shared(), [this](QString id) { reloaded_ << id; }, [this] { return countRescan(&rescans_); });
        };
        controller_->setNoteStore(store());
        controller_->setMcpDoor(McpDoor{store()});
        controller_->registerHandlers();
    }

    Answer raw(const QByteArray& method, const QByteArray& body, const QByteArray& path = "/api/v1/mcp") {
        QByteArray r = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server_.port()) +
                       "\r\nAuthorization: Bearer " + kToken.toUtf8() + "\r\n";
        if (method == "POST")
            r += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
        r += "\r\n" + body;
        Client client(server_.port());
        client.send(r);
        const std::optional<Answer> a = client.answer();
        EXPECT_TRUE(a) << body.left(80).constData();
        return a.value_or(Answer{});
    }
    json::Object rpc(const QString& method, const json::Object& params = {}, const json::Value& id = 1) {
        json::Object message{{"jsonrpc", "2.0"}, {"id", id}, {"method", json::str(method)}, {"params", params}};
        const Answer a = raw("POST", json::writeUtf8(message));
        EXPECT_EQ(a.status, 200) << a.body.left(200).constData();
        return parsed(a);
    }
    // A tool's answer object and whether it was flagged as an error.
    std::pair<json::Object, bool> call(const QString& tool, const json::Object& arguments = {}) {
        const json::Object answer = rpc(QStringLiteral("tools/call"),
                                        json::Object{{"name", json::str(tool)}, {"arguments", arguments}});
        const json::Object& result = answer.at("result").as_object();
        const json::Array& content = result.at("content").as_array();
        EXPECT_EQ(content.size(), 1u);
        EXPECT_EQ(json::getString(content[0].as_object(), "type"), QStringLiteral("text"));
        const QString text = json::getString(content[0].as_object(), "text");
        return {json::parse(text).as_object(), json::isTrue(result, "isError")};
    }
    json::Object ok(const QString& tool, const json::Object& arguments = {}) {
        auto [answer, isError] = call(tool, arguments);
        EXPECT_FALSE(isError) << tool.toStdString() << ' ' << json::write(answer).toStdString();
        EXPECT_FALSE(answer.contains("error")) << tool.toStdString() << ' ' << json::write(answer).toStdString();
        return answer;
    }
    QString created(const QString& title, const QString& content = {}) {
        json::Object args{{"title", json::str(title)}};
        if (!content.isEmpty()) args["content"] = json::str(content);
        return json::getString(ok(QStringLiteral("create_note"), args), "id");
    }
    QStringList auditActions() {
        QStringList out;
        for (const AuditLogEntry& e : server_.audit().entries()) out << e.action.value_or(QString());
        return out;
    }
    // The note held open in an editor, with typing that waits for the save pause.
    OpenNotes::Hold openWithTyping(const QString& id, const QStringList& texts) {
        const std::optional<IndexRecord> r = session().store().findRecord(id);
        EXPECT_TRUE(r);
        entry_ = std::make_shared<NoteEntry>(NoteId(id), vault_,
                                             NoteMeta(r->title, false, NoteKind::journal, r->created, {}), QString());
        OpenNotes::Hold hold = session().openNotes().hold(NoteId(id), [this] { return entry_; });
        notes::SaveRequest save;
        save.noteId = id;
        save.body = std::make_shared<const json::Object>(docMap(texts));
        save.entry = entry_;
        session().notes().save(std::move(save));
        EXPECT_TRUE(notes().hasPendingPrimaryJson(id));
        return hold;
    }

    std::shared_ptr<NoteEntry> entry_;
    int rescans_ = 0;
};

// A tag service failing below the ensure: 0 a file-system failure naming a vault file, 1 an
// unknown one, 2 a refusal with a text of its own.
[[noreturn]] void failTag(int kind) {
    if (kind == 0) throw IoError(QStringLiteral("Cannot write /home/walker/vault/tags/tag_index.json"));
    if (kind == 1) throw std::runtime_error("bad_alloc in /home/walker/vault");
    throw ArgumentError(QStringLiteral("Tag name too long"));
}

// The vault's door whose tag ensure fails as failTag says.
class FailingTagDoor final : public SessionKnowledgeVault {
public:
    FailingTagDoor(std::shared_ptr<VaultSession> session, int kind) : SessionKnowledgeVault(std::move(session)), kind_(kind) {}
    QString ensureTag(const QString&) override { failTag(kind_); }

private:
    int kind_;
};

TEST_F(AgentApiMcpTest, TheEnvelopeAnswersEachMalformedOrRefusedMessageAsTheProtocolDefines) {
    struct Case {
        const char* what;
        QByteArray body;
        int status;
        std::optional<int> code;  // none: a result
        QByteArray id;            // the echoed id as JSON text
    };
    const std::vector<Case> cases = {
        {"empty body", "", 200, -32600, "null"},
        {"no jsonrpc", R"({"id":4,"method":"initialize"})", 200, -32600, "4"},
        {"jsonrpc 1.0", R"({"jsonrpc":"1.0","id":"a","method":"initialize"})", 200, -32600, "\"a\""},
        {"no method", R"({"jsonrpc":"2.0","id":5})", 200, -32600, "5"},
        {"a batch", R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", 200, -32600, "null"},
        {"not JSON", "{\"jsonrpc\":", 200, -32700, "null"},
        {"unknown method", R"({"jsonrpc":"2.0","id":6,"method":"resources/list"})", 200, -32601, "6"},
        {"ping", R"({"jsonrpc":"2.0","id":7,"method":"ping"})", 200, std::nullopt, "7"},
        {"string id", R"({"jsonrpc":"2.0","id":"x-1","method":"initialize"})", 200, std::nullopt, "\"x-1\""},
        {"tools/call with a numeric name", R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":3}})",
         200, -32602, "8"},
    };
    for (const Case& c : cases) {
        const Answer a = raw("POST", c.body);
        EXPECT_EQ(a.status, c.status) << c.what;
        EXPECT_TRUE(a.header("Content-Type").startsWith("application/json")) << c.what;
        // One length, the body's: a second one makes strict clients drop the answer.
        int lengths = 0;
        for (const auto& [name, value] : a.headers) lengths += name.compare("Content-Length", Qt::CaseInsensitive) == 0;
        EXPECT_EQ(lengths, 1) << c.what;
        EXPECT_EQ(a.header("Content-Length").toLongLong(), a.body.size()) << c.what;
        const json::Object o = parsed(a);
        EXPECT_EQ(json::getString(o, "jsonrpc"), QStringLiteral("2.0")) << c.what;
        EXPECT_EQ(json::write(o.at("id")).toUtf8(), c.id) << c.what;
        if (c.code) {
            EXPECT_EQ(o.at("error").as_object().at("code").as_int64(), *c.code) << c.what;
            EXPECT_FALSE(o.contains("result")) << c.what;
        } else {
            EXPECT_TRUE(o.contains("result")) << c.what;
        }
    }
    EXPECT_EQ(json::getString(parsed(raw("POST", R"({"jsonrpc":"2.0","id":6,"method":"ping2"})")).at("error").as_object(),
                              "message"),
              QStringLiteral("Method not found: ping2"));
    const json::Object init = rpc(QStringLiteral("initialize")).at("result").as_object();
    EXPECT_EQ(json::write(init),
              QStringLiteral(R"({"protocolVersion":"2024-11-05","capabilities":{"tools":{"listChanged":false}},)"
                             R"("serverInfo":{"name":"skerrow-notes","version":"3.0.0"}})"));

    // Notifications get 204 and no body, and are audited.
    for (const char* method : {"notifications/initialized", "notifications/cancelled"}) {
        const Answer a = raw("POST", QByteArray(R"({"jsonrpc":"2.0","method":")") + method + "\"}");
        EXPECT_EQ(a.status, 204) << method;
        EXPECT_TRUE(a.body.isEmpty()) << method;
        EXPECT_EQ(auditActions().last(), QStringLiteral("mcp_") + QString::fromLatin1(method));
        // The activity list shows what the client got (it showed 200).
        EXPECT_EQ(server_.audit().entries().last().status, 204) << method;
    }
    // The transport's other verbs: 405, which clients take quietly.
    for (const QByteArray& method : {QByteArray("GET"), QByteArray("DELETE")}) {
        const Answer a = raw(method, {});
        EXPECT_EQ(a.status, 405) << method.constData();
        EXPECT_EQ(a.header("Allow"), "POST");
    }
}

TEST_F(AgentApiMcpTest, TheGateRefusesEveryRequestEvenInitializeAndWritesNoAuditEntry) {
    struct Gate {
        std::function<void(AppSettings&)> set;
        const char* message;
    };
    const std::vector<Gate> gates = {
        {[](AppSettings& s) { s.aiAgentApiConsentGiven = false; }, "consent_required"},
        {[](AppSettings& s) { s.aiAgentApiPaused = true; }, "ai_paused"},
        {[this](AppSettings& s) { s.aiAgentApiDisabledVaults = {vault_.toUpper()}; }, "vault_ai_disabled"},
    };
    for (const Gate& g : gates) {
        const AppSettings before = settings_;
        g.set(settings_);
        const int entries = server_.audit().size();
        for (const char* method : {"initialize", "tools/list", "tools/call"}) {
            const json::Object o = rpc(QString::fromLatin1(method));
            EXPECT_EQ(o.at("error").as_object().at("code").as_int64(), -32000) << g.message << ' ' << method;
            EXPECT_EQ(json::getString(o.at("error").as_object(), "message"), QString::fromLatin1(g.message));
        }
        EXPECT_EQ(server_.audit().size(), entries) << g.message;
        settings_ = before;
    }
}

TEST_F(AgentApiMcpTest, ToolsListIsTheCatalogueMemberByMember) {
    const json::Object o = rpc(QStringLiteral("tools/list"));
    const json::Array& tools = o.at("result").as_object().at("tools").as_array();
    const json::Array expected = mcpToolDefinitions();
    ASSERT_EQ(tools.size(), 14u);
    QStringList names;
    for (size_t i = 0; i < tools.size(); ++i) {
        names << json::getString(tools[i].as_object(), "name");
        // Compared as text: member order is part of what clients see.
        EXPECT_EQ(json::write(tools[i]), json::write(expected[i])) << names.last().toStdString();
    }
    EXPECT_EQ(names, (QStringList{"list_notes", "get_note", "create_note", "update_note", "delete_note", "search_notes",
                                  "list_tags", "ensure_tags", "resolve_wikilinks", "get_backlinks", "ai_chat",
                                  "create_notes_batch", "generate_canvas", "inject_canvas"}));
    const json::Object& inject = tools[13].as_object().at("inputSchema").as_object();
    EXPECT_EQ(json::write(inject.at("required")), QStringLiteral(R"(["noteId","canvasData"])"));
    const json::Object& canvas = inject.at("properties").as_object().at("canvasData").as_object();
    QStringList keys;
    for (const auto& [k, v] : canvas.at("properties").as_object()) keys << json::toQString(k);
    EXPECT_EQ(keys, (QStringList{"version", "nodes", "edges", "viewport"}));
    EXPECT_EQ(json::getString(tools[3].as_object().at("inputSchema").as_object().at("properties").as_object().at("append").as_object(),
                              "description"),
              QStringLiteral("Markdown to append"));
}

TEST_F(AgentApiMcpTest, NoteToolsCreateReadUpdateSearchAndTrashWithTheirStoredEffects) {
    const QString id = created(QStringLiteral("Heron"), QStringLiteral("first *words*\n\n$$x^2$$"));
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(session().store().findRecord(id)->title, QStringLiteral("Heron"));
    EXPECT_TRUE(auditActions().contains(QStringLiteral("mcp_create_note")));
    EXPECT_EQ(auditActions().last(), QStringLiteral("mcp_tools/call"));

    const json::Object note = ok(QStringLiteral("get_note"), {{"id", json::str(id)}});
    EXPECT_EQ(json::getString(note, "title"), QStringLiteral("Heron"));
    EXPECT_GE(note.at("blocks").as_array().size(), 2u);

    // Title, tags and an append, as the REST update applies them.
    ok(QStringLiteral("update_note"), {{"id", json::str(id)},
                                       {"append", "added line"},
                                       {"title", "Grey Heron"},
                                       {"tags", json::Array{"birds", "<b>water</b> "}}});
    const std::optional<IndexRecord> r = session().store().findRecord(id);
    EXPECT_EQ(r->title, QStringLiteral("Grey Heron"));
    QStringList tagNames;
    for (const QString& tagId : r->tags) tagNames << session().tags().getTag(tagId)->name;
    EXPECT_EQ(tagNames, (QStringList{"birds", "water"}));
    EXPECT_EQ(storedTexts(onDisk(id)).last(), QStringLiteral("added line"));

    const json::Object list = ok(QStringLiteral("list_notes"));
    EXPECT_GE(list.at("count").as_int64(), 1);

    struct Refusal {
        const char* tool;
        json::Object arguments;
        const char* error;
        int status;
    };
    const std::vector<Refusal> refusals = {
        {"search_notes", {}, "q is required", 400},
        {"get_note", {{"id", "../x"}}, "Not found", 404},
        {"update_note", {{"id", "nosuch"}, {"append", "x"}}, "Note not found: nosuch", 404},
        {"delete_note", {{"id", "nosuch"}}, "Not found", 404},
        {"ai_chat", {{"userPrompt", "hi"}}, "AI provider is not configured", 503},
        {"create_notes_batch", {{"notes", json::Array()}}, "notes array is required and must not be empty", 400},
        {"generate_canvas", {{"topic", "birds"}}, "AI provider is not configured", 503},
    };
    for (const Refusal& c : refusals) {
        auto [answer, isError] = call(QString::fromLatin1(c.tool), c.arguments);
        EXPECT_FALSE(isError) << c.tool;
        EXPECT_EQ(json::getString(answer, "error"), QString::fromLatin1(c.error)) << c.tool;
        EXPECT_EQ(answer.at("status").as_int64(), c.status) << c.tool;
    }
    auto [unknown, unknownError] = call(QString());
    EXPECT_FALSE(unknownError);
    EXPECT_EQ(json::write(unknown), QStringLiteral(R"({"error":"Unknown tool: "})"));
    // A member of the wrong type makes the tool fail: an error result.
    auto [wrongType, flagged] = call(QStringLiteral("create_note"), {{"title", 7}});
    EXPECT_TRUE(flagged);
    EXPECT_TRUE(wrongType.contains("error"));

    ok(QStringLiteral("delete_note"), {{"id", json::str(id)}});
    EXPECT_TRUE(session().store().findRecord(id)->trashed);
}

TEST_F(AgentApiMcpTest, EachToolChecksItsPermission) {
    const QString id = created(QStringLiteral("Guarded"));
    struct Case {
        std::function<void(AppSettings&)> deny;
        const char* tool;
        json::Object arguments;
        const char* error;
    };
    const std::vector<Case> cases = {
        {[](AppSettings& s) { s.aiAgentApiAllowRead = false; }, "list_notes", {}, "Read permission denied"},
        {[](AppSettings& s) { s.aiAgentApiAllowRead = false; }, "ai_chat", {{"userPrompt", "hi"}}, "Read permission denied"},
        {[](AppSettings& s) { s.aiAgentApiAllowRead = false; }, "list_tags", {}, "Read permission denied"},
        {[](AppSettings& s) { s.aiAgentApiAllowCreate = false; }, "create_note", {{"title", "x"}}, "Create permission denied"},
        {[](AppSettings& s) { s.aiAgentApiAllowCreate = false; }, "create_notes_batch",
         {{"notes", json::Array{json::Object{{"title", "x"}}}}}, "Create permission denied"},
        {[](AppSettings& s) { s.aiAgentApiAllowModify = false; }, "update_note", {{"id", json::str(id)}, {"append", "x"}},
         "Modify permission denied"},
        {[](AppSettings& s) { s.aiAgentApiAllowModify = false; }, "generate_canvas",
         {{"topic", "t"}, {"noteId", json::str(id)}}, "Modify permission denied"},
        {[](AppSettings& s) { s.aiAgentApiAllowModify = false; }, "inject_canvas",
         {{"noteId", json::str(id)}, {"canvasData", board(1, 0)}}, "Modify permission denied"},
        {[](AppSettings& s) { s.aiAgentApiAllowDelete = false; }, "delete_note", {{"id", json::str(id)}},
         "Delete permission denied"},
    };
    for (const Case& c : cases) {
        const AppSettings before = settings_;
        c.deny(settings_);
        auto [answer, isError] = call(QString::fromLatin1(c.tool), c.arguments);
        EXPECT_FALSE(isError) << c.tool;
        EXPECT_EQ(json::getString(answer, "error"), QString::fromLatin1(c.error)) << c.tool;
        EXPECT_EQ(answer.at("status").as_int64(), 403) << c.tool;
        settings_ = before;
    }
    EXPECT_TRUE(canvasBlocks(onDisk(id)).isEmpty());
    EXPECT_FALSE(session().store().findRecord(id)->trashed);
}

TEST_F(AgentApiMcpTest, ABatchResolvesLinksBetweenItsOwnNotesOnlyWhenAskedWithTrue) {
    struct Case {
        json::Value flag;
        bool resolved;
    };
    const std::vector<Case> cases = {{true, true}, {"true", false}};
    int round = 0;
    for (const Case& c : cases) {
        const QString a = QStringLiteral("Alpha%1").arg(round), b = QStringLiteral("Beta%1").arg(round);
        ++round;
        const json::Object result = ok(
            QStringLiteral("create_notes_batch"),
            {{"notes", json::Array{json::Object{{"title", json::str(a)}, {"content", json::str("see [[" + b + "]]")},
                                                {"tags", json::Array{"batch"}}},
                                   json::Object{{"title", json::str(b)}}}},
             {"resolveWikiLinks", c.flag}});
        EXPECT_EQ(result.at("successCount").as_int64(), 2);
        const json::Array& results = result.at("results").as_array();
        const QString idA = json::getString(results[0].as_object(), "id");
        const QString idB = json::getString(results[1].as_object(), "id");
        QString target;
        const json::Object stored = onDisk(idA);
        for (const auto& [k, block] : stored.at("doc").as_object().at("blocks").as_object())
            if (const json::Object* content = json::optObject(block.as_object(), "content"))
                if (const json::Array* spans = json::optArray(*content, "spans"))
                    for (const json::Value& s : *spans)
                        if (json::getString(s.as_object(), "kind") == QLatin1String("wiki"))
                            target = json::stringOr(s.as_object().at("data").as_object(), "targetNoteId", QString());
        EXPECT_EQ(target == idB, c.resolved) << json::write(c.flag).toStdString();
    }
    EXPECT_TRUE(auditActions().contains(QStringLiteral("mcp_create_notes_batch")));

    // The tool run alone finds the links the second batch left unresolved.
    const json::Object pass = ok(QStringLiteral("resolve_wikilinks"), {{"dryRun", true}});
    EXPECT_EQ(pass.at("totalUnresolved").as_int64(), 0);
    EXPECT_EQ(pass.at("totalResolved").as_int64(), 2);
}

TEST_F(AgentApiMcpTest, InjectCanvasChecksInOrderAndStoresACleanBoard) {
    const QString id = created(QStringLiteral("Board"), QStringLiteral("intro"));
    json::Object script = board(2, 1);
    script["nodes"].as_array()[0].as_object()["text"] = "word<script>alert(1)</script>";
    json::Object webBad = board(1, 0);
    webBad["nodes"].as_array()[0].as_object()["type"] = "web_embed";
    webBad["nodes"].as_array()[0].as_object()["url"] = "javascript:alert(1)";
    json::Object schemaBad = board(1, 0);
    schemaBad["nodes"].as_array()[0].as_object()["x"] = "left";
    struct Case {
        const char* what;
        json::Object arguments;
        const char* error;  // nullptr: injected
        int status;
    };
    const std::vector<Case> cases = {
        {"bad id", {{"noteId", "../x"}, {"canvasData", board(1, 0)}}, "Invalid noteId format", 400},
        {"no object", {{"noteId", json::str(id)}, {"canvasData", "x"}}, "canvasData must be an object", 400},
        {"nodes", {{"noteId", json::str(id)}, {"canvasData", json::Object{{"nodes", 1}, {"edges", json::Array()}}}},
         "canvasData.nodes must be an array", 400},
        {"edges", {{"noteId", json::str(id)}, {"canvasData", json::Object{{"nodes", json::Array()}}}},
         "canvasData.edges must be an array", 400},
        {"201 nodes", {{"noteId", json::str(id)}, {"canvasData", board(201, 0)}}, "Too many nodes: 201 (max 200)", 400},
        {"501 edges", {{"noteId", json::str(id)}, {"canvasData", board(2, 501)}}, "Too many edges: 501 (max 500)", 400},
        {"mode", {{"noteId", json::str(id)}, {"canvasData", board(201, 0)}, {"appendMode", "merge"}},
         "Too many nodes: 201 (max 200)", 400},
        {"mode alone", {{"noteId", json::str(id)}, {"canvasData", board(1, 0)}, {"appendMode", "merge"}},
         "Invalid appendMode", 400},
        {"web url", {{"noteId", json::str(id)}, {"canvasData", webBad}},
         "canvasData failed security validation: StateError", 400},
        {"schema", {{"noteId", json::str(id)}, {"canvasData", schemaBad}},
         "canvasData failed schema validation: TypeError", 400},
        {"unknown note", {{"noteId", "nosuchnote"}, {"canvasData", board(1, 0)}}, "Note not found", 404},
        {"limits pass", {{"noteId", json::str(id)}, {"canvasData", board(200, 500)}}, nullptr, 200},
        {"script", {{"noteId", json::str(id)}, {"canvasData", script}}, nullptr, 200},
    };
    for (const Case& c : cases) {
        auto [answer, isError] = call(QStringLiteral("inject_canvas"), c.arguments);
        EXPECT_FALSE(isError) << c.what;
        if (c.error) {
            EXPECT_EQ(json::getString(answer, "error"), QString::fromLatin1(c.error)) << c.what;
            EXPECT_EQ(answer.at("status").as_int64(), c.status) << c.what;
        } else {
            EXPECT_FALSE(answer.contains("error")) << c.what << json::write(answer).toStdString();
            EXPECT_TRUE(json::getString(answer, "blockId").startsWith(QLatin1String("b_canvas_"))) << c.what;
        }
    }
    const json::Object stored = onDisk(id);
    const QList<json::Object> boards = canvasBlocks(stored);
    ASSERT_EQ(boards.size(), 2);
    EXPECT_EQ(boards[0].at("content").as_object().at("canvas_data").as_object().at("nodes").as_array().size(), 200u);
    const json::Object& cleaned = boards[1].at("content").as_object().at("canvas_data").as_object();
    // Text stays text: the board draws it, nothing runs it (it was stored as "word").
    EXPECT_EQ(json::getString(cleaned.at("nodes").as_array()[0].as_object(), "text"),
              QStringLiteral("word<script>alert(1)</script>"));
    EXPECT_EQ(storedTexts(stored).first(), QStringLiteral("intro"));
    EXPECT_EQ(storedTexts(stored).last(), QString());  // the trailing paragraph
    EXPECT_EQ(server_.audit().entries()[server_.audit().size() - 2].path, QStringLiteral("/mcp/inject_canvas"));

    // Replacing drops both boards and adds one; an address is kept on a web embed only (a
    // picture shows only the note's own files: a remote one was kept and fetched).
    json::Object links = board(4, 0);
    json::Array& linkNodes = links["nodes"].as_array();
    linkNodes[0].as_object()["url"] = "file:///etc/passwd";
    linkNodes[1].as_object()["type"] = "image";
    linkNodes[1].as_object()["resource_id"] = "other-note-file.png";
    linkNodes[2].as_object()["type"] = "image";
    linkNodes[2].as_object()["url"] = "http://images.example/i.png";
    linkNodes[3].as_object()["type"] = "web_embed";
    linkNodes[3].as_object()["url"] = "https://example.org/page";
    const json::Object replaced =
        ok(QStringLiteral("inject_canvas"),
           {{"noteId", json::str(id)}, {"canvasData", links}, {"appendMode", "replace_canvases"}});
    EXPECT_EQ(replaced.at("replacedCount").as_int64(), 2);
    const QList<json::Object> after = canvasBlocks(onDisk(id));
    ASSERT_EQ(after.size(), 1);
    const json::Array& nodes = after[0].at("content").as_object().at("canvas_data").as_object().at("nodes").as_array();
    EXPECT_FALSE(nodes[0].as_object().contains("url"));
    EXPECT_FALSE(nodes[1].as_object().contains("resource_id"));
    EXPECT_FALSE(nodes[2].as_object().contains("url"));
    EXPECT_EQ(json::getString(nodes[3].as_object(), "url"), QStringLiteral("https://example.org/page"));
}

TEST_F(AgentApiMcpTest, WritesToAnOpenNoteKeepTheUnsavedTypingAndAFullReplaceIsRefused) {
    const QString id = created(QStringLiteral("Open"), QStringLiteral("saved line"));
    OpenNotes::Hold hold = openWithTyping(id, {"saved line", "typed just now"});
    ASSERT_TRUE(hold);

    auto [refused, flagged] = call(QStringLiteral("update_note"), {{"id", json::str(id)}, {"content", "gone"}});
    EXPECT_FALSE(flagged);
    EXPECT_EQ(json::getString(refused, "error"), QStringLiteral("note_is_editing"));
    EXPECT_EQ(refused.at("status").as_int64(), 409);

    ok(QStringLiteral("update_note"), {{"id", json::str(id)}, {"append", "from the agent"}});
    EXPECT_EQ(storedTexts(onDisk(id)),
              (QStringList{"saved line", "typed just now", "from the agent"}));
    ok(QStringLiteral("inject_canvas"), {{"noteId", json::str(id)}, {"canvasData", board(2, 1)}});
    const json::Object stored = onDisk(id);
    EXPECT_EQ(storedTexts(stored).mid(0, 3), (QStringList{"saved line", "typed just now", "from the agent"}));
    EXPECT_EQ(canvasBlocks(stored).size(), 1);
    EXPECT_EQ(reloaded_, (QStringList{id, id}));
}

TEST_F(AgentApiMcpTest, GenerateCanvasRetriesASparseAnswerOnceAndWritesTheLaidOutBoard) {
    AiStandIn standIn;
    AiServiceScope scope(standIn);
    const QString id = created(QStringLiteral("Map"));
    const QByteArray sparse = R"({"kind":"mindmap","nodes":[{"id":"1","label":"Hub"},{"id":"2","label":"Leaf"}],)"
                              R"("edges":[{"from":"1","to":"2","label":"has"}]})";
    QByteArray rich = R"({"KIND":"concept_map","NODES":[)";
    for (int i = 0; i < 4; ++i) rich += (i ? "," : "") + QByteArray(R"({"ID":"k)") + QByteArray::number(i) + R"(","LABEL":"K)" + QByteArray::number(i) + "\"}";
    rich += R"(],"edges":[)";
    int e = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) rich += (e++ ? "," : "") + QByteArray(R"({"from":"k)") + QByteArray::number(i) + R"(","to":"k)" + QByteArray::number(j) + "\"}";
    rich += "]}";
    auto chat = [](const QByteArray& content) {
        return AiStandIn::answer(200, json::writeUtf8(json::Object{
                                          {"model", "stand-in"},
                                          {"choices", json::Array{json::Object{
                                                          {"message", json::Object{{"role", "assistant"}, {"content", json::str(QString::fromUtf8(content))}}}}}}}));
    };
    standIn.queue(chat(sparse));
    standIn.queue(chat("```json\n" + rich + "\n```"));
    const json::Object result = ok(QStringLiteral("generate_canvas"),
                                   {{"topic", "Rivers"}, {"nodeCount", 4}, {"densityHint", "Sparse"}, {"noteId", json::str(id)}});
    ASSERT_EQ(standIn.count(QStringLiteral("/chat/completions")), 2);
    const QList<AiStandIn::Request> requests = standIn.requests();
    EXPECT_FALSE(requests[0].systemPrompt().contains(QLatin1String("IMPORTANT")));
    EXPECT_TRUE(requests[1].systemPrompt().contains(
        QLatin1String("IMPORTANT: your previous attempt produced only 1 edges, but the target is at least 4")));
    EXPECT_EQ(requests[1].userPrompt(), QStringLiteral("Rivers"));
    EXPECT_EQ(result.at("nodeCount").as_int64(), 4);
    EXPECT_EQ(result.at("edgeCount").as_int64(), 6);
    EXPECT_EQ(json::getString(result, "layoutIntent"), QStringLiteral("conceptMap"));
    EXPECT_TRUE(result.contains("layoutApplied"));
    EXPECT_TRUE(json::isTrue(result, "written"));

    const QList<json::Object> boards = canvasBlocks(onDisk(id));
    ASSERT_EQ(boards.size(), 1);
    const json::Object& data = boards[0].at("content").as_object().at("canvas_data").as_object();
    const json::Array& nodes = data.at("nodes").as_array();
    ASSERT_EQ(nodes.size(), 4u);
    QSet<QString> places;
    for (const json::Value& n : nodes) {
        EXPECT_TRUE(json::getString(n.as_object(), "id").startsWith(QLatin1String("n_")));
        places.insert(QStringLiteral("%1,%2").arg(json::getDouble(n.as_object(), "x")).arg(json::getDouble(n.as_object(), "y")));
    }
    EXPECT_EQ(places.size(), 4);  // laid out, not stacked
    EXPECT_EQ(data.at("edges").as_array().size(), 6u);
    EXPECT_GT(json::getDouble(data.at("viewport").as_object(), "zoom"), 0.0);
}

TEST_F(AgentApiMcpTest, GenerateCanvasNamesTheGivenNotesAndMakesReferenceNodesOfThem) {
    AiStandIn standIn;
    AiServiceScope scope(standIn);
    QStringList ids;
    for (int i = 0; i < 12; ++i) ids << created(QStringLiteral("Ref %1").arg(i), QStringLiteral("body %1").arg(i));
    json::Array given;
    for (const QString& id : ids) given.emplace_back(json::str(id));
    // The first reference id with no type becomes a note reference; an id-less node is its position.
    standIn.keep(AiStandIn::answer(
        200, json::writeUtf8(json::Object{
                 {"model", "m"},
                 {"choices", json::Array{json::Object{
                                 {"message", json::Object{{"role", "assistant"},
                                                          {"content", R"({"kind":"mindmap","nodes":[{"id":"nr_0","type":""},)"
                                                                      R"({"label":"free"}],"edges":[{"from":"nr_0","to":"1"}]})"}}}}}}})));
    const QString target = created(QStringLiteral("Target"));
    const json::Object result = ok(QStringLiteral("generate_canvas"),
                                   {{"topic", "refs"}, {"noteIds", given}, {"noteId", json::str(target)}, {"nodeCount", 4}});
    const QString prompt = standIn.requests().first().systemPrompt();
    // Without a search query every given note is named, in order (no content: this fixture runs
    // no search index).
    EXPECT_TRUE(prompt.contains(QStringLiteral("\n- \"Ref 0\" (id: \"nr_0\")\n- \"Ref 1\" (id: \"nr_1\")")));
    EXPECT_TRUE(prompt.contains(QStringLiteral("- \"Ref 11\" (id: \"nr_11\")\nUse their titles as node labels.")));
    EXPECT_TRUE(prompt.contains(QLatin1String("Include these notes as key nodes")));
    const QList<json::Object> boards = canvasBlocks(onDisk(target));
    ASSERT_EQ(boards.size(), 1);
    const json::Object& data = boards[0].at("content").as_object().at("canvas_data").as_object();
    const json::Array& nodes = data.at("nodes").as_array();
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(json::getString(nodes[0].as_object(), "type"), QStringLiteral("note_ref"));
    EXPECT_EQ(json::getString(nodes[0].as_object(), "target_note_id"), ids[0]);
    EXPECT_EQ(json::getString(nodes[0].as_object(), "target_title"), QStringLiteral("Ref 0"));
    EXPECT_EQ(data.at("edges").as_array().size(), 1u);
    EXPECT_EQ(result.at("edgeCount").as_int64(), 1);
}

TEST_F(AgentApiMcpTest, GenerateCanvasReportsAiFailuresAndAnUnknownNoteWithoutWriting) {
    AiStandIn standIn;
    AiServiceScope scope(standIn);
    standIn.queue(AiStandIn::answer(500, R"({"error":{"message":"boom"}})"));
    auto [failed, flagged] = call(QStringLiteral("generate_canvas"), {{"topic", "x"}});
    EXPECT_FALSE(flagged);
    EXPECT_EQ(failed.at("status").as_int64(), 500);

    standIn.queue(AiStandIn::answer(
        200, R"({"model":"m","choices":[{"message":{"role":"assistant","content":"no graph here"}}]})"));
    auto [notJson, flagged2] = call(QStringLiteral("generate_canvas"), {{"topic", "x"}});
    EXPECT_FALSE(flagged2);
    EXPECT_TRUE(json::getString(notJson, "error").startsWith(QLatin1String("Canvas generation failed: ")));

    standIn.keep(AiStandIn::answer(
        200, R"({"model":"m","choices":[{"message":{"role":"assistant","content":"{\"nodes\":[],\"edges\":[]}"}}]})"));
    const json::Object unknown = ok(QStringLiteral("generate_canvas"), {{"topic", "x"}, {"noteId", "nosuchnote"}});
    EXPECT_FALSE(json::isTrue(unknown, "written"));
    EXPECT_EQ(json::getString(unknown, "writeError"), QStringLiteral("Could not read Primary JSON for note nosuchnote"));
    EXPECT_EQ(json::getString(unknown, "noteId"), QStringLiteral("nosuchnote"));

    auto [chat, chatFlag] = call(QStringLiteral("ai_chat"), {{"userPrompt", "hello"}});
    EXPECT_FALSE(chatFlag);
    EXPECT_TRUE(chat.contains("content"));
    EXPECT_EQ(json::getString(chat, "model"), QStringLiteral("m"));
}

TEST_F(AgentApiMcpTest, AFailingToolHidesAFileSystemFailuresTextAndKeepsAServicesOwn) {
    // A service's own refusal comes back as the REST route answers it, not as a tool error.
    const struct {
        int kind;
        const char* shown;
        bool flagged;
    } cases[] = {{0, "Internal server error", true}, {1, "Internal server error", true}, {2, "Tag name too long", false}};
    for (const auto& c : cases) {
        McpDoor door = McpDoor{agentApiNoteStore(session_->shared(), {}, {})};
        door.notes.vault = std::make_shared<FailingTagDoor>(session_->shared(), c.kind);
        door.tagBatch = std::make_shared<AgentApiTagBatch>(door.notes.vault);
        const std::shared_ptr<AgentApiTagBatch> batch = door.tagBatch;
        controller_->setMcpDoor(std::move(door));
        controller_->registerHandlers();
        auto [answer, isError] = call(QStringLiteral("ensure_tags"),
                                      json::Object{{"tags", json::Array{json::Object{{"name", "Work"}}}}});
        EXPECT_EQ(isError, c.flagged) << c.kind;
        EXPECT_EQ(json::getString(answer, "error"), QString::fromLatin1(c.shown)) << c.kind;
        EXPECT_FALSE(json::write(answer).contains("/home")) << c.kind;
        EXPECT_EQ(batch->depth(), 0) << "a failed ensure still leaves the tag batch " << c.kind;
    }
}

TEST_F(AgentApiMcpTest, TagToolsAnswerExactlyAsTheRestTagRoutes) {
    const auto rest = std::make_shared<AgentApiTagRoutes>(*controller_, agentApiNoteStore(session_->shared(), {}, {}).vault);
    controller_->setMcpDoor(McpDoor{agentApiNoteStore(session_->shared(), {}, {}), rest->batch()});
    controller_->registerHandlers();
    rest->registerOn(server_);
    const json::Array specs{json::Object{{"name", "Work"}, {"parents", json::Array{"Areas"}}, {"color", "blue"}},
                            json::Object{{"name", "  "}},
                            json::Object{{"name", "Home"}, {"description", "the house"}}};
    const json::Object first = ok(QStringLiteral("ensure_tags"), {{"tags", specs}});
    EXPECT_EQ(json::write(first.at("results")),
              QStringLiteral(R"([{"name":"Work","id":"Work","action":"created"},{"name":"Home","id":"Home","action":"created"}])"));
    EXPECT_EQ(first.at("created").as_int64(), 2);
    EXPECT_EQ(first.at("existing").as_int64(), 0);
    EXPECT_TRUE(first.at("warnings").as_array().empty());
    TagServiceV2& tags = session().tags();
    ASSERT_TRUE(tags.getTag(QStringLiteral("Work")));
    EXPECT_EQ(tags.getTag(QStringLiteral("Work"))->parents, QStringList{QStringLiteral("Areas")});
    EXPECT_TRUE(json::write(tags.getStyle(QStringLiteral("Work")).toJson()).contains(QLatin1String("#3B82F6")));

    // The same specs over REST now find every tag; the MCP answer of a third run matches it.
    const QByteArray body = json::writeUtf8(json::Object{{"tags", specs}});
    const Answer restEnsure = raw("POST", body, "/api/v1/tags/ensure");
    ASSERT_EQ(restEnsure.status, 200) << restEnsure.body.constData();
    const json::Object again = ok(QStringLiteral("ensure_tags"), {{"tags", specs}});
    EXPECT_EQ(json::write(again), json::write(parsed(restEnsure)));
    EXPECT_EQ(again.at("existing").as_int64(), 2);

    const Answer restList = raw("GET", {}, "/api/v1/tags");
    ASSERT_EQ(restList.status, 200);
    const json::Object listed = ok(QStringLiteral("list_tags"));
    EXPECT_EQ(json::write(listed), json::write(parsed(restList)));
    EXPECT_EQ(listed.at("count").as_int64(), 3);
    EXPECT_EQ(rest->batch()->depth(), 0);
    EXPECT_TRUE(auditActions().contains(QStringLiteral("ensure_tags")));
}

TEST_F(AgentApiMcpTest, AnEnsureInsideAnotherRequestsTagBatchLeavesThatBatchOpen) {
    const auto rest = std::make_shared<AgentApiTagRoutes>(*controller_, agentApiNoteStore(session_->shared(), {}, {}).vault);
    controller_->setMcpDoor(McpDoor{agentApiNoteStore(session_->shared(), {}, {}), rest->batch()});
    controller_->registerHandlers();
    rest->batch()->enter();  // a REST batch under way
    ok(QStringLiteral("ensure_tags"), {{"tags", json::Array{json::Object{{"name", "Inner"}}}}});
    ok(QStringLiteral("create_notes_batch"), {{"notes", json::Array{json::Object{{"title", "B"}, {"tags", json::Array{"Batched"}}}}}});
    EXPECT_EQ(rest->batch()->depth(), 1);
    // The tag graph is saved once, when the outer batch ends: not before.
    auto stored = [this](const char* name) {
        run(session().tags().flushWrites());
        TagServiceV2 reread;
        run(reread.loadForVault(vault_));
        return reread.findTagId(QString::fromLatin1(name)).has_value();
    };
    EXPECT_FALSE(stored("Inner"));
    run(rest->batch()->leave());
    EXPECT_EQ(rest->batch()->depth(), 0);
    EXPECT_TRUE(stored("Inner"));
    EXPECT_TRUE(stored("Batched"));
}

TEST_F(AgentApiMcpTest, GenerateCanvasAddsTheNotesNearestInMeaningToItsSearchQuery) {
    AiStandIn standIn;
    AiServiceScope scope(standIn);
    const QJsonArray harbour{1, 0}, budget{0, 1};
    standIn.keep(AiStandIn::on(AiStandIn::vectors({{"Harbour", harbour}, {"harbour", harbour}, {"Budget", budget}}),
                               QStringLiteral("/embeddings")));
    standIn.keep(AiStandIn::on(
        AiStandIn::answer(200, R"({"model":"m","choices":[{"message":{"role":"assistant","content":"{\"nodes\":[],\"edges\":[]}"}}]})"),
        QStringLiteral("/chat/completions")));
    created(QStringLiteral("Harbour walk"), QStringLiteral("along the wall"));
    created(QStringLiteral("Budget"), QStringLiteral("numbers"));
    auto lastPrompt = [&] {
        QString prompt;
        for (const AiStandIn::Request& r : standIn.requests())
            if (r.path.endsWith(QLatin1String("/chat/completions"))) prompt = r.systemPrompt();
        return prompt;
    };
    // No embedding model: nothing is found by meaning (this fixture runs no full-text index).
    ok(QStringLiteral("generate_canvas"), {{"topic", "coast"}, {"searchQuery", " harbour "}});
    EXPECT_FALSE(lastPrompt().contains(QLatin1String("Harbour walk")));

    AiService::instance().setModels(QStringLiteral("stand-in"), QStringLiteral("stand-in-embed"));
    struct Reset {
        ~Reset() { AiService::instance().setModels({}, {}); }
    } reset;
    run([](VaultSession& s) -> QCoro::Task<void> {
        Completion<void> loaded = s.embeddings().loaded();
        co_await loaded;
        QCoro::Task<int> indexing = s.embeddings().indexAll();
        co_await std::move(indexing);
    }(session()));
    ok(QStringLiteral("generate_canvas"), {{"topic", "coast"}, {"searchQuery", " harbour "}});
    const QString prompt = lastPrompt();
    EXPECT_TRUE(prompt.contains(QLatin1String("\n- \"Harbour walk\" (id: \"nr_0\")"))) << prompt.toStdString();
    EXPECT_FALSE(prompt.contains(QLatin1String("\"Budget\""))) << "below the score floor";
}

}  // namespace
}  // namespace skerrow::test


namespace skerrow::test {
namespace {

json::Array tagNames(int count) {
    json::Array out;
    for (int i = 0; i < count; ++i) out.emplace_back(json::str(QStringLiteral("t%1").arg(i)));
    return out;
}

TEST_F(AgentApiMcpTest, TheRestCapsHoldOnTheToolsAndAnOversizedBodyIs413) {
    const QString id = created(QStringLiteral("Capped"));
    json::Array notes;
    for (int i = 0; i < 201; ++i) notes.emplace_back(json::Object{{"title", json::str(QStringLiteral("N%1").arg(i))}});
    struct Case {
        const char* tool;
        json::Object arguments;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"create_note", {{"title", "Many"}, {"tags", tagNames(201)}}, "Too many tags: 201 (max 200)"},
        {"update_note", {{"id", json::str(id)}, {"tags", tagNames(201)}}, "Too many tags: 201 (max 200)"},
        {"create_notes_batch", {{"notes", notes}}, "Batch operation limit exceeded"},
        {"create_notes_batch",
         {{"notes", json::Array{json::Object{{"title", "One"}, {"tags", tagNames(201)}}}}},
         "Too many tags: 201 (max 200)"},
    };
    const int before = int(session().store().records().size());
    const int tagsBefore = int(session().tags().allTags().size());
    for (const Case& c : cases) {
        auto [answer, isError] = call(QString::fromLatin1(c.tool), c.arguments);
        EXPECT_FALSE(isError) << c.tool;
        EXPECT_EQ(json::getString(answer, "error"), QString::fromLatin1(c.error)) << c.tool;
        EXPECT_EQ(answer.at("status").as_int64(), 400) << c.tool;
    }
    EXPECT_EQ(int(session().store().records().size()), before);
    EXPECT_EQ(int(session().tags().allTags().size()), tagsBefore);

    // At the cap: 200 notes in one batch, one of them with 200 tags.
    notes.pop_back();
    notes[0].as_object()["tags"] = tagNames(200);
    EXPECT_EQ(ok(QStringLiteral("create_notes_batch"), {{"notes", notes}}).at("successCount").as_int64(), 200);
    EXPECT_EQ(int(session().store().records().size()), before + 200);

    // A declared body past the limit is refused unread; an undeclared one once it passes it.
    const QByteArray head = "POST /api/v1/mcp HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server_.port()) +
                            "\r\nAuthorization: Bearer " + kToken.toUtf8() + "\r\nContent-Type: application/json\r\n";
    QByteArray chunks;
    for (int i = 0; i < 9; ++i) chunks += "100000\r\n" + QByteArray(0x100000, ' ') + "\r\n";
    for (const QByteArray& framed : {head + "Content-Length: 8388609\r\n\r\n",
                                     head + "Transfer-Encoding: chunked\r\n\r\n" + chunks + "0\r\n\r\n"}) {
        Client client(server_.port());
        client.send(framed);
        const std::optional<Answer> a = client.answer();
        ASSERT_TRUE(a);
        EXPECT_EQ(a->status, 413) << a->body.constData();
    }
}

}  // namespace
}  // namespace skerrow::test
