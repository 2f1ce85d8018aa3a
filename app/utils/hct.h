#pragma once

// Hue, chroma and tone: hue and chroma of the CAM16 appearance model under the
// standard viewing conditions (D65, 200/pi * Y(L*50)/100 adapting luminance, L* 50
// background, average surround), and tone as CIE L*. Solving a colour from the three
// keeps hue and tone and lowers the chroma as far as needed to stay in sRGB.

#include <QColor>

namespace skerrow::hct {

struct Cam16 {
    double hue = 0;     // degrees, 0 <= hue < 360
    double chroma = 0;
    double j = 0;       // lightness
};

struct Hct {
    double hue = 0;
    double chroma = 0;
    double tone = 0;
};

Cam16 cam16Of(const QColor& color);
// CIE L* of the colour, 0..100.
double toneOf(const QColor& color);
Hct hctOf(const QColor& color);
// The opaque sRGB colour of that hue and tone with the chroma asked for, or the most
// chroma sRGB holds there.
QColor solve(double hue, double chroma, double tone);

}  // namespace skerrow::hct
