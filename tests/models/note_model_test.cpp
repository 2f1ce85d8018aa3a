#include "models/note_model.h"
#include "core/tags/tag_names.h"
#include "core/tags/tag_service_v2.h"
#include "services/notes/note_drafts.h"
#include "utils/clock.h"
#include "utils/errors.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace skerrow;

namespace {

constexpr qint64 kNow = 1'700'000'000'000;

NoteMeta meta(NoteKind kind = NoteKind::note, QStringList tags = {}, NoteMetaOptions options = {}) {
    return NoteMeta(QStringLiteral("Title"), false, kind, kNow - 1000, std::move(tags), std::move(options));
}

TagAssignment assignment(const char* id, TagKind kind, TagSource source = TagSource::user,
                         TagVisibility visibility = TagVisibility::public_) {
    TagAssignment a;
    a.tagId = QString::fromUtf8(id);
    a.kind = kind;
    a.source = source;
    a.visibility = visibility;
    a.createdAt = 1;
    return a;
}

// The tests' own tag service.
TagServiceV2& tags() {
    static TagServiceV2 service;
    return service;
}

// Its names, as a vault hands them to the notes it lists.
TagNames& names() {
    static ServiceTagNames names(&tags());
    return names;
}

class NoteModelTest : public ::testing::Test {
protected:
    // No vault session here: the tests' tag service stands in for the vault's.
    void SetUp() override { tags().resetForTesting(); }
    void TearDown() override { tags().resetForTesting(); }
    ScopedManualClock clock{kNow};
};

}  // namespace

TEST(NoteKind, MigrateKindIsExactAndCaseSensitive) {
    const std::pair<const char*, NoteKind> cases[] = {
        {"diary", NoteKind::journal},   {"idea", NoteKind::note},       {"other", NoteKind::note},
        {"note", NoteKind::note},       {"task", NoteKind::task},       {"project", NoteKind::project},
        {"meeting", NoteKind::meeting}, {"reference", NoteKind::reference}, {"journal", NoteKind::journal},
        {"Diary", NoteKind::note},      {"Task", NoteKind::note},       {"", NoteKind::note},
        {" task", NoteKind::note},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(migrateKind(QString::fromUtf8(name)), kind) << name;
    EXPECT_EQ(noteKindName(NoteKind::reference), QStringLiteral("reference"));
    EXPECT_EQ(noteKindText(NoteKind::journal), QStringLiteral("NoteKind.journal"));
}

TEST_F(NoteModelTest, EntryIdDropsOnlyTheFirstMatchingSuffix) {
    const std::pair<const char*, const char*> cases[] = {
        {"/v/notes/abc.md.enc", "abc"},  {"/v/notes/abc.json.enc", "abc.json"}, {"C:\\v\\notes\\abc.md", "abc"},
        {"notes/abc.txt", "abc.txt"},    {"abc.enc.md", "abc.enc"},             {"abc", "abc"},
    };
    for (const auto& [path, id] : cases) {
        NoteEntry e(QString::fromUtf8(path), meta(), {});
        EXPECT_EQ(e.id(), QString::fromUtf8(id)) << path;
    }
}

// An entry named by its id answers as the one named by its nominal path, and its drafts keep
// their names, though it holds no path of its own; the id is the caller's string.
TEST_F(NoteModelTest, AnEntryNamedByIdAnswersAsTheOneNamedByItsPath) {
    for (const char* dir : {"/v", "/v/", "rel/v", "/a b/v.d", ""}) {
        const QString vault = QString::fromUtf8(dir);
        const QString id = QStringLiteral("n-1.md");
        const NoteEntry byId(NoteId(id), vault, meta(), {});
        const NoteEntry byPath(QDir(vault).filePath(QStringLiteral("notes/n-1.md.md.enc")), meta(), {});
        EXPECT_TRUE(byId.isVaultNote()) << dir;
        EXPECT_EQ(byId.noteId(), byPath.noteId()) << dir;
        EXPECT_EQ(byId.id(), id) << dir;
        EXPECT_EQ(byId.id().constData(), id.constData()) << dir;
        EXPECT_EQ(byId.vaultDir(), byPath.vaultDir()) << dir;
        EXPECT_EQ(byId.looseFile(), QString()) << dir;
        EXPECT_EQ(NoteDrafts::draftKeyForNote(byId), NoteDrafts::draftKeyForNote(byPath)) << dir;
    }
    // No id names no vault note, as its path names none.
    const NoteEntry none(NoteId(), QStringLiteral("/v"), meta(), {});
    const NoteEntry nonePath(QDir(QStringLiteral("/v")).filePath(QStringLiteral("notes/.md.enc")), meta(), {});
    EXPECT_FALSE(none.isVaultNote());
    EXPECT_EQ(none.looseFile(), nonePath.looseFile());
    EXPECT_EQ(NoteDrafts::draftKeyForNote(none), NoteDrafts::draftKeyForNote(nonePath));
}

TEST_F(NoteModelTest, SettersMarkDirtyAndNotifyOnlyOnChange) {
    NoteEntry e(QStringLiteral("notes/n.md.enc"), meta(), QStringLiteral("body"), kNow - 50);
    EXPECT_EQ(e.meta.updatedMs, kNow - 50);
    int calls = 0;
    e.addListener([&] { ++calls; });

    e.setTitle(QStringLiteral("Title"));
    e.setPinned(false);
    e.setBody(QStringLiteral("body"));
    e.setTags({}, names());
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(e.dirty);
    EXPECT_EQ(e.meta.updatedMs, kNow - 50);

    e.setBody(QStringLiteral("new body"));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(e.dirty);
    EXPECT_EQ(e.meta.updatedMs, kNow);

    e.dirty = false;
    e.setTitle(QStringLiteral("Other"));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(e.dirty);
    e.setPinned(true);
    e.setTags({QStringLiteral("a")}, names());
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(e.tags(names()), QStringList{QStringLiteral("a")});

    e.dirty = false;
    e.setUpdated(QDateTime::fromMSecsSinceEpoch(5));
    EXPECT_EQ(e.updated().toMSecsSinceEpoch(), 5);
    EXPECT_FALSE(e.dirty);
    EXPECT_EQ(calls, 3);
}

TEST_F(NoteModelTest, ListenersRunInRegistrationOrderAndCanBeRemoved) {
    NoteEntry e(QStringLiteral("n.md"), meta(), {});
    QStringList order;
    NoteEntry::ListenerId second = 0;
    e.addListener([&] {
        order << QStringLiteral("first");
        e.removeListener(second);  // removed during the round: not called
    });
    second = e.addListener([&] { order << QStringLiteral("second"); });
    const auto third = e.addListener([&] { order << QStringLiteral("third"); });
    e.setTitle(QStringLiteral("x"));
    EXPECT_EQ(order, (QStringList{QStringLiteral("first"), QStringLiteral("third")}));

    e.removeListener(third);
    order.clear();
    e.setPinned(true);
    EXPECT_EQ(order, QStringList{QStringLiteral("first")});
}

TEST_F(NoteModelTest, ListenersOfEveryEntryRunAfterTheEntrysOwn) {
    NoteEntry e(QStringLiteral("e.md"), meta(), {}), f(QStringLiteral("f.md"), meta(), {});
    QStringList order;
    NoteEntry::ListenerId later = 0;
    e.addListener([&] { order << QStringLiteral("own"); });
    const auto any = NoteEntry::addAnyListener([&](const NoteEntry& changed) {
        order << QStringLiteral("any ") + changed.id();
        NoteEntry::removeAnyListener(later);  // removed during the round: not called
    });
    later = NoteEntry::addAnyListener([&](const NoteEntry&) { order << QStringLiteral("later"); });
    e.setTitle(QStringLiteral("x"));
    f.setPinned(true);
    f.setPinned(true);  // no change: no round
    EXPECT_EQ(order, (QStringList{QStringLiteral("own"), QStringLiteral("any e"), QStringLiteral("any f")}));
    NoteEntry::removeAnyListener(any);
    order.clear();
    e.setTitle(QStringLiteral("y"));
    EXPECT_EQ(order, QStringList{QStringLiteral("own")});
}

TEST_F(NoteModelTest, DueSoonAndOverdue) {
    struct Case {
        NoteKind kind;
        std::optional<qint64> due;
        bool soon;
        bool overdue;
    };
    const Case cases[] = {
        {NoteKind::task, kNow + 86'400'000, true, false},
        {NoteKind::task, kNow + 86'400'001, false, false},
        {NoteKind::task, kNow + 1, true, false},
        {NoteKind::task, kNow, false, false},
        {NoteKind::task, kNow - 1, false, true},
        {NoteKind::task, std::nullopt, false, false},
        {NoteKind::note, kNow + 1000, false, false},
        {NoteKind::meeting, kNow - 1000, false, false},
    };
    for (const auto& c : cases) {
        NoteMeta m = meta(c.kind);
        m.dueDateMs = c.due;
        EXPECT_EQ(m.isDueSoon(), c.soon) << int(c.kind) << " " << c.due.value_or(-1) - kNow;
        EXPECT_EQ(m.isOverdue(), c.overdue) << int(c.kind) << " " << c.due.value_or(-1) - kNow;
    }
}

TEST_F(NoteModelTest, AddAliasSkipsBlanksTitleAndCaseDuplicates) {
    NoteMeta m = meta();
    m.addAlias(QStringLiteral("  tItLe "));
    m.addAlias(QStringLiteral("   "));
    m.addAlias(QStringLiteral("  Alpha  "));
    m.addAlias(QStringLiteral("ALPHA"));
    m.addAlias(QStringLiteral("beta"));
    EXPECT_EQ(m.aliases, (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta")}));
}

TEST_F(NoteModelTest, LegacyTagsSyncIntoAssignments) {
    NoteTags v2;
    v2.assignments = {assignment("keep-dyn", TagKind::dynamic), assignment("named-dyn", TagKind::dynamic),
                      assignment("ai-static", TagKind::static_, TagSource::ai),
                      assignment("stay", TagKind::static_, TagSource::rule)};
    NoteMeta m = meta(NoteKind::note, {QStringLiteral("old")}, {.tagsV2 = v2});

    m.setTags({QStringLiteral("stay"), QStringLiteral("named-dyn"), QStringLiteral("new"), QStringLiteral("new")}, names());
    EXPECT_EQ(m.legacyTags().size(), 4);
    QStringList ids;
    for (const auto& a : m.tagsV2->assignments) ids << a.tagId;
    EXPECT_EQ(ids, (QStringList{"keep-dyn", "stay", "named-dyn", "new"}));
    const auto& named = m.tagsV2->assignments[2];
    EXPECT_EQ(named.kind, TagKind::static_);
    EXPECT_EQ(named.source, TagSource::user);
    EXPECT_EQ(named.createdAt, kNow);
    // An assignment that was already static is left as it was.
    EXPECT_EQ(m.tagsV2->assignments[1].source, TagSource::rule);
}

TEST_F(NoteModelTest, SameTagNamesLeaveAssignmentsAloneReorderedOnesResync) {
    NoteTags v2;
    v2.assignments = {assignment("a", TagKind::static_), assignment("b", TagKind::static_)};
    NoteMeta m = meta(NoteKind::note, {QStringLiteral("a"), QStringLiteral("b")}, {.tagsV2 = v2});

    m.setTags({QStringLiteral("a"), QStringLiteral("b")}, names());
    EXPECT_EQ(m.tagsV2->assignments, v2.assignments);
    EXPECT_EQ(m.tagsV2->assignments[0].createdAt, 1);

    m.setTags({QStringLiteral("b"), QStringLiteral("a")}, names());
    EXPECT_EQ(m.legacyTags(), (QStringList{"b", "a"}));
    QStringList ids = m.tagsV2->staticTagIds();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QStringList{"a", "b"}));
}

TEST_F(NoteModelTest, LoadedTagServiceGivesNamesAndResolvesNewOnes) {
    TagNode work;
    work.tagId = QStringLiteral("t-work");
    work.name = QStringLiteral("Work");
    tags().bindLoadedGraph({work});

    NoteTags v2;
    v2.assignments = {assignment("t-work", TagKind::static_), assignment("unknown", TagKind::static_),
                      assignment("hidden", TagKind::static_, TagSource::user, TagVisibility::private_),
                      assignment("t-work-dyn", TagKind::dynamic)};
    NoteMeta m = meta(NoteKind::note, {}, {.tagsV2 = v2});
    EXPECT_EQ(m.tags(names()), (QStringList{"Work", "unknown"}));

    m.setTags({QStringLiteral("Work"), QStringLiteral("Fresh")}, names());
    EXPECT_EQ(m.tagsV2->staticTagIds(), (QStringList{"t-work", "Fresh"}));
    EXPECT_TRUE(tags().getTag(QStringLiteral("Fresh")));

    // Before loading, names are taken as ids and displayed as such.
    tags().resetForTesting();
    EXPECT_EQ(m.tags(names()), (QStringList{"t-work", "Fresh"}));
}

TEST_F(NoteModelTest, NoteTagsJsonFormAndOperations) {
    NoteTags t;
    t.addUserTag(QStringLiteral("x"));
    t.assignments.push_back(assignment("x", TagKind::dynamic));
    t.addUserTag(QStringLiteral("x"));  // replaces every assignment of x
    ASSERT_EQ(t.assignments.size(), 1);
    EXPECT_TRUE(t.hasTag(QStringLiteral("x")));
    EXPECT_EQ(json::write(t.toJson()),
              QStringLiteral(R"({"assignments":[{"tag_id":"x","kind":"static","source":"user","visibility":"public",)"
                             R"("confirmed":true,"created_at":1700000000000}],"policy":{"auto_suggest":true,)"
                             R"("max_tags":20,"inherit_parent_tags":false,"dynamic_enabled":true,)"
                             R"("allow_multi_parent":false}})"));
    t.removeTag(QStringLiteral("x"));
    EXPECT_FALSE(t.hasTag(QStringLiteral("x")));

    const NoteTags read = NoteTags::fromJson(json::parseObject(QStringLiteral(
        R"({"assignments":[{"tag_id":"a"},7,"b",{"tag_id":"c","kind":"dynamic"}],"styles":{"a":{"color":"#fff"}}})")));
    ASSERT_EQ(read.assignments.size(), 2);
    EXPECT_EQ(read.staticTagIds(), QStringList{QStringLiteral("a")});
    EXPECT_EQ(read.policy, TagPolicy());
    EXPECT_TRUE(json::write(read.toJson()).endsWith(QStringLiteral(R"("styles":{"a":{"color":"#fff"}}})")));

    EXPECT_THROW(NoteTags::fromJson(json::parseObject(QStringLiteral(R"({"assignments":{}})"))), TypeError);
}

TEST(TagPolicy, ReadsDefaultsAndRefusesWrongTypes) {
    const TagPolicy off = TagPolicy::fromJson(json::parseObject(QStringLiteral(R"({"dynamic_enabled":false})")));
    EXPECT_FALSE(off.autoSuggest);
    EXPECT_FALSE(off.dynamicEnabled);
    EXPECT_EQ(TagPolicy::fromJson({}), TagPolicy());
    const TagPolicy explicitSuggest = TagPolicy::fromJson(
        json::parseObject(QStringLiteral(R"({"dynamic_enabled":false,"auto_suggest":true,"max_tags":5})")));
    EXPECT_TRUE(explicitSuggest.autoSuggest);
    EXPECT_EQ(explicitSuggest.maxTags, 5);

    for (const char* text : {R"({"max_tags":5.0})", R"({"max_tags":"5"})", R"({"auto_suggest":1})",
                             R"({"inherit_parent_tags":"no"})", R"({"allow_multi_parent":[]})"}) {
        EXPECT_THROW(TagPolicy::fromJson(json::parseObject(QString::fromUtf8(text))), TypeError) << text;
    }
}
