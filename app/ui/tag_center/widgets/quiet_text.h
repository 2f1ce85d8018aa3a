#pragma once

// Secondary text of the tag centre's dialogs: the widget's own text colour at 70 %, as the theme
// draws secondary text on a note's paper, so it reads on light and dark surfaces alike.

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace skerrow::tag_centre {

inline void setQuietText(QWidget* w) {
    QPalette p = w->palette();
    for (const auto role : {QPalette::WindowText, QPalette::Text}) {
        QColor c = p.color(QPalette::Active, role);
        c.setAlphaF(0.7 * c.alphaF());
        p.setColor(QPalette::Active, role, c);
        p.setColor(QPalette::Inactive, role, c);
        // The tag menu's header row is disabled (not selectable) yet must not look greyed out.
        p.setColor(QPalette::Disabled, role, c);
    }
    w->setPalette(p);
}

// Error text: the usual red on light surfaces, a lighter red on dark ones (the palette's own
// error role is white outside the app's theme).
inline void setErrorText(QWidget* w) {
    QPalette p = w->palette();
    const bool dark = p.color(QPalette::Window).lightnessF() < 0.5;
    const QColor c = dark ? QColor(0xEF, 0x9A, 0x9A) : QColor(0xC6, 0x28, 0x28);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::WindowText, c);
        p.setColor(group, QPalette::Text, c);
    }
    w->setPalette(p);
}

}  // namespace skerrow::tag_centre
