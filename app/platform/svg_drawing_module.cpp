// The SVG module: built on its own and loaded by the first drawing made (see
// svg_drawing_driver.h). It links only QtCore, QtGui and the SVG library.

#include "platform/svg_drawing_driver.h"

#include <QByteArray>
#include <QPainter>
#include <QRectF>
#include <QSvgRenderer>

using namespace skerrow;

namespace {

QSvgRenderer* drawingOf(void* drawing) { return static_cast<QSvgRenderer*>(drawing); }
const QSvgRenderer* drawingOf(const void* drawing) { return static_cast<const QSvgRenderer*>(drawing); }

// Nothing may unwind into the caller's frame.
void* make(const char* bytes, std::size_t length) {
    try {
        return new QSvgRenderer(QByteArray(bytes, qsizetype(length)));
    } catch (...) {
        return nullptr;
    }
}

void release(void* drawing) { delete drawingOf(drawing); }

bool isValid(const void* drawing) { return drawingOf(drawing)->isValid(); }

void defaultSize(const void* drawing, double* width, double* height) {
    const QSize size = drawingOf(drawing)->defaultSize();
    *width = size.width() > 0 ? size.width() : 0;
    *height = size.height() > 0 ? size.height() : 0;
}

void viewBox(const void* drawing, double box[4]) {
    const QRectF b = drawingOf(drawing)->viewBoxF();
    box[0] = b.x();
    box[1] = b.y();
    box[2] = b.width();
    box[3] = b.height();
}

void render(void* drawing, QPainter* painter, const QRectF* target) {
    try {
        drawingOf(drawing)->render(painter, *target);
    } catch (...) {
    }
}

constexpr SvgDrawingFunctions kTable{&make, &release, &isValid, &defaultSize, &viewBox, &render};

}  // namespace

extern "C" Q_DECL_EXPORT const SvgDrawingFunctions* skerrowSvgDrawingTableV1() { return &kTable; }
