// The canvas family ("generate_canvas") through the real registry and executor, a real vault and
// the AI stand-in: one table of arguments, boards and AI answers, each row giving its result,
// the node count and note references the AI was asked for, and what reached the whiteboard.

#include "services/session/knowledge_vault_session.h"
#include "core/ai/ai_service.h"
#include "core/derived/derived_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "ui/editor_pane/pane_ai.h"

#include "builtin_actions_rig.h"
#include "qstring_printer.h"
#include "test_support.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

const QString kBoard = QStringLiteral(R"({"nodes":[{"id":"1","label":"Moon"},{"id":"2","label":"Tide"}],"edges":[{"from":"1","to":"2","label":"pulls"}]})");

QCoro::Task<bool> placeOn(QList<json::Object>* board, bool accept, json::Object data) {
    if (!accept) co_return false;
    *board << data;
    co_return true;
}
QCoro::Task<bool> brokenBoard(json::Object) {
    throw std::runtime_error("the whiteboard is read-only");
    co_return false;
}

class CanvasActions : public BuiltinActionsTest {
protected:
    void SetUp() override {
        // Twelve notes a search for "tide" finds; the first one's text is longer than a prompt takes.
        for (int i = 0; i < 12; ++i) {
            notes::CreateRequest request;
            request.title = QStringLiteral("Tide note %1").arg(i, 2, 10, QLatin1Char('0'));
            request.markdown = i == 0 ? QStringLiteral("tide ") + QString(600, QLatin1Char('w')) : QStringLiteral("The tide turns %1.").arg(i);
            ids << run(session->notes().create(request)).noteId;
        }
        run(session->derived().flushPending());
    }
    QString idList(int from, int count) const {
        QStringList quoted;
        for (int i = from; i < from + count; ++i) quoted << QLatin1Char('"') + ids[i] + QLatin1Char('"');
        return QLatin1Char('[') + quoted.join(QLatin1Char(',')) + QLatin1Char(']');
    }

    QStringList ids;
};

TEST_F(CanvasActions, GenerateCanvasTable) {
    enum class Board { none, open, declines, throws };
    struct Row {
        const char* what;
        QString params;
        Board board;
        bool provider;
        std::optional<QJsonObject> answer;
        bool success;
        QString message;  // ending in ": " means a prefix
        int askedNodes;   // the "About N nodes" of the prompt; 0: the AI is never asked
        int refs;         // note references handed to the board and named in the prompt
    };
    const QString tooManyNotes = [] {
        QStringList many;
        for (int i = 0; i < 501; ++i) many << QStringLiteral("\"n%1\"").arg(i);
        return QLatin1Char('[') + many.join(QLatin1Char(',')) + QLatin1Char(']');
    }();
    const QList<Row> rows{
        // Bad or missing arguments: clear errors, the AI never asked.
        {"no topic", "{}", Board::open, true, {}, false, "Missing required parameter: topic", 0, 0},
        {"topic a number", R"({"topic":7})", Board::open, true, {}, false, "Invalid parameter \"topic\": expected text.", 0, 0},
        {"blank topic", R"({"topic":" \n "})", Board::open, true, {}, false, "Topic is required.", 0, 0},
        {"topic too long", QStringLiteral(R"({"topic":"%1"})").arg(QString(10001, QLatin1Char('t'))), Board::open, true, {},
         false, "Parameter \"topic\" exceeds maximum length (10000).", 0, 0},
        {"count as text", R"({"topic":"Tides","nodeCount":"8"})", Board::open, true, {}, false,
         "Invalid parameter \"nodeCount\": expected a whole number.", 0, 0},
        {"count a fraction", R"({"topic":"Tides","nodeCount":7.5})", Board::open, true, {}, false,
         "Invalid parameter \"nodeCount\": expected a whole number.", 0, 0},
        {"notes not a list", R"({"topic":"Tides","noteIds":"abc"})", Board::open, true, {}, false,
         "Invalid parameter \"noteIds\": expected a list of texts.", 0, 0},
        {"notes of numbers", R"({"topic":"Tides","noteIds":[1,2]})", Board::open, true, {}, false,
         "Invalid parameter \"noteIds\": expected a list of texts.", 0, 0},
        {"too many notes", QStringLiteral(R"({"topic":"Tides","noteIds":%1})").arg(tooManyNotes), Board::open, true, {},
         false, "Parameter \"noteIds\" array too large (max 500).", 0, 0},
        {"no AI", R"({"topic":"Tides"})", Board::open, false, {}, false, "AI service is not configured.", 0, 0},
        // The node count: 8 by default, kept within 4..20; a whole number written 10.0 counts.
        {"default count", R"({"topic":"Tides"})", Board::open, true, says(kBoard), true,
         "Generated canvas with 2 nodes and 1 edges (rendered to canvas)", 8, 0},
        {"count 4", R"({"topic":"Tides","nodeCount":4})", Board::open, true, says(kBoard), true,
         "Generated canvas with 2 nodes and 1 edges (rendered to canvas)", 4, 0},
        {"count 20", R"({"topic":"Tides","nodeCount":20})", Board::open, true, says(kBoard), true,
         "Generated canvas with 2 nodes and 1 edges (rendered to canvas)", 20, 0},
        {"count 21", R"({"topic":"Tides","nodeCount":21})", Board::open, true, says(kBoard), true,
         "Generated canvas with 2 nodes and 1 edges (rendered to canvas)", 20, 0},
        {"count negative", R"({"topic":"Tides","nodeCount":-5})", Board::open, true, says(kBoard), true,
         "Generated canvas with 2 nodes and 1 edges (rendered to canvas)", 4, 0},
        {"count 10.0", R"({"topic":"Tides","nodeCount":10.0})", Board::open, true, says(kBoard), true,
         "Generated canvas with 2 nodes and 1 edges (rendered to canvas)", 10, 0},
        {"count huge", R"({"topic":"Tides","nodeCount":1e30})", Board::open, true, says(kBoard), true,
         "Generated canvas with 2 nodes and 1 edges (rendered to canvas)", 20, 0},
        // Note references: named ones as given (an unknown id by its id); with a query at most ten.
        {"named notes", QStringLiteral(R"({"topic":"Tides","noteIds":%1})").arg(idList(0, 3)), Board::open, true,
         says(kBoard), true, "Generated canvas with 2 nodes and 1 edges (rendered to canvas)", 8, 3},
        {"unknown note", R"({"topic":"Tides","noteIds":["no-such-note"]})", Board::open, true, says(kBoard), true,
         "Generated canvas with 2 nodes and 1 edges (rendered to canvas)", 8, 1},
        {"eleven gathered", QStringLiteral(R"({"topic":"Tides","noteIds":%1,"searchQuery":"tide"})").arg(idList(1, 11)),
         Board::open, true, says(kBoard), true, "Generated canvas with 2 nodes and 1 edges (rendered to canvas)", 8, 10},
        // The AI's answer.
        {"no edges", R"({"topic":"Tides"})", Board::open, true, says(R"({"nodes":[{"id":"1","label":"Moon"}]})"), true,
         "Generated canvas with 1 nodes and 0 edges (rendered to canvas)", 8, 0},
        {"unlabelled dropped", R"({"topic":"Tides"})", Board::open, true,
         says(R"({"nodes":[{"id":"1","label":"Moon"},{"id":"2"},{"label":"x"}],"edges":[{"from":"1"}]})"), true,
         "Generated canvas with 1 nodes and 0 edges (rendered to canvas)", 8, 0},
        {"no nodes", R"({"topic":"Tides"})", Board::open, true, says(R"({"nodes":[],"edges":[]})"), false,
         "AI returned empty graph.", 8, 0},
        {"a list", R"({"topic":"Tides"})", Board::open, true, says(R"([{"id":"1","label":"Moon"}])"), false,
         "AI generation failed: the answer is not a JSON object", 8, 0},
        {"server error", R"({"topic":"Tides"})", Board::open, true, answers(500, R"({"error":{"message":"overloaded"}})"),
         false, "AI generation failed: ", 8, 0},
        {"dropped", R"({"topic":"Tides"})", Board::open, true,
         AiStandIn::on(QJsonObject{{"status", 200}, {"body", R"({"choices":[)"}, {"disconnect", true}}, kChat), false,
         "AI generation failed: ", 8, 0},
        // The board: none open, one that declines, one that fails.
        {"no board", R"({"topic":"Tides","locale":"fr"})", Board::none, true, says(kBoard), true,
         "Generated canvas with 2 nodes and 1 edges (no active canvas, data returned)", 8, 0},
        {"board declines", R"({"topic":"Tides"})", Board::declines, true, says(kBoard), true,
         "Generated canvas with 2 nodes and 1 edges (no active canvas, data returned)", 8, 0},
        {"board fails", R"({"topic":"Tides"})", Board::throws, true, says(kBoard), false,
         "AI generation failed: the whiteboard is read-only", 8, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.provider && !ai) ai.emplace(standIn);
        if (!row.provider) ai.reset();
        if (row.answer) standIn.queue(*row.answer);
        QList<json::Object> placed;
        WorkspaceContext c;
        c.vault = std::make_shared<SessionKnowledgeVault>(session.shared());
        c.services = actionServicesFor(session.shared());
        if (row.board == Board::open || row.board == Board::declines) {
            const bool accept = row.board == Board::open;
            c.callbacks.addCanvasData = [&placed, accept](json::Object d) { return placeOn(&placed, accept, std::move(d)); };
        } else if (row.board == Board::throws) {
            c.callbacks.addCanvasData = &brokenBoard;
        }
        const int before = int(chats().size());

        const ActionResult r = run(executor->execute(QStringLiteral("generate_canvas"), json::parseObject(row.params), c));

        EXPECT_EQ(r.success, row.success) << r.message.toStdString();
        if (row.message.endsWith(QLatin1String(": "))) {
            EXPECT_TRUE(r.message.startsWith(row.message)) << r.message.toStdString();
            EXPECT_GT(r.message.size(), row.message.size()) << "the error's text is missing";
        } else {
            EXPECT_EQ(r.message, row.message);
        }
        ASSERT_EQ(int(chats().size()), before + (row.askedNodes ? 1 : 0));
        EXPECT_EQ(placed.size(), row.success && row.board == Board::open ? 1 : 0);
        if (row.success) {
            ASSERT_TRUE(r.data);
            EXPECT_EQ(r.data->at("rendered").as_bool(), row.board == Board::open);
            EXPECT_EQ(json::getString(*r.data, "topic"), QStringLiteral("Tides"));
            if (!placed.isEmpty()) {
                // The board gets the nodes and edges the agent is told of, and the references.
                EXPECT_EQ(json::write(placed[0].at("nodes")), json::write(r.data->at("nodes")));
                EXPECT_EQ(json::write(placed[0].at("edges")), json::write(r.data->at("edges")));
                const json::Object* refs = json::optObject(placed[0], "noteRefs");
                EXPECT_EQ(refs ? int(refs->size()) : 0, row.refs);
            }
        } else {
            EXPECT_FALSE(r.data);
        }
        if (!row.askedNodes) continue;
        const AiStandIn::Request sent = chats().last();
        EXPECT_TRUE(sent.systemPrompt().contains(QStringLiteral("- About %1 nodes with short labels").arg(row.askedNodes)))
            << sent.systemPrompt().toStdString();
        EXPECT_TRUE(sent.json().contains("response_format"));
        EXPECT_EQ(sent.json().value("max_tokens").toInt(), 2000);
        const QString user = sent.userPrompt();
        EXPECT_TRUE(user.startsWith(QStringLiteral("Tides"))) << user.left(80).toStdString();
        EXPECT_EQ(int(user.count(QRegularExpression(QStringLiteral("\\(id: \"nr_\\d+\"\\)")))), row.refs) << user.toStdString();
        EXPECT_EQ(user.contains(QStringLiteral("(id: \"nr_%1\")").arg(row.refs)), false);
    }
}

TEST_F(CanvasActions, GatheredNotesKeepTheirOrderAndLongTextIsCut) {
    // The two named notes first, then the search's hits, each once; the first note's 605
    // characters go out as 500 and "...".
    QList<json::Object> placed;
    WorkspaceContext c;
    c.vault = std::make_shared<SessionKnowledgeVault>(session.shared());
    c.services = actionServicesFor(session.shared());
    c.callbacks.addCanvasData = [&placed](json::Object d) { return placeOn(&placed, true, std::move(d)); };
    standIn.queue(says(kBoard));
    const ActionResult r = run(executor->execute(
        QStringLiteral("generate_canvas"),
        json::parseObject(QStringLiteral(R"({"topic":"Tides","noteIds":["%1","%2","%1"],"searchQuery":"tide"})").arg(ids[11], ids[0])),
        c));
    ASSERT_TRUE(r.success) << r.message.toStdString();
    ASSERT_EQ(placed.size(), 1);
    const json::Object& refs = placed[0].at("noteRefs").as_object();
    ASSERT_GT(refs.size(), 2u) << "the search added nothing";
    EXPECT_EQ(json::getString(refs.at("nr_0").as_object(), "noteId"), ids[11]);
    EXPECT_EQ(json::getString(refs.at("nr_1").as_object(), "noteId"), ids[0]);
    EXPECT_EQ(json::getString(refs.at("nr_0").as_object(), "title"), QStringLiteral("Tide note 11"));
    QStringList seen;
    for (const auto& ref : refs) seen << json::getString(ref.value().as_object(), "noteId");
    seen.removeDuplicates();
    EXPECT_EQ(seen.size(), int(refs.size())) << "a note was named twice";
    const QString user = chats().last().userPrompt();
    const QString cut = QStringLiteral("- \"Tide note 00\" (id: \"nr_1\")\n  Content: tide ") + QString(495, QLatin1Char('w')) +
                        QStringLiteral("...\n");
    EXPECT_TRUE(user.contains(cut)) << user.left(900).toStdString();
    EXPECT_FALSE(user.contains(QString(496, QLatin1Char('w'))));
}

}  // namespace
