// The tag family through the pane's vault port, against a real vault: each row's parameters give
// one result and the note's tags after it; undo reverses exactly the call's own change, read back
// through the store with a user's change made in between.

#include "services/session/knowledge_vault_session.h"
#include "core/actions/action_executor.h"
#include "core/actions/builtin/action_services.h"
#include "core/actions/builtin/tag_actions.h"
#include "core/tags/tag_names.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "ui/editor_pane/pane_ai.h"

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
    for (const ActionDefPtr& d : tagActions())
        if (d->name == name) return d;
    return nullptr;
}

class TagActions : public ::testing::Test {
protected:
    void SetUp() override {
        notes::CreateRequest request;
        request.title = QStringLiteral("Harbour");
        request.markdown = QStringLiteral("Boats.");
        request.tagNames = {QStringLiteral("sea"), QStringLiteral("work"), QStringLiteral("boats")};
        note = run(session->notes().create(request)).noteId;
        context.vault = std::make_shared<SessionKnowledgeVault>(session.shared());
        context.services = actionServicesFor(session.shared());
        executor = builtinActionExecutor();
    }
    ActionResult exec(const QString& name, const QString& params, WorkspaceContext c) {
        return run(executor->execute(name, json::parseObject(params), std::move(c)));
    }
    QString withNote(const char* tag) const { return QStringLiteral(R"({"noteId":"%1","tag":"%2"})").arg(note, QString::fromUtf8(tag)); }
    // The tags as the stored document holds them: names of the static assignments in order.
    QStringList storedTags() {
        notes::ReadRequest read;
        read.noteId = note;
        const std::optional<json::Object> doc = run(session->notes().read(read));
        EXPECT_TRUE(doc);
        QStringList out;
        if (!doc) return out;
        for (const json::Value& a : doc->at("tags").as_object().at("assignments").as_array())
            out << session->tagNames().displayName(json::getString(a.as_object(), "tag_id"));
        return out;
    }
    void userSets(const QStringList& names) {
        notes::TagRequest request;
        request.noteId = note;
        request.tagNames = names;
        run(session->notes().tag(request));
    }

    ScopedLocalization english{QStringLiteral("en")};
    QTemporaryDir dir;
    TestVaultSession session{dir.path(), kTestVaultPassword};
    QString note;
    WorkspaceContext context;
    std::shared_ptr<ActionExecutor> executor;
};

TEST_F(TagActions, Table) {
    struct Row {
        const char* name;
        QString params;
        bool success;
        QString message;
        bool undoable;
        QStringList after;
    };
    const QStringList start{"sea", "work", "boats"};
    const QList<Row> rows{
        {"add_tag_to_note", QStringLiteral(R"({"noteId":"","tag":"x"})"), false, "noteId and tag are required.", false, start},
        {"add_tag_to_note", QStringLiteral(R"({"noteId":"no-such","tag":"x"})"), false,
         "Failed to add tag: Note not found: no-such", false, start},
        {"remove_tag_from_note", QStringLiteral(R"({"noteId":"no-such","tag":"sea"})"), false,
         "Failed to remove tag: Note not found: no-such", false, start},
        // Already there: nothing changes and nothing is left to undo.
        {"add_tag_to_note", withNote("sea"), true, "Added tag #sea to note.", false, start},
        {"remove_tag_from_note", withNote("gulls"), true, "Removed tag #gulls from note.", false, start},
        // A name that differs only in case is another tag.
        {"add_tag_to_note", withNote("Sea"), true, "Added tag #Sea to note.", true, {"sea", "work", "boats", "Sea"}},
        {"remove_tag_from_note", withNote("work"), true, "Removed tag #work from note.", true, {"sea", "boats", "Sea"}},
    };
    for (const Row& row : rows) {
        const qsizetype depth = executor->undoDepth();
        const ActionResult r = exec(QString::fromLatin1(row.name), row.params, context);
        EXPECT_EQ(r.success, row.success) << row.name << " " << row.params.toStdString();
        EXPECT_EQ(r.message, row.message) << row.name << " " << row.params.toStdString();
        EXPECT_EQ(r.success, r.data.has_value()) << row.name;
        EXPECT_EQ(executor->undoDepth(), depth + (row.undoable ? 1 : 0)) << row.name << " " << row.params.toStdString();
        EXPECT_EQ(storedTags(), row.after) << row.name << " " << row.params.toStdString();
    }
    const ActionResult none = exec(QStringLiteral("add_tag_to_note"), withNote("x"), WorkspaceContext{});
    EXPECT_EQ(none.message, QStringLiteral("Failed to add tag: Vault not unlocked"));
}

TEST_F(TagActions, UndoReversesOnlyTheCallsOwnChange) {
    // A remove's undo puts the tag back at its former place, not at the end.
    ASSERT_TRUE(exec(QStringLiteral("remove_tag_from_note"), withNote("work"), context).success);
    EXPECT_EQ(storedTags(), (QStringList{"sea", "boats"}));
    userSets({QStringLiteral("sea"), QStringLiteral("boats"), QStringLiteral("mine")});
    EXPECT_TRUE(run(executor->undoLastAction()));
    EXPECT_EQ(storedTags(), (QStringList{"sea", "work", "boats", "mine"}));

    // An add's undo takes out that tag only; the user's tag added since stays.
    ASSERT_TRUE(exec(QStringLiteral("add_tag_to_note"), withNote("gulls"), context).success);
    userSets({QStringLiteral("sea"), QStringLiteral("work"), QStringLiteral("boats"), QStringLiteral("mine"),
              QStringLiteral("gulls"), QStringLiteral("later")});
    EXPECT_TRUE(run(executor->undoLastAction()));
    EXPECT_EQ(storedTags(), (QStringList{"sea", "work", "boats", "mine", "later"}));

    // The user removed the tag already: the undo finds nothing to do and changes nothing.
    ASSERT_TRUE(exec(QStringLiteral("add_tag_to_note"), withNote("brief"), context).success);
    userSets({QStringLiteral("sea")});
    EXPECT_TRUE(run(executor->undoLastAction()));
    EXPECT_EQ(storedTags(), QStringList{"sea"});
}

TEST_F(TagActions, OtherAssignmentsKeepTheirSourceAndTime) {
    notes::ReadRequest read;
    read.noteId = note;
    json::Object doc = *run(session->notes().read(read));
    json::Object& first = doc["tags"].as_object()["assignments"].as_array()[0].as_object();
    first["source"] = "ai";
    first["created_at"] = std::int64_t(1234);
    notes::WriteDocumentRequest write;
    write.noteId = note;
    write.document = doc;
    ASSERT_TRUE(run(session->notes().writeDocument(write)));

    ASSERT_TRUE(exec(QStringLiteral("add_tag_to_note"), withNote("gulls"), context).success);
    ASSERT_TRUE(exec(QStringLiteral("remove_tag_from_note"), withNote("work"), context).success);
    const json::Object after = *run(session->notes().read(read));
    const json::Object& sea = after.at("tags").as_object().at("assignments").as_array()[0].as_object();
    EXPECT_EQ(session->tagNames().displayName(json::getString(sea, "tag_id")), QStringLiteral("sea"));
    EXPECT_EQ(json::getString(sea, "source"), QStringLiteral("ai"));
    EXPECT_EQ(json::getInt(sea, "created_at"), 1234);
}

TEST_F(TagActions, TheOpenNoteHearsItsNewTagsAnotherDoesNot) {
    QList<QStringList> heard;
    WorkspaceContext open = context;
    open.currentNoteId = note;
    open.callbacks.setTags = [&heard](const QStringList& tags) { heard << tags; };
    ASSERT_TRUE(exec(QStringLiteral("add_tag_to_note"), withNote("gulls"), open).success);
    ASSERT_EQ(heard.size(), 1);
    EXPECT_EQ(heard[0], (QStringList{"sea", "work", "boats", "gulls"}));
    // The undo reaches the editor of the note open at the call too.
    EXPECT_TRUE(run(executor->undoLastAction()));
    ASSERT_EQ(heard.size(), 2);
    EXPECT_EQ(heard[1], (QStringList{"sea", "work", "boats"}));

    WorkspaceContext other = open;
    other.currentNoteId = QStringLiteral("another");
    ASSERT_TRUE(exec(QStringLiteral("add_tag_to_note"), withNote("gulls"), other).success);
    EXPECT_EQ(heard.size(), 2);
}

TEST_F(TagActions, PreviewsInBothLanguages) {
    const auto preview = [&](const char* name, const char* params) {
        return run(action(QString::fromLatin1(name))->previewBuilder(json::parseObject(params), context)).description;
    };
    EXPECT_EQ(preview("add_tag_to_note", R"({"tag":"sea"})"), QStringLiteral("Add tag \"#sea\" to the note."));
    EXPECT_EQ(preview("remove_tag_from_note", R"({})"), QStringLiteral("Remove tag \"#\" from the note."));
    ScopedLocalization chinese{QStringLiteral("zh")};
    EXPECT_EQ(preview("add_tag_to_note", R"({"tag":"海"})"), QStringLiteral("给笔记添加标签「#海」。"));
    EXPECT_EQ(preview("remove_tag_from_note", R"({"tag":"海"})"), QStringLiteral("从笔记中移除标签「#海」。"));
}

}  // namespace
