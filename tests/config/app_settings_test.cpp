#include "config/app_settings.h"
#include "utils/errors.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

AppSettings read(const char* text) { return AppSettings::fromJson(json::parseObject(QString::fromUtf8(text))); }

}  // namespace

TEST(AppSettings, ReadDefaultsDifferFromRecordDefaultsWhereTheyShould) {
    const AppSettings record;
    EXPECT_EQ(record.editorFontFamily, QStringLiteral("系统默认"));
    EXPECT_DOUBLE_EQ(record.editorFontSize, 16.5);
    EXPECT_DOUBLE_EQ(record.editorLineHeight, 1.7);
    EXPECT_EQ(record.editorFontColorHex, QStringLiteral("#2A3420"));
    EXPECT_EQ(record.editorLineColorHex, QStringLiteral("#CDD9B4"));
    EXPECT_EQ(record.editorPaperColorHex, QStringLiteral("#EFF3E8"));
    EXPECT_FALSE(record.editorFirstLineIndent);
    EXPECT_TRUE(record.kindThemes.empty());

    const AppSettings s = read("{}");
    EXPECT_FALSE(s.editorFontFamily);
    EXPECT_DOUBLE_EQ(s.editorFontSize, 16);
    EXPECT_DOUBLE_EQ(s.editorLineHeight, 1.5);
    EXPECT_EQ(s.editorFontColorHex, QStringLiteral("#333333"));
    EXPECT_EQ(s.editorLineColorHex, QStringLiteral("#E0E0E0"));
    EXPECT_EQ(s.editorPaperColorHex, QStringLiteral("#FFFFFF"));
    EXPECT_EQ(s.editorFirstLineIndent, AppSettings::defaultFirstLineIndentForLocale());
    // Fields whose two defaults agree.
    EXPECT_EQ(s.editorPaperStyle, record.editorPaperStyle);
    EXPECT_EQ(s.editorLigatures, record.editorLigatures);
    EXPECT_EQ(s.pagePaperPreset, record.pagePaperPreset);
    EXPECT_DOUBLE_EQ(s.pageMarginTopMm, record.pageMarginTopMm);
    EXPECT_DOUBLE_EQ(s.pageWidthMm, record.pageWidthMm);
    EXPECT_TRUE(s.primaryJsonEnabled);
    EXPECT_EQ(s.historyMaxEntriesPerNote, 100);
    EXPECT_TRUE(s.kindThemes.empty());

    // Null groups read like absent ones.
    EXPECT_DOUBLE_EQ(read(R"({"editor":null,"pageLayout":null,"noteHistory":null})").editorFontSize, 16);
}

TEST(AppSettings, SideMarginsFallBackToTheUniformMargin) {
    const AppSettings s = read(R"({"pageLayout":{"marginMm":10,"marginTopMm":20}})");
    EXPECT_DOUBLE_EQ(s.pageMarginMm, 10);
    EXPECT_DOUBLE_EQ(s.pageMarginTopMm, 20);
    EXPECT_DOUBLE_EQ(s.pageMarginRightMm, 10);
    EXPECT_DOUBLE_EQ(s.pageMarginBottomMm, 10);
    EXPECT_DOUBLE_EQ(s.pageMarginLeftMm, 10);

    const AppSettings only = read(R"({"pageLayout":{"marginLeftMm":5}})");
    EXPECT_DOUBLE_EQ(only.pageMarginMm, 25.4);
    EXPECT_DOUBLE_EQ(only.pageMarginLeftMm, 5);
    EXPECT_DOUBLE_EQ(only.pageMarginTopMm, 25.4);
}

TEST(AppSettings, KindThemesKeepOnlyKnownKindsWithSomethingSet) {
    const AppSettings s = read(R"({"kindThemes":{)"
                               R"("task":{"font_size":100,"paper_style":"grid"},)"
                               R"("Task":{"font_size":12},)"
                               R"("diary":{"font_size":12},)"
                               R"("note":{},)"
                               R"("project":{"unknown":1,"favorite_pack_ids":[" "]},)"
                               R"("meeting":"big",)"
                               R"("journal":{"lined":true},)"
                               R"("journal":{"line_style":"dotted"}}})");
    ASSERT_EQ(s.kindThemes.size(), 2u);
    ASSERT_TRUE(s.kindThemes.contains(NoteKind::task));
    EXPECT_DOUBLE_EQ(*s.kindThemes.at(NoteKind::task).fontSize, 72);
    EXPECT_EQ(s.kindThemes.at(NoteKind::task).paperStyle, QStringLiteral("grid"));
    // The later entry of a kind replaces the earlier one.
    EXPECT_EQ(json::write(s.kindThemes.at(NoteKind::journal).toJson()), QStringLiteral(R"({"line_style":"dotted"})"));

    EXPECT_EQ(json::write(AppSettings::kindThemesToJson(s.kindThemes)),
              QStringLiteral(R"({"task":{"font_size":72.0,"paper_style":"grid"},"journal":{"line_style":"dotted"}})"));
}

TEST(AppSettings, BadTypesFailTheWholeRead) {
    for (const char* text : {
             R"({"kindThemes":[]})",
             R"({"kindThemes":{"task":{"font_size":"16"}}})",
             R"({"kindThemes":{"task":{"font_color":7}}})",
             R"({"editor":[]})",
             R"({"editor":{"size":"16"}})",
             R"({"editor":{"family":3}})",
             R"({"editor":{"lined":"yes"}})",
             R"({"pageLayout":{"marginMm":"10"}})",
             R"({"pageLayout":{"sizeMode":1}})",
             R"({"noteHistory":{"maxEntriesPerNote":"100"}})",
             R"({"globalFavoritePackIds":"a"})",
         }) {
        EXPECT_THROW(read(text), TypeError) << text;
    }
    // Lenient flags never fail.
    EXPECT_FALSE(read(R"({"primaryJsonEnabled":false})").primaryJsonEnabled);
    EXPECT_TRUE(read(R"({"primaryJsonEnabled":"no","kindThemes":null})").primaryJsonEnabled);
}

TEST(AppSettings, CopyWithReplacesGivenFieldsOnly) {
    AppSettings base;
    base.historyRetentionDays = 7;
    KindThemes themes;
    NoteStyleOverride s;
    s.lined = true;
    themes[NoteKind::meeting] = s;

    const AppSettings copy = base.copyWith({.editorFontSize = 20, .pageMarginLeftMm = 3, .kindThemes = themes});
    EXPECT_DOUBLE_EQ(copy.editorFontSize, 20);
    EXPECT_DOUBLE_EQ(copy.pageMarginLeftMm, 3);
    EXPECT_EQ(copy.kindThemes, themes);
    EXPECT_DOUBLE_EQ(copy.editorLineHeight, base.editorLineHeight);
    EXPECT_EQ(copy.historyRetentionDays, 7);
    EXPECT_EQ(copy.editorFontFamily, base.editorFontFamily);

    const AppSettings same = copy.copyWith({});
    EXPECT_EQ(same.kindThemes, themes);
    EXPECT_DOUBLE_EQ(same.editorFontSize, 20);
}
