#include "export/typography/math_image_renderer.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "config/s.h"
#include "core/math/math_render_service.h"
#include "l10n/app_localizations.h"
#include "utils/log.h"

namespace skerrow::typography {

namespace {

constexpr QRgb kErrorRed = 0xFFF44336;
const QString kTag = QStringLiteral("MathImageRenderer");

QString keyOf(const QString& latex, const QColor& background, const QColor& ink, double fontSize, MathStyle style) {
    return QStringLiteral("%1|%2|%3|%4|").arg(style == MathStyle::display ? QLatin1Char('D') : QLatin1Char('T'))
               .arg(fontSize, 0, 'g', 17)
               .arg(ink.name(QColor::HexArgb), background.name(QColor::HexArgb)) +
           latex;
}

// The content (its logical size and how to draw it at the origin) on the background, padded
// and capped, as PNG at the pixel ratio.
std::optional<MathImageResult> capture(const QColor& background, QSizeF content,
                                       const std::function<void(QPainter&)>& draw) {
    const double pad = MathImageRenderer::kPadding;
    const double width = std::min(content.width() + 2 * pad, MathImageRenderer::kMaxWidth);
    const double height = std::min(content.height() + 2 * pad, MathImageRenderer::kMaxHeight);
    const QSize pixels(std::max(1, int(std::ceil(width * MathImageRenderer::kPixelRatio))),
                       std::max(1, int(std::ceil(height * MathImageRenderer::kPixelRatio))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return std::nullopt;
    image.setDevicePixelRatio(MathImageRenderer::kPixelRatio);
    image.fill(background);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setClipRect(QRectF(0, 0, width, height));
        p.translate(pad, pad);
        draw(p);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || png.isEmpty()) return std::nullopt;
    return MathImageResult{png, width, height};
}

}  // namespace

MathImageRenderer::MathImageRenderer(std::function<MathRenderService&()> service, qint64 maxBytes)
    : service_(service ? std::move(service) : std::function<MathRenderService&()>(&MathRenderService::shared)),
      maxBytes_(maxBytes) {}

QCoro::Task<std::optional<MathImageResult>> MathImageRenderer::renderLatex(QString latex, QColor background,
                                                                           QColor textColor, double fontSize,
                                                                           MathStyle mathStyle) {
    const QString key = keyOf(latex, background, textColor, fontSize, mathStyle);
    if (auto it = cache_.find(key); it != cache_.end()) {
        uses_.splice(uses_.begin(), uses_, it->use);
        // A copy: the task's promise moves from any non-const value it is handed.
        co_return MathImageResult(it->result);
    }
    MathTypesetPtr typeset;
    try {
        typeset = co_await service_().render(latex.trimmed(), mathStyle == MathStyle::display);
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("renderLatex error: %1").arg(QString::fromUtf8(e.what())));
        co_return std::nullopt;
    }
    std::optional<MathImageResult> result;
    if (typeset->ok()) {
        const QSizeF size = typeset->size(fontSize);
        result = capture(background, size, [&](QPainter& p) { typeset->paint(p, QRectF(QPointF(), size), textColor); });
    } else {
        // The error is drawn like a formula, so that a broken formula still shows why.
        QFont font;
        font.setPixelSize(std::max(1, int(std::lround(fontSize * 0.8))));
        const QString text = S::currentOrEnglish().math_render_error(typeset->error());
        const QFontMetricsF fm(font);
        const QSizeF size(fm.horizontalAdvance(text), fm.height());
        result = capture(background, size, [&](QPainter& p) {
            p.setFont(font);
            p.setPen(QColor::fromRgba(kErrorRed));
            p.drawText(QPointF(0, fm.ascent()), text);
        });
    }
    if (!result) {
        log::info(kTag, QStringLiteral("captureWidget error: the picture could not be painted or encoded"));
        co_return std::nullopt;
    }
    store(key, *result);
    co_return result;
}

void MathImageRenderer::store(const QString& key, const MathImageResult& result) {
    if (auto old = cache_.find(key); old != cache_.end()) {
        bytes_ -= old->result.pngBytes.size();
        uses_.erase(old->use);
        cache_.erase(old);
    }
    uses_.push_front(key);
    cache_.insert(key, Entry{result, uses_.begin()});
    bytes_ += result.pngBytes.size();
    while (!uses_.empty() && bytes_ > maxBytes_) {
        auto last = cache_.find(uses_.back());
        bytes_ -= last->result.pngBytes.size();
        cache_.erase(last);
        uses_.pop_back();
    }
}

MathImageRenderer& mathImageRenderer() {
    static MathImageRenderer renderer;
    return renderer;
}

}  // namespace skerrow::typography
