#pragma once

// The closed area around a tap, found from the visible strokes: the strokes are
// stamped onto a grid of one-unit cells, the tapped cell is flood-filled, and
// the outline of the filled cells is traced, smoothed and simplified into a
// polygon in canvas units.

#include "models/ink_canvas/ink_entity.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <cstddef>
#include <vector>

namespace skerrow {

enum class FillDetectionStatus { success, noStrokes, tapOnBarrier, openRegion, tooLarge };

// "FillDetectionStatus.success", ...
QString fillDetectionStatusName(FillDetectionStatus status);

struct FillDetectionResult {
    FillDetectionStatus status = FillDetectionStatus::noStrokes;
    QList<QPointF> polygon;  // only with success
};

// Grids above this many cells are refused (tooLarge) before anything is allocated.
inline constexpr qint64 kMaxFillCells = 6'000'000;

FillDetectionResult detectFillRegion(const QList<InkStroke>& strokes, QPointF tap);

// Smoothed outline points simplified in one run of this many points; an outline of up to a
// sixteenth of it (an ordinary region) is simplified as a whole.
inline constexpr std::size_t kFillOutlineChunk = std::size_t(1) << 20;

// The closed lattice outline, smoothed (four Chaikin passes around the ring) and simplified
// (Douglas-Peucker, tolerance 1.5). Runs in chunks of chunkPoints smoothed points so that a
// maze-like outline never holds its sixteen-fold smoothed form at once.
QList<QPointF> smoothFillOutline(const std::vector<QPointF>& ring, std::size_t chunkPoints = kFillOutlineChunk);

}  // namespace skerrow
