#pragma once

// Paper of notes and ink canvases: plain, tinted, ruled, grid, dot grid, Cornell
// and to-do papers, painted with the line styles. PaperBackground describes the
// paper behind a page (equal values paint the same, so a changed value is what
// calls for a repaint); paintInkCanvasPaper paints a drawing's paper onto a canvas;
// LinedBgPainter draws rules aligned with the baselines of text.

#include <QColor>
#include <QRectF>
#include <optional>
#include <QList>
#include <QPair>
#include <QSizeF>
#include <QString>

class QPainter;

namespace skerrow {

class AppLocalizations;

// The eight paper ids with their labels, in picker order.
QList<QPair<QString, QString>> getPaperLabels(const AppLocalizations& l10n);

// A stored colour text: "#" removed; empty is transparent, 6 digits opaque RGB, 8 digits AARRGGBB,
// anything else (another length, or digits that are not hexadecimal) opaque white.
QColor paperColorFromHex(const QString& text);

struct PaperBackground {
    QString paperStyle;
    QString paperColorHex;
    QString lineColorHex;  // empty: black at opacity 0.1
    QString lineStyle;
    double lineHeight = 28.0;  // raised to at least 20
    double rowOffset = 0.0;    // shifts rows and grid rows upwards as content scrolls
    bool showRows = true;      // rows on "line", "cornell" and "todo" papers

    void paint(QPainter& painter, QSizeF size) const;
    friend bool operator==(const PaperBackground&, const PaperBackground&) = default;
};

// The paper and rows of an ink canvas (rows always, offset 0).
// With visible (canvas units), only what falls inside it is painted.
void paintInkCanvasPaper(QPainter& painter, QSizeF size, const QString& lineColorHex, const QString& lineStyle,
                         const QColor& paperColor, const QString& paperStyle, double lineHeight,
                         std::optional<QRectF> visible = std::nullopt);

struct LinedBgPainter {
    double lineHeight = 0.0;  // nothing is drawn when not above 0
    double baseline = 0.0;
    double scrollOffset = 0.0;
    double topPadding = 0.0;
    QColor lineColor;
    QString lineStyle;
    double devicePixelRatio = 1.0;  // not above 0 means 1
    double extraOffset = 0.0;

    void paint(QPainter& painter, QSizeF size) const;
    friend bool operator==(const LinedBgPainter&, const LinedBgPainter&) = default;
};

}  // namespace skerrow
