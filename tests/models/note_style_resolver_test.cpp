#include "models/note_style_resolver.h"

#include "config/app_settings.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

NoteStyleOverride style(const char* text) {
    return *NoteStyleOverride::fromJson(json::parseObject(QString::fromUtf8(text)));
}

}  // namespace

TEST(NoteStyleResolver, NoteOverridesThemeOverridesGlobal) {
    AppSettings g;
    const auto theme = style(R"({"font_size":20,"font_color":"#111111","page_orientation":"landscape"})");
    const auto note = style(R"({"font_size":30,"page_margin_top_mm":5})");
    const ResolvedEditorStyle r = resolveNoteStyle(g.globalNoteStyle(), theme, note);

    EXPECT_DOUBLE_EQ(r.fontSize, 30);                         // note
    EXPECT_EQ(r.fontColorHex, QStringLiteral("#111111"));     // theme
    EXPECT_EQ(r.pageOrientation, QStringLiteral("landscape"));
    EXPECT_DOUBLE_EQ(r.pageMarginTopMm, 5);
    EXPECT_DOUBLE_EQ(r.lineHeight, g.editorLineHeight);       // global
    EXPECT_EQ(r.paperColorHex, g.editorPaperColorHex);
    EXPECT_DOUBLE_EQ(r.pageMarginLeftMm, g.pageMarginLeftMm);
    EXPECT_EQ(r.fontFamily, QStringLiteral("系统默认"));
    EXPECT_TRUE(r.showDecorations);
    EXPECT_EQ(r.decorationDensity, QStringLiteral("unlimited"));

    const ResolvedEditorStyle plain = resolveNoteStyle(g.globalNoteStyle(), std::nullopt, std::nullopt);
    EXPECT_DOUBLE_EQ(plain.fontSize, g.editorFontSize);
    EXPECT_EQ(plain.pagePaperPreset, g.pagePaperPreset);
    EXPECT_EQ(plain.ligature, g.editorLigatures);
}

TEST(NoteStyleResolver, GridPaperIsNeverLined) {
    AppSettings g = AppSettings().copyWith({.editorLined = true});
    EXPECT_TRUE(resolveNoteStyle(g.globalNoteStyle(), std::nullopt, std::nullopt).lined);
    EXPECT_FALSE(resolveNoteStyle(g.globalNoteStyle(), std::nullopt, style(R"({"paper_style":"dotgrid","lined":true})")).lined);
    EXPECT_FALSE(resolveNoteStyle(g.globalNoteStyle(), style(R"({"paper_style":"grid"})"), style(R"({"lined":true})")).lined);
    // The theme's grid is overridden by the note's paper, so lines come back.
    EXPECT_TRUE(resolveNoteStyle(g.globalNoteStyle(), style(R"({"paper_style":"grid"})"), style(R"({"paper_style":"blank"})")).lined);
}

TEST(NoteStyleResolver, FavouritePacksAreMergedInOrderOfFirstAppearance) {
    AppSettings g;
    g.globalFavoritePackIds = {QStringLiteral("a"), QStringLiteral("b")};
    const auto r = resolveNoteStyle(g.globalNoteStyle(), style(R"({"favorite_pack_ids":["b","c"]})"),
                                    style(R"({"favorite_pack_ids":["a","d"]})"));
    EXPECT_EQ(r.favoritePackIds, (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(resolveNoteStyle(g.globalNoteStyle(), std::nullopt, style(R"({"favorite_pack_ids":["d","a"]})")).favoritePackIds,
              (QStringList{"a", "b", "d"}));
}

TEST(NoteStyleResolver, WithNoteStyleCarriesStyleAndAveragesMargins) {
    AppSettings g;
    g.historyMaxEntriesPerNote = 7;
    g.globalFavoritePackIds = {QStringLiteral("keep")};
    const auto note = style(R"({"font_family":"Serif","line_height":2,"page_margin_top_mm":10,)"
                            R"("page_margin_right_mm":20,"page_margin_bottom_mm":30,"page_margin_left_mm":40,)"
                            R"("page_width_mm":100,"first_line_indent":true,"favorite_pack_ids":["x"]})");
    const AppSettings s = g.withNoteStyle(resolveNoteStyle(g.globalNoteStyle(), std::nullopt, note));
    EXPECT_EQ(s.editorFontFamily, QStringLiteral("Serif"));
    EXPECT_DOUBLE_EQ(s.editorLineHeight, 2);
    EXPECT_TRUE(s.editorFirstLineIndent);
    EXPECT_DOUBLE_EQ(s.pageMarginMm, 25);
    EXPECT_DOUBLE_EQ(s.pageMarginTopMm, 10);
    EXPECT_DOUBLE_EQ(s.pageMarginLeftMm, 40);
    EXPECT_DOUBLE_EQ(s.pageWidthMm, 100);
    EXPECT_DOUBLE_EQ(s.pageHeightMm, g.pageHeightMm);
    // Not carried: packs and unrelated fields stay as they were.
    EXPECT_EQ(s.globalFavoritePackIds, QStringList{QStringLiteral("keep")});
    EXPECT_EQ(s.historyMaxEntriesPerNote, 7);
}
