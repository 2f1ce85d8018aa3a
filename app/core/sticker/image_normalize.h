#pragma once

// Turns any image the codecs read into a PNG for the sticker library: a PNG within 1600x1600
// and 2 MiB passes byte for byte; anything else is decoded (its size read first, so a huge
// declared canvas is decoded scaled, never whole) to at most 1600 pixels on its longer side.

#include <QByteArray>
#include <QSize>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

inline constexpr int kStickerImageBound = 1600;

// The PNG header's size, or none (short, not "IHDR" at 12, a side of 0).
std::optional<QSize> pngDimensions(const QByteArray& bytes);
// The size an image of that size is scaled to (halves away from zero, each side 1..1600).
QSize stickerTargetSize(QSize size);
// Synchronous form (runs on a worker in normalizeImageToPng).
std::optional<QByteArray> normalizeImageToPngSync(const QByteArray& bytes);
QCoro::Task<std::optional<QByteArray>> normalizeImageToPng(QByteArray bytes);

}  // namespace skerrow
