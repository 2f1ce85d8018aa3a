#include "core/sticker/image_normalize.h"

#include "utils/worker.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <cmath>

namespace skerrow {

std::optional<QSize> pngDimensions(const QByteArray& bytes) {
    if (bytes.size() < 24 || bytes.mid(12, 4) != "IHDR") return std::nullopt;
    auto be32 = [&](int at) {
        return (quint32(quint8(bytes[at])) << 24) | (quint32(quint8(bytes[at + 1])) << 16) |
               (quint32(quint8(bytes[at + 2])) << 8) | quint32(quint8(bytes[at + 3]));
    };
    const quint32 w = be32(16), h = be32(20);
    if (w == 0 || h == 0 || w > quint32(INT_MAX) || h > quint32(INT_MAX)) return std::nullopt;
    return QSize(int(w), int(h));
}

QSize stickerTargetSize(QSize size) {
    const int m = std::max(size.width(), size.height());
    if (m <= kStickerImageBound) return size;
    auto side = [&](int v) { return std::clamp(int(std::lround(double(v) * kStickerImageBound / m)), 1, kStickerImageBound); };
    return QSize(side(size.width()), side(size.height()));
}

std::optional<QByteArray> normalizeImageToPngSync(const QByteArray& bytes) {
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (bytes.size() >= 8 && bytes.startsWith(signature) && bytes.size() <= 2097152) {
        const std::optional<QSize> d = pngDimensions(bytes);
        if (d && d->width() <= kStickerImageBound && d->height() <= kStickerImageBound) return bytes;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty()) {
        // Some codecs tell the size only by decoding; the allocation limit still bounds them.
        QImage image = reader.read();
        if (image.isNull()) return std::nullopt;
        const QSize target = stickerTargetSize(image.size());
        if (target != image.size()) image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QByteArray out;
        QBuffer sink(&out);
        sink.open(QIODevice::WriteOnly);
        if (!image.save(&sink, "PNG") || out.isEmpty()) return std::nullopt;
        return out;
    }
    const QSize target = stickerTargetSize(declared);
    if (target != declared) reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    if (image.size() != target) image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer sink(&out);
    sink.open(QIODevice::WriteOnly);
    if (!image.save(&sink, "PNG") || out.isEmpty()) return std::nullopt;
    return out;
}

QCoro::Task<std::optional<QByteArray>> normalizeImageToPng(QByteArray bytes) {
    auto work = [bytes = std::move(bytes)] { return normalizeImageToPngSync(bytes); };
    co_return co_await runInWorker(std::move(work));
}

}  // namespace skerrow
