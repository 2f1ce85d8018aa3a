// The search family through the pane's vault port, against a real vault: each row's parameters and
// context give one result (success, type, message, data); notes under their own password never appear.

#include "services/session/knowledge_vault_session.h"
#include "core/actions/builtin/action_services.h"
#include "core/actions/builtin/search_actions.h"
#include "core/derived/derived_service.h"
#include "core/sync/sync_status_service.h"
#include "services/session/vault_session.h"
#include "ui/editor_pane/pane_ai.h"

#include "qstring_printer.h"
#include "test_support.h"
#include "services/session/note_catalogue.h"
#include "test_vault.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

// The vault's door with chosen notes counted as under their own password as well.
class HidingVault final : public SessionKnowledgeVault {
public:
    HidingVault(std::shared_ptr<VaultSession> session, std::function<bool(const QString&)> hidden)
        : SessionKnowledgeVault(std::move(session)), hidden_(std::move(hidden)) {}
    bool hasOwnPassword(const QString& noteId) const override {
        return hidden_(noteId) || SessionKnowledgeVault::hasOwnPassword(noteId);
    }

private:
    std::function<bool(const QString&)> hidden_;
};


ActionDefPtr action(const QString& name) {
    for (const ActionDefPtr& d : searchActions())
        if (d->name == name) return d;
    return nullptr;
}

class SearchActions : public ::testing::Test {
protected:
    void SetUp() override {
        harbour = add(QStringLiteral("Harbour walk"), QStringLiteral("The harbour at dawn, gulls over the quay."));
        harbourTwo = add(QStringLiteral("Harbour fees"), QStringLiteral("Mooring at the harbour costs money."));
        secret = add(QStringLiteral("Harbour secret"), QStringLiteral("The harbour key is under the stone."), {}, true);
        exact = add(QStringLiteral("Exact"), QString(200, QLatin1Char('a')));
        longer = add(QStringLiteral("Longer"), QString(201, QLatin1Char('b')));
        run(session->derived().flushPending());
        context.vault = std::make_shared<SessionKnowledgeVault>(session.shared());
        context.services = actionServicesFor(session.shared());
    }
    // A note made through the catalogue, as the program makes one.
    QString add(const QString& title, const QString& body, const QStringList& tags = {}, bool ownPassword = false) {
        notes::CreateRequest request;
        request.title = title;
        request.markdown = body;
        request.tagNames = tags;
        const QString id = run(session->notes().create(request)).noteId;
        if (ownPassword) {
            notes::NotePasswordRequest np;
            np.noteId = id;
            np.password = QStringLiteral("np");
            run(session->notes().setNotePassword(np));
        }
        return id;
    }
    ActionResult call(const QString& name, const char* params, WorkspaceContext c) {
        const ActionDefPtr d = action(name);
        EXPECT_NE(d, nullptr) << name.toStdString();
        return d ? run(d->handler(json::parseObject(QString::fromUtf8(params)), std::move(c))) : ActionResult{};
    }

    ScopedLocalization english{QStringLiteral("en")};
    QTemporaryDir dir;
    TestVaultSession session{dir.path(), kTestVaultPassword};
    QString harbour, harbourTwo, secret, exact, longer;
    WorkspaceContext context;
};

TEST_F(SearchActions, FamilyInOrderWithItsSchemas) {
    QStringList names;
    for (const ActionDefPtr& d : searchActions()) names << d->name;
    EXPECT_EQ(names, (QStringList{"search_notes", "get_note_info", "get_current_note", "list_tags", "get_sync_status"}));
    EXPECT_EQ(searchActions().first().get(), searchActions().first().get());  // built once
    EXPECT_EQ(json::write(action(QStringLiteral("search_notes"))->parametersSchema()),
              QStringLiteral(R"j({"type":"object","properties":{"query":{"type":"string","description":"Search query string"},)j"
                             R"j("limit":{"type":"integer","description":"Maximum number of results (default 10)","default":10}},)j"
                             R"j("required":["query"]})j"));
}

TEST_F(SearchActions, Table) {
    WorkspaceContext open = context;
    open.currentNoteId = harbour;
    open.currentNoteTitle = QStringLiteral("Harbour walk");
    open.selectedText = QStringLiteral("gulls");
    WorkspaceContext untitled = context;
    untitled.currentNoteId = QStringLiteral("n-1");
    WorkspaceContext noVault;

    struct Row {
        const char* name;
        const char* params;
        WorkspaceContext context;
        bool success;
        ActionResultType type;
        QString message;
    };
    const QList<Row> rows{
        {"search_notes", R"({"query":"  "})", context, false, ActionResultType::simple, "Search query cannot be empty."},
        {"search_notes", R"({"query":"harbour"})", noVault, false, ActionResultType::simple,
         "Search index is still building. Please try again in a moment."},
        // Three notes hold "harbour"; the one under its own password is not counted.
        {"search_notes", R"({"query":"harbour"})", context, true, ActionResultType::noteList, "Found 2 notes matching \"harbour\"."},
        {"search_notes", R"({"query":"harbour","limit":1})", context, true, ActionResultType::noteList,
         "Found 1 note matching \"harbour\"."},
        {"search_notes", R"({"query":"zebra"})", context, true, ActionResultType::noteList, "Found 0 notes matching \"zebra\"."},
        {"get_note_info", R"({})", context, false, ActionResultType::simple, "noteId is required."},
        {"get_note_info", R"({"noteId":"x"})", noVault, false, ActionResultType::simple, "Service not ready."},
        {"get_note_info", R"({"noteId":"no-such"})", context, false, ActionResultType::simple, "Note not found: no-such"},
        {"get_current_note", "{}", context, true, ActionResultType::simple, "No note is currently open."},
        {"get_current_note", "{}", open, true, ActionResultType::simple, "Current note: Harbour walk"},
        {"get_current_note", "{}", untitled, true, ActionResultType::simple, "Current note: n-1"},
        {"list_tags", "{}", noVault, true, ActionResultType::tagList, "0 tags found."},
        {"get_sync_status", "{}", context, true, ActionResultType::syncStatus, "Never synced."},
    };
    for (const Row& row : rows) {
        const ActionResult r = call(QString::fromLatin1(row.name), row.params, row.context);
        EXPECT_EQ(r.success, row.success) << row.name << " " << row.params;
        EXPECT_EQ(int(r.resultType), int(row.type)) << row.name << " " << row.params;
        EXPECT_EQ(r.message, row.message) << row.name << " " << row.params;
        if (!row.success) {
            EXPECT_FALSE(r.data.has_value()) << row.name;
        }
    }
}

TEST_F(SearchActions, SearchLeavesOutNotesUnderTheirOwnPasswordAndKeepsTheLimit) {
    const ActionResult r = call(QStringLiteral("search_notes"), R"({"query":"harbour"})", context);
    ASSERT_TRUE(r.data);
    QStringList ids;
    for (const json::Value& n : r.data->at("notes").as_array()) {
        ids << json::getString(n.as_object(), "noteId");
        EXPECT_TRUE(n.as_object().contains("snippet"));
        EXPECT_TRUE(n.as_object().at("score").is_int64());
    }
    ids.sort();
    QStringList expected{harbour, harbourTwo};
    expected.sort();
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(r.data->at("count").as_int64(), 2);
    EXPECT_FALSE(json::write(*r.data).contains(QStringLiteral("stone")));
    // The note under its own password ranks first by title for "secret": a limit of one still
    // gives one other note when there is one, and none when there is not.
    // The hit that ranks first counted as under its own password: a limit of one still gives
    // one other note.
    const QString top = session->derived().searchNotes(QStringLiteral("harbour"), 1).at(0).noteId;
    auto hiding = std::make_shared<HidingVault>(session.shared(), [top](const QString& id) { return id == top; });
    WorkspaceContext hidden = context;
    hidden.vault = hiding;
    const ActionResult one = call(QStringLiteral("search_notes"), R"({"query":"harbour","limit":1})", hidden);
    ASSERT_TRUE(one.data);
    ASSERT_EQ(one.data->at("notes").as_array().size(), 1u);
    const QString given = json::getString(one.data->at("notes").as_array()[0].as_object(), "noteId");
    EXPECT_NE(given, top);
    EXPECT_NE(given, secret);
    const ActionResult none = call(QStringLiteral("search_notes"), R"({"query":"stone"})", context);
    EXPECT_EQ(none.message, QStringLiteral("Found 0 notes matching \"stone\"."));
    // The card shows the message: in the Chinese panel it is Chinese.
    ScopedLocalization chinese{QStringLiteral("zh")};
    EXPECT_EQ(call(QStringLiteral("search_notes"), R"({"query":"harbour"})", context).message,
              QStringLiteral("找到 2 篇与“harbour”匹配的笔记。"));
}

TEST_F(SearchActions, NoteInfoSnippetCutAt200AndAPasswordNoteIsNotFound) {
    struct Row {
        QString id;
        QString title;
        QString snippet;
    };
    for (const Row& row : {Row{exact, "Exact", QString(200, QLatin1Char('a'))},
                           Row{longer, "Longer", QString(200, QLatin1Char('b')) + QStringLiteral("...")}}) {
        const ActionResult r = call(QStringLiteral("get_note_info"), qPrintable(QStringLiteral(R"({"noteId":"%1"})").arg(row.id)), context);
        ASSERT_TRUE(r.data) << r.message.toStdString();
        EXPECT_EQ(r.message, QStringLiteral("Note: ") + row.title);
        EXPECT_EQ(json::getString(*r.data, "snippet"), row.snippet);
        EXPECT_EQ(json::getString(*r.data, "title"), row.title);
    }
    const ActionResult locked = call(QStringLiteral("get_note_info"), qPrintable(QStringLiteral(R"({"noteId":"%1"})").arg(secret)), context);
    EXPECT_FALSE(locked.success);
    EXPECT_EQ(locked.message, QStringLiteral("Note not found: ") + secret);
    // A note the index still holds, counted as under its own password, answers the same.
    auto hiding = std::make_shared<HidingVault>(session.shared(), [this](const QString& id) { return id == exact; });
    WorkspaceContext hidden = context;
    hidden.vault = hiding;
    const ActionResult held = call(QStringLiteral("get_note_info"), qPrintable(QStringLiteral(R"({"noteId":"%1"})").arg(exact)), hidden);
    EXPECT_FALSE(held.success);
    EXPECT_EQ(held.message, QStringLiteral("Note not found: ") + exact);
}

TEST_F(SearchActions, CurrentNoteData) {
    WorkspaceContext open = context;
    open.currentNoteId = harbour;
    open.selectedText = QString();
    const ActionResult r = call(QStringLiteral("get_current_note"), "{}", open);
    ASSERT_TRUE(r.data);
    EXPECT_EQ(json::write(*r.data), QStringLiteral(R"j({"noteId":"%1","title":"(untitled)","hasSelection":false})j").arg(harbour));
}

TEST_F(SearchActions, ListTagsSingularAndPlural) {
    const QString one = add(QStringLiteral("Tagged"), QStringLiteral("x"), {QStringLiteral("sea")});
    Q_UNUSED(one);
    ActionResult r = call(QStringLiteral("list_tags"), "{}", context);
    EXPECT_EQ(r.message, QStringLiteral("1 tag found."));
    ASSERT_TRUE(r.data);
    ASSERT_EQ(r.data->at("tags").as_array().size(), 1u);
    EXPECT_EQ(json::getString(r.data->at("tags").as_array()[0].as_object(), "name"), QStringLiteral("sea"));
    add(QStringLiteral("Tagged two"), QStringLiteral("y"), {QStringLiteral("land")});
    r = call(QStringLiteral("list_tags"), "{}", context);
    EXPECT_EQ(r.message, QStringLiteral("2 tags found."));
}

TEST_F(SearchActions, SyncStatusReadsTheService) {
    SyncStatusService& sync = SyncStatusService::instance();
    sync.setConflict(session->vaultPath(), 2);
    ActionResult r = call(QStringLiteral("get_sync_status"), "{}", context);
    ASSERT_TRUE(r.data);
    EXPECT_EQ(r.data->at("conflictCount").as_int64(), 2);
    EXPECT_EQ(json::getString(*r.data, "status"), QStringLiteral("conflict"));
    EXPECT_EQ(r.message, QStringLiteral("Never synced. 2 conflicts."));
    sync.setSynced(session->vaultPath());
    r = call(QStringLiteral("get_sync_status"), "{}", context);
    ASSERT_TRUE(r.data);
    EXPECT_TRUE(r.data->at("lastSyncAt").is_string());
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("Last synced "))) << r.message.toStdString();
    EXPECT_FALSE(r.data->at("isSyncing").as_bool());
    sync.setSyncing(session->vaultPath(), 1, 0);
    r = call(QStringLiteral("get_sync_status"), "{}", context);
    EXPECT_TRUE(r.data->at("isSyncing").as_bool());
    sync.forget(session->vaultPath());
}

}  // namespace
