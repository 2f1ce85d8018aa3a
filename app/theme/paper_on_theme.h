#pragma once

// A note's page on the screen's theme. The papers offered (and the defaults) are light: in the
// dark theme a light paper shows as a dark one of its hue, with an ink and rules that read on
// it, so the page, its toolbar and its side panel follow the theme. Print and export keep the
// stored colours.

#include "config/app_settings.h"
#include "utils/app_api.h"

#include <QColor>

class QWidget;

namespace skerrow {

// A paper the dark theme turns dark: relative luminance of 0.7 or more.
SKERROW_APP_API bool isLightPaper(const QColor& paper);
// The paper as shown: a light paper on the dark theme becomes its hue at a low lightness.
SKERROW_APP_API QColor paperOnTheme(const QColor& paper, bool dark);
// The look with its paper, ink and rule colours as shown on the theme (unchanged in the light
// theme and for a paper that is not light).
SKERROW_APP_API AppSettings lookOnTheme(const AppSettings& look, bool dark);
// Whether the widget is shown in a dark theme: its window's palette (the application's for a
// widget that is itself a window, whose own palette may be a page's).
SKERROW_APP_API bool shownOnDarkTheme(const QWidget* widget);

}  // namespace skerrow
