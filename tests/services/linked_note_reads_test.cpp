#include "services/session/linked_note_reads.h"

#include "platform/app_paths.h"
#include "qstring_printer.h"
#include "services/explorer/note_list_engine.h"
#include "services/notes/file_service.h"
#include "services/notes/note_service.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "test_support.h"
#include "test_vault.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

class DocConversionsVault : public ::testing::Test {
protected:
    void SetUp() override { AppPaths::setAppDataDirOverride(tmp.file("appdata")); }
    void TearDown() override { AppPaths::setAppDataDirOverride({}); }
    TempDir tmp;
    TestVault vault;
};

// An embed finds its note by title (its "#" part dropped) and shows its text; a note with its
// own password shows nothing until the password was entered; an unknown name gives none.
TEST_F(DocConversionsVault, AnEmbeddedNoteShowsItsTextUnlessItsPasswordIsMissing) {
    const QString open = vault.add({.title = "Recipe", .body = "Flour and water.\n\nBake an hour."});
    const QString locked = vault.add({.title = "Diary", .body = "Secret words", .notePassword = QStringLiteral("np")});
    explorer::NoteListEngine engine;
    engine.attach(vault.sessionShared());
    run(engine.scan());

    const std::optional<EmbeddedNote> recipe = run(embeddedNoteOf(vault.sessionShared(), "recipe # Steps"));
    ASSERT_TRUE(recipe);
    EXPECT_EQ(recipe->title, QStringLiteral("Recipe"));
    EXPECT_TRUE(recipe->content.contains(QStringLiteral("Bake an hour."))) << recipe->content.toStdString();
    EXPECT_FALSE(recipe->isLocked);

    const std::optional<EmbeddedNote> diary = run(embeddedNoteOf(vault.sessionShared(), "Diary"));
    ASSERT_TRUE(diary);
    EXPECT_TRUE(diary->isLocked);
    EXPECT_TRUE(diary->content.isEmpty());
    vault.session().files().cacheNpPassword(locked, QStringLiteral("np"));
    const std::optional<EmbeddedNote> entered = run(embeddedNoteOf(vault.sessionShared(), "Diary"));
    ASSERT_TRUE(entered);
    EXPECT_FALSE(entered->isLocked);
    EXPECT_TRUE(entered->content.contains(QStringLiteral("Secret words"))) << entered->content.toStdString();
    vault.session().files().cacheNpPassword(locked, QStringLiteral("wrong"));
    const std::optional<EmbeddedNote> wrong = run(embeddedNoteOf(vault.sessionShared(), "Diary"));
    ASSERT_TRUE(wrong);
    EXPECT_TRUE(wrong->isLocked);
    EXPECT_TRUE(wrong->content.isEmpty());

    EXPECT_FALSE(run(embeddedNoteOf(vault.sessionShared(), "#Recipe")));  // a leading "#" is part of the name
    EXPECT_FALSE(run(embeddedNoteOf(vault.sessionShared(), "Nobody")));
    Q_UNUSED(open);
    engine.detach();
}

// The link dialog's blocks of a real vault's notes: a note with a document, an older Markdown
// note, a note locked by its own password, one whose stored document is damaged, and a name no
// note has.
TEST_F(DocConversionsVault, TheBlocksOfANoteNamedByTitleOrAlias) {
    const QString plan = vault.add({.title = "Trip plan",
                                    .body = "# Packing\n\n- tent\n- stove\n\n| a | b |\n|---|---|\n| 1 |   |\n\n```sh\nls\n```\n\n# Packing\n"});
    const QString legacy = run(vault.store().create(QStringLiteral("note"), {}, QStringLiteral("Old diary"),
                                                    QStringLiteral("---\ntitle: Old diary\n---\n# Monday\nRain all day.\n")))
                               .id;
    vault.add({.title = "Secret", .body = "# Hidden heading\n\nHidden words", .notePassword = QStringLiteral("np")});
    const QString broken = vault.add({.title = "Broken", .body = "Fine words"});
    explorer::NoteListEngine engine;
    engine.attach(vault.sessionShared());
    run(engine.scan());

    const std::vector<docconv::NoteBlockInfo> blocks = run(fetchNoteBlocks(vault.sessionShared(), " trip PLAN "));
    QStringList types, previews;
    for (const docconv::NoteBlockInfo& b : blocks) {
        types << b.type;
        previews << b.preview;
        EXPECT_FALSE(b.id.startsWith(QLatin1String("md"))) << b.id.toStdString();  // the document's own ids
    }
    EXPECT_EQ(types, QStringList({"heading", "list", "list", "table", "code", "heading"})) << previews.join(" | ").toStdString();
    EXPECT_EQ(previews.value(0), QStringLiteral("Packing"));
    EXPECT_EQ(previews.value(1), QStringLiteral("\u2022 tent"));
    EXPECT_EQ(previews.value(3), QStringLiteral("\U0001F4CA Table (2 rows \u00D7 2 cols)"));
    EXPECT_EQ(previews.value(4), QStringLiteral("[sh] ls"));
    Q_UNUSED(plan);

    const std::vector<docconv::NoteBlockInfo> old = run(fetchNoteBlocks(vault.sessionShared(), "Old diary"));
    ASSERT_EQ(old.size(), 2u);
    EXPECT_EQ(old[0].type, QStringLiteral("heading"));
    EXPECT_EQ(old[0].preview, QStringLiteral("Monday"));
    EXPECT_EQ(old[1].preview, QStringLiteral("Rain all day."));
    EXPECT_TRUE(old[0].id.startsWith(QLatin1String("md")));
    Q_UNUSED(legacy);

    EXPECT_TRUE(run(fetchNoteBlocks(vault.sessionShared(), "Secret")).empty());
    EXPECT_TRUE(run(fetchNoteBlocks(vault.sessionShared(), "Nobody")).empty());
    EXPECT_TRUE(run(fetchNoteBlocks(vault.sessionShared(), "")).empty());

    // A stored document that is no JSON: an empty list (the read's error logged), and the other
    // notes still answer.
    run(vault.store().writePrimaryJson(broken, json::Object(), QStringLiteral("{\"doc\": [unfinished")));
    vault.session().noteService().clearPrimaryJsonCache(broken);
    EXPECT_THROW(run(vault.store().readPrimaryJson(broken)), std::exception);
    EXPECT_TRUE(run(fetchNoteBlocks(vault.sessionShared(), "Broken")).empty());
    EXPECT_EQ(run(fetchNoteBlocks(vault.sessionShared(), "Old diary")).size(), 2u);
    engine.detach();
}
