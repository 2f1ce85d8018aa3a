// The vault's lower-cased titles and aliases that every open tab shares: one set while the
// notes are unchanged, a new one after any change to a title, an alias or the notes listed.

#include "ui/editor_pane/known_titles.h"
#include "qstring_printer.h"

#include <functional>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

using Notes = std::vector<std::shared_ptr<NoteEntry>>;

std::shared_ptr<NoteEntry> note(const QString& id, const QString& title, QStringList aliases = {},
                                const QString& vault = QStringLiteral("/vaults/one")) {
    NoteMeta meta(title, false, NoteKind::note, std::nullopt, {}, {.aliases = std::move(aliases)});
    return std::make_shared<NoteEntry>(NoteId(id), vault, std::move(meta), QString());
}

Notes threeNotes() {
    return {note("a", "Alpha Plan"), note("b", "Beta", {"Second Letter"}), note("c", "gamma")};
}

// The set holds these texts and no others (its size counts texts, not entries).
::testing::AssertionResult holdsExactly(const rich::TitleDigests& set, const QSet<QString>& texts) {
    for (const QString& t : texts)
        if (!set.contains(t)) return ::testing::AssertionFailure() << "missing \"" << t.toStdString() << "\"";
    if (set.size() != std::size_t(texts.size()))
        return ::testing::AssertionFailure() << set.size() << " texts held, " << texts.size() << " expected";
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(KnownTitles, OneLowerCasedSetSharedWhileNothingChanges) {
    const Notes notes = threeNotes();
    const auto first = knownNoteTitles(notes);
    ASSERT_TRUE(first);
    EXPECT_TRUE(holdsExactly(*first, {"alpha plan", "beta", "second letter", "gamma"}));
    // Another tab, and a list that holds the same entries in a new vector: the same set.
    EXPECT_EQ(knownNoteTitles(notes), first);
    const Notes copy = notes;
    EXPECT_EQ(knownNoteTitles(copy), first);
}

TEST(KnownTitles, AnyChangeGivesANewSet) {
    struct Case {
        const char* what;
        std::function<void(Notes&)> change;
        QSet<QString> expected;
    };
    const Case cases[] = {
        {"renamed through the entry", [](Notes& n) { n[0]->setTitle("Alpha Final"); },
         {"alpha final", "beta", "second letter", "gamma"}},
        {"title assigned in place", [](Notes& n) { n[2]->meta.title = "Gamma Ray"; },
         {"alpha plan", "beta", "second letter", "gamma ray"}},
        {"title changed in place, same size", [](Notes& n) { n[1]->meta.title[0] = QLatin1Char('Z'); },
         {"alpha plan", "zeta", "second letter", "gamma"}},
        {"alias added", [](Notes& n) { n[0]->meta.addAlias("Plan A"); },
         {"alpha plan", "plan a", "beta", "second letter", "gamma"}},
        {"alias removed", [](Notes& n) { n[1]->meta.aliases.clear(); }, {"alpha plan", "beta", "gamma"}},
        {"alias moved to another note",
         [](Notes& n) {
             n[1]->meta.aliases.clear();
             n[2]->meta.aliases = {"Second Letter"};
         },
         {"alpha plan", "beta", "second letter", "gamma"}},
        {"note added", [](Notes& n) { n.push_back(note("d", "Delta")); },
         {"alpha plan", "beta", "second letter", "gamma", "delta"}},
        {"note removed", [](Notes& n) { n.erase(n.begin()); }, {"beta", "second letter", "gamma"}},
        {"note replaced by one of the same title", [](Notes& n) { n[2] = note("c2", "Gamma"); },
         {"alpha plan", "beta", "second letter", "gamma"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Notes notes = threeNotes();
        const auto before = knownNoteTitles(notes);
        c.change(notes);
        const auto after = knownNoteTitles(notes);
        ASSERT_TRUE(after);
        EXPECT_TRUE(holdsExactly(*after, c.expected));
        // What a tab already holds stays as it was built.
        EXPECT_TRUE(holdsExactly(*before, {"alpha plan", "beta", "second letter", "gamma"}));
        // Asked again without a change: the new set is shared.
        EXPECT_EQ(knownNoteTitles(notes), after);
    }
}

TEST(KnownTitles, RenamedBackIsFoundUnderEachTitle) {
    Notes notes = threeNotes();
    notes[0]->setTitle("Omega");
    EXPECT_TRUE(knownNoteTitles(notes)->contains("omega"));
    EXPECT_FALSE(knownNoteTitles(notes)->contains("alpha plan"));
    notes[0]->setTitle("Alpha Plan");
    EXPECT_TRUE(knownNoteTitles(notes)->contains("alpha plan"));
    EXPECT_FALSE(knownNoteTitles(notes)->contains("omega"));
}

TEST(KnownTitles, EachVaultKeepsItsOwnSetUntilNoTabHoldsIt) {
    const Notes one = threeNotes();
    const Notes two = {note("x", "Other Vault", {}, "/vaults/two")};
    const auto a = knownNoteTitles(one);
    auto b = knownNoteTitles(two);
    EXPECT_TRUE(holdsExactly(*b, {"other vault"}));
    // Two windows on two vaults ask in turn: neither set is built again.
    EXPECT_EQ(knownNoteTitles(one), a);
    EXPECT_EQ(knownNoteTitles(two), b);
    // The last holder gone, the set goes with it.
    std::weak_ptr<const rich::TitleDigests> held = b;
    b.reset();
    EXPECT_TRUE(held.expired());
}

TEST(KnownTitles, KeepsUntrimmedTexts) {
    const Notes notes = {note("a", "Alpha Plan", {"Plan A"}), note("b", " Spaced Out ")};
    const auto set = knownNoteTitles(notes);
    ASSERT_TRUE(set);
    EXPECT_TRUE(holdsExactly(*set, {"alpha plan", "plan a", " spaced out "}));
    EXPECT_FALSE(set->contains("spaced out"));
}
