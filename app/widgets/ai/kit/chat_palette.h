#pragma once

// Every colour of the chat comes from the note's paper (surface) and font (text) colours:
// blend t is the colour t of the way from paper to font. The chat is dark when the paper's
// relative luminance is below 0.5.

#include "utils/app_api.h"

#include <QColor>
#include <QString>

namespace skerrow {

class SKERROW_APP_API ChatPalette {
public:
    ChatPalette(QColor font = Qt::black, QColor paper = Qt::white);

    QColor font() const { return font_; }
    QColor paper() const { return paper_; }
    QColor blend(double t) const;
    bool isDark() const { return dark_; }
    // The amber of active switches and pills.
    QColor amber() const;
    // The accent of an answer's Apply to Note button.
    QColor answerAccent() const;
    static QColor withAlpha(QColor c, double alpha);
    // WCAG relative luminance of an sRGB colour, 0..1.
    static double relativeLuminance(QColor c);
    // "#rrggbb" or "rgba(r,g,b,a)" for style sheets.
    static QString css(QColor c);
    bool operator==(const ChatPalette& o) const { return font_ == o.font_ && paper_ == o.paper_; }

private:
    QColor font_;
    QColor paper_;
    bool dark_;
};

}  // namespace skerrow
