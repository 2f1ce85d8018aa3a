#include "services/tabs/doc_conversions.h"

#include "platform/app_paths.h"
#include "qstring_printer.h"
#include "services/explorer/note_list_engine.h"
#include "services/file_service.h"
#include "services/vault_session.h"
#include "test_support.h"
#include "test_vault.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

json::Object block(const char* type, const char* text, const char* key = "text") {
    json::Object content;
    content[key] = text;
    json::Object b;
    b["type"] = type;
    b["content"] = std::move(content);
    return b;
}

// A document whose blocks are stored in this order.
json::Object documentOf(std::vector<std::pair<const char*, json::Object>> blocks) {
    json::Object map;
    json::Array root;
    for (auto& [id, b] : blocks) {
        root.emplace_back(id);
        map[id] = std::move(b);
    }
    json::Object doc;
    doc["root"] = std::move(root);
    doc["blocks"] = std::move(map);
    json::Object document;
    document["doc"] = std::move(doc);
    return document;
}

}  // namespace

TEST(DocConversions, FrontMatterIsRemovedOnlyWhenItCloses) {
    struct Case {
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        {"---\ntitle: A\n---\n  Body text \n", "Body text"},
        {"---\ntitle: A\nno closing line", "---\ntitle: A\nno closing line"},
        {"Plain text\n---\nafter a rule", "Plain text\n---\nafter a rule"},
        {"---\ntitle: A\n---", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tabs::removeFrontMatter(QString::fromUtf8(c.text)), QString::fromUtf8(c.want)) << c.text;
}

TEST(DocConversions, PlainTextFollowsStoredOrderFromTheAnchorAndStopsPast600Characters) {
    const json::Object doc = documentOf({
        {"b1", block("paragraph", "Before")},
        {"b2", block("heading", "  intro  ")},
        {"b3", block("code_block", "int x;", "code")},
        {"b4", block("paragraph", "")},
        {"b5", block("paragraph", "After")},
    });
    EXPECT_EQ(tabs::extractTextFromPrimaryJson(doc), QStringLiteral("Before\n  intro  \nint x;\nAfter"));
    EXPECT_EQ(tabs::extractTextFromPrimaryJson(doc, QStringLiteral("Intro")), QStringLiteral("  intro  \nint x;\nAfter"));
    EXPECT_EQ(tabs::extractTextFromPrimaryJson(doc, QStringLiteral("Missing")), QString());
    EXPECT_EQ(tabs::extractTextFromPrimaryJson(json::Object()), QString());

    std::vector<std::pair<const char*, json::Object>> many;
    static const char* const ids[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
    const std::string hundred(100, 'x');
    for (const char* id : ids) many.emplace_back(id, block("paragraph", hundred.c_str()));
    const QString text = tabs::extractTextFromPrimaryJson(documentOf(std::move(many)));
    EXPECT_EQ(text.count(QLatin1Char('\n')), 5);  // six blocks and their line feeds pass 600 characters
}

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

    const std::optional<tabs::EmbeddedNote> recipe = run(tabs::embeddedNoteOf(vault.sessionShared(), "recipe # Steps"));
    ASSERT_TRUE(recipe);
    EXPECT_EQ(recipe->title, QStringLiteral("Recipe"));
    EXPECT_TRUE(recipe->content.contains(QStringLiteral("Bake an hour."))) << recipe->content.toStdString();
    EXPECT_FALSE(recipe->isLocked);

    const std::optional<tabs::EmbeddedNote> diary = run(tabs::embeddedNoteOf(vault.sessionShared(), "Diary"));
    ASSERT_TRUE(diary);
    EXPECT_TRUE(diary->isLocked);
    EXPECT_TRUE(diary->content.isEmpty());
    vault.session().files().cacheNpPassword(locked, QStringLiteral("np"));
    const std::optional<tabs::EmbeddedNote> entered = run(tabs::embeddedNoteOf(vault.sessionShared(), "Diary"));
    ASSERT_TRUE(entered);
    EXPECT_FALSE(entered->isLocked);
    EXPECT_TRUE(entered->content.contains(QStringLiteral("Secret words"))) << entered->content.toStdString();
    vault.session().files().cacheNpPassword(locked, QStringLiteral("wrong"));
    const std::optional<tabs::EmbeddedNote> wrong = run(tabs::embeddedNoteOf(vault.sessionShared(), "Diary"));
    ASSERT_TRUE(wrong);
    EXPECT_TRUE(wrong->isLocked);
    EXPECT_TRUE(wrong->content.isEmpty());

    EXPECT_FALSE(run(tabs::embeddedNoteOf(vault.sessionShared(), "#Recipe")));  // a leading "#" is part of the name
    EXPECT_FALSE(run(tabs::embeddedNoteOf(vault.sessionShared(), "Nobody")));
    Q_UNUSED(open);
    engine.detach();
}
