#include "core/actions/action_executor.h"
#include "core/ai/ai_service.h"
#include "utils/errors.h"
#include "utils/owned_coroutine.h"

#include "qstring_printer.h"
#include "test_support.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

ActionParam param(const char* name, ActionParamType type, bool required = false) {
    ActionParam p;
    p.name = QString::fromLatin1(name);
    p.type = type;
    p.description = QStringLiteral("d");
    p.required = required;
    return p;
}

QCoro::Task<ActionResult> succeed(json::Object params, WorkspaceContext) {
    co_return ActionResult{true, ActionResultType::simple, params, QStringLiteral("ok"), {}};
}

struct Rig {
    int undone = 0;
    QStringList lockedNotes;
    bool lockCheckThrows = false;
    QString thrown;
    std::shared_ptr<ActionRegistry> registry = std::make_shared<ActionRegistry>();
    std::shared_ptr<AuditLogger> audit =
        std::make_shared<AuditLogger>(&AiService::sanitizeError, QStringLiteral("/srv/vaults/fern"));
    std::unique_ptr<ActionExecutor> executor;

    Rig() {
        ActionDef echo;
        echo.name = QStringLiteral("echo");
        echo.params = {param("query", ActionParamType::string, true), param("noteId", ActionParamType::string),
                       param("limit", ActionParamType::int_), param("tags", ActionParamType::stringArray),
                       param("on", ActionParamType::boolean)};
        echo.handler = &succeed;
        ActionDef wipe;
        wipe.name = QStringLiteral("wipe");
        wipe.safety = ActionSafety::dangerous;
        wipe.handler = &succeed;
        ActionDef boom;
        boom.name = QStringLiteral("boom");
        boom.handler = ownedCoroutine([this](json::Object, WorkspaceContext) -> QCoro::Task<ActionResult> {
            throw AppError(thrown);
            co_return ActionResult{};
        });
        ActionDef make;
        make.name = QStringLiteral("make");
        make.handler = [](json::Object p, WorkspaceContext) -> QCoro::Task<ActionResult> {
            co_return ActionResult{true, ActionResultType::noteCreated, {}, QStringLiteral("made"),
                                   UndoPayload{QStringLiteral("make"), p, json::Object{{"createdNoteId", "n"}}}};
        };
        make.undoHandler = ownedCoroutine([this](UndoPayload) -> QCoro::Task<void> {
            ++undone;
            co_return;
        });
        ActionDef noUndo = make;
        noUndo.name = QStringLiteral("no_undo");
        noUndo.undoHandler = {};
        ActionDef badUndo = make;
        badUndo.name = QStringLiteral("bad_undo");
        badUndo.handler = [](json::Object p, WorkspaceContext) -> QCoro::Task<ActionResult> {
            co_return ActionResult{true, ActionResultType::simple, {}, QStringLiteral("made"),
                                   UndoPayload{QStringLiteral("bad_undo"), p, {}}};
        };
        badUndo.undoHandler = [](UndoPayload) -> QCoro::Task<void> {
            throw AppError(QStringLiteral("undo broke in /home/fern/notes"));
            co_return;
        };
        registry->registerAll(QList<ActionDef>{echo, wipe, boom, make, noUndo, badUndo});
        executor = std::make_unique<ActionExecutor>(audit, registry);
        executor->setNoteLockCheck([this](const QString& id) {
            if (lockCheckThrows) throw AppError(QStringLiteral("store gone"));
            return lockedNotes.contains(id);
        });
    }

    ActionResult run(const char* name, const QString& paramsJson) {
        return test::run(executor->execute(QString::fromLatin1(name), json::parseObject(paramsJson), {}));
    }
};

QString repeated(QChar c, int n) { return QString(n, c); }

}  // namespace

// Every step of a call in order: each row a fresh executor, an optional approval and lock.
TEST(ActionExecutorSteps, EachRefusalInOrder) {
    const QString okText = repeated(u'x', 10000);
    const QString longText = repeated(u'x', 10001);
    QStringList list500, list501;
    for (int i = 0; i < 501; ++i) (i < 500 ? list500 : list501) << QStringLiteral("\"a\"");
    list501 = list500 + list501;
    const struct {
        const char* label;
        const char* action;
        QString params;
        const char* approved;  // the user's approval of the dangerous call, when given
        bool locked;
        bool lockThrows;
        const char* message;  // nullptr: the handler ran and succeeded
    } rows[] = {
        {"unknown", "nope", "{}", nullptr, false, false, "Unknown action: nope"},
        {"missing", "echo", "{}", nullptr, false, false, "Missing required parameter: query"},
        {"null is present", "echo", R"({"query":null})", nullptr, false, false, nullptr},
        {"note id a number", "echo", R"({"query":"q","noteId":7})", nullptr, false, false,
         "Invalid parameter \"noteId\": expected text."},
        {"undeclared note id a number", "wipe", R"({"noteId":7})", nullptr, false, false,
         "Invalid parameter \"noteId\": expected text."},
        {"limit as text", "echo", R"({"query":"q","limit":"ten"})", nullptr, false, false,
         "Invalid parameter \"limit\": expected a whole number."},
        {"limit written 10.0", "echo", R"({"query":"q","limit":10.0})", nullptr, false, false, nullptr},
        {"tags not all texts", "echo", R"({"query":"q","tags":["a",1]})", nullptr, false, false,
         "Invalid parameter \"tags\": expected a list of texts."},
        {"switch as text", "echo", R"({"query":"q","on":"yes"})", nullptr, false, false,
         "Invalid parameter \"on\": expected true or false."},
        {"climb slash", "echo", R"({"query":"../x"})", nullptr, false, false,
         "Invalid parameter \"query\": path traversal not allowed."},
        {"climb backslash", "echo", R"({"query":"..\\x"})", nullptr, false, false,
         "Invalid parameter \"query\": path traversal not allowed."},
        {"climb at end", "echo", R"({"query":"notes/.."})", nullptr, false, false,
         "Invalid parameter \"query\": path traversal not allowed."},
        {"two points no slash", "echo", R"({"query":"a..b"})", nullptr, false, false, nullptr},
        {"slash no points", "echo", R"({"query":"x/y"})", nullptr, false, false, nullptr},
        {"nul", "echo", R"({"query":"a\u0000b"})", nullptr, false, false,
         "Invalid parameter \"query\": null bytes not allowed."},
        {"climb and nul", "echo", R"({"query":"../a\u0000"})", nullptr, false, false,
         "Invalid parameter \"query\": path traversal not allowed."},
        {"10000 characters", "echo", QStringLiteral(R"({"query":"%1"})").arg(okText), nullptr, false, false, nullptr},
        {"second key too long", "echo", QStringLiteral(R"({"query":"q","extra":"%1"})").arg(longText), nullptr, false,
         false, "Parameter \"extra\" exceeds maximum length (10000)."},
        {"first bad key wins", "echo", QStringLiteral(R"({"query":"q","b":"%1","a":"x\u0000"})").arg(longText), nullptr,
         false, false, "Parameter \"b\" exceeds maximum length (10000)."},
        {"500 elements", "echo", QStringLiteral(R"({"query":"q","items":[%1]})").arg(list500.join(u',')), nullptr, false,
         false, nullptr},
        {"501 elements", "echo", QStringLiteral(R"({"query":"q","items":[%1]})").arg(list501.join(u',')), nullptr, false,
         false, "Parameter \"items\" array too large (max 500)."},
        {"dangerous unapproved", "wipe", R"({"target":"all"})", nullptr, false, false,
         "Dangerous action params must match approved preview."},
        {"dangerous approved", "wipe", R"({"target":"all","n":1})", R"({"n":1,"target":"all"})", false, false, nullptr},
        {"approved other value", "wipe", R"({"target":"all"})", R"({"target":"some"})", false, false,
         "Dangerous action params must match approved preview."},
        {"approved extra key", "wipe", R"({"target":"all","n":1})", R"({"target":"all"})", false, false,
         "Dangerous action params must match approved preview."},
        {"approved key missing", "wipe", R"({"target":"all"})", R"({"target":"all","n":null})", false, false,
         "Dangerous action params must match approved preview."},
        {"printed form 1 against 1.0", "wipe", R"({"n":1.0})", R"({"n":1})", false, false,
         "Dangerous action params must match approved preview."},
        {"printed form of a list", "wipe", R"({"ids":["a","b"]})", R"({"ids":["a","b"]})", false, false, nullptr},
        {"locked note", "echo", R"({"query":"q","noteId":"n1"})", nullptr, true, false,
         "Note is locked. Please unlock first."},
        {"lock check failing", "echo", R"({"query":"q","noteId":"n1"})", nullptr, true, true, nullptr},
        {"other note open", "echo", R"({"query":"q","noteId":"n2"})", nullptr, true, false, nullptr},
        {"handler throws", "boom", "{}", nullptr, false, false,
         "Action failed: read <path> failed with <api-key> at <path> near <path> (code 5)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Rig rig;
        rig.thrown = QStringLiteral(
            "read /srv/vaults/fern/notes/a.md failed with sk-abcdefghijklmnopqrstuvwxyz at C:\\Users\\fern\\x.txt "
            "near /home/fern/.config (code 5)");
        if (row.approved) rig.executor->approve(QString::fromLatin1(row.action), json::parseObject(QString::fromLatin1(row.approved)));
        if (row.locked) rig.lockedNotes << QStringLiteral("n1");
        rig.lockCheckThrows = row.lockThrows;
        const ActionResult result = rig.run(row.action, row.params);
        EXPECT_EQ(result.success, row.message == nullptr) << result.message.toStdString();
        if (row.message) {
            EXPECT_EQ(result.message, QString::fromUtf8(row.message));
            EXPECT_EQ(result.resultType, ActionResultType::simple);
            EXPECT_FALSE(result.data.has_value());
        }
        // Refusals before the handler are not audited; a handler run is, failing or not.
        const bool handlerRan = row.message == nullptr || QByteArray(row.action) == "boom";
        ASSERT_EQ(rig.audit->entries().size(), handlerRan ? 1 : 0);
        if (handlerRan) {
            EXPECT_EQ(rig.audit->entries()[0].success, row.message == nullptr);
            if (row.message) {
                EXPECT_EQ(QStringLiteral("Action failed: ") + *rig.audit->entries()[0].error, QString::fromUtf8(row.message));
            }
        }
    }
}

TEST(ActionExecutorApproval, UsedOnceAndKeptWhenTheCallDiffers) {
    Rig rig;
    rig.executor->approve(QStringLiteral("wipe"), json::parseObject(R"({"target":"a"})"));
    EXPECT_FALSE(rig.run("wipe", R"({"target":"b"})").success);
    EXPECT_TRUE(rig.executor->hasApproval(QStringLiteral("wipe")));
    EXPECT_TRUE(rig.run("wipe", R"({"target":"a"})").success);
    EXPECT_FALSE(rig.run("wipe", R"({"target":"a"})").success);
}

TEST(ActionExecutorRisk, UnknownIsDangerousAndTheEvaluatorDecides) {
    Rig rig;
    EXPECT_EQ(rig.executor->evaluateRisk(QStringLiteral("nope"), {}, {}), ActionSafety::dangerous);
    EXPECT_EQ(rig.executor->evaluateRisk(QStringLiteral("echo"), {}, {}), ActionSafety::safe);
    ActionDef judged;
    judged.name = QStringLiteral("judged");
    judged.safety = ActionSafety::dangerous;
    judged.handler = &succeed;
    judged.riskEvaluator = [](const json::Object& p, const WorkspaceContext&) {
        return p.contains("many") ? ActionSafety::dangerous : ActionSafety::safe;
    };
    rig.registry->registerAll(QList<ActionDef>{judged});
    EXPECT_EQ(rig.executor->evaluateRisk(QStringLiteral("judged"), {}, {}), ActionSafety::safe);
    EXPECT_TRUE(rig.run("judged", "{}").success);
    EXPECT_FALSE(rig.run("judged", R"({"many":true})").success);
}

TEST(ActionExecutorUndo, KeepsTheNewest20) {
    Rig rig;
    for (int i = 0; i < 21; ++i) ASSERT_TRUE(rig.run("make", QStringLiteral(R"({"i":%1})").arg(i)).success);
    EXPECT_EQ(rig.executor->undoDepth(), 20);
    int undoneCount = 0;
    while (test::run(rig.executor->undoLastAction())) ++undoneCount;
    EXPECT_EQ(undoneCount, 20);
    EXPECT_EQ(rig.undone, 20);
    EXPECT_FALSE(rig.executor->canUndo());
    EXPECT_FALSE(test::run(rig.executor->undoLastAction()));
}

TEST(ActionExecutorUndo, PayloadWithoutUndoHandlerIsNotKept) {
    Rig rig;
    EXPECT_TRUE(rig.run("no_undo", "{}").success);
    EXPECT_FALSE(rig.executor->canUndo());
}

TEST(ActionExecutorUndo, ThrowingUndoHandlerIsFalseAndUsesThePayload) {
    Rig rig;
    ASSERT_TRUE(rig.run("make", "{}").success);
    ASSERT_TRUE(rig.run("bad_undo", "{}").success);
    EXPECT_FALSE(test::run(rig.executor->undoLastAction()));
    EXPECT_EQ(rig.executor->undoDepth(), 1);
    EXPECT_TRUE(test::run(rig.executor->undoLastAction()));
    EXPECT_EQ(rig.undone, 1);
}

TEST(AuditLoggerTest, KeepsTheNewest1000) {
    Rig rig;
    for (int i = 0; i < 1001; ++i) ASSERT_TRUE(rig.run("echo", QStringLiteral(R"({"query":"%1"})").arg(i)).success);
    ASSERT_EQ(rig.audit->entries().size(), 1000);
    EXPECT_EQ(json::write(rig.audit->entries().front().params), QStringLiteral(R"({"query":"1"})"));
    EXPECT_EQ(json::write(rig.audit->entries().back().params), QStringLiteral(R"({"query":"1000"})"));
}

TEST(AuditLoggerTest, ParamsWithoutTextAndPathCutToItsName) {
    const struct {
        const char* params;
        const char* audited;
    } rows[] = {
        {R"({"path":"a/b\\c/d.pdf","content":"secret","markdown":"# x","noteId":"n"})", R"({"path":"d.pdf","noteId":"n"})"},
        {R"({"path":"plain.md"})", R"({"path":"plain.md"})"},
        {R"({"path":"dir/"})", R"({"path":""})"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(json::write(AuditLogger::sanitizeParams(json::parseObject(QString::fromLatin1(row.params)))),
                  QString::fromLatin1(row.audited));
}

TEST(AuditLoggerTest, ErrorTextsLoseKeysAndPaths) {
    const AuditLogger logger(&AiService::sanitizeError, QStringLiteral("/srv/vaults/fern/"));
    const QString home = QDir::homePath();
    const struct {
        QString in;
        QString out;
    } rows[] = {
        {QStringLiteral("cannot open C:\\Users\\x\\a b.txt now"), QStringLiteral("cannot open <path> b.txt now")},
        {QStringLiteral("/Users/fern/Notes/a.md missing"), QStringLiteral("<path> missing")},
        {QStringLiteral("/home/fern/Notes/a.md missing"), QStringLiteral("<path> missing")},
        {QStringLiteral("under /srv/vaults/fern/notes/x.enc: bad"), QStringLiteral("under <path> bad")},
        {QStringLiteral("/srv/vaults/fernando/x stays"), QStringLiteral("/srv/vaults/fernando/x stays")},
        {home + QStringLiteral("/x.md gone"), QStringLiteral("<path> gone")},
        {QStringLiteral("key sk-proj-abc_def-ghijklmnopqrst refused"), QStringLiteral("key <api-key> refused")},
        {QStringLiteral("Bearer abc.def failed"), QStringLiteral("Bearer <redacted> failed")},
        {QStringLiteral("plain failure"), QStringLiteral("plain failure")},
    };
    for (const auto& row : rows) EXPECT_EQ(logger.sanitizeError(row.in), row.out) << row.in.toStdString();
}

TEST(AuditLoggerTest, EntryJsonKeyOrder) {
    AuditEntry entry{QStringLiteral("echo"), json::Object{{"q", 1}}, false,
                     QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5, 6)), QStringLiteral("bad"), QStringLiteral("ai_tool")};
    EXPECT_EQ(json::write(entry.toJson()),
              QStringLiteral(R"({"action":"echo","params":{"q":1},"success":false,"timestamp":"2027-01-02T03:04:05.006","error":"bad","source":"ai_tool"})"));
    entry.error.reset();
    EXPECT_FALSE(entry.toJson().contains("error"));
}
