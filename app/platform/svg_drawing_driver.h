#pragma once

// The SVG library lives in a module of its own, loaded by the first drawing made: linked into the
// program, it would be mapped (and relocated) before the first window paints, for pictures that
// no first screen shows. The module has one C entry, found with dlsym, which hands out its table
// of functions; it links only QtCore, QtGui and the SVG library.

#include <QtGlobal>

#include <cstddef>

class QPainter;
class QRectF;

namespace skerrow {

struct SvgDrawingFunctions {
    // A parsed drawing of the bytes, or null when it could not be made; never throws.
    void* (*make)(const char* bytes, std::size_t length);
    void (*release)(void* drawing);
    bool (*isValid)(const void* drawing);
    // Width and height of the drawing's own size; zero when it has none.
    void (*defaultSize)(const void* drawing, double* width, double* height);
    // Its view box: x, y, width, height.
    void (*viewBox)(const void* drawing, double box[4]);
    void (*render)(void* drawing, QPainter* painter, const QRectF* target);
};

using SvgDrawingTable = const SvgDrawingFunctions* (*)();
// The version is in the name: a module left from another build is refused, not misread.
inline constexpr char kSvgDrawingEntry[] = "skerrowSvgDrawingTableV1";

}  // namespace skerrow
