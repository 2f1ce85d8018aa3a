#pragma once

// How a formula is drawn, apart from the editor: the formula dialog and the LaTeX card both
// take a renderer, and the typeset one lives with the editor.

#include "utils/app_api.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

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
    // Why no formula can be drawn at all (the engine that typesets cannot start), once this one
    // was tried; none when it was drawn, is on its way, or only this formula failed.
    virtual std::optional<QString> unavailable(const QString& latex, bool display) const {
        (void)latex, (void)display;
        return std::nullopt;
    }
};

// A formula whose renderer cannot start: its source in monospace and the reason below it, each
// wrapped to the width, so that nothing is cut at the right edge.
struct SKERROW_APP_API MathSourceAndReason {
    static QSizeF size(const QString& latex, const QString& reason, double width, double pixelSize);
    static void paint(QPainter& painter, const QRectF& box, const QString& latex, const QString& reason,
                      double pixelSize, const QColor& ink);
};

class SKERROW_APP_API SourceMathRenderer : public MathRenderer {
public:
    QSizeF size(const QString& latex, bool display, double pixelSize) const override;
    void paint(QPainter& painter, const QPointF& topLeft, const QString& latex, bool display, double pixelSize,
               const QColor& ink) const override;
};

}  // namespace skerrow::rich
