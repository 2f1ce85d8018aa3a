#pragma once

// An SVG picture, parsed once and drawn at any size (the formulas, diagrams and exported
// pictures). The SVG library is loaded by the first drawing made (svg_drawing_driver.h); when it
// cannot be, the drawing is invalid and the reason is logged once a process.

#include <QByteArray>
#include <QRectF>
#include <QSizeF>
#include <QStringList>

class QPainter;

namespace skerrow {

struct SvgDrawingFunctions;

class SvgDrawing {
public:
    SvgDrawing() = default;
    explicit SvgDrawing(const QByteArray& svg) { load(svg); }
    ~SvgDrawing();
    SvgDrawing(const SvgDrawing&) = delete;
    SvgDrawing& operator=(const SvgDrawing&) = delete;

    // Replaces the picture; empty bytes leave none. False when the bytes are not a drawing.
    bool load(const QByteArray& svg);
    bool isValid() const;
    // Its own size (width and height attributes), else empty.
    QSizeF defaultSize() const;
    QRectF viewBox() const;
    // The picture fitted to target; nothing when invalid.
    void render(QPainter* painter, const QRectF& target);

private:
    void clear();

    // The table that made the drawing releases it (the module stays loaded for the process).
    const SvgDrawingFunctions* functions_ = nullptr;
    void* drawing_ = nullptr;
};

bool svgModuleLoaded();
// Where the module is looked for from now on (empty: the default places); a loaded module is
// kept for drawings already made, and the next drawing loads from there. For tests of a missing
// or broken module.
void setSvgModulePlaces(QStringList places);

}  // namespace skerrow
