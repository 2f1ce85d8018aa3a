// The AI side's door to a real vault session: a note made, retagged and trashed through it is
// announced to the session's listeners and followed by the derived index; a note under its own
// password not entered and an id the vault does not list are refused without a read or a write; a reminder
// written through it re-arms the vault's reminder timer.

#include "config/s.h"
#include "core/derived/derived_service.h"
#include "l10n/app_localizations.h"
#include "services/notes/file_service.h"
#include "services/reminders/reminder_services.h"
#include "services/reminders/reminder_store.h"
#include "services/reminders/standalone_reminder_scheduler.h"
#include "services/reminders/system_schedule.h"
#include "services/session/knowledge_vault_session.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "settle.h"
#include "test_support.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "ai_vault_session_fixture.h"
#include "vault_session_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace skerrow;
using test::run;

namespace {

class AiVaultSessionTest : public test::AiVaultSessionFixture {};

TEST_F(AiVaultSessionTest, ANoteMadeRetaggedAndTrashedIsAnnouncedAndIndexed) {
    const QString id = run(vault->createNote(AiNewNote{QStringLiteral("Heron log"),
                                                       QStringLiteral("A **grey heron** at the weir."),
                                                       {QStringLiteral("birds")}}));
    EXPECT_TRUE(heard.contains(id));
    ASSERT_TRUE(record(id));
    EXPECT_EQ(record(id)->title, QStringLiteral("Heron log"));
    ASSERT_TRUE(test::settle([&] { return found(QStringLiteral("weir")).contains(id); }));
    EXPECT_EQ(run(vault->noteText(id)).value_or(QString()).contains(QStringLiteral("grey heron")), true);
    EXPECT_FALSE(vault->hasOwnPassword(id));
    EXPECT_TRUE(vault->noteUpdatedAt(id).has_value());

    heard.clear();
    const QString fish = vault->ensureTag(QStringLiteral("fish"));
    const QStringList tags = run(vault->editNoteTags(id, [&](json::Array& assignments) {
        assignments.push_back(json::Object{{"tag_id", json::str(fish)}, {"kind", "static"}});
        return true;
    }));
    EXPECT_TRUE(tags.contains(fish));
    EXPECT_EQ(tags.size(), 2) << tags.join(u',').toStdString();
    EXPECT_TRUE(heard.contains(id));
    EXPECT_TRUE(test::settle([&] { return record(id) && record(id)->tags.size() == 2; }));

    // An edit that changes nothing writes nothing.
    heard.clear();
    const QStringList same = run(vault->editNoteTags(id, [](json::Array&) { return false; }));
    EXPECT_EQ(same, tags);
    EXPECT_TRUE(heard.isEmpty());

    run(vault->trashNote(id));
    EXPECT_TRUE(heard.contains(id));
    EXPECT_TRUE(record(id) && record(id)->trashed);
    EXPECT_FALSE(vault->noteUpdatedAt(id).has_value());
    EXPECT_TRUE(test::settle([&] { return !found(QStringLiteral("weir")).contains(id); }));
}

QCoro::Task<std::optional<json::Array>> keep(json::Array) { co_return std::nullopt; }
QCoro::Task<std::optional<json::Array>> addSun(json::Array list) {
    list.push_back(json::Object{{"id", "sun"}, {"type", "sticker"}});
    co_return list;
}
QCoro::Task<std::optional<json::Array>> clear(json::Array) { co_return json::Array(); }

TEST_F(AiVaultSessionTest, DecorationsEditedThroughTheDoorAreStoredAndAnnounced) {
    const QString id = run(vault->createNote(AiNewNote{QStringLiteral("Beach"), QStringLiteral("sand"), {}}));
    const auto stored = [&]() -> json::Array {
        const std::optional<json::Object> doc = run(vault->noteDocument(id));
        const json::Object* meta = doc ? json::optObject(*doc, "meta") : nullptr;
        const json::Array* list = meta ? json::optArray(*meta, "decorations") : nullptr;
        return list ? *list : json::Array();
    };
    heard.clear();
    EXPECT_EQ(run(vault->editNoteDecorations(id, keep)), json::Array());
    EXPECT_TRUE(heard.isEmpty());

    const std::optional<json::Array> written = run(vault->editNoteDecorations(id, addSun));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->size(), 1u);
    EXPECT_EQ(stored(), *written);
    EXPECT_TRUE(heard.contains(id));

    EXPECT_EQ(run(vault->editNoteDecorations(id, clear)), json::Array());
    EXPECT_EQ(stored(), json::Array());
}

TEST_F(AiVaultSessionTest, ALockedNoteIsRefusedUntilItsPasswordIsEntered) {
    const QString id = run(vault->createNote(AiNewNote{QStringLiteral("Diary"), QStringLiteral("private words"), {}}));
    notes::NotePasswordRequest lock{id, QStringLiteral("note pw"), std::nullopt, std::nullopt};
    run((*session)->notes().setNotePassword(std::move(lock)));
    (*session)->files().clearAllNotePasswords();  // as after a restart: the password not entered
    ASSERT_TRUE(vault->hasOwnPassword(id));
    heard.clear();
    bool edited = false;
    EXPECT_EQ(codeOf([&] { run(vault->noteText(id)); }), ErrorCode::notePasswordRequired);
    EXPECT_EQ(codeOf([&] { run(vault->noteDocument(id)); }), ErrorCode::notePasswordRequired);
    EXPECT_EQ(codeOf([&] { run(vault->editNoteDecorations(id, addSun)); }), ErrorCode::notePasswordRequired);
    EXPECT_EQ(codeOf([&] {
                  run(vault->editNoteTags(id, [&](json::Array&) {
                      edited = true;
                      return true;
                  }));
              }),
              ErrorCode::notePasswordRequired);
    EXPECT_FALSE(edited);
    EXPECT_TRUE(heard.isEmpty());

    // Entered this session: read and written as any note, still marked as under a password.
    (*session)->files().cacheNpPassword(id, QStringLiteral("note pw"));
    EXPECT_TRUE(run(vault->noteText(id)).value_or(QString()).contains(QStringLiteral("private words")));
    ASSERT_TRUE(run(vault->editNoteDecorations(id, addSun)));
    EXPECT_TRUE(heard.contains(id));
    EXPECT_TRUE(vault->hasOwnPassword(id));
}

TEST_F(AiVaultSessionTest, AnIdTheVaultDoesNotListIsRefused) {
    const QString kept = run(vault->createNote(AiNewNote{QStringLiteral("Kept"), QStringLiteral("stays"), {}}));
    // A file beside the vault that a climbing id would reach.
    test::writeFile(dir.filePath(QStringLiteral("outside.json")), "{}");
    heard.clear();
    for (const QString& id : {QStringLiteral("../outside"), QStringLiteral("notes/../../outside"),
                              QStringLiteral("00000000-0000-4000-8000-000000000000"), QString()}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(run(vault->noteText(id)), std::nullopt);
        EXPECT_EQ(run(vault->noteDocument(id)), std::nullopt);
        EXPECT_EQ(run(vault->editNoteDecorations(id, addSun)), std::nullopt);
        EXPECT_EQ(codeOf([&] { run(vault->trashNote(id)); }), ErrorCode::notFound);
        EXPECT_EQ(codeOf([&] { run(vault->editNoteTags(id, [](json::Array&) { return true; })); }), ErrorCode::notFound);
        EXPECT_FALSE(vault->noteUpdatedAt(id).has_value());
    }
    EXPECT_TRUE(heard.isEmpty());
    EXPECT_TRUE(record(kept) && !record(kept)->trashed);
}

TEST_F(AiVaultSessionTest, AReminderWrittenThroughTheDoorReArmsTheTimer) {
    ReminderServices& services = (*session)->reminderServices();
    run(services.start((*session)->vaultPath(), (*session)->storeShared()));
    ASSERT_TRUE(vault->remindersReady());
    EXPECT_EQ(services.scheduler().armedForMs(), std::nullopt);
    StandaloneReminder r;
    r.id = QStringLiteral("dentist");
    r.title = QStringLiteral("Dentist");
    r.startAtMs = Clock::current().nowMs() + 86'400'000;
    // Each write re-arms the timer once, through the store, and asks for one schedule rebuild.
    const int armings = services.scheduler().armings();
    run(vault->createReminder(r));
    EXPECT_EQ(services.scheduler().armedForMs(), r.startAtMs);
    EXPECT_EQ(services.scheduler().armings(), armings + 1);
    EXPECT_EQ(services.systemNotifications().pendingReasons(), QStringList{QStringLiteral("standalone_created")});
    ASSERT_TRUE(vault->reminder(r.id));
    EXPECT_EQ(vault->reminders().size(), 1);

    r.startAtMs += 3'600'000;
    run(vault->updateReminder(r));
    EXPECT_EQ(services.scheduler().armedForMs(), r.startAtMs);
    EXPECT_EQ(services.scheduler().armings(), armings + 2);
    run(vault->removeReminder(r.id));
    EXPECT_EQ(services.scheduler().armedForMs(), std::nullopt);
    EXPECT_EQ(services.scheduler().armings(), armings + 3);
    EXPECT_TRUE(vault->reminders().isEmpty());
    services.stop();
}

}  // namespace
