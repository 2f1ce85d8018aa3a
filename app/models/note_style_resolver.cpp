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

ResolvedEditorStyle resolveNoteStyle(const GlobalNoteStyle& g, const std::optional<NoteStyleOverride>& theme,
                                     const std::optional<NoteStyleOverride>& note) {
    using O = NoteStyleOverride;
    ResolvedEditorStyle r;
    // An unset global family means the system font, as the record default spells it.
    r.fontFamily = pick(note, theme, &O::fontFamily, g.fontFamily.value_or(kSystemFont));
    r.fontSize = pick(note, theme, &O::fontSize, g.fontSize);
    r.lineHeight = pick(note, theme, &O::lineHeight, g.lineHeight);
    r.fontColorHex = pick(note, theme, &O::fontColorHex, g.fontColorHex);
    r.paperColorHex = pick(note, theme, &O::paperColorHex, g.paperColorHex);
    r.paperStyle = pick(note, theme, &O::paperStyle, g.paperStyle);
    r.lined = pick(note, theme, &O::lined, g.lined);
    r.lineColorHex = pick(note, theme, &O::lineColorHex, g.lineColorHex);
    r.lineStyle = pick(note, theme, &O::lineStyle, g.lineStyle);
    r.ligature = pick(note, theme, &O::ligature, g.ligature);
    r.textAlign = pick(note, theme, &O::textAlign, g.textAlign);
    r.firstLineIndent = pick(note, theme, &O::firstLineIndent, g.firstLineIndent);
    r.showDecorations = pick(note, theme, &O::showDecorations, true);
    r.decorationDensity = pick(note, theme, &O::decorationDensity, QStringLiteral("unlimited"));
    r.favoritePackIds = mergePackIds({&g.favoritePackIds,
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

}  // namespace skerrow
