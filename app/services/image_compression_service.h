#pragma once

// Re-encodes a large picture as JPEG before it is stored as an attachment. The size is read
// before anything is decoded, and a picture above 2048 on a side is decoded already scaled
// (the codec's allocation limit stays on), so a small file declaring a huge canvas is never
// decoded whole. The EXIF orientation is applied first, so a camera photo keeps its way up.
// Pictures that use transparency or have several frames come back unchanged: a JPEG would
// turn their clear parts black or keep only the first frame. Never fails: any failure gives
// the input back.

#include "utils/app_api.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

namespace skerrow {

struct CompressionResult {
    QByteArray bytes;  // the JPEG, or the input unchanged
    qint64 size = 0;
};

class SKERROW_APP_API ImageCompressionService {
public:
    static constexpr int kMaxSide = 2048;

    // compressNow on a worker thread. Stateless: no instance is needed.
    static QCoro::Task<CompressionResult> compress(QByteArray bytes, int quality);
    // The JPEG when it is strictly smaller than the input, else the input.
    static CompressionResult compressNow(const QByteArray& bytes, int quality);
    // The size a picture of that size is scaled to (itself when within kMaxSide).
    static QSize targetSize(QSize size);
    // By the name only: .jpg .jpeg .png .gif .bmp .webp .tiff .tif, any case.
    static bool isImageFile(const QString& fileName);
};

}  // namespace skerrow
