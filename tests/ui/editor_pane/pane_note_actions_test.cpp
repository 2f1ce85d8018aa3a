// The note family through the pane's vault port, against a real vault: each row's parameters and
// context give one result; previews in both languages; the undo of "create_note" read back
// through the store, with and without a user's write in between.

#include "services/session/knowledge_vault_session.h"
#include "core/actions/action_executor.h"
#include "core/actions/builtin/action_services.h"
#include "core/actions/builtin/builtin_actions.h"
#include "core/actions/builtin/note_actions.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "ui/editor_pane/pane_ai.h"
#include "utils/clock.h"
#include "utils/owned_coroutine.h"

#include "builtin_actions_rig.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "test_vault.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

ActionDefPtr action(const QString& name) {
    for (const ActionDefPtr& d : noteActions())
        if (d->name == name) return d;
    return nullptr;
}

class NoteActions : public ::testing::Test {
protected:
    void SetUp() override {
        context.vault = std::make_shared<SessionKnowledgeVault>(session.shared());
        context.services = actionServicesFor(session.shared());
        executor = builtinActionExecutor();
    }
    ActionResult call(const QString& name, const char* params, WorkspaceContext c) {
        const ActionDefPtr d = action(name);
        EXPECT_NE(d, nullptr) << name.toStdString();
        return d ? run(d->handler(json::parseObject(QString::fromUtf8(params)), std::move(c))) : ActionResult{};
    }
    QString preview(const QString& name, const char* params, WorkspaceContext c) {
        return run(action(name)->previewBuilder(json::parseObject(QString::fromUtf8(params)), std::move(c))).description;
    }
    json::Object stored(const QString& noteId) {
        notes::ReadRequest read;
        read.noteId = noteId;
        const std::optional<json::Object> doc = run(session->notes().read(read));
        EXPECT_TRUE(doc) << noteId.toStdString();
        return doc.value_or(json::Object{});
    }
    bool trashed(const QString& noteId) {
        const std::optional<IndexRecord> r = session->notes().record(noteId);
        EXPECT_TRUE(r) << noteId.toStdString();
        return r && r->trashed;
    }
    // The store keeps times in milliseconds: a write in the same one would look like none.
    static void nextMillisecond() {
        const qint64 start = Clock::current().nowMs();
        while (Clock::current().nowMs() == start) {
        }
    }

    ScopedLocalization english{QStringLiteral("en")};
    QTemporaryDir dir;
    TestVaultSession session{dir.path(), kTestVaultPassword};
    WorkspaceContext context;
    std::shared_ptr<ActionExecutor> executor;
};

TEST_F(NoteActions, FamilyInTheRegistryOrderWithItsDefinitions) {
    QStringList names;
    for (const ActionDefPtr& d : builtinActions()) names << d->name;
    EXPECT_EQ(names, (QStringList{"search_notes", "get_note_info", "get_current_note", "list_tags", "get_sync_status",
                                  "create_note", "insert_at_cursor", "set_note_title", "rewrite_selection",
                                  "add_tag_to_note", "remove_tag_from_note", "audit_tag_system", "navigate_to_note",
                                  "summarize_note", "translate_selection", "explain_selection", "find_related_notes",
                                  "export_note", "import_notes", "set_tag_style", "generate_canvas", "decoration.list",
                                  "decoration.add", "decoration.remove", "decoration.update", "decoration.move",
                                  "decoration.suggest", "decoration.generate"}));
    for (const ActionDefPtr& d : noteActions()) {
        EXPECT_EQ(d->safety, ActionSafety::confirmation) << d->name.toStdString();
        EXPECT_TRUE(d->previewBuilder) << d->name.toStdString();
        EXPECT_EQ(bool(d->undoHandler), d->name == QLatin1String("create_note")) << d->name.toStdString();
        EXPECT_EQ(d->requiredContext.isEmpty(), d->name == QLatin1String("create_note")) << d->name.toStdString();
    }
    EXPECT_EQ(json::write(action(QStringLiteral("create_note"))->parametersSchema()),
              QStringLiteral(R"j({"type":"object","properties":{"title":{"type":"string","description":"Note title"},)j"
                             R"j("content":{"type":"string","description":"Note content in Markdown format"},)j"
                             R"j("tags":{"type":"array","description":"List of tag names to assign","items":{"type":"string"}}},)j"
                             R"j("required":["title"]})j"));
}

TEST_F(NoteActions, Table) {
    QStringList inserted, titles;
    int changed = 0;
    WorkspaceContext open = context;
    open.currentNoteId = QStringLiteral("n-open");
    open.currentNoteTitle = QStringLiteral("Old name");
    open.callbacks.insertMarkdown = [&](const QString& md) { inserted << md; };
    open.callbacks.setTitle = [&](const QString& t) { titles << t; };
    open.callbacks.markContentChanged = [&] { ++changed; };
    WorkspaceContext bare = context;
    bare.currentNoteId = QStringLiteral("n-open");
    WorkspaceContext noVault;

    struct Row {
        const char* name;
        const char* params;
        WorkspaceContext context;
        bool success;
        ActionResultType type;
        QString message;
        QString data;  // the data as written, when the row checks it
    };
    const QList<Row> rows{
        {"create_note", R"({"title":"Tide tables"})", noVault, false, ActionResultType::simple,
         "Failed to create note: Vault not unlocked", {}},
        {"insert_at_cursor", R"({"markdown":""})", open, false, ActionResultType::simple, "No content to insert.", {}},
        {"insert_at_cursor", R"({"markdown":"**hi**"})", bare, false, ActionResultType::simple,
         "Editor not available for insertion.", {}},
        {"insert_at_cursor", R"({"markdown":"**hi** there"})", open, true, ActionResultType::editorAction,
         "Inserted 12 characters at cursor.", R"({"action":"insert","length":12,"noteId":"n-open"})"},
        {"set_note_title", R"({"title":"   "})", open, false, ActionResultType::simple, "Title cannot be empty.", {}},
        {"set_note_title", R"({"title":"New"})", bare, false, ActionResultType::simple,
         "Editor not available for title change.", {}},
        {"set_note_title", R"({"title":"  Harbour log "})", open, true, ActionResultType::simple,
         "Renamed note to \"Harbour log\".", R"({"noteId":"n-open","oldTitle":"Old name","newTitle":"Harbour log"})"},
        {"set_note_title", R"({"title":"Again"})", WorkspaceContext{std::nullopt, std::nullopt, std::nullopt, std::nullopt, 8000, nullptr, open.callbacks},
         true, ActionResultType::simple, "Renamed note to \"Again\".", R"({"noteId":"","oldTitle":"","newTitle":"Again"})"},
    };
    for (const Row& row : rows) {
        const ActionResult r = call(QString::fromLatin1(row.name), row.params, row.context);
        EXPECT_EQ(r.success, row.success) << row.name << " " << row.params;
        EXPECT_EQ(int(r.resultType), int(row.type)) << row.name << " " << row.params;
        EXPECT_EQ(r.message, row.message) << row.name << " " << row.params;
        EXPECT_EQ(r.data ? json::write(*r.data) : QString(), row.data) << row.name << " " << row.params;
        EXPECT_FALSE(r.undoPayload) << row.name;
    }
    EXPECT_EQ(inserted, QStringList{QStringLiteral("**hi** there")});
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Harbour log"), QStringLiteral("Again")}));
    EXPECT_EQ(changed, 1);
    // The result cards of the Chinese panel read in Chinese.
    ScopedLocalization chinese{QStringLiteral("zh")};
    EXPECT_EQ(call(QStringLiteral("insert_at_cursor"), R"({"markdown":"hi"})", open).message, QStringLiteral("已在光标处插入 2 个字符。"));
    EXPECT_EQ(call(QStringLiteral("set_note_title"), R"({"title":"港口"})", open).message, QStringLiteral("已将笔记改名为“港口”。"));
    EXPECT_EQ(call(QStringLiteral("create_note"), R"({"title":"潮汐表"})", context).message, QStringLiteral("已新建笔记：潮汐表"));
}

TEST_F(NoteActions, CreateWritesTitleBodyAndTagsThroughTheCatalogue) {
    int refreshed = 0;
    WorkspaceContext c = context;
    c.callbacks.refreshNoteList = ownedCoroutine([&refreshed]() -> QCoro::Task<void> {
        ++refreshed;
        co_return;
    });
    const ActionResult r = call(QStringLiteral("create_note"),
                                R"({"title":"Tide tables","content":"High water at **six**.","tags":["sea","work"]})", c);
    ASSERT_TRUE(r.success) << r.message.toStdString();
    EXPECT_EQ(int(r.resultType), int(ActionResultType::noteCreated));
    EXPECT_EQ(r.message, QStringLiteral("Created note: Tide tables"));
    const QString id = json::getString(*r.data, "noteId");
    EXPECT_EQ(json::getString(*r.data, "title"), QStringLiteral("Tide tables"));
    EXPECT_EQ(refreshed, 1);
    const std::optional<IndexRecord> record = session->notes().record(id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->title, QStringLiteral("Tide tables"));
    EXPECT_EQ(record->tags, (QStringList{QStringLiteral("sea"), QStringLiteral("work")}));
    const QString doc = json::write(stored(id));
    EXPECT_TRUE(doc.contains(QStringLiteral("High water at "))) << doc.toStdString();
    EXPECT_FALSE(doc.contains(QStringLiteral("**six**"))) << "the Markdown was stored unread";

    // No title: "Untitled"; a title of another JSON type is refused before anything is written,
    // and the handler alone throws on it.
    const ActionResult untitled = call(QStringLiteral("create_note"), "{}", context);
    ASSERT_TRUE(untitled.success);
    EXPECT_EQ(session->notes().record(json::getString(*untitled.data, "noteId"))->title, QStringLiteral("Untitled"));
    const ActionResult wrong = run(executor->execute(QStringLiteral("create_note"), json::parseObject(R"({"title":5})"), context));
    EXPECT_FALSE(wrong.success);
    EXPECT_EQ(wrong.message, QStringLiteral("Invalid parameter \"title\": expected text."));
    EXPECT_ANY_THROW(run(action(QStringLiteral("create_note"))->handler(json::parseObject(R"({"title":5})"), context)));
    EXPECT_EQ(session->notes().knownTitles().size(), 2);
}

TEST_F(NoteActions, UndoOfCreateMovesTheNoteToTheTrashUnlessWrittenSince) {
    const auto create = [&](const char* params) {
        const ActionResult r = run(executor->execute(QStringLiteral("create_note"), json::parseObject(params), context));
        EXPECT_TRUE(r.success) << r.message.toStdString();
        return r.data ? json::getString(*r.data, "noteId") : QString();
    };
    const QString kept = create(R"({"title":"Kept","content":"first"})");
    const QString undone = create(R"({"title":"Undone","content":"second"})");
    ASSERT_EQ(executor->undoDepth(), 2);

    // The newest undo reverses "Undone" only.
    EXPECT_TRUE(run(executor->undoLastAction()));
    EXPECT_TRUE(trashed(undone));
    EXPECT_FALSE(trashed(kept));
    // In the trash, not gone: it comes back with its text.
    run(session->notes().restore(undone));
    EXPECT_FALSE(trashed(undone));
    EXPECT_TRUE(json::write(stored(undone)).contains(QStringLiteral("second")));

    // The user writes to "Kept" after the agent made it: the undo leaves it and says it failed.
    nextMillisecond();
    notes::EditRequest edit;
    edit.noteId = kept;
    edit.markdown = QStringLiteral("my own line");
    run(session->notes().append(edit));
    EXPECT_FALSE(run(executor->undoLastAction()));
    EXPECT_FALSE(trashed(kept));
    EXPECT_TRUE(json::write(stored(kept)).contains(QStringLiteral("my own line")));
    EXPECT_FALSE(executor->canUndo());
}

TEST_F(NoteActions, UndoReachesTheVaultOfTheCallNotAnother) {
    const ActionResult r = run(executor->execute(QStringLiteral("create_note"), json::parseObject(R"({"title":"Here"})"), context));
    ASSERT_TRUE(r.success);
    // The pane's vault is replaced (another vault opened): the payload still holds this one.
    context.vault = nullptr;
    EXPECT_TRUE(run(executor->undoLastAction()));
    EXPECT_TRUE(trashed(json::getString(*r.data, "noteId")));
}

TEST_F(NoteActions, PreviewsInBothLanguages) {
    WorkspaceContext open = context;
    open.currentNoteTitle = QStringLiteral("Log");
    const QString longText = QString(101, QLatin1Char('x'));
    const QByteArray longParams = QStringLiteral(R"({"markdown":"%1"})").arg(longText).toUtf8();
    struct Row {
        const char* name;
        QByteArray params;
        WorkspaceContext context;
        QString en;
        QString zh;
    };
    const QList<Row> rows{
        {"create_note", R"({})", context, "Create a new note titled \"Untitled\".", "创建新笔记「Untitled」。"},
        {"create_note", R"({"title":"Tides","tags":["sea","work"]})", context,
         "Create a new note titled \"Tides\" with tags: sea, work.", "创建新笔记「Tides」，标签: sea, work。"},
        {"insert_at_cursor", R"({"markdown":"short"})", open, "Insert text at cursor: \"short\"", "在光标处插入文本：「short」"},
        {"insert_at_cursor", longParams, open, "Insert text at cursor: \"" + QString(100, QLatin1Char('x')) + "...\"",
         "在光标处插入文本：「" + QString(100, QLatin1Char('x')) + "...」"},
        {"set_note_title", R"({"title":" New "})", open, "Rename note from \"Log\" to \" New \".", "将笔记「Log」重命名为「 New 」。"},
        {"set_note_title", R"({"title":"New"})", context, "Rename note from \"(untitled)\" to \"New\".",
         "将笔记「(无标题)」重命名为「New」。"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(preview(QString::fromLatin1(row.name), row.params.constData(), row.context), row.en) << row.name;
    ScopedLocalization chinese{QStringLiteral("zh")};
    for (const Row& row : rows)
        EXPECT_EQ(preview(QString::fromLatin1(row.name), row.params.constData(), row.context), row.zh) << row.name;
}

}  // namespace
