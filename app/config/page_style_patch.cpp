#include "config/page_style_patch.h"

namespace skerrow {

AppSettingsPatch patchOfGlobalStyle(const GlobalNoteStyle& g) {
    AppSettingsPatch p;
    // None is the system font, which the settings spell with their stand-in.
    p.editorFontFamily = g.fontFamily.value_or(QStringLiteral("系统默认"));
    p.editorFontSize = g.fontSize;
    p.editorLineHeight = g.lineHeight;
    p.editorLigatures = g.ligature;
    p.editorTextAlign = g.textAlign;
    p.editorFontColorHex = g.fontColorHex;
    p.editorLined = g.lined;
    p.editorLineColorHex = g.lineColorHex;
    p.editorLineStyle = g.lineStyle;
    p.editorPaperStyle = g.paperStyle;
    p.editorPaperColorHex = g.paperColorHex;
    p.editorFirstLineIndent = g.firstLineIndent;
    p.globalFavoritePackIds = g.favoritePackIds;
    return p;
}

AppSettingsPatch patchOfPageLayout(const PageLayoutUpdate& u) {
    AppSettingsPatch p;
    p.pageSizeMode = u.sizeMode;
    p.pagePaperPreset = u.paperPreset;
    p.pageOrientation = u.orientation;
    p.pageMarginMm = u.meanMarginMm;
    p.pageMarginTopMm = u.marginTopMm;
    p.pageMarginRightMm = u.marginRightMm;
    p.pageMarginBottomMm = u.marginBottomMm;
    p.pageMarginLeftMm = u.marginLeftMm;
    p.pageWidthMm = u.widthMm;
    p.pageHeightMm = u.heightMm;
    return p;
}

AppSettingsPatch patchOfKindTheme(const AppSettings& current, NoteKind kind,
                                  const std::optional<NoteStyleOverride>& theme) {
    KindThemes themes = current.kindThemes;
    if (theme && !theme->isEmpty())
        themes[kind] = *theme;
    else
        themes.erase(kind);
    AppSettingsPatch p;
    p.kindThemes = std::move(themes);
    return p;
}

std::optional<AppSettingsPatch> settingsPatchOf(const PageStyleWrite& w) {
    using T = PageStyleWrite::Target;
    switch (w.target) {
        case T::globalStyle:
            return patchOfGlobalStyle(w.global);
        case T::pageLayout:
            return patchOfPageLayout(w.pageLayout);
        case T::customPresets: {
            AppSettingsPatch p;
            p.editorCustomPresets = w.text;
            return p;
        }
        case T::headerDensity: {
            AppSettingsPatch p;
            p.headerDensity = w.text;
            return p;
        }
        case T::none:
        case T::noteOverride:
        case T::kindOverride:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace skerrow
