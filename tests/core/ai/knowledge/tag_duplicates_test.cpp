#include "core/ai/knowledge/tag_duplicates.h"

#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow::knowledge;

namespace {

std::vector<KnowledgeTag> tagsNamed(const QStringList& names) {
    std::vector<KnowledgeTag> out;
    for (const QString& n : names) out.push_back({QStringLiteral("id:") + n, n, {}, true});
    return out;
}

}  // namespace

// Which names fall together: case, spacing and separators between parts, round brackets of
// either width; any other character keeps them apart.
TEST(TagDuplicatesTest, GroupingByName) {
    struct Row {
        const char* name;
        QStringList names;
        std::vector<QStringList> groups;  // names per group, in order
    };
    const std::vector<Row> rows = {
        {"case", {"Work", "work", "WORK"}, {{"Work", "work", "WORK"}}},
        {"spaces, runs and tabs", {"road trip", "road  trip", "road\ttrip", "roadtrip"}, {{"road trip", "road  trip", "road\ttrip", "roadtrip"}}},
        {"separators", {"a_b", "a-b", "a.b", "a/b", "a - _ b", "ab"}, {{"a_b", "a-b", "a.b", "a/b", "a - _ b", "ab"}}},
        {"half- and full-width brackets", {"(Draft)", "（Draft）", "Draft", "draft)"}, {{"(Draft)", "（Draft）", "Draft", "draft)"}}},
        {"other characters stay apart", {"C++", "C", "c#", "a+b", "ab", "a,b"}, {}},
        {"a single tag is no group", {"Solo"}, {}},
        {"groups in order of first appearance", {"b", "a", "B", "A", "c"}, {{"b", "B"}, {"a", "A"}}},
        {"Chinese names", {"项目", "项目 ", "（项目）", "项 目", "工作"}, {{"项目", "项目 ", "（项目）", "项 目"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<DuplicateGroup> groups = findDuplicateGroups(tagsNamed(row.names));
        std::vector<QStringList> got;
        for (const DuplicateGroup& g : groups) {
            QStringList names;
            for (const QString& id : g.tagIds) names << id.mid(3);
            got.push_back(names);
            for (const QString& n : names) EXPECT_EQ(duplicateKey(n), g.key);
        }
        EXPECT_EQ(got, row.groups);
    }
}

// The first tag of each group is kept; the others are ticked.
TEST(TagDuplicatesTest, PreselectionKeepsEachGroupsFirst) {
    const std::vector<DuplicateGroup> groups = findDuplicateGroups(tagsNamed({"Work", "x", "work", "X", "WORK"}));
    EXPECT_EQ(duplicatePreselection(groups), (QSet<QString>{"id:work", "id:WORK", "id:X"}));
}

// List entries are ids or names: each is resolved before it counts, and a note counts once.
TEST(TagDuplicatesTest, NoteCountsResolveNames) {
    const auto resolve = [](const QString& entry) { return entry == "job" ? QStringLiteral("work") : entry; };
    const std::vector<KnowledgeNote> notes = {{"n1", "A", {"work"}, false},
                                              {"n2", "B", {"job", "plan"}, false},
                                              {"n3", "C", {"job", "work"}, false},
                                              {"n4", "D", {}, false}};
    const QHash<QString, int> counts = noteCountsByTagId(notes, resolve);
    EXPECT_EQ(counts.value("work"), 3);
    EXPECT_EQ(counts.value("plan"), 1);
    EXPECT_FALSE(counts.contains("job"));
}
