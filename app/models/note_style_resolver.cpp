#include "models/note_style_resolver.h"

#include <QSet>

namespace skerrow {

namespace {

// The editor's stand-in name for the system font.
const QString kSystemFont = QStringLiteral("系统默认");

template <typename T>
T pick(const std::optional<NoteStyleOverride>& note, const std::optional<NoteStyleOverride>& theme,
       std::optional<T> NoteStyleOverride::*field, const T& global) {
    if (note && (*note).*field) return *((*note).*field);
    if (theme && (*theme).*field) return *((*theme).*field);
    return global;
}

}  // namespace

QStringList mergePackIds(std::initializer_list<const QStringList*> lists) {
    QStringList out;
    QSet<QString> seen;
    for (const QStringList* list : lists) {
        if (!list) continue;
        for (const QString& id : *list)
            if (!seen.contains(id)) {
                seen.insert(id);
                out.push_back(id);
            }
    }
    return out;
}

ResolvedEditorStyle resolveNoteStyle(const AppSettings& g, const std::optional<NoteStyleOverride>& theme,
                                     const std::optional<NoteStyleOverride>& note) {
    using O = NoteStyleOverride;
    ResolvedEditorStyle r;
    // An unset global family means the system font, as the record default spells it.
    r.fontFamily = pick(note, theme, &O::fontFamily, g.editorFontFamily.value_or(kSystemFont));
    r.fontSize = pick(note, theme, &O::fontSize, g.editorFontSize);
    r.lineHeight = pick(note, theme, &O::lineHeight, g.editorLineHeight);
    r.fontColorHex = pick(note, theme, &O::fontColorHex, g.editorFontColorHex);
    r.paperColorHex = pick(note, theme, &O::paperColorHex, g.editorPaperColorHex);
    r.paperStyle = pick(note, theme, &O::paperStyle, g.editorPaperStyle);
    r.lined = pick(note, theme, &O::lined, g.editorLined);
    r.lineColorHex = pick(note, theme, &O::lineColorHex, g.editorLineColorHex);
    r.lineStyle = pick(note, theme, &O::lineStyle, g.editorLineStyle);
    r.ligature = pick(note, theme, &O::ligature, g.editorLigatures);
    r.firstLineIndent = pick(note, theme, &O::firstLineIndent, g.editorFirstLineIndent);
    r.showDecorations = pick(note, theme, &O::showDecorations, true);
    r.decorationDensity = pick(note, theme, &O::decorationDensity, QStringLiteral("unlimited"));
    r.favoritePackIds = mergePackIds({&g.globalFavoritePackIds,
                                      theme && theme->favoritePackIds ? &*theme->favoritePackIds : nullptr,
                                      note && note->favoritePackIds ? &*note->favoritePackIds : nullptr});
    r.pageSizeMode = pick(note, theme, &O::pageSizeMode, g.pageSizeMode);
    r.pagePaperPreset = pick(note, theme, &O::pagePaperPreset, g.pagePaperPreset);
    r.pageOrientation = pick(note, theme, &O::pageOrientation, g.pageOrientation);
    r.pageMarginTopMm = pick(note, theme, &O::pageMarginTopMm, g.pageMarginTopMm);
    r.pageMarginRightMm = pick(note, theme, &O::pageMarginRightMm, g.pageMarginRightMm);
    r.pageMarginBottomMm = pick(note, theme, &O::pageMarginBottomMm, g.pageMarginBottomMm);
    r.pageMarginLeftMm = pick(note, theme, &O::pageMarginLeftMm, g.pageMarginLeftMm);
    r.pageWidthMm = pick(note, theme, &O::pageWidthMm, g.pageWidthMm);
    r.pageHeightMm = pick(note, theme, &O::pageHeightMm, g.pageHeightMm);
    if (r.paperStyle == QLatin1String("grid") || r.paperStyle == QLatin1String("dotgrid")) r.lined = false;
    return r;
}

AppSettings ResolvedEditorStyle::toAppSettings(const AppSettings& settings) const {
    AppSettingsPatch p;
    p.editorFontFamily = fontFamily;
    p.editorFontSize = fontSize;
    p.editorLineHeight = lineHeight;
    p.editorFontColorHex = fontColorHex;
    p.editorPaperColorHex = paperColorHex;
    p.editorPaperStyle = paperStyle;
    p.editorLined = lined;
    p.editorLineColorHex = lineColorHex;
    p.editorLineStyle = lineStyle;
    p.editorLigatures = ligature;
    p.editorFirstLineIndent = firstLineIndent;
    p.pageSizeMode = pageSizeMode;
    p.pagePaperPreset = pagePaperPreset;
    p.pageOrientation = pageOrientation;
    p.pageMarginMm = (pageMarginTopMm + pageMarginRightMm + pageMarginBottomMm + pageMarginLeftMm) / 4;
    p.pageMarginTopMm = pageMarginTopMm;
    p.pageMarginRightMm = pageMarginRightMm;
    p.pageMarginBottomMm = pageMarginBottomMm;
    p.pageMarginLeftMm = pageMarginLeftMm;
    p.pageWidthMm = pageWidthMm;
    p.pageHeightMm = pageHeightMm;
    return settings.copyWith(p);
}

}  // namespace skerrow
