#pragma once

// The nine named colour treatments of photos and user stickers: 4 x 5 colour matrices over
// (R, G, B, A, 1) with channels in 0..255. Filtered pictures are cached per resource and filter.

#include <QImage>
#include <QString>
#include <array>
#include <optional>

namespace skerrow {

using ColorMatrix = std::array<double, 20>;

// The matrix of a filter name; none for "none", an absent or an unknown name.
std::optional<ColorMatrix> polaroidColorFilter(const std::optional<QString>& name);
// The W3C hueRotate matrix for an angle in degrees.
ColorMatrix hueRotateMatrix(double degrees);
// The picture through the matrix (premultiplied pictures are handled straight).
QImage applyColorMatrix(const QImage& image, const ColorMatrix& m);
// The picture through the named filter, unchanged without one; cached per key and filter.
QImage maybePolaroidFilter(const std::optional<QString>& name, const QImage& image, const QString& cacheKey = {});

}  // namespace skerrow
