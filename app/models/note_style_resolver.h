#pragma once

// Merges the global settings, a note kind's theme and a note's own override
// into the complete style with which a note is shown, printed and exported.

#include "models/note_style_override.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace skerrow {

// The global editor and page style (the settings' values) that notes are resolved over.
struct GlobalNoteStyle {
    std::optional<QString> fontFamily;  // unset: the system font
    double fontSize = 16.5;
    double lineHeight = 1.7;
    QString fontColorHex;
    QString paperColorHex;
    QString paperStyle;
    bool lined = false;
    QString lineColorHex;
    QString lineStyle;
    bool ligature = true;
    QString textAlign;
    bool firstLineIndent = false;
    QStringList favoritePackIds;
    QString pageSizeMode;
    QString pagePaperPreset;
    QString pageOrientation;
    double pageMarginTopMm = 25.4;
    double pageMarginRightMm = 25.4;
    double pageMarginBottomMm = 25.4;
    double pageMarginLeftMm = 25.4;
    double pageWidthMm = 210;
    double pageHeightMm = 297;

    friend bool operator==(const GlobalNoteStyle&, const GlobalNoteStyle&) = default;
};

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
    QString textAlign;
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

    friend bool operator==(const ResolvedEditorStyle&, const ResolvedEditorStyle&) = default;
};

// Per field: the note's override, else the kind theme, else the global setting.
// Favourite packs are merged instead; a grid or dot-grid paper is never lined.
ResolvedEditorStyle resolveNoteStyle(const GlobalNoteStyle& global, const std::optional<NoteStyleOverride>& kindTheme,
                                     const std::optional<NoteStyleOverride>& noteOverride);

// Union of the lists in order of first appearance; missing lists are skipped.
QStringList mergePackIds(std::initializer_list<const QStringList*> lists);

}  // namespace skerrow
