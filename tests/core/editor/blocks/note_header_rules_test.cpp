// The note header's rules without widgets: snapping heights to the rule unit, the header
// style table, the generated date title, the top padding, how many tags show and the colour
// of a grey tag's dot.

#include "core/editor/blocks/header_presets.h"
#include "core/editor/blocks/note_header_rules.h"
#include "core/editor/rule_unit.h"

#include <gtest/gtest.h>

using namespace skerrow;

TEST(SnapHeightToRuleUnit, WholeUnitsWithNoTolerance) {
    struct Case {
        double height, unit, snapped;
    };
    for (const Case& c : {Case{24, 24, 24}, Case{24.01, 24, 48}, Case{10, 24, 24}, Case{0, 24, 0}, Case{30, 24, 48},
                          Case{72, 24, 72}, Case{30, 0, 30}, Case{30, -5, 30}, Case{-3, 24, -3}})
        EXPECT_DOUBLE_EQ(snapHeightToRuleUnit(c.height, c.unit), c.snapped) << c.height << " / " << c.unit;
}

TEST(HeaderPresetRegistry, OneRowPerStyleWithItsSupportFlags) {
    struct Row {
        HeaderStyle style;
        const char* id;
        const char* nameKey;
        MetaDisplayMode mode;
        QStringList featured;
        bool subtitle, author, abstractText, cover;
    };
    using M = MetaDisplayMode;
    const Row rows[] = {
        {HeaderStyle::defaultStyle, "defaultStyle", "header_style_default", M::always, {}, false, false, false, false},
        {HeaderStyle::minimal, "minimal", "header_style_minimal", M::hoverFadeIn, {}, false, false, false, false},
        {HeaderStyle::classic, "classic", "header_style_classic", M::hoverFadeIn, {}, false, false, false, false},
        {HeaderStyle::magazine, "magazine", "header_style_magazine", M::hoverFadeIn, {"subtitle"}, true, false, false, true},
        {HeaderStyle::newspaper, "newspaper", "header_style_newspaper", M::hoverFadeIn, {}, true, false, false, true},
        {HeaderStyle::academic, "academic", "header_style_academic", M::hoverFadeIn, {"subtitle", "authorLine", "abstractText"}, true, true, true, false},
        {HeaderStyle::creative, "creative", "header_style_creative", M::always, {}, true, true, true, true},
    };
    for (const Row& r : rows) {
        const HeaderStyleMeta& m = HeaderPresetRegistry::getMeta(r.style);
        SCOPED_TRACE(r.id);
        EXPECT_EQ(m.style, r.style);
        EXPECT_EQ(m.id, QLatin1String(r.id));
        EXPECT_EQ(m.id, headerStyleId(r.style));  // the stored id of the style
        EXPECT_EQ(m.nameKey, QLatin1String(r.nameKey));
        EXPECT_FALSE(m.icon.isEmpty());
        EXPECT_EQ(m.metaDisplayMode, r.mode);
        EXPECT_EQ(m.featuredFields, r.featured);
        EXPECT_EQ(m.supportsSubtitle, r.subtitle);
        EXPECT_EQ(m.supportsAuthorLine, r.author);
        EXPECT_EQ(m.supportsAbstract, r.abstractText);
        EXPECT_EQ(m.supportsCoverImage, r.cover);
    }
    // Creative has its row but is not offered.
    const std::vector<HeaderStyle> offered = {HeaderStyle::defaultStyle, HeaderStyle::minimal,   HeaderStyle::classic,
                                              HeaderStyle::magazine,     HeaderStyle::newspaper, HeaderStyle::academic};
    EXPECT_EQ(HeaderPresetRegistry::availableStyles(), offered);
}

TEST(DefaultDateTitle, TheGeneratedTitlesAndTheirNearMisses) {
    struct Case {
        const char* title;
        bool generated;
    };
    const Case cases[] = {
        {"2024年3月5日 14:30", true},
        {"  2024 年 3 月 5 日 14:30  ", true},
        {"Mar 5, 2024, 2:30 PM", true},
        {"March 5 2024 14:30", true},
        {"5 March 2024 14:30", true},
        {"mar 5, 2024, 2:30 pm", true},  // case is ignored
        {"Mar 5, 2024", false},           // no time
        {"2024年3月5日", false},
        {"Meeting Mar 5, 2024, 2:30 PM", false},  // words before the date
        {"Mar 5, 2024, 2:30 PM notes", false},
        {"Ma 5, 2024, 2:30 PM", false},  // a month name of two letters
        {"2024-03-05 14:30", false},
        {"5 March 2024 14:3", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(looksLikeDefaultDateTitle(QString::fromUtf8(c.title)), c.generated) << c.title;
}

TEST(HeaderTopPadding, WholeRuleUnitsAndAtLeastOne) {
    EXPECT_DOUBLE_EQ(headerTopPadding(40, 24), 48);
    EXPECT_DOUBLE_EQ(headerTopPadding(0, 24), 24);
    EXPECT_DOUBLE_EQ(headerTopPadding(48, 24), 48);
    EXPECT_DOUBLE_EQ(headerTopPadding(40, 0), 40);  // no typography: the margin as it is
}

TEST(ShownTagCount, WideNarrowCompactAndExpanded) {
    struct Case {
        int tags;
        bool expanded, narrow;
        TagListForm form;
        int shown;
    };
    using F = TagListForm;
    for (const Case& c : {Case{5, false, false, F::ordinary, 3}, Case{5, false, true, F::ordinary, 2}, Case{5, false, false, F::compact, 2},
                          Case{5, true, false, F::ordinary, 5}, Case{5, true, false, F::compact, 5}, Case{2, false, false, F::ordinary, 2},
                          Case{3, false, false, F::ordinary, 3}, Case{0, false, false, F::ordinary, 0}})
        EXPECT_EQ(shownTagCount(c.tags, c.expanded, c.narrow, c.form), c.shown) << c.tags << c.expanded << c.narrow;
}

TEST(TagDotColor, AGreyTagGetsAHueFromItsNameStableAcrossRuns) {
    // The hash is fixed: the same hue in every run, on every machine.
    EXPECT_EQ(stableTextHash(QStringLiteral("a")), 0xE40C292Cu);
    const QColor grey(0x9e, 0x9e, 0x9e);
    const QColor light = tagDotColor(QStringLiteral("project"), grey, false);
    EXPECT_EQ(light.hslHue(), int(stableTextHash(QStringLiteral("project")) % 360u));
    EXPECT_NEAR(light.hslSaturationF(), 0.55, 0.01);
    EXPECT_NEAR(light.lightnessF(), 0.45, 0.01);
    EXPECT_EQ(light.alpha(), 255);
    EXPECT_EQ(tagDotColor(QStringLiteral("project"), grey, false), light);  // the same on every build
    EXPECT_NEAR(tagDotColor(QStringLiteral("project"), grey, true).lightnessF(), 0.65, 0.01);
    EXPECT_NE(tagDotColor(QStringLiteral("travel"), grey, false).hslHue(), light.hslHue());
    // A coloured style keeps its colour; none at all counts as grey.
    const QColor blue(0x1e, 0x88, 0xe5);
    EXPECT_EQ(tagDotColor(QStringLiteral("project"), blue, false), blue);
    EXPECT_EQ(tagDotColor(QStringLiteral("project"), QColor(), false), light);
}
