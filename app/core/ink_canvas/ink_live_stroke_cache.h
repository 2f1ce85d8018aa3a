#pragma once

// The stroke under the pen, kept between frames: the part of its outline that no
// longer changes is rasterised once into a coverage image of the device's pixels,
// and a frame rasterises only the tail (the last segments, whose side points still
// move) and adds its coverage there. Coverage adds up as one fill of the whole
// outline does (the pieces meet on shared edges), so a frame looks as a direct
// paint of the stroke would.

#include "models/ink_canvas/ink_entity.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QTransform>
#include <vector>

class QPainter;

namespace skerrow {

class InkLiveStrokeCache {
public:
    // Stable side points gather until this many are new before they join the image: fewer
    // seams, and a tail of at most this many segments each frame.
    static constexpr int chunkSamples = 16;

    // Paints the stroke as the stroke painter paints a live stroke. False when it does not
    // (a textured stroke, few samples, a painter with opacity, another composition mode or
    // no device): the caller paints the stroke itself.
    bool paint(QPainter& painter, const InkStroke& stroke, const QColor& paper = {});
    // Drops the images (the stroke ended).
    void clear();
    // Side points in the image; 0 when nothing is kept.
    int keptSamples() const { return kept_; }
    // Times the image was begun afresh (a new stroke, view, colour or changed points).
    int rebuilds() const { return rebuilds_; }

private:
    struct Piece {
        QRect rect;    // device pixels
        QImage image;  // alpha is the coverage
    };
    Piece rasterise(const std::vector<QPointF>& polygon) const;
    void addCoverage(const Piece& piece);
    void begin(QPainter& painter, const InkStroke& stroke, const QRect& device, quint32 color);

    // What the images were made for.
    qint64 strokeId_ = 0;
    InkTool tool_ = InkTool::pen;
    double width_ = 0;
    quint32 color_ = 0;  // premultiplied
    QTransform toDevice_;
    QRect device_;
    // Side points and start cap in the image: left and right of samples 0..kept_-1.
    std::vector<QPointF> left_, right_, cap_;
    int kept_ = 0;
    int rebuilds_ = 0;
    QImage coverage_;  // Alpha8 over device_
    QImage colored_;   // the coverage in the stroke's colour, premultiplied, over device_
    QRect inked_;      // where colored_ holds anything
};

}  // namespace skerrow
