#include "models/note_style_override.h"
#include "models/paper_size.h"
#include "utils/errors.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

std::optional<NoteStyleOverride> read(const char* text) {
    const json::Object o = json::parseObject(QString::fromUtf8(text));
    return NoteStyleOverride::fromJson(o);
}

}  // namespace

TEST(NoteStyleOverride, NothingOrEmptyObjectReadsAsNothingUnknownKeysAsEmpty) {
    EXPECT_FALSE(NoteStyleOverride::fromJson(nullptr));
    EXPECT_FALSE(read("{}"));
    const auto unknown = read(R"({"fontSize":12,"colour":"#000000"})");
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(unknown->isEmpty());
}

TEST(NoteStyleOverride, NumbersAreClampedToTheirRanges) {
    struct Case {
        const char* json;
        std::optional<double> NoteStyleOverride::*field;
        double expected;
    };
    const Case cases[] = {
        {R"({"font_size":100})", &NoteStyleOverride::fontSize, 72.0},
        {R"({"font_size":4})", &NoteStyleOverride::fontSize, 8.0},
        {R"({"font_size":16})", &NoteStyleOverride::fontSize, 16.0},
        {R"({"line_height":0.5})", &NoteStyleOverride::lineHeight, 1.0},
        {R"({"line_height":9})", &NoteStyleOverride::lineHeight, 3.0},
        {R"({"page_margin_left_mm":-5})", &NoteStyleOverride::pageMarginLeftMm, 0.0},
        {R"({"page_margin_top_mm":250.5})", &NoteStyleOverride::pageMarginTopMm, 100.0},
        {R"({"page_width_mm":5000})", &NoteStyleOverride::pageWidthMm, 2000.0},
        {R"({"page_height_mm":1})", &NoteStyleOverride::pageHeightMm, 10.0},
    };
    for (const auto& c : cases) {
        const auto s = read(c.json);
        ASSERT_TRUE(s && (*s).*c.field) << c.json;
        EXPECT_DOUBLE_EQ(*((*s).*c.field), c.expected) << c.json;
    }
}

TEST(NoteStyleOverride, ColoursAndEnumeratedTextsMustPassTheirTest) {
    struct Case {
        const char* json;
        bool kept;
    };
    const Case cases[] = {
        {R"({"font_color":"#a1b2c3"})", true},
        {R"({"font_color":"#A1B2C3"})", true},
        {R"({"font_color":"a1b2c3"})", false},
        {R"({"font_color":"#abc"})", false},
        {R"({"font_color":"#a1b2c3d4"})", false},
        {R"({"font_color":"#a1b2cg"})", false},
        {R"({"font_color":"#a1b2c3\n"})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.json)->fontColorHex.has_value(), c.kept) << c.json;

    const auto s = read(R"({"page_paper_preset":"a4","page_size_mode":"fixed","page_orientation":"sideways",)"
                        R"("decoration_density":"minimal","line_color":"#000000","paper_color":"#FFF"})");
    EXPECT_FALSE(s->pagePaperPreset);
    EXPECT_EQ(s->pageSizeMode, QStringLiteral("fixed"));
    EXPECT_FALSE(s->pageOrientation);
    EXPECT_EQ(s->decorationDensity, QStringLiteral("minimal"));
    EXPECT_EQ(s->lineColorHex, QStringLiteral("#000000"));
    EXPECT_FALSE(s->paperColorHex);
}

TEST(NoteStyleOverride, LenientKeysIgnoreWrongTypesStrictKeysFail) {
    const auto lenient = read(R"({"lined":"true","paper_style":5,"line_style":[],"ligature":1,"text_align":{},)"
                              R"("first_line_indent":"no","show_decorations":null,"favorite_pack_ids":"p"})");
    ASSERT_TRUE(lenient);
    EXPECT_TRUE(lenient->isEmpty());

    for (const char* text : {R"({"font_size":"16"})", R"({"font_family":16})", R"({"font_color":true})",
                             R"({"paper_color":[]})", R"({"line_color":1})", R"({"decoration_density":0})",
                             R"({"page_size_mode":false})", R"({"page_paper_preset":4})",
                             R"({"page_orientation":{}})", R"({"line_height":true})",
                             R"({"page_margin_right_mm":"1"})", R"({"page_height_mm":[297]})"}) {
        EXPECT_THROW(read(text), TypeError) << text;
    }
    // Null is as good as absent for the strict keys.
    EXPECT_TRUE(read(R"({"font_size":null,"font_family":null})")->isEmpty());
}

TEST(NoteStyleOverride, FavouritePackIdsKeepNonBlankTexts) {
    const auto s = read(R"({"favorite_pack_ids":["  ",3," pack a ",null,"b"]})");
    ASSERT_TRUE(s->favoritePackIds);
    EXPECT_EQ(*s->favoritePackIds, (QStringList{QStringLiteral(" pack a "), QStringLiteral("b")}));

    const auto blanks = read(R"({"favorite_pack_ids":[" ",""],"lined":true})");
    EXPECT_FALSE(blanks->favoritePackIds);
    EXPECT_EQ(json::write(blanks->toJson()), QStringLiteral(R"({"lined":true})"));

    NoteStyleOverride emptyList;
    emptyList.favoritePackIds = QStringList();
    EXPECT_TRUE(emptyList.isEmpty());
    EXPECT_EQ(json::write(emptyList.toJson()), QStringLiteral("{}"));
}

TEST(NoteStyleOverride, WritesSetFieldsInDeclarationOrderAndReadsBack) {
    const char* full =
        R"({"font_family":"Serif","font_size":16.0,"line_height":1.5,"font_color":"#111111","paper_color":"#222222",)"
        R"("paper_style":"grid","lined":true,"line_color":"#333333","line_style":"dashed","ligature":false,)"
        R"("text_align":"justify","first_line_indent":true,"show_decorations":false,"decoration_density":"normal",)"
        R"("favorite_pack_ids":["a","b"],"page_size_mode":"fixed","page_paper_preset":"Letter",)"
        R"("page_orientation":"landscape","page_margin_top_mm":10.0,"page_margin_right_mm":11.5,)"
        R"("page_margin_bottom_mm":12.0,"page_margin_left_mm":13.0,"page_width_mm":215.9,"page_height_mm":279.4})";
    const auto s = read(full);
    EXPECT_EQ(json::write(s->toJson()), QString::fromUtf8(full));

    // Keys given out of order come back in declaration order; integers become doubles.
    const auto shuffled = read(R"({"page_height_mm":300,"lined":false,"font_family":"Mono"})");
    EXPECT_EQ(json::write(shuffled->toJson()),
              QStringLiteral(R"({"font_family":"Mono","lined":false,"page_height_mm":300.0})"));
}

TEST(NoteStyleOverride, CanonicalStringHasOneSlotPerField) {
    EXPECT_EQ(NoteStyleOverride().toCanonicalString(), QString(23, QLatin1Char('|')));

    NoteStyleOverride s;
    s.fontFamily = QStringLiteral("Serif");
    s.fontSize = 16;
    s.lineHeight = 1.5;
    s.lined = false;
    s.favoritePackIds = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    s.pageHeightMm = 0.00001;
    const QStringList parts = s.toCanonicalString().split(QLatin1Char('|'));
    ASSERT_EQ(parts.size(), 24);
    EXPECT_EQ(parts[0], QStringLiteral("Serif"));
    EXPECT_EQ(parts[1], QStringLiteral("16.0"));
    EXPECT_EQ(parts[2], QStringLiteral("1.5"));
    EXPECT_EQ(parts[6], QStringLiteral("false"));
    EXPECT_EQ(parts[14], QStringLiteral("a,b"));
    EXPECT_EQ(parts[23], QStringLiteral("0.00001"));
    EXPECT_EQ(canonicalNumber(0.1 + 0.2), QStringLiteral("0.30000000000000004"));
}

TEST(NoteStyleOverride, DiffKeepsOnlyChangedChoices) {
    NoteStyleOverride base;
    base.fontSize = 16.0;
    base.fontFamily = QStringLiteral("Serif");
    base.lined = false;
    base.favoritePackIds = QStringList{QStringLiteral("a"), QStringLiteral("b")};

    NoteStyleOverride chosen = base;
    chosen.fontSize = 16.004;
    EXPECT_FALSE(NoteStyleOverride::diff(chosen, base));

    chosen.fontSize = 16.01;
    auto d = NoteStyleOverride::diff(chosen, base);
    ASSERT_TRUE(d);
    EXPECT_EQ(json::write(d->toJson()), QStringLiteral(R"({"font_size":16.01})"));

    chosen = base;
    chosen.lined = true;
    chosen.favoritePackIds = QStringList{QStringLiteral("b"), QStringLiteral("a")};
    chosen.pageOrientation = QStringLiteral("landscape");  // base has none: a change
    d = NoteStyleOverride::diff(chosen, base);
    ASSERT_TRUE(d);
    EXPECT_EQ(json::write(d->toJson()),
              QStringLiteral(R"({"lined":true,"favorite_pack_ids":["b","a"],"page_orientation":"landscape"})"));
}

TEST(NoteStyleOverride, CopyWithClearsOnlyFlaggedFields) {
    const auto s = read(R"({"font_family":"Serif","font_size":20,"text_align":"center","page_width_mm":100})");
    const NoteStyleOverride c = s->copyWith({.fontFamily = true, .textAlign = true});
    EXPECT_EQ(json::write(c.toJson()), QStringLiteral(R"({"font_size":20.0,"page_width_mm":100.0})"));

    const auto indent = read(R"({"font_size":20,"first_line_indent":true})");
    EXPECT_EQ(json::write(indent->copyWith({.firstLineIndent = true}).toJson()), QStringLiteral(R"({"font_size":20.0})"));
}

TEST(PaperSize, PresetsAndLocaleDefaults) {
    EXPECT_EQ(PaperSize::fromPresetId(QStringLiteral("A4")), PaperSize::a4);
    EXPECT_EQ(PaperSize::fromPresetId(QStringLiteral("a4")), PaperSize::a4);
    EXPECT_EQ(PaperSize::fromPresetId(QStringLiteral("LETTER")), PaperSize::letter);
    EXPECT_EQ(PaperSize::fromPresetId(QStringLiteral("Legal")), PaperSize::legal);
    EXPECT_EQ(PaperSize::fromPresetId(QStringLiteral("Custom"), PaperSize::a5), PaperSize::a5);

    EXPECT_EQ(PaperSize::getDefaultForLocale(QLocale(QLocale::French, QLocale::Canada)), PaperSize::letter);
    EXPECT_EQ(PaperSize::getDefaultForLocale(QLocale(QLocale::German, QLocale::Germany)), PaperSize::a4);
    EXPECT_EQ(PaperSize::getDefaultForLocale(QStringLiteral("fr_CA")), PaperSize::letter);
    EXPECT_EQ(PaperSize::getDefaultForLocale(QStringLiteral("en-US")), PaperSize::letter);
    EXPECT_EQ(PaperSize::getDefaultForLocale(QStringLiteral("en_US.UTF-8")), PaperSize::letter);
    EXPECT_EQ(PaperSize::getDefaultForLocale(QStringLiteral("zh_Hans_CN")), PaperSize::a4);
    EXPECT_EQ(PaperSize::getDefaultForLocale(QStringLiteral("en")), PaperSize::a4);

    EXPECT_NEAR(PaperSize(PaperSize::a4).size().width(), 595.28, 0.01);
    EXPECT_NEAR(PaperSize(PaperSize::a4).size().height(), 841.89, 0.01);
    EXPECT_EQ(PaperSize(PaperSize::letter).size(), QSizeF(612, 792));
    EXPECT_EQ(PaperSize(PaperSize::legal).landscapeSize(), QSizeF(1008, 612));
    EXPECT_EQ(PaperSize(PaperSize::letter).description(), QStringLiteral("8.5×11\""));
    EXPECT_EQ(PaperSize(PaperSize::a5).label(), QStringLiteral("A5"));
}
