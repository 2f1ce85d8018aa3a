#include "core/decoration/visuals/photo_filters.h"

#include <QCache>
#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace skerrow {

namespace {

ColorMatrix rows(std::array<double, 5> r, std::array<double, 5> g, std::array<double, 5> b) {
    ColorMatrix m{};
    for (int i = 0; i < 5; ++i) {
        m[i] = r[i];
        m[5 + i] = g[i];
        m[10 + i] = b[i];
    }
    m[18] = 1;  // alpha row (0, 0, 0, 1, 0)
    return m;
}

}  // namespace

std::optional<ColorMatrix> polaroidColorFilter(const std::optional<QString>& name) {
    if (!name) return std::nullopt;
    const QString& n = *name;
    if (n == QLatin1String("mono"))
        return rows({0.2126, 0.7152, 0.0722, 0, 0}, {0.2126, 0.7152, 0.0722, 0, 0}, {0.2126, 0.7152, 0.0722, 0, 0});
    if (n == QLatin1String("sepia"))
        return rows({0.393, 0.769, 0.189, 0, 0}, {0.349, 0.686, 0.168, 0, 0}, {0.272, 0.534, 0.131, 0, 0});
    if (n == QLatin1String("fade")) return rows({0.78, 0, 0, 0, 30}, {0, 0.78, 0, 0, 28}, {0, 0, 0.78, 0, 22});
    if (n == QLatin1String("cool")) return rows({0.95, 0, 0, 0, 0}, {0, 1.0, 0, 0, 0}, {0, 0, 1.12, 0, 8});
    if (n == QLatin1String("warm")) return rows({1.12, 0, 0, 0, 8}, {0, 1.02, 0, 0, 2}, {0, 0, 0.9, 0, 0});
    if (n == QLatin1String("vivid"))
        return rows({1.3937, -0.3576, -0.0361, 0, 0}, {-0.1063, 1.1424, -0.0361, 0, 0}, {-0.1063, -0.3576, 1.4639, 0, 0});
    if (n == QLatin1String("punch")) return rows({1.35, 0, 0, 0, -44.6}, {0, 1.35, 0, 0, -44.6}, {0, 0, 1.35, 0, -44.6});
    if (n == QLatin1String("invert")) return rows({-1, 0, 0, 0, 255}, {0, -1, 0, 0, 255}, {0, 0, -1, 0, 255});
    return std::nullopt;
}

ColorMatrix hueRotateMatrix(double degrees) {
    const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
    return rows({0.213 + c * 0.787 - s * 0.213, 0.715 - c * 0.715 - s * 0.715, 0.072 - c * 0.072 + s * 0.928, 0, 0},
                {0.213 - c * 0.213 + s * 0.143, 0.715 + c * 0.285 + s * 0.140, 0.072 - c * 0.072 - s * 0.283, 0, 0},
                {0.213 - c * 0.213 - s * 0.787, 0.715 - c * 0.715 + s * 0.715, 0.072 + c * 0.928 + s * 0.072, 0, 0});
}

QImage applyColorMatrix(const QImage& image, const ColorMatrix& m) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    auto clamp = [](double v) { return int(std::clamp(std::lround(v), 0L, 255L)); };
    for (int y = 0; y < out.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const double r = qRed(row[x]), g = qGreen(row[x]), b = qBlue(row[x]), al = qAlpha(row[x]);
            row[x] = qRgba(clamp(m[0] * r + m[1] * g + m[2] * b + m[3] * al + m[4]),
                           clamp(m[5] * r + m[6] * g + m[7] * b + m[8] * al + m[9]),
                           clamp(m[10] * r + m[11] * g + m[12] * b + m[13] * al + m[14]),
                           clamp(m[15] * r + m[16] * g + m[17] * b + m[18] * al + m[19]));
        }
    }
    return out;
}

QImage maybePolaroidFilter(const std::optional<QString>& name, const QImage& image, const QString& cacheKey) {
    const std::optional<ColorMatrix> m = polaroidColorFilter(name);
    if (!m || image.isNull()) return image;
    if (cacheKey.isEmpty()) return applyColorMatrix(image, *m);
    static QMutex mutex;
    static QCache<QString, QImage> cache(64 * 1024 * 1024);  // in bytes
    const QString key = cacheKey + QLatin1Char('\n') + *name + QLatin1Char('\n') + QString::number(image.cacheKey());
    {
        QMutexLocker lock(&mutex);
        if (const QImage* hit = cache.object(key)) return *hit;
    }
    QImage filtered = applyColorMatrix(image, *m);
    QMutexLocker lock(&mutex);
    cache.insert(key, new QImage(filtered), int(std::min<qsizetype>(filtered.sizeInBytes(), 64 * 1024 * 1024)));
    return filtered;
}

}  // namespace skerrow
