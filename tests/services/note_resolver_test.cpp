#include "services/notes/note_resolver.h"

#include "qstring_printer.h"
#include "utils/seeded_random.h"

#include <QMap>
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
    EXPECT_TRUE(r.holdsKey("roadmap"));
    EXPECT_TRUE(r.holdsKey("a"));
    EXPECT_FALSE(r.holdsKey("Roadmap"));  // a key is lower-cased already
    EXPECT_FALSE(r.holdsKey(""));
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


namespace {

// The resolver's rules told plainly, with a map of keys each: what the compact tables must match.
class PlainResolver {
public:
    void rebuild(const std::vector<std::shared_ptr<NoteEntry>>& entries) {
        titles_.clear(), aliases_.clear(), of_.clear();
        for (const auto& e : entries) enter(*e, e->id());
    }
    void update(const NoteEntry& e, const QString& id) {
        QStringList keys = of_.value(id).second;
        if (of_.contains(id) && !of_.value(id).first.isEmpty()) keys.prepend(of_.value(id).first);
        of_.remove(id);
        for (const QString& key : keys)
            for (auto* table : {&titles_, &aliases_})
                if (table->value(key) == id) table->remove(key);
        enter(e, id);
    }
    std::optional<QString> resolve(const QString& text) const {
        const QString key = NoteResolver::lookupKey(text);
        if (key.isEmpty()) return std::nullopt;
        if (titles_.contains(key)) return titles_.value(key);
        if (aliases_.contains(key)) return aliases_.value(key);
        return std::nullopt;
    }
    bool knows(const QString& id) const { return of_.contains(id); }

private:
    void enter(const NoteEntry& e, const QString& id) {
        const QString titleKey = NoteResolver::lookupKey(e.meta.title);
        QStringList aliasKeys;
        if (!titleKey.isEmpty()) titles_.insert(titleKey, id);
        for (const QString& alias : e.meta.aliases) {
            const QString key = NoteResolver::lookupKey(alias);
            if (key.isEmpty() || key == titleKey) continue;
            aliases_.insert(key, id);
            aliasKeys << key;
        }
        of_.insert(id, {titleKey, aliasKeys});
    }
    QMap<QString, QString> titles_, aliases_;
    QMap<QString, std::pair<QString, QStringList>> of_;
};

}  // namespace

// Many notes sharing few titles, renamed, re-entered, added and rebuilt at random: every text
// resolves as the plain rules say after every step (keys taken, dropped and moved through the
// tables' runs as they grow and shrink).
TEST_F(NoteResolverTest, MatchesThePlainRulesThroughManyChanges) {
    SeededRandom random(20270101);
    const auto text = [&](int pool) {
        static const char* forms[] = {"Title %1", "title %1", " TITLE %1 ", "Other %1"};
        return QString::fromLatin1(forms[random.nextBelow(4)]).arg(random.nextBelow(std::uint64_t(pool)));
    };
    const auto makeNote = [&](const QString& id) {
        QStringList aliases;
        for (std::uint64_t a = random.nextBelow(3); a > 0; --a) aliases << text(40);
        return note(id, random.nextBelow(10) == 0 ? QString() : text(60), aliases);
    };
    std::vector<std::shared_ptr<NoteEntry>> notes;
    for (int i = 0; i < 150; ++i) notes.push_back(makeNote(QString::number(i)));
    PlainResolver plain;
    rebuild(notes);
    plain.rebuild(notes);
    QStringList probes;
    for (int i = 0; i < 60; ++i) probes << QStringLiteral("title %1").arg(i) << QStringLiteral("other %1").arg(i);
    for (int step = 0; step < 3000; ++step) {
        const std::uint64_t what = random.nextBelow(100);
        if (what < 2) {
            rebuild(notes);
            plain.rebuild(notes);
        } else if (what < 10) {
            const QString id = QStringLiteral("new%1").arg(step);
            auto entry = makeNote(id);
            r.updateNote(entry, id);
            plain.update(*entry, id);
        } else {
            const auto& entry = notes[random.nextBelow(notes.size())];
            const QString id = entry->id();
            if (random.nextBelow(4) == 0) {
                const QString before = entry->meta.title;
                const QString after = text(60);
                if (r.handleTitleChange(id, before, after)) plain.update(*entry, id);
            } else {
                auto fresh = makeNote(id);
                entry->meta.title = fresh->meta.title;
                entry->meta.aliases = fresh->meta.aliases;
                r.updateNote(entry, id);
                plain.update(*entry, id);
            }
        }
        for (const QString& probe : probes) ASSERT_EQ(r.resolveToId(probe), plain.resolve(probe)) << probe.toStdString() << " at step " << step;
    }
    for (const auto& n : notes) EXPECT_EQ(r.entry(n->id()), n);
    EXPECT_EQ(r.entry("missing"), nullptr);
}
