#include "theme/paper_on_theme.h"

#include "utils/color_utils.h"

#include <QApplication>
#include <QWidget>

namespace skerrow {

namespace {

constexpr double kLightPaper = 0.7;
constexpr double kMinTextContrast = 4.5;

// The hue of a colour at a given lightness, its saturation capped so tinted papers stay calm.
QColor atLightness(const QColor& c, double lightness, double maxSaturation) {
    const HslColor hsl = QVcolorToHSL(c);
    return QVcolorFromHSL(hsl.hue, std::min(hsl.saturation, maxSaturation), lightness);
}

QString hex(const QColor& c) { return colorToHexRgb(c); }

}  // namespace

bool isLightPaper(const QColor& paper) { return relativeLuminance(paper) >= kLightPaper; }

QColor paperOnTheme(const QColor& paper, bool dark) {
    if (!dark || !isLightPaper(paper)) return paper;
    return atLightness(paper, 0.12, 0.25);
}

AppSettings lookOnTheme(const AppSettings& look, bool dark) {
    const QColor paper = QVcolorWithFallback(look.editorPaperColorHex, Qt::white);
    if (!dark || !isLightPaper(paper)) return look;
    AppSettings out = look;
    const QColor shown = paperOnTheme(paper, dark);
    out.editorPaperColorHex = hex(shown);
    // The ink picked for the light paper reads on the dark one only when it is light itself.
    const QColor ink = QVcolorWithFallback(look.editorFontColorHex, QColor(0x33, 0x33, 0x33));
    if (contrastRatio(ink, shown) < kMinTextContrast) out.editorFontColorHex = hex(atLightness(ink, 0.88, 0.3));
    const QColor rule = QVcolorWithFallback(look.editorLineColorHex, QColor(0xE0, 0xE0, 0xE0));
    if (QVisLightColor(rule)) out.editorLineColorHex = hex(atLightness(rule, 0.26, 0.3));
    return out;
}

bool shownOnDarkTheme(const QWidget* widget) {
    const QWidget* top = widget ? widget->window() : nullptr;
    const QPalette palette = top && top != widget ? top->palette() : QApplication::palette();
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

}  // namespace skerrow
