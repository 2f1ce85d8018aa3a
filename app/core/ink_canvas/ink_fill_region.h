#pragma once

// The closed area around a tap, found from the visible strokes: the strokes are
// stamped onto a grid of one-unit cells, the tapped cell is flood-filled, and
// the outline of the filled cells is traced, smoothed and simplified into a
// polygon in canvas units.

#include "models/ink_canvas/ink_entity.h"

#include <QList>
#include <QPointF>
#include <QString>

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

}  // namespace skerrow
