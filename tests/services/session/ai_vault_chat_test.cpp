// What the chat and the editor's actions read and write through the AI side's door to a real
// vault session: the notes with their indexed texts (none of a locked note, none past the budget,
// none of the trash), the notes' unfired reminders, a turned-down tag proposal, tag styles (none
// for a tag the vault does not know), and nothing at all once the vault is gone.

#include "config/s.h"
#include "core/derived/derived_service.h"
#include "core/tags/tag_service_v2.h"
#include "core/tags/tag_style.h"
#include "core/tags/tag_suggestion.h"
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

class AiVaultChatTest : public test::AiVaultSessionFixture {
protected:
    // A note made through the door, waited for in the derived index by its last word.
    QString note(const QString& title, const QString& body) {
        const QString id = run(vault->createNote(AiNewNote{title, body, {}}));
        const QString word = body.section(QLatin1Char(' '), -1);
        EXPECT_TRUE(test::settle([&] {
            for (const SearchResult& r : (*session)->derived().searchNotes(word))
                if (r.noteId == id) return true;
            return false;
        })) << word.toStdString();
        return id;
    }
    void lock(const QString& id) {
        run((*session)->notes().setNotePassword(notes::NotePasswordRequest{id, QStringLiteral("np"), std::nullopt, std::nullopt}));
    }
    void remind(const QString& id, std::optional<qint64> at, std::optional<qint64> fired = std::nullopt) {
        notes::RecordsRequest request;
        request.changes.push_back({id, [at, fired](IndexRecord& r) {
                                       r.setRemindAtMs(at);
                                       r.setRemindFiredMs(fired);
                                   }});
        request.keepUpdatedTime = true;
        run((*session)->notes().updateRecords(std::move(request)));
    }
    static const AiNoteDigest* digestOf(const std::vector<AiNoteDigest>& all, const QString& id) {
        for (const AiNoteDigest& d : all)
            if (d.id == id) return &d;
        return nullptr;
    }
};

// The diary was indexed before its password was set, and the password was entered this session:
// its stale index text still must not go out.
TEST_F(AiVaultChatTest, NotesGiveTheirIndexedTextWithinTheBudgetButNothingOfALockedNote) {
    const QString tides = note(QStringLiteral("Tides"), QStringLiteral("high water at the harbour wall"));
    const QString diary = note(QStringLiteral("Diary"), QStringLiteral("secret words"));
    const QString old = note(QStringLiteral("Old"), QStringLiteral("gone soon"));
    const QString last = note(QStringLiteral("Last"), QStringLiteral("far past the budget"));
    lock(diary);
    (*session)->files().cacheNpPassword(diary, QStringLiteral("np"));
    run(vault->trashNote(old));

    const std::vector<AiNoteDigest> all = vault->noteDigests(1000, 10);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(digestOf(all, old), nullptr);
    ASSERT_TRUE(digestOf(all, tides) && digestOf(all, diary) && digestOf(all, last));
    EXPECT_EQ(digestOf(all, tides)->title, QStringLiteral("Tides"));
    EXPECT_EQ(digestOf(all, tides)->excerpt, QStringLiteral("high water"));
    EXPECT_FALSE(digestOf(all, tides)->locked);
    EXPECT_EQ(digestOf(all, diary)->title, QStringLiteral("Diary"));
    EXPECT_TRUE(digestOf(all, diary)->locked);
    EXPECT_TRUE(digestOf(all, diary)->excerpt.isEmpty());
    EXPECT_EQ(digestOf(all, last)->excerpt, QStringLiteral("far past t"));

    // A budget the first text already fills: the notes after it give their titles only.
    const std::vector<AiNoteDigest> tight = vault->noteDigests(5, 100);
    ASSERT_EQ(tight.size(), 3u);
    EXPECT_FALSE(tight[0].excerpt.isEmpty());
    EXPECT_TRUE(tight[1].excerpt.isEmpty());
    EXPECT_TRUE(tight[2].excerpt.isEmpty());
    EXPECT_EQ(tight[2].title, all[2].title);
}

TEST_F(AiVaultChatTest, OnlyUnfiredRemindersOfListedUnlockedNotesAreGiven) {
    const qint64 at = 1'900'000'000'000;
    const QString pending = note(QStringLiteral("Dentist"), QStringLiteral("bring the card"));
    const QString fired = note(QStringLiteral("Called"), QStringLiteral("already rang"));
    const QString trashed = note(QStringLiteral("Trashed"), QStringLiteral("thrown away"));
    const QString locked = note(QStringLiteral("Private"), QStringLiteral("hidden errand"));
    note(QStringLiteral("Plain"), QStringLiteral("no reminder"));
    remind(pending, at);
    remind(fired, at, at + 1);
    remind(trashed, at);
    remind(locked, at);
    run(vault->trashNote(trashed));
    lock(locked);

    const std::vector<AiNoteReminder> all = vault->noteReminders();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].noteId, pending);
    EXPECT_EQ(all[0].title, QStringLiteral("Dentist"));
    EXPECT_EQ(all[0].atMs, at);
}

TEST_F(AiVaultChatTest, ATurnedDownProposalLeavesTheNotesPending) {
    const QString id = note(QStringLiteral("Budget"), QStringLiteral("numbers of the month"));
    TagSuggestion proposed;
    proposed.tagId = QStringLiteral("finance");
    proposed.confidence = 0.8;
    (*session)->tags().processSuggestion(id, proposed);
    ASSERT_EQ((*session)->tags().getPendingSuggestions(id).size(), 1);
    vault->rejectTagSuggestion(id, QStringLiteral("finance"));
    EXPECT_TRUE((*session)->tags().getPendingSuggestions(id).isEmpty());
    EXPECT_TRUE((*session)->tags().suggestionStore().rejectedAt(id, QStringLiteral("finance")));
}

TEST_F(AiVaultChatTest, ATagsOwnStyleIsChangedPutBackAndClearedButNoneIsStoredForAnUnknownTag) {
    TagServiceV2& tags = (*session)->tags();
    const QString travel = vault->ensureTag(QStringLiteral("travel"));
    EXPECT_EQ(vault->ownTagStyle(travel), std::nullopt);
    const TagStyle guessed = tags.getStyle(travel);

    run(vault->restyleTag(travel, json::Object{{"colorHex", "#112233"}, {"shape", "square"}}));
    const std::optional<json::Object> own = vault->ownTagStyle(travel);
    ASSERT_TRUE(own);
    EXPECT_EQ(tags.getStyle(travel).colorHex, QStringLiteral("#112233"));
    EXPECT_EQ(tags.getStyle(travel).variant, guessed.variant);  // what was not asked for stays

    run(vault->putTagStyle(travel, std::nullopt));
    EXPECT_EQ(vault->ownTagStyle(travel), std::nullopt);
    EXPECT_EQ(tags.getStyle(travel).colorHex, guessed.colorHex);
    run(vault->putTagStyle(travel, *own));
    EXPECT_EQ(vault->ownTagStyle(travel), own);

    const QString unknown = QStringLiteral("no such tag");
    EXPECT_EQ(codeOf([&] { vault->ownTagStyle(unknown); }), ErrorCode::notFound);
    EXPECT_EQ(codeOf([&] { run(vault->restyleTag(unknown, json::Object{{"colorHex", "#112233"}})); }), ErrorCode::notFound);
    EXPECT_EQ(codeOf([&] { run(vault->putTagStyle(unknown, *own)); }), ErrorCode::notFound);
    EXPECT_EQ(tags.tagStyles().find(unknown), nullptr);
}

TEST_F(AiVaultChatTest, ADoorWithoutAnOpenVaultAnswersNothing) {
    const QString id = note(QStringLiteral("Tides"), QStringLiteral("high water"));
    remind(id, 1'900'000'000'000);
    EXPECT_EQ(vault->vaultPath(), (*session)->vaultPath());
    const std::shared_ptr<AiVault> gone = std::make_shared<SessionKnowledgeVault>(nullptr);
    EXPECT_TRUE(gone->vaultPath().isEmpty());
    EXPECT_TRUE(gone->noteDigests(1000, 100).empty());
    EXPECT_TRUE(gone->noteReminders().empty());
    EXPECT_EQ(gone->derivedIndex(), nullptr);
    EXPECT_NE(vault->derivedIndex(), nullptr);
    EXPECT_TRUE(gone->tagInference().empty());
    EXPECT_EQ(codeOf([&] { run(gone->restyleTag(QStringLiteral("tides"), json::Object{{"colorHex", "#112233"}})); }),
              ErrorCode::locked);
    EXPECT_FALSE(gone->meaningSearchAvailable());
    EXPECT_TRUE(run(gone->tagRecommendations(QStringLiteral("high water"), {}, id, QStringLiteral("Tides"))).isEmpty());
    gone->rejectTagSuggestion(id, QStringLiteral("tides"));
    // The test vault runs no embedding index: nothing answers by meaning.
    EXPECT_FALSE(vault->meaningSearchAvailable());
}

}  // namespace
