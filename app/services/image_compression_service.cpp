#include "services/image_compression_service.h"

#include "utils/worker.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cmath>

namespace skerrow {

QSize ImageCompressionService::targetSize(QSize size) {
    if (size.width() <= kMaxSide && size.height() <= kMaxSide) return size;
    if (size.width() > size.height())
        return {kMaxSide, int(std::lround(double(size.height()) * kMaxSide / size.width()))};
    return {int(std::lround(double(size.width()) * kMaxSide / size.height())), kMaxSide};
}

CompressionResult ImageCompressionService::compressNow(const QByteArray& bytes, int quality) {
    const CompressionResult unchanged{bytes, bytes.size()};
    try {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);  // the EXIF orientation, applied before encoding
        if (!reader.canRead()) return unchanged;
        // Several frames: a JPEG would keep only the first.
        if (reader.supportsAnimation() && reader.imageCount() > 1) return unchanged;
        QSize size = reader.size();
        if (!size.isValid()) return unchanged;
        // A rotated photo's sides swap; the target is taken on the turned picture.
        const bool swaps = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        const QSize shown = swaps ? size.transposed() : size;
        const QSize target = targetSize(shown);
        if (target != shown) reader.setScaledSize(swaps ? target.transposed() : target);
        QImage image;
        if (!reader.read(&image) || image.isNull()) return unchanged;  // also the allocation limit's refusal
        // Transparency in use: a JPEG would fill it black.
        if (image.hasAlphaChannel()) {
            const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < argb.height(); ++y) {
                const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
                for (int x = 0; x < argb.width(); ++x)
                    if (qAlpha(row[x]) != 255) return unchanged;
            }
        }
        if (image.size() != target) image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QByteArray jpeg;
        QBuffer out(&jpeg);
        out.open(QIODevice::WriteOnly);
        QImageWriter writer(&out, "jpeg");
        writer.setQuality(std::clamp(quality, 1, 100));
        if (!writer.write(image.convertToFormat(QImage::Format_RGB32))) return unchanged;
        if (jpeg.size() >= bytes.size()) return unchanged;
        return {jpeg, jpeg.size()};
    } catch (const std::exception&) {
        return unchanged;
    }
}

QCoro::Task<CompressionResult> ImageCompressionService::compress(QByteArray bytes, int quality) {
    auto work = [bytes = std::move(bytes), quality] { return compressNow(bytes, quality); };
    CompressionResult result = co_await runInWorker(std::move(work));
    co_return result;
}

bool ImageCompressionService::isImageFile(const QString& fileName) {
    const QString lower = fileName.toLower();
    for (const char* ext : {".jpg", ".jpeg", ".png", ".gif", ".bmp", ".webp", ".tiff", ".tif"})
        if (lower.endsWith(QLatin1String(ext))) return true;
    return false;
}

}  // namespace skerrow
