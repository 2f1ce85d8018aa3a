#pragma once

// What an eraser gesture does: which strokes an eraser path touches (the vector
// eraser removes them whole) and the pieces of a stroke that survive a pixel
// eraser. An eraser reaches 12 canvas units plus half the stroke's width.

#include "models/ink_canvas/ink_entity.h"

#include <QList>
#include <functional>
#include <vector>

namespace skerrow {

inline constexpr double kInkEraserRadius = 12.0;

class InkEraserHitTester {
public:
    // Ids of the strokes the path touches, in stroke order; eraser strokes and empty strokes never.
    // The path is swept segment by segment, so a fast swipe between two samples still hits.
    static std::vector<qint64> hitStrokes(const QList<InkPoint>& eraserPath, const QList<InkStroke>& strokes);
    static bool pathHitsStroke(const QList<InkPoint>& eraserPath, const InkStroke& stroke);
};

// The eraser stroke with points put in between samples further apart than the eraser's radius,
// so that whatever reads the path sees all the pointer swept over, not only where it was sampled.
InkStroke sweptEraserStroke(const InkStroke& eraser);

class InkStrokeSplitter {
public:
    // The pieces of the stroke outside the eraser's reach, each with a fresh id; the stroke itself
    // (same id) when nothing is erased; empty when nothing of two points or more survives. A stroke
    // segment the eraser crosses between two samples is cut where the eraser passed.
    static QList<InkStroke> split(const QList<InkPoint>& eraserPath, const std::function<qint64()>& nextId,
                                  const InkStroke& stroke);
};

}  // namespace skerrow
