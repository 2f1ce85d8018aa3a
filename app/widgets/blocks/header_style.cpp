#include "widgets/blocks/header_style.h"

#include "utils/color_utils.h"
#include "widgets/blocks/block_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace skerrow::rich {

HeaderDensity headerDensityFromId(const QString& id) {
    if (id == QLatin1String("compact")) return HeaderDensity::compact;
    if (id == QLatin1String("expanded")) return HeaderDensity::expanded;
    return HeaderDensity::comfortable;
}

QString headerDensityId(HeaderDensity density) {
    switch (density) {
    case HeaderDensity::compact: return QStringLiteral("compact");
    case HeaderDensity::expanded: return QStringLiteral("expanded");
    case HeaderDensity::comfortable: break;
    }
    return QStringLiteral("comfortable");
}

MetaDisplayMode metaDisplayModeOf(HeaderStyle style) {
    return HeaderPresetRegistry::getMeta(style).metaDisplayMode;
}

double headerStyleTopMarginFactor(HeaderStyle style) {
    switch (style) {
    case HeaderStyle::minimal: return 0.6;
    case HeaderStyle::academic: return 1.3;
    case HeaderStyle::magazine:
    case HeaderStyle::newspaper: return 1.1;
    default: return 1.0;
    }
}

double calculateHeaderTopMargin(HeaderDensity density, HeaderStyle style, double viewWidth) {
    const double base = density == HeaderDensity::compact ? 24 : density == HeaderDensity::expanded ? 60 : 40;
    const double widthFactor = viewWidth < 600 ? 0.8 : viewWidth > 1200 ? 1.2 : 1.0;
    return base * widthFactor * headerStyleTopMarginFactor(style);
}

HeaderPreviewKind headerPreviewKind(HeaderStyle style) {
    switch (style) {
    case HeaderStyle::minimal: return HeaderPreviewKind::minimal;
    case HeaderStyle::classic: return HeaderPreviewKind::classic;
    case HeaderStyle::magazine: return HeaderPreviewKind::magazine;
    case HeaderStyle::newspaper: return HeaderPreviewKind::newspaper;
    case HeaderStyle::academic: return HeaderPreviewKind::academic;
    default: return HeaderPreviewKind::defaultCard;
    }
}

void paintHeaderStylePreview(QPainter& p, const QColor& ink, const QColor& fill, HeaderStyle style, QSizeF size) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(QPointF(0, 0), size);
    QPainterPath frame;
    frame.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.fillPath(frame, fill);
    p.setPen(QPen(withOpacity(ink, 0.10), 1));
    p.drawPath(frame);
    p.setClipPath(frame);
    const QRectF inner = box.adjusted(8, 8, -8, -8);
    double y = inner.top();
    auto bar = [&](double x, double w, double h, double alpha, double radius) {
        QPainterPath path;
        path.addRoundedRect(QRectF(x, y, w, h), radius, radius);
        p.fillPath(path, withOpacity(ink, alpha));
    };
    auto chips = [&](double a, double b) {
        bar(inner.left(), a, 6, 0.30, 3);
        bar(inner.left() + a + 4, b, 6, 0.30, 3);
        y += 6;
    };
    auto cover = [&](double h, double radius) {
        bar(inner.left(), inner.width(), h, 0.10, radius);
        paintBlockIcon(p, BlockIcon::file, QRectF(inner.center().x() - 5, y + h / 2 - 5, 10, 10), withOpacity(ink, 0.30));
        y += h;
    };
    switch (headerPreviewKind(style)) {
    case HeaderPreviewKind::defaultCard:
        y += 4;
        bar(inner.left(), 80, 10, 0.80, 2);
        y += 10 + 6;
        chips(24, 20);
        break;
    case HeaderPreviewKind::minimal:
        y = inner.center().y() - 5;
        bar(inner.left(), 70, 10, 0.80, 2);
        break;
    case HeaderPreviewKind::classic:
        y += 4;
        bar(inner.left(), 75, 10, 0.80, 2);
        y += 10 + 6;
        chips(20, 16);
        break;
    case HeaderPreviewKind::magazine:
        cover(20, 3);
        y += 4;
        bar(inner.left(), 90, 12, 0.85, 2);
        y += 12 + 3;
        bar(inner.left(), 60, 6, 0.40, 1);
        y += 6 + 4;
        bar(inner.left(), 24, 2, 0.15, 1);
        break;
    case HeaderPreviewKind::newspaper:
        cover(18, 0);
        y += 3;
        bar(inner.left(), 30, 5, 0.40, 1);
        y += 5 + 3;
        bar(inner.left(), 100, 11, 0.90, 2);
        y += 11 + 3;
        bar(inner.left(), 70, 6, 0.50, 1);
        y += 6 + 4;
        bar(inner.left(), inner.width(), 1, 0.10, 0);
        break;
    case HeaderPreviewKind::academic: {
        const double cx = inner.center().x();
        y += 2;
        bar(cx - 35, 70, 10, 0.80, 2);
        y += 10 + 3;
        bar(cx - 20, 40, 5, 0.50, 1);
        y += 5 + 4;
        const QRectF abstract(inner.left(), y, inner.width(), 28);
        QPainterPath a;
        a.addRoundedRect(abstract, 2, 2);
        p.fillPath(a, withOpacity(ink, 0.05));
        p.setPen(QPen(withOpacity(ink, 0.15), 1));
        p.drawPath(a);
        y += 4;
        bar(abstract.left() + 4, 30, 4, 0.40, 1);
        y += 4 + 3;
        bar(abstract.left() + 4, abstract.width() - 8, 3, 0.20, 1);
        y += 3 + 2;
        bar(abstract.left() + 4, 60, 3, 0.20, 1);
        break;
    }
    }
    p.restore();
}

}  // namespace skerrow::rich
