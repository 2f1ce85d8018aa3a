#include "config/page_style_patch.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

PageStyleModel::Inputs inputsOf(const AppSettings& s) {
    PageStyleModel::Inputs in;
    in.global = s.globalNoteStyle();
    in.customPresetsJson = s.editorCustomPresets;
    in.headerDensityId = s.headerDensity;
    return in;
}

}  // namespace

TEST(PageStylePatch, AGlobalWriteKeepsWhatOtherWritesChangedMeanwhile) {
    const AppSettings start;
    PageStyleModel m(inputsOf(start));
    // The density goes first, then a line height edit built on the tab's older inputs.
    AppSettings now = start.copyWith(*settingsPatchOf(m.setHeaderDensity(QStringLiteral("compact"))));
    now = now.copyWith(*settingsPatchOf(m.setLineHeight(2.0)));
    now = now.copyWith(*settingsPatchOf(m.saveCurrentAsPreset(QStringLiteral("Mine"), 7)));
    now = now.copyWith(*settingsPatchOf(m.setFirstLineIndent(true)));
    EXPECT_EQ(now.headerDensity, QStringLiteral("compact"));
    EXPECT_DOUBLE_EQ(now.editorLineHeight, 2.0);
    EXPECT_TRUE(now.editorFirstLineIndent);
    EXPECT_EQ(pagestyle::loadCustomPresets(now.editorCustomPresets).presets.size(), 1u);
    EXPECT_EQ(now.editorFontFamily, start.editorFontFamily);  // the system font stays the stand-in
}

TEST(PageStylePatch, PageLayoutAndKindThemes) {
    AppSettings s;
    PageLayoutUpdate u{QStringLiteral("fixed"),
                       QStringLiteral("Letter"),
                       QStringLiteral("landscape"),
                       25,
                       10,
                       20,
                       30,
                       40,
                       215.9,
                       279.4};
    s = s.copyWith(patchOfPageLayout(u));
    EXPECT_EQ(s.pageSizeMode, QStringLiteral("fixed"));
    EXPECT_DOUBLE_EQ(s.pageMarginMm, 25);
    EXPECT_DOUBLE_EQ(s.pageMarginLeftMm, 40);
    EXPECT_DOUBLE_EQ(s.pageWidthMm, 215.9);

    NoteStyleOverride theme;
    theme.fontSize = 20;
    s = s.copyWith(patchOfKindTheme(s, NoteKind::task, theme));
    EXPECT_EQ(s.kindThemes.at(NoteKind::task).fontSize, 20);
    s = s.copyWith(patchOfKindTheme(s, NoteKind::task, NoteStyleOverride{}));
    EXPECT_FALSE(s.kindThemes.contains(NoteKind::task));
    EXPECT_FALSE(settingsPatchOf(PageStyleWrite{}));
}
