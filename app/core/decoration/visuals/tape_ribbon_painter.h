#pragma once

// A strip of tape: its colour, and for "stripe" white diagonal stripes 8 units apart and 2.4
// wide whatever the scale.

#include <QColor>
#include <QSizeF>
#include <QString>

class QPainter;

namespace skerrow {

class TapeRibbonPainter {
public:
    TapeRibbonPainter(QColor colour, QString pattern) : colour_(colour), pattern_(std::move(pattern)) {}
    void paint(QPainter& p, const QSizeF& box) const;
    bool shouldRepaint(const TapeRibbonPainter& previous) const {
        return colour_ != previous.colour_ || pattern_ != previous.pattern_;
    }

private:
    QColor colour_;
    QString pattern_;
};

}  // namespace skerrow
