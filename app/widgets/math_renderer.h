#pragma once

// How a formula is drawn, apart from the editor: the formula dialog and the LaTeX card both
// take a renderer, and the typeset one lives with the editor.

#include "utils/app_api.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace skerrow::rich {

// Draws a formula: typeset (TypesetMathRenderer), or its source in a monospace face.
class SKERROW_APP_API MathRenderer {
public:
    virtual ~MathRenderer() = default;
    virtual QSizeF size(const QString& latex, bool display, double pixelSize) const = 0;
    // How far the formula's box reaches below its baseline (what stands inline hangs that low).
    virtual double depth(const QString& latex, bool display, double pixelSize) const {
        (void)latex, (void)display, (void)pixelSize;
        return 0;
    }
    virtual void paint(QPainter& painter, const QPointF& topLeft, const QString& latex, bool display, double pixelSize,
                       const QColor& ink) const = 0;
};

class SKERROW_APP_API SourceMathRenderer : public MathRenderer {
public:
    QSizeF size(const QString& latex, bool display, double pixelSize) const override;
    void paint(QPainter& painter, const QPointF& topLeft, const QString& latex, bool display, double pixelSize,
               const QColor& ink) const override;
};

}  // namespace skerrow::rich
