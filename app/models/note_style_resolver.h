#pragma once

// Merges the global settings, a note kind's theme and a note's own override
// into the complete style with which a note is shown, printed and exported.

#include "config/app_settings.h"
#include "models/note_style_override.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace skerrow {

struct ResolvedEditorStyle {
    QString fontFamily;
    double fontSize = 0;
    double lineHeight = 0;
    QString fontColorHex;
    QString paperColorHex;
    QString paperStyle;
    bool lined = false;
    QString lineColorHex;
    QString lineStyle;
    bool ligature = true;
    bool firstLineIndent = false;
    bool showDecorations = true;
    QString decorationDensity;
    QStringList favoritePackIds;
    QString pageSizeMode;
    QString pagePaperPreset;
    QString pageOrientation;
    double pageMarginTopMm = 0;
    double pageMarginRightMm = 0;
    double pageMarginBottomMm = 0;
    double pageMarginLeftMm = 0;
    double pageWidthMm = 0;
    double pageHeightMm = 0;

    // A copy of settings carrying this style; the uniform margin becomes the mean of
    // the four sides. Decoration settings and packs are not carried over.
    AppSettings toAppSettings(const AppSettings& settings) const;

    friend bool operator==(const ResolvedEditorStyle&, const ResolvedEditorStyle&) = default;
};

// Per field: the note's override, else the kind theme, else the global setting.
// Favourite packs are merged instead; a grid or dot-grid paper is never lined.
ResolvedEditorStyle resolveNoteStyle(const AppSettings& settings, const std::optional<NoteStyleOverride>& kindTheme,
                                     const std::optional<NoteStyleOverride>& noteOverride);

// Union of the lists in order of first appearance; missing lists are skipped.
QStringList mergePackIds(std::initializer_list<const QStringList*> lists);

}  // namespace skerrow
