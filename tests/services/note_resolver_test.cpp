#include "services/notes/note_resolver.h"

#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

std::shared_ptr<NoteEntry> note(const QString& id, const QString& title, QStringList aliases = {}) {
    NoteMetaOptions o;
    o.aliases = std::move(aliases);
    return std::make_shared<NoteEntry>("/v/notes/" + id + ".md.enc", NoteMeta(title, false, NoteKind::note, 1, {}, o),
                                       QString());
}

class NoteResolverTest : public ::testing::Test {
protected:
    NoteResolver r;
    void rebuild(std::vector<std::shared_ptr<NoteEntry>> list) { r.rebuild(list); }
};

}  // namespace

TEST_F(NoteResolverTest, KeysAreLowerCasedAndTrimmed) {
    rebuild({note("a", "Plan"), note("b", "  plan "), note("c", "Other")});
    EXPECT_EQ(r.resolveToId("PLAN"), "b");  // the later entry holds a shared key
    EXPECT_EQ(r.resolveToId("  OTHER  "), "c");
    EXPECT_EQ(r.resolveToId(""), std::nullopt);
    EXPECT_EQ(r.resolveToId("   "), std::nullopt);
    EXPECT_EQ(r.resolveToId("missing"), std::nullopt);
}

TEST_F(NoteResolverTest, TitleWinsOverAnotherNotesAlias) {
    rebuild({note("a", "A", {"Roadmap", " a "}), note("b", "roadmap")});
    EXPECT_EQ(r.resolveToId("roadmap"), "b");
    EXPECT_FALSE(r.aliasIndex().contains("a"));  // an alias equal to its own title is not entered
}

TEST_F(NoteResolverTest, RenameKeepsTheOldTitleAsAlias) {
    auto a = note("a", "Sprint notes");
    rebuild({a});
    int notified = 0;
    const int id = r.addListener([&] { ++notified; });
    EXPECT_FALSE(r.handleTitleChange("a", " Sprint notes", "Sprint notes "));
    EXPECT_FALSE(r.handleTitleChange("zzz", "x", "y"));
    EXPECT_TRUE(r.handleTitleChange("a", "Sprint notes", "Meeting notes"));
    EXPECT_EQ(r.resolveToId("meeting notes"), "a");
    EXPECT_EQ(r.resolveToId("sprint notes"), "a");
    EXPECT_EQ(a->meta.aliases, QStringList{"Sprint notes"});
    EXPECT_EQ(notified, 1);

    EXPECT_TRUE(r.handleTitleChange("a", "Meeting notes", "MEETING NOTES"));  // case only: no alias
    EXPECT_EQ(a->meta.aliases, QStringList{"Sprint notes"});
    auto b = note("b", "");
    rebuild({b});
    EXPECT_TRUE(r.handleTitleChange("b", "", "Named"));
    EXPECT_TRUE(b->meta.aliases.isEmpty());
    r.removeListener(id);
}

TEST_F(NoteResolverTest, KeyTakenByUpdateIsNotHandedBackUntilRebuild) {
    auto a = note("a", "A"), b = note("b", "Shared");
    rebuild({a, b});
    a->meta.title = "Shared";
    r.updateNote(a, "a");
    EXPECT_EQ(r.resolveToId("shared"), "a");
    a->meta.title = "Elsewhere";
    r.updateNote(a, "a");
    EXPECT_EQ(r.resolveToId("shared"), std::nullopt);
    EXPECT_EQ(r.resolveToId("a"), std::nullopt);
    rebuild({a, b});
    EXPECT_EQ(r.resolveToId("shared"), "b");
}

TEST_F(NoteResolverTest, AnUpdateDropsOnlyTheKeysTheNoteStillHolds) {
    auto a = note("a", "Alpha", {"Old name"}), b = note("b", "Beta");
    rebuild({a, b});
    b->meta.title = "Alpha";  // b takes a's title
    r.updateNote(b, "b");
    a->meta.title = "Gamma";
    a->meta.aliases.clear();
    r.updateNote(a, "a");
    EXPECT_EQ(r.resolveToId("alpha"), "b");  // taken since: not a's to drop
    EXPECT_EQ(r.resolveToId("old name"), std::nullopt);
    EXPECT_EQ(r.resolveToId("gamma"), "a");
    EXPECT_EQ(r.resolveToId("beta"), std::nullopt);
}

