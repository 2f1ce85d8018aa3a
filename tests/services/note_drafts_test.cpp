#include "note_service_fixture.h"

#include "utils/encoding.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

const QString kDraft = QStringLiteral(
    R"({"format":"qvnote.draft","schema_version":1,"payload_kind":"blocks_v1_sub","updated_at":1,"doc":{"root":[],"blocks":{}}})");

class NoteDraftsTest : public NoteServiceTest {
protected:
    void save(const std::shared_ptr<NoteEntry>& e, const QString& json, bool encrypt) {
        bool done = false;
        auto body = [&]() -> QCoro::Task<void> {
            co_await notes().saveDraftPayloadJson(e, json, encrypt);
            done = true;
        };
        auto task = body();
        ASSERT_TRUE(advanceUntil(*clock_, [&] { return done; }, 100));
    }
    QString fileText(const NoteEntry& e) { return QString::fromUtf8(readFile(NoteDrafts::draftFileForNote(e))); }
};

}  // namespace

TEST_F(NoteDraftsTest, FileNameIsTheHashOfTheNotePath) {
    auto e = newNote();
    const QString file = NoteDrafts::draftFileForNote(*e);
    const QString nominal = QDir(e->vaultDir()).filePath("notes/" + e->id() + ".md.enc");
    EXPECT_EQ(QFileInfo(file).fileName(), sha256HexOfText(nominal) + ".draft.json.enc");
    EXPECT_EQ(QFileInfo(file).absolutePath(), QDir(tmp_.file("appdata/drafts")).absolutePath());
    // The same note reached through another path (a moved vault) has another draft.
    NoteEntry moved(QString(nominal).replace("/vault/", "/moved/"), NoteMeta("Note", false, NoteKind::note, 1, {}), {});
    EXPECT_NE(NoteDrafts::draftFileForNote(moved), file);
}

TEST_F(NoteDraftsTest, PlainDraftKeepsMemberOrderAndAddsTheBase) {
    auto e = newNote();
    const qint64 savedAt = clock_->nowMs();
    save(e, kDraft, false);
    const json::Object stored = json::parseObject(fileText(*e));
    QStringList keys;
    for (const auto& m : stored) keys << json::toQString(m.key());
    EXPECT_EQ(keys, (QStringList{"format", "schema_version", "payload_kind", "updated_at", "doc", "base_markdown_hash"}));
    EXPECT_EQ(json::getInt(stored, "updated_at"), savedAt);
    EXPECT_EQ(json::getString(stored, "base_markdown_hash"), notes().computeBaseMarkdownHash(*e));
    EXPECT_TRUE(notes().isDraftMatchingBase(fileText(*e), *e));
    EXPECT_EQ(run(notes().tryReadDraftPayloadJson(e, false)), fileText(*e));

    // After the body (or the title) changes, the old draft no longer matches.
    e->text = QStringLiteral("changed");
    EXPECT_FALSE(notes().isDraftMatchingBase(fileText(*e), *e));
}

TEST_F(NoteDraftsTest, EnvelopeFillsOnlyMissingFormatAndVersion) {
    auto e = newNote();
    save(e, R"({"format":null,"doc":{}})", false);
    json::Object stored = json::parseObject(fileText(*e));
    EXPECT_EQ(json::getString(stored, "format"), "qvnote.draft");
    EXPECT_EQ(json::getInt(stored, "schema_version"), 1);
    clock_->advance(3000);
    save(e, R"({"format":"custom","schema_version":3})", false);
    stored = json::parseObject(fileText(*e));
    EXPECT_EQ(json::getString(stored, "format"), "custom");
    EXPECT_EQ(json::getInt(stored, "schema_version"), 3);
}

TEST_F(NoteDraftsTest, NonObjectsWriteNothing) {
    auto e = newNote();
    for (const char* bad : {"[1,2]", "not json", "\"text\""}) save(e, bad, false);
    EXPECT_FALSE(QFile::exists(NoteDrafts::draftFileForNote(*e)));
    notes().deleteDraft(*e);  // no draft: no error
}

TEST_F(NoteDraftsTest, TwoQuickSavesAreOneWriteOfTheSecond) {
    auto e = newNote();
    bool first = false, second = false;
    auto saveFirst = [&]() -> QCoro::Task<void> {
        co_await notes().saveDraftPayloadJson(e, R"({"n":1})", false);
        first = true;
    };
    auto saveSecond = [&]() -> QCoro::Task<void> {
        co_await notes().saveDraftPayloadJson(e, R"({"n":2})", false);
        second = true;
    };
    auto a = saveFirst();
    clock_->advance(100);
    auto b = saveSecond();
    ASSERT_TRUE(advanceUntil(*clock_, [&] { return first && second; }, 50));
    EXPECT_EQ(json::getInt(json::parseObject(fileText(*e)), "n"), 2);
    EXPECT_EQ(notes().drafts().writer().writesDone(), 1);
}

TEST_F(NoteDraftsTest, EncryptedDraftsAndNotePasswords) {
    auto e = newNote();
    save(e, kDraft, true);
    EXPECT_FALSE(fileText(*e).contains("qvnote.draft"));
    const std::optional<QString> read = run(notes().tryReadDraftPayloadJson(e, true));
    ASSERT_TRUE(read);
    EXPECT_TRUE(notes().isDraftMatchingBase(*read, *e));

    run(repo_->setNotePassword(e->id(), "np", std::nullopt));
    e->meta.hasNp = true;
    const QByteArray before = readFile(NoteDrafts::draftFileForNote(*e));
    EXPECT_EQ(run(notes().tryReadDraftPayloadJson(e, true)), std::nullopt);
    EXPECT_EQ(run(notes().tryReadDraftPayloadJson(e, true, QStringLiteral("wrong"))), std::nullopt);
    EXPECT_EQ(readFile(NoteDrafts::draftFileForNote(*e)), before);
    EXPECT_TRUE(run(notes().tryReadDraftPayloadJson(e, true, QStringLiteral("np"))));

    notes().deleteDraft(*e);
    EXPECT_FALSE(QFile::exists(NoteDrafts::draftFileForNote(*e)));
}

TEST_F(NoteDraftsTest, BaseHashMustBeANonEmptyString) {
    auto e = newNote();
    EXPECT_FALSE(notes().isDraftMatchingBase(R"({"base_markdown_hash":""})", *e));
    EXPECT_FALSE(notes().isDraftMatchingBase(R"({"base_markdown_hash":5})", *e));
    EXPECT_FALSE(notes().isDraftMatchingBase("[]", *e));
    EXPECT_FALSE(notes().isDraftMatchingBase("{", *e));
}

// Drafts are prepared off the UI thread: a large draft whose preparation ends after a small
// newer one of the same note must not replace it.
TEST_F(NoteDraftsTest, AnOlderDraftPreparedLateNeverReplacesTheNewerOne) {
    auto e = newNote();
    QString large = QStringLiteral(R"({"n":1,"pad":[)");
    for (int i = 0; i < 200'000; ++i) large += QStringLiteral(R"("%1",)").arg(i);
    large += QStringLiteral(R"("end"]})");
    bool first = false, second = false;
    auto saveFirst = [&]() -> QCoro::Task<void> {
        co_await notes().saveDraftPayloadJson(e, large, true);
        first = true;
    };
    auto saveSecond = [&]() -> QCoro::Task<void> {
        co_await notes().saveDraftPayloadJson(e, R"({"n":2})", true);
        second = true;
    };
    auto a = saveFirst();
    auto b = saveSecond();
    ASSERT_TRUE(advanceUntil(*clock_, [&] { return first && second; }, 50));
    drain(100);
    const std::optional<QString> read = run(notes().tryReadDraftPayloadJson(e, true));
    ASSERT_TRUE(read);
    EXPECT_EQ(json::getInt(json::parseObject(*read), "n"), 2);
}

// A draft still being prepared when the vault closes is dropped, and says so.
TEST_F(NoteDraftsTest, ADraftPreparedAcrossTheVaultsCloseIsCancelled) {
    auto e = newNote();
    std::optional<bool> cancelled;
    auto body = [&]() -> QCoro::Task<void> {
        try {
            co_await notes().saveDraftPayloadJson(e, kDraft, true);
            cancelled = false;
        } catch (const SaveCancelledError&) {
            cancelled = true;
        }
    };
    auto task = body();
    notes().drafts().stop();
    ASSERT_TRUE(advanceUntil(*clock_, [&] { return cancelled.has_value(); }, 50));
    EXPECT_TRUE(*cancelled);
    EXPECT_FALSE(QFile::exists(NoteDrafts::draftFileForNote(*e)));
}
