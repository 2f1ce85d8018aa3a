#include "core/tags/tag_palette_items.h"

#include "config/s.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

TagNode tag(const char* id, QStringList parents = {}) { return TagNode::make(s(id), s(id), parents); }

QStringList ids(const QList<TagPaletteItem>& items) {
    QStringList out;
    for (const TagPaletteItem& i : items) out << i.id;
    return out;
}

const QList<TagNode> kTags = {tag("apple"), tag("Zebra"),
                              tag("work"),  tag("meeting", {s("work"), s("home")}),
                              tag("读书"),  tag("homework", {s("area")})};

}  // namespace

TEST(TagPaletteItems, ActionRowsThenTagsInCodeUnitOrderWithParentSubtitles) {
    ScopedLocalization loc(s("en"));
    const QList<TagPaletteItem> items = buildTagPaletteItems(kTags, true);
    EXPECT_EQ(ids(items), (QStringList{s("action:open_center"), s("action:create_tag"), s("tag:Zebra"), s("tag:apple"),
                                       s("tag:homework"), s("tag:meeting"), s("tag:work"), s("tag:读书")}));
    EXPECT_TRUE(items[0].isAction());
    EXPECT_EQ(items[0].action, TagPaletteAction::openTagCenter);
    EXPECT_EQ(items[1].action, TagPaletteAction::createTag);
    EXPECT_FALSE(items[1].subtitle);
    EXPECT_FALSE(items[2].subtitle);  // no parents
    EXPECT_EQ(items[5].subtitle, s("→ work, home"));
    EXPECT_EQ(items[5].tagId, s("meeting"));
    EXPECT_FALSE(items[5].isAction());
    // Without a tag centre to open there is no row for it.
    EXPECT_EQ(ids(buildTagPaletteItems(kTags, false)).first(), s("action:create_tag"));
}

TEST(TagPaletteItems, FilterMatchesTitleOrSubtitleIgnoringCaseInListOrder) {
    ScopedLocalization loc(s("en"));
    const QList<TagPaletteItem> items = buildTagPaletteItems(kTags, true);
    struct Case {
        const char* query;
        QStringList expected;
    };
    const Case cases[] = {
        {"", ids(items)},
        // work itself, homework by title, meeting through its parent list
        {"WORK", {s("tag:homework"), s("tag:meeting"), s("tag:work")}},
        {"tree", {s("action:open_center")}},  // through the subtitle
        {"new", {s("action:create_tag")}},
        {"书", {s("tag:读书")}},
        {"→", {s("tag:homework"), s("tag:meeting")}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(ids(filterTagPaletteItems(items, s(c.query))), c.expected);
    }
}

TEST(TagPaletteItems, SelectionWraps) {
    struct Case {
        int index, step, count, expected;
    };
    const Case cases[] = {{0, 1, 3, 1}, {2, 1, 3, 0}, {0, -1, 3, 2}, {1, -1, 3, 0}, {0, 1, 0, 0}, {0, -1, 1, 0}};
    for (const Case& c : cases) EXPECT_EQ(stepTagPaletteSelection(c.index, c.step, c.count), c.expected);
}
