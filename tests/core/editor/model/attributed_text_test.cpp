#include <gtest/gtest.h>

#include "core/editor/model/attributed_text.h"

using namespace skerrow::kit;

namespace {

const Attribution kBold = Attribution::named(attr::bold);
const Attribution kItalics = Attribution::named(attr::italics);

std::vector<Span> spansOf(const AttributedText& t, const QString& id) {
    return t.spansWhere([&](const Attribution& a) { return a.id() == id; });
}

}  // namespace

TEST(AttributionTest, EqualityAndMergeRules) {
    struct Case {
        const char* name;
        Attribution a, b;
        bool equal;
    };
    const Case cases[] = {
        {"named same id", kBold, Attribution::named("bold"), true},
        {"named other id", kBold, kItalics, false},
        {"colour identical", Attribution::textColor("#FF0000"), Attribution::textColor("#FF0000"), true},
        {"colour differs in case", Attribution::textColor("#ff0000"), Attribution::textColor("#FF0000"), false},
        {"highlight vs colour", Attribution::highlight("#FF0000"), Attribution::textColor("#FF0000"), false},
        {"font size 1.2 and 1.2", Attribution::fontSize(1.2), Attribution::fontSize(1.2), true},
        {"font size 1.2 and 1.25", Attribution::fontSize(1.2), Attribution::fontSize(1.25), false},
        {"font size NaN", Attribution::fontSize(std::nan("")), Attribution::fontSize(std::nan("")), false},
        {"link same url", Attribution::link("https://a"), Attribution::link("https://a"), true},
        {"link other url", Attribution::link("https://a"), Attribution::link("https://b"), false},
        {"wiki syntax fresh stamps", Attribution::wikiSyntax(), Attribution::wikiSyntax(), false},
        {"custom payload", Attribution::custom("x", "1"), Attribution::custom("x", "1"), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
        EXPECT_EQ(c.a.canMergeWith(c.b), c.equal) << c.name;
        if (c.equal) {
            EXPECT_EQ(c.a.hash(), c.b.hash()) << c.name;
        }
    }
    const Attribution w = Attribution::wikiSyntax();
    EXPECT_EQ(w, Attribution(w));
}

TEST(AttributionTest, SetKeepsInsertionOrderAndUniqueness) {
    AttributionSet s;
    EXPECT_TRUE(s.add(kItalics));
    EXPECT_TRUE(s.add(kBold));
    EXPECT_FALSE(s.add(Attribution::named("italics")));
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s.items()[0], kItalics);
    EXPECT_TRUE(s.sameMembers(AttributionSet{kBold, kItalics}));
    EXPECT_FALSE(s == (AttributionSet{kBold, kItalics}));
}

TEST(AttributedTextTest, TouchingEqualRunsMergeAndDifferentValuesStayApart) {
    AttributedText t("abcdefgh");
    EXPECT_TRUE(t.addAttribution(kBold, 0, 2));
    EXPECT_TRUE(t.addAttribution(kBold, 3, 5));
    ASSERT_EQ(spansOf(t, "bold").size(), 1u);
    EXPECT_EQ(spansOf(t, "bold")[0].end, 5);

    EXPECT_TRUE(t.addAttribution(Attribution::textColor("#aa0000"), 0, 2));
    EXPECT_TRUE(t.addAttribution(Attribution::textColor("#AA0000"), 3, 4));  // touching, differs in case
    EXPECT_EQ(spansOf(t, "text_color").size(), 2u);

    EXPECT_TRUE(t.addAttribution(Attribution::fontSize(1.2), 0, 1));
    EXPECT_TRUE(t.addAttribution(Attribution::fontSize(1.2), 2, 3));
    EXPECT_EQ(spansOf(t, "font_size").size(), 1u);
}

TEST(AttributedTextTest, ConflictingOverlapIsRefusedAndChangesNothing) {
    AttributedText t("abcdefgh");
    ASSERT_TRUE(t.addAttribution(Attribution::textColor("#111111"), 2, 5));
    const AttributedText before = t;
    EXPECT_FALSE(t.addAttribution(Attribution::textColor("#222222"), 5, 7));
    EXPECT_EQ(t, before);
    EXPECT_FALSE(t.addAttribution(Attribution::fontSize(std::nan("")), 0, 1) &&
                 t.addAttribution(Attribution::fontSize(std::nan("")), 1, 2));
    EXPECT_TRUE(t.addAttribution(Attribution::textColor("#222222"), 6, 7));  // touching is fine
}

TEST(AttributedTextTest, RemoveCutsSpansAndQueriesAnswerPerOffset) {
    AttributedText t("abcdefgh");
    t.addAttribution(kBold, 0, 7);
    t.addAttribution(kItalics, 2, 3);
    t.removeAttribution(kBold, 3, 4);
    const auto bold = spansOf(t, "bold");
    ASSERT_EQ(bold.size(), 2u);
    EXPECT_EQ(bold[0].end, 2);
    EXPECT_EQ(bold[1].start, 5);
    EXPECT_TRUE(t.attributionsAt(2).contains(kItalics));
    EXPECT_TRUE(t.attributionsAt(2).contains(kBold));
    EXPECT_FALSE(t.attributionsAt(3).contains(kBold));
    EXPECT_FALSE(t.coversFully(kBold, 0, 5));
    EXPECT_TRUE(t.coversFully(kBold, 5, 7));
    EXPECT_TRUE(t.carries([](const Attribution& a) { return a.isNamed("italics"); }, 3, 6));
    t.removeAttributionsWhere([](const Attribution&) { return true; }, 0, 7);
    EXPECT_TRUE(t.spans().empty());
}

TEST(AttributedTextTest, SpliceFollowsTheCarryOverRule) {
    // "hello world" with "world" bold [6, 10].
    struct Case {
        const char* name;
        int start, end;
        QString inserted;
        QString text;
        int boldStart, boldEnd;  // -1: no bold left
    };
    const Case cases[] = {
        {"typed strictly inside takes the style", 8, 8, "XX", "hello woXXrld", 6, 12},
        {"typed just before the run does not", 6, 6, "X", "hello Xworld", 7, 11},
        {"typed just after the run does not", 11, 11, "X", "hello worldX", 6, 10},
        {"typed before moves the run", 0, 0, "ab", "abhello world", 8, 12},
        {"replacing the run's tail ends it with the new text", 9, 11, "Z", "hello worZ", 6, 9},
        {"replacing across the run's start", 4, 8, "-", "hell-rld", 4, 7},
        {"deleting the whole run drops it", 6, 11, "", "hello ", -1, -1},
    };
    for (const auto& c : cases) {
        AttributedText t("hello world");
        t.addAttribution(kBold, 6, 10);
        t.splice(c.start, c.end, c.inserted);
        EXPECT_EQ(t.text(), c.text) << c.name;
        const auto bold = spansOf(t, "bold");
        if (c.boldStart < 0) {
            EXPECT_TRUE(bold.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(bold.size(), 1u) << c.name;
        EXPECT_EQ(bold[0].start, c.boldStart) << c.name;
        EXPECT_EQ(bold[0].end, c.boldEnd) << c.name;
    }
}

TEST(AttributedTextTest, SpliceBetweenConflictingRunsKeepsBothOutsideTheEdit) {
    AttributedText t("rrrbbb");
    t.addAttribution(Attribution::textColor("red"), 0, 2);
    t.addAttribution(Attribution::textColor("blue"), 3, 5);
    t.splice(1, 4, "x");  // "r" + "x" + "bb"
    EXPECT_EQ(t.text(), "rxbb");
    const auto colours = spansOf(t, "text_color");
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(colours[0].attribution.payload(), "red");
    EXPECT_EQ(colours[0].start, 0);
    EXPECT_EQ(colours[0].end, 1);
    EXPECT_EQ(colours[1].attribution.payload(), "blue");
    EXPECT_EQ(colours[1].start, 2);
    EXPECT_EQ(colours[1].end, 3);
}

TEST(AttributedTextTest, PlaceholdersMoveWithEditsAndAreDroppedInsideReplacedRanges) {
    AttributedText t("ab");
    t.insertPlaceholder(1, {"math", "x^2"});
    EXPECT_EQ(t.text(), QString("a") + kPlaceholderChar + "b");
    EXPECT_EQ(t.plainText(), "ab");
    t.splice(0, 0, "zz");
    ASSERT_EQ(t.placeholders().size(), 1u);
    EXPECT_EQ(t.placeholders().begin()->first, 3);
    t.splice(2, 4, "");
    EXPECT_TRUE(t.placeholders().empty());
    EXPECT_EQ(t.text(), "zzb");
}

TEST(AttributedTextTest, SubstringSplitAndConcatenationKeepFormatting) {
    AttributedText t("one two three");
    t.addAttribution(kBold, 2, 9);
    t.insertPlaceholder(5, {"m", ""});  // inside the bold run: it carries over
    const auto [head, tail] = t.split(6);
    EXPECT_EQ(head.text().size() + tail.text().size(), t.text().size());
    ASSERT_EQ(spansOf(head, "bold").size(), 1u);
    EXPECT_EQ(spansOf(head, "bold")[0].start, 2);
    EXPECT_EQ(spansOf(head, "bold")[0].end, 5);
    EXPECT_EQ(spansOf(tail, "bold")[0].start, 0);
    EXPECT_EQ(spansOf(tail, "bold")[0].end, 4);
    EXPECT_EQ(head.placeholders().count(5), 1u);
    EXPECT_EQ(head.concatenated(tail), t);

    const AttributedText sub = t.substring(8, 100);
    EXPECT_EQ(sub.text(), " three");
    EXPECT_EQ(spansOf(sub, "bold")[0].end, 2);
    EXPECT_TRUE(t.substring(-5, -1).isEmpty());
}

TEST(AttributedTextTest, ReplaceInsertsFormattedTextWithoutSpreadingOuterRuns) {
    AttributedText t("abcdef");
    t.addAttribution(kBold, 0, 5);
    AttributedText ins("XY");
    ins.addAttribution(kItalics, 0, 1);
    t.replace(3, 3, ins);
    EXPECT_EQ(t.text(), "abcXYdef");
    EXPECT_FALSE(t.attributionsAt(3).contains(kBold));
    EXPECT_TRUE(t.attributionsAt(4).contains(kItalics));
    EXPECT_TRUE(t.attributionsAt(2).contains(kBold));
    EXPECT_TRUE(t.attributionsAt(5).contains(kBold));
}

TEST(AttributedTextTest, OutOfRangeArgumentsAreClampedNotFatal) {
    AttributedText t("abc");
    EXPECT_FALSE(t.addAttribution(kBold, 5, 9));
    EXPECT_TRUE(t.addAttribution(kBold, -4, 99));
    EXPECT_EQ(spansOf(t, "bold")[0].end, 2);
    t.splice(10, -3, "z");
    EXPECT_EQ(t.text(), "abcz");
    t.removeAttribution(kBold, -10, 100);
    EXPECT_TRUE(t.spans().empty());
    AttributedText empty;
    EXPECT_FALSE(empty.addAttribution(kBold, 0, 0));
    EXPECT_TRUE(empty.attributionsAt(0).isEmpty());
}
