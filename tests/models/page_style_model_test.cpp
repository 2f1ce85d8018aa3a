#include "models/page_style_model.h"

#include <gtest/gtest.h>

using namespace skerrow;
using Target = PageStyleWrite::Target;

namespace {

NoteStyleOverride style(const char* text) {
    return *NoteStyleOverride::fromJson(json::parseObject(QString::fromUtf8(text)));
}

GlobalNoteStyle globals() {
    GlobalNoteStyle g;
    g.fontSize = 16;
    g.lineHeight = 1.5;
    g.fontColorHex = QStringLiteral("#333333");
    g.paperColorHex = QStringLiteral("#FFFFFF");
    g.paperStyle = QStringLiteral("blank");
    g.lineColorHex = QStringLiteral("#E0E0E0");
    g.lineStyle = QStringLiteral("solid");
    g.ligature = true;
    g.textAlign = QStringLiteral("left");
    g.pageSizeMode = QStringLiteral("adaptive");
    g.pagePaperPreset = QStringLiteral("A4");
    g.pageOrientation = QStringLiteral("portrait");
    g.favoritePackIds = {QStringLiteral("builtin.stamps")};
    return g;
}

PageStyleModel::Inputs inputs(std::optional<NoteStyleOverride> note = std::nullopt,
                              std::optional<NoteStyleOverride> kind = std::nullopt, bool canNote = true,
                              bool canKind = true) {
    PageStyleModel::Inputs in;
    in.global = globals();
    in.noteOverride = std::move(note);
    in.kindOverride = std::move(kind);
    in.canWriteNote = canNote;
    in.canWriteKind = canKind;
    return in;
}

}  // namespace

TEST(PageStyleModel, ResolvesEachValueFromTheFirstLayerOfTheScope) {
    const auto kind =
        style(R"({"font_size":20,"line_height":2.0,"paper_color":"#111111","favorite_pack_ids":["builtin.tape"]})");
    const auto note = style(R"({"font_size":30})");
    PageStyleModel m(inputs(note, kind));
    ASSERT_EQ(m.scope(), StyleScope::note);

    struct Case {
        StyleScope scope;
        double fontSize, lineHeight;
        const char* paper;
        QStringList packs;
    };
    const Case cases[] = {
        {StyleScope::note, 30, 2.0, "#111111", {}},  // the note's list only, never the kind's
        {StyleScope::kind, 20, 2.0, "#111111", {QStringLiteral("builtin.tape")}},
        {StyleScope::global, 16, 1.5, "#FFFFFF", {QStringLiteral("builtin.stamps")}},
    };
    for (const Case& c : cases) {
        m.setScope(c.scope);
        SCOPED_TRACE(int(c.scope));
        EXPECT_DOUBLE_EQ(m.values().fontSize, c.fontSize);
        EXPECT_DOUBLE_EQ(m.values().lineHeight, c.lineHeight);
        EXPECT_EQ(m.values().paperColorHex, QLatin1String(c.paper));
        EXPECT_EQ(m.values().favoritePackIds, c.packs);
    }
}

TEST(PageStyleModel, ClampsTheFontSizeAndLinksNearlyEqualMargins) {
    struct Case {
        double stored, shown;
        double left;
        bool linked;
    };
    for (const Case& c : {Case{10, 12, 20.04, true}, Case{90, 80, 20.05, false}, Case{16, 16, 20, true}}) {
        PageStyleModel::Inputs in = inputs();
        in.global.fontSize = c.stored;
        in.global.pageMarginTopMm = in.global.pageMarginRightMm = in.global.pageMarginBottomMm = 20;
        in.global.pageMarginLeftMm = c.left;
        const PageStyleModel m(in);
        EXPECT_DOUBLE_EQ(m.values().fontSize, c.shown);
        EXPECT_EQ(m.marginsLinked(), c.linked) << c.left;
    }
}

TEST(PageStyleModel, StartsAtTheNoteOnlyWhenTheNoteCanBeWritten) {
    const PageStyleModel without(inputs(std::nullopt, std::nullopt, false, true));
    EXPECT_EQ(without.scope(), StyleScope::global);
    EXPECT_EQ(without.offeredScopes(), (std::vector<StyleScope>{StyleScope::global, StyleScope::kind}));
    const PageStyleModel with(inputs());
    EXPECT_EQ(with.scope(), StyleScope::note);
}

TEST(PageStyleModel, SendsEachEditToTheTargetTheScopeAndCallbacksAllow) {
    struct Case {
        StyleScope scope;
        bool canNote, canKind;
        Target target;
        bool rewritesNote;
    };
    const Case cases[] = {
        {StyleScope::note, true, true, Target::noteOverride, false},
        {StyleScope::kind, true, true, Target::kindOverride, true},
        {StyleScope::kind, false, true, Target::kindOverride, false},
        {StyleScope::global, true, true, Target::globalStyle, true},
        {StyleScope::global, false, false, Target::globalStyle, false},
    };
    for (const Case& c : cases) {
        PageStyleModel m(inputs(style(R"({"line_height":2.0,"font_size":20})"), std::nullopt, c.canNote, c.canKind));
        m.setScope(c.scope);
        const PageStyleWrite w = m.setLineHeight(1.8);
        SCOPED_TRACE(int(c.scope));
        EXPECT_EQ(w.target, c.target);
        EXPECT_EQ(w.rewritesNote, c.rewritesNote);
        if (c.rewritesNote) {
            // Only the field sent leaves the note; its font size stays.
            ASSERT_TRUE(w.noteAfter);
            EXPECT_FALSE(w.noteAfter->lineHeight);
            EXPECT_EQ(w.noteAfter->fontSize, 20);
        }
    }
}

TEST(PageStyleModel, WithoutANoteTargetTheNoteScopeWritesTheSettings) {
    PageStyleModel::Inputs in = inputs(std::nullopt, std::nullopt, true, false);
    PageStyleModel m(in);
    in.canWriteNote = false;
    m.setInputs(in);  // the note's callback went away: back to global
    EXPECT_EQ(m.scope(), StyleScope::global);
    EXPECT_EQ(m.setFontSize(20).target, Target::globalStyle);
}

TEST(PageStyleModel, TheOverrideHoldsOnlyWhatDiffersFromTheLayersBelow) {
    const auto kind = style(R"({"font_family":"Georgia","decoration_density":"normal"})");
    PageStyleModel m(inputs(std::nullopt, kind));
    EXPECT_FALSE(m.setFontSize(16.005).override);  // 0.005: the same size
    const PageStyleWrite by01 = m.setFontSize(16.01);
    ASSERT_TRUE(by01.override);
    EXPECT_DOUBLE_EQ(*by01.override->fontSize, 16.01);

    m.setFontSize(16);
    const PageStyleWrite same = m.setFont(QStringLiteral("Georgia"));
    EXPECT_FALSE(same.override);  // equal to the kind's font: nothing stored
    m.setScope(StyleScope::note);
    EXPECT_FALSE(m.setDecorationDensity(QStringLiteral("minimal")).override->fontFamily);
    EXPECT_FALSE(m.setDecorationDensity(QStringLiteral("normal")).override);  // the kind says normal already

    // The kind scope compares with the global settings alone.
    m.setScope(StyleScope::kind);
    const PageStyleWrite k = m.setFontSize(18);
    ASSERT_TRUE(k.override);
    EXPECT_EQ(k.override->fontFamily, QStringLiteral("Georgia"));
    EXPECT_EQ(k.override->decorationDensity, QStringLiteral("normal"));
}

TEST(PageStyleModel, TheGlobalWriteCarriesTheFirstLineIndentAndNoDecorations) {
    PageStyleModel m(inputs(style(R"({"first_line_indent":false,"show_decorations":false})")));
    m.setScope(StyleScope::global);
    const PageStyleWrite w = m.setFirstLineIndent(true);
    EXPECT_EQ(w.target, Target::globalStyle);
    EXPECT_TRUE(w.global.firstLineIndent);
    ASSERT_TRUE(w.noteAfter);
    EXPECT_FALSE(w.noteAfter->firstLineIndent);
    EXPECT_EQ(w.noteAfter->showDecorations, false);

    // No global setting holds the decoration switch or the density.
    EXPECT_FALSE(m.decorationsEditable());
    EXPECT_TRUE(m.setShowDecorations(true).isNone());
    EXPECT_TRUE(m.setDecorationDensity(QStringLiteral("minimal")).isNone());
    EXPECT_TRUE(m.values().showDecorations);
    // The favourites have one.
    const PageStyleWrite fav = m.setFavoritePack(QStringLiteral("builtin.tape"), true);
    EXPECT_EQ(fav.global.favoritePackIds,
              (QStringList{QStringLiteral("builtin.stamps"), QStringLiteral("builtin.tape")}));
}

TEST(PageStyleModel, FavouritesKeepTheOrderOfSelection) {
    PageStyleModel m(inputs());
    m.setFavoritePack(QStringLiteral("builtin.tape"), true);
    m.setFavoritePack(QStringLiteral("builtin.stickers"), true);
    const PageStyleWrite w = m.setFavoritePack(QStringLiteral("builtin.tape"), true);
    EXPECT_EQ(w.override->favoritePackIds,
              (QStringList{QStringLiteral("builtin.tape"), QStringLiteral("builtin.stickers")}));
    EXPECT_EQ(m.setFavoritePack(QStringLiteral("builtin.tape"), false).override->favoritePackIds,
              QStringList{QStringLiteral("builtin.stickers")});
}

TEST(PageStyleModel, ClearsOneFieldOfTheEditedScope) {
    // The kind's only field: the kind theme goes.
    PageStyleModel k(inputs(std::nullopt, style(R"({"line_height":2.0})")));
    k.setScope(StyleScope::kind);
    EXPECT_EQ(k.overrideMarker(PageStyleField::lineHeight), StyleScope::kind);
    const PageStyleWrite kw = k.clearField(QStringLiteral("lineHeight"));
    EXPECT_EQ(kw.target, Target::kindOverride);
    EXPECT_FALSE(kw.override);
    EXPECT_DOUBLE_EQ(k.values().lineHeight, 1.5);  // the global value shows at once
    EXPECT_FALSE(k.overrideMarker(PageStyleField::lineHeight));

    // The first-line indent's clear removes it.
    PageStyleModel n(inputs(style(R"({"first_line_indent":true,"font_size":20})")));
    EXPECT_TRUE(n.values().firstLineIndent);
    const PageStyleWrite nw = n.clearField(QStringLiteral("firstLineIndent"));
    ASSERT_TRUE(nw.override);
    EXPECT_FALSE(nw.override->firstLineIndent);
    EXPECT_EQ(nw.override->fontSize, 20);
    EXPECT_FALSE(n.values().firstLineIndent);

    EXPECT_TRUE(n.clearField(QStringLiteral("showDecorations")).isNone());
    n.setScope(StyleScope::global);
    EXPECT_TRUE(n.clearField(QStringLiteral("fontSize")).isNone());
    EXPECT_FALSE(n.overrideMarker(PageStyleField::fontSize));
}

TEST(PageStyleModel, PaperStylesSwitchTheRuledLines) {
    PageStyleModel m(inputs());
    m.choosePaperStyle(QStringLiteral("grid"));
    EXPECT_TRUE(m.setLineStyle(QStringLiteral("dashed")).isNone());  // not lined: the block ignores input
    m.choosePaperStyle(QStringLiteral("line"));
    m.setLineStyle(QStringLiteral("dashed"));
    m.choosePaperStyle(QStringLiteral("line"));
    EXPECT_EQ(m.values().lineStyle, QStringLiteral("solid"));
    EXPECT_TRUE(m.values().lined);
    m.setLineStyle(QStringLiteral("dashed"));
    m.choosePaperStyle(QStringLiteral("grid"));
    EXPECT_FALSE(m.values().lined);
    EXPECT_EQ(m.values().lineStyle, QStringLiteral("dashed"));
    m.choosePaperStyle(QStringLiteral("blank"));
    EXPECT_TRUE(m.setLined(true).isNone());
}

TEST(PageStyleModel, PageLayoutPresetsSizesAndMargins) {
    PageStyleModel m(inputs(std::nullopt, std::nullopt, false, false));
    m.choosePaperPreset(QStringLiteral("Letter"));
    const PageStyleWrite custom = m.choosePaperPreset(QStringLiteral("Custom"));
    EXPECT_EQ(custom.target, Target::pageLayout);
    EXPECT_DOUBLE_EQ(custom.pageLayout.widthMm, 215.9);
    EXPECT_DOUBLE_EQ(custom.pageLayout.heightMm, 279.4);
    EXPECT_EQ(m.widthText(), QStringLiteral("210"));  // the fields are refilled on resolution only

    for (const char* bad : {"0", "-5", "abc", "9.9", "2000.5", "", "nan", "inf"})
        EXPECT_TRUE(m.submitPageWidth(QString::fromLatin1(bad)).isNone()) << bad;
    EXPECT_DOUBLE_EQ(m.values().pageWidthMm, 215.9);
    EXPECT_DOUBLE_EQ(m.submitPageWidth(QStringLiteral("10")).pageLayout.widthMm, 10);
    EXPECT_DOUBLE_EQ(m.submitPageHeight(QStringLiteral(" 2000 ")).pageLayout.heightMm, 2000);

    EXPECT_DOUBLE_EQ(m.setMargins(25.4, 25.4, 25.4, 25.4).pageLayout.meanMarginMm, 25.4);
    EXPECT_DOUBLE_EQ(m.setMargins(10, 20, 30, 40).pageLayout.meanMarginMm, 25);

    m.choosePaperPreset(QStringLiteral("A4"));
    const PageStyleWrite land = m.setPageOrientation(QStringLiteral("landscape"));
    EXPECT_DOUBLE_EQ(land.pageLayout.widthMm, 210);
    EXPECT_DOUBLE_EQ(land.pageLayout.heightMm, 297);
}

TEST(PageStyleModel, ANoteScopePageEditStoresTheLayoutInTheNote) {
    PageStyleModel m(inputs());
    const PageStyleWrite w = m.setPageSizeMode(QStringLiteral("fixed"));
    EXPECT_EQ(w.target, Target::noteOverride);
    ASSERT_TRUE(w.override);
    EXPECT_EQ(w.override->pageSizeMode, QStringLiteral("fixed"));
    EXPECT_FALSE(w.override->pageWidthMm);
}

TEST(PageStyleModel, SteppersClampAndKeepOneDecimal) {
    struct Case {
        double value, step, lo, hi;
        bool isInt;
        int dir;
        double want;
    };
    const Case cases[] = {{2.35, 0.1, 0.8, 2.4, false, +1, 2.4}, {0.85, 0.1, 0.8, 2.4, false, -1, 0.8},
                          {1.55, 0.1, 0.8, 2.4, false, +1, 1.7}, {48, 1, 10, 48, true, +1, 48},
                          {60, 1, 10, 48, true, -1, 48},         {13.6, 1, 10, 48, true, +1, 15}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(pagestyle::stepValue(c.value, c.step, c.lo, c.hi, c.isInt, c.dir), c.want) << c.value;
}

TEST(PageStyleModel, SummaryTextsAndTheOnePaperCatalogue) {
    EXPECT_EQ(pagestyle::summaryFontName(QStringLiteral("Microsoft YaHei UI")), QStringLiteral("Microsoft Ya.."));
    EXPECT_EQ(pagestyle::summaryFontName(QStringLiteral("Abcdefghijklmn")), QStringLiteral("Abcdefghijklmn"));
    EXPECT_EQ(pagestyle::summaryFontSize(16.5), 17);
    EXPECT_EQ(pagestyle::summaryFontSize(16.4), 16);

    struct Case {
        const char* hex;
        std::optional<QString> name;
    };
    const Case cases[] = {{"#faf3e0", QStringLiteral("Soft Beige")},
                          {"#EFF3E8", std::nullopt},
                          {"#272822", QStringLiteral("Monokai")},  // a dark paper past the first 42
                          {"#22272E", QStringLiteral("GitHub Dark")}};
    for (const Case& c : cases) {
        PageStyleModel m(inputs());
        m.setPaperColor(QString::fromLatin1(c.hex));
        EXPECT_EQ(m.paperColorName(false), c.name) << c.hex;
    }
}

// --- Presets ---------------------------------------------------------------------------------

TEST(PageStylePresets, BuiltInsSpeakTheLanguage) {
    struct Case {
        bool chinese;
        const char* id;
        std::optional<QString> font;
        const char* name;
    };
    const Case cases[] = {{true, "writing", QStringLiteral("KaiTi"), "书写"},
                          {false, "writing", QStringLiteral("Georgia"), "Writing"},
                          {true, "structured", std::nullopt, "理序"},
                          {false, "structured", QStringLiteral("Segoe UI"), "Structured"},
                          {false, "dark", QStringLiteral("Segoe UI"), "Nocturne"}};
    for (const Case& c : cases) {
        const auto all = pagestyle::builtInPresets(c.chinese);
        ASSERT_EQ(all.size(), 8u);
        const auto it =
            std::find_if(all.begin(), all.end(), [&](const auto& p) { return p.id == QLatin1String(c.id); });
        ASSERT_NE(it, all.end());
        EXPECT_EQ(it->fontFamily, c.font);
        EXPECT_EQ(it->name, QString::fromUtf8(c.name));
        EXPECT_TRUE(it->isBuiltIn);
    }
    EXPECT_EQ(pagestyle::builtInPresetName(QStringLiteral("nope"), false), QStringLiteral("nope"));
    EXPECT_TRUE(pagestyle::builtInPresetDesc(QStringLiteral("nope"), true).isEmpty());
}

TEST(PageStylePresets, MatchingToleratesSmallSizeDifferences) {
    const auto writing = pagestyle::builtInPresets(false)[2];
    pagestyle::Look look;
    look.paperStyle = writing.paperStyle;
    look.paperColorHex = writing.paperColorHex.toLower();
    look.lineColorHex = writing.lineColorHex;
    look.lineStyle = writing.lineStyle;
    look.fontColorHex = writing.fontColorHex;
    look.fontFamily = writing.fontFamily;
    look.lined = writing.lined;
    look.lineHeight = writing.lineHeight + 0.04;
    look.fontSize = writing.fontSize - 0.4;
    EXPECT_TRUE(writing.matchesAll(look));
    look.fontSize = writing.fontSize - 0.5;
    EXPECT_FALSE(writing.matchesAll(look));
    look.fontSize = writing.fontSize;
    look.fontFamily.reset();
    EXPECT_FALSE(writing.matchesAll(look));
    look.fontColorHex = QStringLiteral("#000000");
    EXPECT_TRUE(writing.matchesPartial(look.paperColorHex, look.paperStyle));
}

TEST(PageStylePresets, ApplyingAndTappingAgainReverts) {
    PageStyleModel m(inputs());
    m.setScope(StyleScope::global);
    const PageStyleValues before = m.values();
    const auto presets = m.themePresets();
    const auto& writing = presets[2];
    const auto& editorial = presets[4];
    EXPECT_FALSE(m.activePresetName());

    m.selectSegment(3);
    const PageStyleModel::PresetApplied a = m.applyPreset(writing);
    EXPECT_EQ(a.write.target, Target::globalStyle);
    EXPECT_EQ(a.headerStyle, QStringLiteral("classic"));
    EXPECT_EQ(m.segment(), 0);
    EXPECT_EQ(m.activePresetName(), QStringLiteral("Writing"));
    EXPECT_TRUE(m.canRevert(QStringLiteral("writing")));

    const PageStyleModel::PresetApplied e = m.applyPreset(editorial);
    EXPECT_TRUE(e.dropCap);
    EXPECT_EQ(m.headerDensity(), QStringLiteral("expanded"));
    const PageStyleModel::PresetApplied back = m.applyPreset(editorial);
    EXPECT_EQ(back.headerStyle, QStringLiteral("defaultStyle"));
    EXPECT_FALSE(back.dropCap);
    EXPECT_EQ(m.values(), before);
    EXPECT_FALSE(m.canRevert(QStringLiteral("editorial")));
    EXPECT_EQ(back.write.global.fontSize, before.fontSize);

    // The density is the tab's own until the settings' density is read again.
    EXPECT_EQ(m.headerDensity(), QStringLiteral("comfortable"));
}

TEST(PageStylePresets, ModifiedWhenOnlyThePaperMatches) {
    PageStyleModel m(inputs());
    const auto writing = m.themePresets()[2];
    m.applyPreset(writing);
    m.setFontColor(QStringLiteral("#123456"));
    EXPECT_FALSE(m.presetActive(writing));
    EXPECT_TRUE(m.presetModified(writing));
}

TEST(PageStylePresets, StoredFormIsByteExact) {
    pagestyle::EditorThemePreset p;
    p.id = QStringLiteral("1700000000000000");
    p.name = QStringLiteral("Mine");
    p.fontSize = 16;
    EXPECT_EQ(
        pagestyle::encodeCustomPresets({p}),
        QStringLiteral(R"([{"id":"1700000000000000","name":"Mine","paperStyle":"blank","paperColorHex":"#FFFFFF",)"
                       R"("lineColorHex":"#CCCCCC","lineStyle":"solid","fontColorHex":"#000000","fontFamily":null,)"
                       R"("fontSize":16.0,"lineHeight":1.5,"lined":false,"ligature":false,)"
                       R"("headerStyleId":"defaultStyle","headerDensityId":"comfortable","dropCap":false,)"
                       R"("textAlign":"left"}])"));
    const auto back = pagestyle::loadCustomPresets(pagestyle::encodeCustomPresets({p}));
    ASSERT_EQ(back.presets.size(), 1u);
    EXPECT_EQ(back.presets[0], p);
    const auto sparse = pagestyle::loadCustomPresets(QStringLiteral(R"([{"fontSize":17}])"));
    ASSERT_EQ(sparse.presets.size(), 1u);
    EXPECT_EQ(sparse.presets[0].paperColorHex, QStringLiteral("#FFFFFF"));
    EXPECT_DOUBLE_EQ(sparse.presets[0].fontSize, 17);
}

TEST(PageStylePresets, OneUnreadableEntryIsSkippedAndUnreadableTextIsSetAside) {
    const auto one =
        pagestyle::loadCustomPresets(QStringLiteral(R"([{"id":"1","fontSize":"big"},{"id":"2","name":"Kept"},7])"));
    ASSERT_EQ(one.presets.size(), 1u);
    EXPECT_EQ(one.presets[0].name, QStringLiteral("Kept"));
    EXPECT_EQ(one.skipped, 2);
    EXPECT_FALSE(one.notAList);
    EXPECT_TRUE(pagestyle::loadCustomPresets(QStringLiteral("{oops")).notAList);
    EXPECT_TRUE(pagestyle::loadCustomPresets(QStringLiteral(R"({"id":"1"})")).notAList);
    EXPECT_FALSE(pagestyle::loadCustomPresets(QString()).notAList);

    PageStyleModel::Inputs in = inputs();
    in.customPresetsJson = QStringLiteral("{oops");
    PageStyleModel m(in);
    const PageStyleWrite first = m.saveCurrentAsPreset(QStringLiteral("  Mine  "), 42);
    EXPECT_EQ(first.target, Target::customPresets);
    EXPECT_EQ(first.setAside, QStringLiteral("{oops"));
    ASSERT_EQ(m.customPresets().size(), 1u);
    EXPECT_EQ(m.customPresets()[0].name, QStringLiteral("Mine"));
    EXPECT_FALSE(m.saveCurrentAsPreset(QStringLiteral("Again"), 43).setAside);
}

TEST(PageStylePresets, SavingAndDeletingByIdKeepTheRest) {
    PageStyleModel m(inputs());
    EXPECT_TRUE(m.saveCurrentAsPreset(QStringLiteral("   "), 1).isNone());
    m.saveCurrentAsPreset(QStringLiteral("Twin"), 1);
    m.saveCurrentAsPreset(QStringLiteral("Twin"), 2);
    ASSERT_EQ(m.customPresets().size(), 2u);
    const PageStyleWrite w = m.deleteCustomPreset(QStringLiteral("1"));
    ASSERT_EQ(m.customPresets().size(), 1u);
    EXPECT_EQ(m.customPresets()[0].id, QStringLiteral("2"));
    EXPECT_EQ(pagestyle::loadCustomPresets(w.text).presets.size(), 1u);
    EXPECT_EQ(m.themePresets().size(), 9u);
}

TEST(PageStyleModel, DensityAndPresetWritesCarryOnlyTheirOwnValue) {
    PageStyleModel m(inputs());
    const PageStyleWrite d = m.setHeaderDensity(QStringLiteral("compact"));
    EXPECT_EQ(d.target, Target::headerDensity);
    EXPECT_EQ(d.text, QStringLiteral("compact"));
    EXPECT_FALSE(d.rewritesNote);
    EXPECT_EQ(m.setHeaderDensity(QStringLiteral("bogus")).text, QStringLiteral("comfortable"));
}

TEST(PageStyleModel, ARebuildReloadsThePageLayoutAndHeaderInputs) {
    PageStyleModel::Inputs in = inputs();
    PageStyleModel m(in);
    m.setFontSize(30);
    in.noteOverride = style(R"({"font_size":30,"page_margin_top_mm":5})");
    in.headerStyle = QStringLiteral("academic");
    in.headerDensityId = QStringLiteral("expanded");
    m.setInputs(in);
    EXPECT_DOUBLE_EQ(m.values().pageMarginTopMm, 5);
    EXPECT_FALSE(m.marginsLinked());
    EXPECT_DOUBLE_EQ(m.values().fontSize, 30);

    // A note style that arrives from elsewhere (read after the tab was built) shows whole.
    in.noteOverride = style(R"({"font_size":22,"paper_style":"grid"})");
    m.setInputs(in);
    EXPECT_DOUBLE_EQ(m.values().fontSize, 22);
    EXPECT_EQ(m.values().paperStyle, QStringLiteral("grid"));
    EXPECT_EQ(m.headerStyle(), QStringLiteral("academic"));
    EXPECT_EQ(m.headerDensity(), QStringLiteral("expanded"));
}

TEST(PageStyleModel, SegmentsChangeOnlyWithinRange) {
    PageStyleModel m(inputs());
    EXPECT_TRUE(m.selectSegment(2));
    EXPECT_FALSE(m.selectSegment(2));
    EXPECT_FALSE(m.selectSegment(5));
    EXPECT_EQ(m.segment(), 2);
}
