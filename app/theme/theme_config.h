#pragma once

// The application's light and dark themes, built from one seed colour: a tonal
// colour scheme, a few fixed roles, and the look of cards, list rows, fields,
// snack bars, scroll bars and tooltips, applied to Qt as a palette and a style sheet.

#include "utils/app_api.h"

#include <QColor>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <functional>

class QApplication;
class QFont;

namespace skerrow {

struct SKERROW_APP_API ColorScheme {
    bool dark = false;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, onSurfaceVariant;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
        surfaceContainerHighest;
    QColor inverseSurface, onInverseSurface, inversePrimary;
    QColor outline, outlineVariant;
    QColor primaryFixed, onPrimaryFixed;

    // The tonal scheme generated from a seed: palettes of the seed's hue (primary,
    // secondary), of a hue 60 degrees on (tertiary) and two near-greys (neutral).
    static ColorScheme fromSeed(const QColor& seed, bool dark);
};

struct SKERROW_APP_API AppTheme {
    ColorScheme scheme;
    QColor textColor;
    QStringList fontFamilies;  // first choice first

    // Controls drawn on a note's paper (see NoteThemeData).
    bool onPaper = false;
    QColor paper;

    QPalette palette() const;
    QString styleSheet() const;
    // Palette, style sheet and font on the application; the font's families as
    // installedFontFamilies gives them for the interface's language.
    void applyTo(QApplication& app, bool hanFirst = true) const;
};

// The wanted families this machine has, in their order, so that no text looks for a missing
// one. hanFirst (an interface in Chinese): as they are. Else a Latin face comes first, the first
// wanted one without Han or else the desktop's own, and the Han faces after it for Han text:
// Latin text is then not drawn with a CJK face's Latin letters (the face is large to open and to
// shape with). None of them installed: the wanted list, for the toolkit's own fallback.
SKERROW_APP_API QStringList installedFontFamilies(const QStringList& wanted, bool hanFirst);
// How installedFontFamilies learns the face the desktop's font resolves to: the program's font
// worker finds it while the window is built. Unset, it is found on the calling thread.
SKERROW_APP_API void setDesktopFontFace(std::function<QString()> face);
// The weight the font's first installed family has a face of that is strictly nearest to the one
// wanted (the face the toolkit draws for it), else the wanted weight. Asked for by its own weight,
// text shares that face's engine with text already set in it: a family without a semibold face
// drew "600" with its bold face in an engine of its own, opened, matched and shaped once more.
SKERROW_APP_API int installedWeight(const QFont& font, int wanted);

class SKERROW_APP_API QVTheme {
public:
    static AppTheme getLightTheme(const QColor& seed);
    static AppTheme getDarkTheme(const QColor& seed);
    // Black at 0.87 or white at 0.95 on the colour, whichever has the higher contrast there;
    // opaque when that is still under 4.5:1.
    static QColor contrastOn(const QColor& color);
    static QColor defaultSeed();  // 0xFF5B7553

private:
    static AppTheme buildTheme(const ColorScheme& scheme, const QColor& textColor);
};

// A theme for controls drawn on a note's paper: the note's ink and font instead of
// the application's colours.
class SKERROW_APP_API NoteThemeData {
public:
    static AppTheme generate(const AppTheme& base, const QString& fontFamily, const QColor& ink, const QColor& paper);
};

}  // namespace skerrow
