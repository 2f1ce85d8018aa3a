// The editor family ("rewrite_selection") through the real registry and executor, a real vault
// and the AI stand-in: one table of selections, instructions, editor hooks and AI answers, each
// row giving its result, what reached the editor and what (if anything) the AI was asked.

#include "services/session/knowledge_vault_session.h"
#include "core/ai/ai_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "ui/editor_pane/pane_ai.h"

#include "builtin_actions_rig.h"
#include "qstring_printer.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

class EditorActions : public BuiltinActionsTest {
protected:
    void SetUp() override {
        notes::CreateRequest request;
        request.title = QStringLiteral("Harbour walk");
        request.markdown = QStringLiteral("The harbour at dawn.");
        note = run(session->notes().create(request)).noteId;
    }
    QString note;
};

TEST_F(EditorActions, RewriteSelectionTable) {
    enum class Hooks { both, noMark, none };
    struct Row {
        const char* what;
        std::optional<QString> selection;
        QString params;
        Hooks hooks;
        bool provider;
        std::optional<QJsonObject> answer;
        bool success;
        QString message;  // ending in ": " means a prefix (the error's own text follows)
        QString replaced;
        int maxTokens;  // 0: the AI is never asked
    };
    const QString longKey = QStringLiteral("sk-live-0123456789abcdefghijklmnop");
    const QList<Row> rows{
        // Refused before the handler: the executor's own checks.
        {"no instruction", QStringLiteral("hello"), "{}", Hooks::both, true, {}, false,
         "Missing required parameter: instruction", {}, 0},
        {"instruction a number", QStringLiteral("hello"), R"({"instruction":42})", Hooks::both, true, {}, false,
         "Invalid parameter \"instruction\": expected text.", {}, 0},
        {"instruction too long", QStringLiteral("hello"),
         QStringLiteral(R"({"instruction":"%1"})").arg(QString(10001, QLatin1Char('i'))), Hooks::both, true, {}, false,
         "Parameter \"instruction\" exceeds maximum length (10000).", {}, 0},
        // The handler's checks, in their order.
        {"no selection", std::nullopt, R"({"instruction":"shorter"})", Hooks::both, true, {}, false,
         "No text is selected. Please select text first.", {}, 0},
        {"empty selection", QString(), R"({"instruction":"shorter"})", Hooks::both, false, {}, false,
         "No text is selected. Please select text first.", {}, 0},
        {"no editor", QStringLiteral("hello"), R"({"instruction":"shorter"})", Hooks::none, false, {}, false,
         "Editor not available for text replacement.", {}, 0},
        {"no AI", QStringLiteral("hello"), R"({"instruction":"shorter"})", Hooks::both, false, {}, false,
         "AI service not available.", {}, 0},
        // The AI stand-in's failures: nothing reaches the editor, the key never shows.
        {"blank answer", QStringLiteral("hello"), R"({"instruction":"shorter"})", Hooks::both, true, says(" \n\t "),
         false, "AI returned empty result.", {}, 256},
        {"server error", QStringLiteral("hello"), R"({"instruction":"shorter"})", Hooks::both, true,
         answers(500, R"({"error":{"message":"overloaded"}})"), false, "Rewrite failed: ", {}, 256},
        {"refused key", QStringLiteral("hello"), R"({"instruction":"shorter"})", Hooks::both, true,
         answers(401, QByteArray(R"({"error":{"message":"bad key )") + longKey.toUtf8() + R"("}})"), false,
         "Rewrite failed: ", {}, 256},
        {"not JSON", QStringLiteral("hello"), R"({"instruction":"shorter"})", Hooks::both, true,
         answers(200, "<html>gateway</html>"), false, "Rewrite failed: ", {}, 256},
        {"dropped", QStringLiteral("hello"), R"({"instruction":"shorter"})", Hooks::both, true,
         AiStandIn::on(QJsonObject{{"status", 200}, {"body", R"({"choices":[)"}, {"disconnect", true}}, kChat), false,
         "Rewrite failed: ", {}, 256},
        // Each kind of instruction, the answer trimmed; the token budget twice the selection,
        // within 256..4096.
        {"shorter", QString(127, QLatin1Char('a')), R"({"instruction":"make it shorter"})", Hooks::both, true,
         says("\n  Short.  \n"), true, QString::fromUtf8("Rewritten 127 \u2192 6 chars."), "Short.", 256},
        {"formal", QString(129, QLatin1Char('b')), R"({"instruction":"more formal"})", Hooks::both, true,
         says("Dear sir."), true, QString::fromUtf8("Rewritten 129 \u2192 9 chars."), "Dear sir.", 258},
        {"translate", QString(2048, QLatin1Char('c')), R"({"instruction":"translate to English"})", Hooks::noMark, true,
         says("Hello."), true, QString::fromUtf8("Rewritten 2048 \u2192 6 chars."), "Hello.", 4096},
        {"very long", QString(20000, QLatin1Char('d')), R"({"instruction":"shorter"})", Hooks::both, true,
         says("D."), true, QString::fromUtf8("Rewritten 20000 \u2192 2 chars."), "D.", 4096},
        {"empty instruction", QStringLiteral("hello"), R"({"instruction":""})", Hooks::both, true, says("Hi."), true,
         QString::fromUtf8("Rewritten 5 \u2192 3 chars."), "Hi.", 256},
        {"Chinese", QString::fromUtf8("潮汐表很长"), R"({"instruction":"更简洁"})", Hooks::both, true,
         says(QString::fromUtf8("潮汐表")), true, QString::fromUtf8("Rewritten 5 \u2192 3 chars."),
         QString::fromUtf8("潮汐表"), 256},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.provider && !ai) ai.emplace(standIn);
        if (!row.provider) ai.reset();
        if (row.answer) standIn.queue(*row.answer);
        QStringList replaced;
        int marked = 0;
        WorkspaceContext c;
        c.vault = std::make_shared<SessionKnowledgeVault>(session.shared());
        c.services = actionServicesFor(session.shared());
        c.currentNoteId = note;
        c.currentNoteTitle = QStringLiteral("Harbour walk");
        c.selectedText = row.selection;
        if (row.hooks != Hooks::none) c.callbacks.replaceSelection = [&replaced](const QString& t) { replaced << t; };
        if (row.hooks == Hooks::both) c.callbacks.markContentChanged = [&marked] { ++marked; };
        const int before = standIn.count(kChat);

        const ActionResult r = run(executor->execute(QStringLiteral("rewrite_selection"), json::parseObject(row.params), c));

        EXPECT_EQ(r.success, row.success) << r.message.toStdString();
        if (row.message.endsWith(QLatin1String(": "))) {
            EXPECT_TRUE(r.message.startsWith(row.message)) << r.message.toStdString();
            EXPECT_GT(r.message.size(), row.message.size()) << "the error's text is missing";
        } else {
            EXPECT_EQ(r.message, row.message);
        }
        EXPECT_FALSE(r.message.contains(longKey)) << r.message.toStdString();
        EXPECT_EQ(replaced, row.replaced.isEmpty() ? QStringList() : QStringList{row.replaced});
        EXPECT_EQ(marked, row.success && row.hooks == Hooks::both ? 1 : 0);
        ASSERT_EQ(standIn.count(kChat), before + (row.maxTokens ? 1 : 0));
        if (row.success) {
            EXPECT_EQ(int(r.resultType), int(ActionResultType::editorAction));
            ASSERT_TRUE(r.data);
            EXPECT_EQ(r.data->at("originalLength").as_int64(), row.selection->size());
            EXPECT_EQ(r.data->at("rewrittenLength").as_int64(), row.replaced.size());
            EXPECT_EQ(json::getString(*r.data, "instruction"), json::getString(json::parseObject(row.params), "instruction"));
        } else {
            EXPECT_FALSE(r.data);
        }
        if (!row.maxTokens) continue;
        const QList<AiStandIn::Request> asked = chats();
        ASSERT_FALSE(asked.isEmpty()) << row.what;
        const AiStandIn::Request sent = asked.last();
        EXPECT_EQ(sent.json().value("max_tokens").toInt(), row.maxTokens);
        EXPECT_DOUBLE_EQ(sent.json().value("temperature").toDouble(), 0.3);
        EXPECT_FALSE(sent.json().contains("response_format"));
        const QString instruction = json::getString(json::parseObject(row.params), "instruction");
        EXPECT_EQ(sent.userPrompt(), QStringLiteral("Instruction: ") + instruction + QStringLiteral("\n\nText to rewrite:\n") +
                                         *row.selection);
    }
}

}  // namespace
