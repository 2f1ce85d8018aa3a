#pragma once

// Ruled lines in nineteen named styles: the normalisation of style names, the
// labels shown in pickers and the drawing of one straight line in a style.
// Every ruled line of the paper backgrounds is drawn here.

#include <QColor>
#include <QList>
#include <QPair>
#include <QPointF>
#include <QString>

class QPainter;

namespace skerrow {

class AppLocalizations;

// Trimmed and lower-cased; an accepted Chinese name becomes its id. Unknown text stays as it is.
QString normalizeLineStyle(const QString& style);

// The nineteen ids with their labels, in picker order, in the language of the localisation.
QList<QPair<QString, QString>> getLineStyleLabels(const AppLocalizations& l10n);

// One line from `from` to `to` in the colour, style (normalised first; unknown text is solid) and base width.
void drawLineByStyle(QPainter& painter, QPointF from, QPointF to, const QColor& color, const QString& style,
                     double width);

}  // namespace skerrow
