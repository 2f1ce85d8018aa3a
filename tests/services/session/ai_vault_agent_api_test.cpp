// The AI side's door as the Agent API's routes take it, over a real vault session: its note
// writes are announced to the session's listeners and followed by the derived index and the
// index records the note list reads; a note under its own password not entered and an id the
// vault does not list are refused before any read or write (the password entered or not); its tag calls change the tag
// service the tag list is read from.

#include "config/s.h"
#include "core/derived/derived_service.h"
#include "core/tags/tag_service_v2.h"
#include "l10n/app_localizations.h"
#include "services/notes/file_service.h"
#include "services/session/knowledge_vault_session.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "settle.h"
#include "test_support.h"
#include "utils/errors.h"
#include "ai_vault_session_fixture.h"
#include "vault_session_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace skerrow;
using test::run;

namespace {

class AiVaultAgentApiTest : public test::AiVaultSessionFixture {
protected:
    QString make(const QString& title, const QString& text) {
        AgentApiNewNote note;
        note.title = title;
        note.content = text;
        const json::Object made = run(vault->createApiNote(note));
        return json::getString(made, "id");
    }
};

TEST_F(AiVaultAgentApiTest, TheRoutesWritesAreAnnouncedIndexedAndListed) {
    AgentApiNewNote note;
    note.title = QStringLiteral("Heron log");
    note.content = QStringLiteral("A grey heron at the weir.");
    note.tagNames = {QStringLiteral("birds")};
    note.pinned = true;
    const json::Object made = run(vault->createApiNote(note));
    const QString id = json::getString(made, "id");
    EXPECT_EQ(json::getString(made, "title"), QStringLiteral("Heron log"));
    EXPECT_TRUE(heard.contains(id));
    // The pin reaches the record the note list reads, not only the document.
    ASSERT_TRUE(record(id));
    EXPECT_TRUE(record(id)->pinned);
    ASSERT_TRUE(test::settle([&] { return found(QStringLiteral("weir")).contains(id); }));
    ASSERT_EQ(vault->listedNotes().size(), 1);
    EXPECT_EQ(vault->listedNotes().first().id, id);
    EXPECT_TRUE(vault->listedNotes().first().pinned);

    heard.clear();
    run(vault->editNoteContent(id, AgentApiEdit::append, QStringLiteral("Then a kingfisher.")));
    EXPECT_TRUE(heard.contains(id));
    EXPECT_TRUE(run(vault->noteText(id)).value_or(QString()).contains(QStringLiteral("kingfisher")));
    ASSERT_TRUE(test::settle([&] { return found(QStringLiteral("kingfisher")).contains(id); }));
    EXPECT_TRUE(found(QStringLiteral("weir")).contains(id)) << "an append keeps the text before it";

    heard.clear();
    run(vault->setNoteMetadata(id, QStringLiteral("Heron and kingfisher"), false));
    run(vault->setNoteTagNames(id, {QStringLiteral("birds"), QStringLiteral("river")}));
    AgentApiNoteFields fields;
    fields.taskStatus = QStringLiteral("doing");
    fields.dueDate = QStringLiteral("2030-05-01");
    EXPECT_TRUE(run(vault->setNoteFields(id, fields)));
    EXPECT_TRUE(heard.contains(id));
    ASSERT_TRUE(record(id));
    EXPECT_EQ(record(id)->title, QStringLiteral("Heron and kingfisher"));
    EXPECT_FALSE(record(id)->pinned);
    EXPECT_EQ(record(id)->tags, (QStringList{QStringLiteral("birds"), QStringLiteral("river")}));
    EXPECT_EQ(record(id)->taskStatus(), QStringLiteral("doing"));
    EXPECT_EQ(record(id)->dueDateMs(), QDate(2030, 5, 1).startOfDay().toMSecsSinceEpoch());
    EXPECT_TRUE(run(vault->noteText(id)).value_or(QString()).contains(QStringLiteral("kingfisher"))) << "the fields keep the text";

    // Many at once: each announced, the pins written only when asked.
    heard.clear();
    const json::Array bodies{json::Object{{"title", "Otter"}, {"content", "otter tracks"}, {"pinned", true}},
                             json::Object{{"title", "Newt"}, {"content", "newt pond"}, {"pinned", true}}};
    const json::Object many = run(vault->createApiNotes(bodies, vault->noteTitleResolver(), true));
    const json::Array* results = json::optArray(many, "results");
    ASSERT_TRUE(results && results->size() == 2) << json::write(many).toStdString();
    for (const json::Value& r : *results) {
        const QString made2 = json::getString(r.as_object(), "id");
        EXPECT_TRUE(heard.contains(made2));
        EXPECT_TRUE(record(made2) && record(made2)->pinned);
    }
    const json::Object unpinned = run(vault->createApiNotes(
        json::Array{json::Object{{"title", "Vole"}, {"content", "vole"}, {"pinned", true}}}, {}, false));
    const QString vole = json::getString((*json::optArray(unpinned, "results"))[0].as_object(), "id");
    EXPECT_TRUE(record(vole) && !record(vole)->pinned);

    heard.clear();
    run(vault->trashApiNote(id));
    EXPECT_TRUE(heard.contains(id));
    EXPECT_TRUE(record(id) && record(id)->trashed);
    EXPECT_TRUE(test::settle([&] { return !found(QStringLiteral("weir")).contains(id); }));
}

TEST_F(AiVaultAgentApiTest, ALockedNoteAndAnIdOutsideTheVaultAreRefusedWithoutAWrite) {
    const QString locked = make(QStringLiteral("Diary"), QStringLiteral("private words"));
    notes::NotePasswordRequest lock{locked, QStringLiteral("note pw"), std::nullopt, std::nullopt};
    run((*session)->notes().setNotePassword(std::move(lock)));
    (*session)->files().clearAllNotePasswords();  // as after a restart: the password not entered
    const QString gone = make(QStringLiteral("Gone"), QStringLiteral("trashed words"));
    run(vault->trashApiNote(gone));
    // A file beside the vault that a climbing id would reach.
    test::writeFile(dir.filePath(QStringLiteral("outside.json")), "{}");
    const qint64 lockedUpdated = record(locked)->updated;

    const std::vector<std::pair<const char*, std::function<void(const QString&)>>> calls = {
        {"text", [&](const QString& id) { run(vault->notePlainText(id)); }},
        {"edit", [&](const QString& id) { run(vault->editNoteContent(id, AgentApiEdit::append, QStringLiteral("x"))); }},
        {"metadata", [&](const QString& id) { run(vault->setNoteMetadata(id, QStringLiteral("x"), true)); }},
        {"tags", [&](const QString& id) { run(vault->setNoteTagNames(id, {QStringLiteral("x")})); }},
        {"fields",
         [&](const QString& id) {
             AgentApiNoteFields f;
             f.subtitle = QStringLiteral("x");
             run(vault->setNoteFields(id, f));
         }},
        {"document", [&](const QString& id) { run(vault->writeNoteDocument(id, json::Object{{"doc", json::Object()}})); }},
        {"attachment", [&](const QString& id) { run(vault->saveNoteAttachment(id, "bytes", QStringLiteral("a.txt"))); }},
    };
    heard.clear();
    for (const auto& [what, call] : calls) {
        SCOPED_TRACE(what);
        EXPECT_EQ(codeOf([&] { call(locked); }), ErrorCode::notePasswordRequired);
        for (const QString& id : {QStringLiteral("../outside"), QStringLiteral("notes/../../outside"),
                                  QStringLiteral("00000000-0000-4000-8000-000000000000"), QString(), gone}) {
            SCOPED_TRACE(id.toStdString());
            EXPECT_EQ(codeOf([&] { call(id); }), ErrorCode::notFound);
        }
    }
    for (const QString& id : {QStringLiteral("../outside"), gone})
        EXPECT_EQ(codeOf([&] { run(vault->trashApiNote(id)); }), ErrorCode::notFound) << id.toStdString();
    EXPECT_TRUE(heard.isEmpty()) << heard.join(u',').toStdString();
    EXPECT_EQ(record(locked)->updated, lockedUpdated);
    EXPECT_TRUE(vault->noteAttachmentNames(locked).isEmpty());
    EXPECT_EQ(test::readFile(dir.filePath(QStringLiteral("outside.json"))), QByteArray("{}"));

    // Entered this session: still refused, as the routes refuse it (its password is asked on the
    // desktop only).
    (*session)->files().cacheNpPassword(locked, QStringLiteral("note pw"));
    EXPECT_EQ(codeOf([&] { run(vault->editNoteContent(locked, AgentApiEdit::append, QStringLiteral("x"))); }),
              ErrorCode::notePasswordRequired);
    EXPECT_TRUE(heard.isEmpty());
}

TEST_F(AiVaultAgentApiTest, TagCallsChangeTheForestTheTagListReads) {
    const QString work = vault->ensureTag(QStringLiteral("Work"));
    const QString areas = vault->ensureTag(QStringLiteral("Areas"));
    vault->beginTagBatch();
    run(vault->addParent(work, areas));
    run(vault->setTagDescription(work, QStringLiteral("the office")));
    run(vault->setTagSortOrder(work, 3));
    run(vault->recolourTag(work, QStringLiteral("#3B82F6"), QStringLiteral("outlined")));
    run(vault->endTagBatch());
    EXPECT_EQ(vault->tagChildren(areas), QStringList{work});
    EXPECT_EQ(vault->liveTagId(QStringLiteral("Work")), work);

    const json::Object forest = vault->tagForest();
    EXPECT_EQ(forest.at("count").as_int64(), 2);
    EXPECT_EQ(json::write(forest.at("roots")), QStringLiteral(R"([{"id":"Areas","name":"Areas"}])"));
    const json::Object* tag = nullptr;
    for (const json::Value& t : forest.at("tags").as_array())
        if (json::getString(t.as_object(), "id") == work) tag = &t.as_object();
    ASSERT_TRUE(tag);
    EXPECT_EQ(json::getString(*tag, "description"), QStringLiteral("the office"));
    EXPECT_EQ(tag->at("sortOrder").as_int64(), 3);
    EXPECT_EQ(json::write(tag->at("parents")), QStringLiteral(R"([{"id":"Areas","name":"Areas"}])"));
    const QString style = json::write(tag->at("style"));
    EXPECT_TRUE(style.contains(QLatin1String("#3B82F6"))) << style.toStdString();
    EXPECT_TRUE(style.contains(QLatin1String("outlined"))) << style.toStdString();

    // A variant of no known name keeps the current one.
    run(vault->recolourTag(work, std::nullopt, QStringLiteral("sparkly")));
    EXPECT_TRUE(json::write(vault->style(work)).contains(QLatin1String("outlined")));

    run(vault->renameTag(work, QStringLiteral("Job")));
    EXPECT_EQ(vault->tag(work)->name, QStringLiteral("Job"));
    EXPECT_TRUE(run(vault->removeTag(work)));
    EXPECT_FALSE(vault->tag(work) && vault->tag(work)->live);
    EXPECT_EQ(vault->tagForest().at("count").as_int64(), 1);
}

}  // namespace
